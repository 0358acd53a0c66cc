"""The learning-rate schedule both trainings share: a short warm-up, then a cosine decay over the
run's progress. Progress is the step count over the planned steps; with a time budget it is the
larger of that and the elapsed fraction of the budget, so a run on a busy machine still ends
with a decayed rate (it is then shorter, and its report says how many steps ran)."""

import math
import time


class Schedule:
    def __init__(self, optimizer, base_lr, steps, budget_end=None, warmup=0.05):
        self.optimizer, self.base_lr, self.steps = optimizer, base_lr, steps
        self.start = time.time()
        self.budget_end = budget_end
        self.warmup = max(1, int(steps * warmup))

    def progress(self, step):
        p = step / self.steps
        if self.budget_end is not None:
            p = max(p, (time.time() - self.start) / max(1e-3, self.budget_end - self.start))
        return p

    def set(self, step):
        """Sets the rate for this step; False when the run is over."""
        p = self.progress(step)
        if p >= 1:
            return False
        lr = self.base_lr * 0.5 * (1 + math.cos(math.pi * p))
        lr *= min(1.0, (step + 1) / self.warmup)
        for group in self.optimizer.param_groups:
            group["lr"] = lr
        return True

    def update(self, loss, step, log, name):
        """One optimiser step on the loss; logged every 50 steps and at the last."""
        self.optimizer.zero_grad()
        loss.backward()
        self.optimizer.step()
        if step % 50 == 0 or step == self.steps - 1:
            log(f"{name} step {step}/{self.steps} loss {loss.item():.3f} {time.time() - self.start:.0f} s")
