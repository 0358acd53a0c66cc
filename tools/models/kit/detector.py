"""The oriented card detector: a small centre-point network at 1/4 resolution (heatmap, offset,
size, angle as cos 2a / sin 2a), with peak picking and top-32 selection inside the exported graph so
the output is [1, 32, 7]: centre x, centre y, width, height (detector-input pixels), score, 0, angle.
Width is the card's short side, height its long side; angle 0 is an upright card (short side
horizontal) and the angle turns the width axis clockwise on screen (y down)."""

import math

import cv2
import numpy as np
import torch
import torch.nn as nn
import torch.nn.functional as F

from . import conventions as cv
from .schedule import Schedule

STRIDE = 4
TOP_K = 32
SIZE_UNIT = 16.0


def conv(cin, cout, stride=1, k=3):
    return nn.Sequential(nn.Conv2d(cin, cout, k, stride, k // 2, bias=False), nn.BatchNorm2d(cout),
                         nn.ReLU(inplace=True))


class Net(nn.Module):
    def __init__(self):
        super().__init__()
        self.s4 = nn.Sequential(conv(3, 16, 2), conv(16, 24, 2), conv(24, 24))
        self.s8 = nn.Sequential(conv(24, 48, 2), conv(48, 48))
        self.s16 = nn.Sequential(conv(48, 80, 2), conv(80, 80), conv(80, 80))
        self.s32 = nn.Sequential(conv(80, 96, 2), conv(96, 96))
        self.l16 = conv(96, 80, k=1)
        self.l8 = conv(80, 48, k=1)
        self.l4 = conv(48, 24, k=1)
        self.m16 = conv(80, 80)
        self.m8 = conv(48, 48)
        self.m4 = conv(24, 32)
        self.head = nn.Sequential(conv(32, 32), nn.Conv2d(32, 7, 1))
        with torch.no_grad():
            self.head[-1].bias.zero_()
            self.head[-1].bias[0] = -2.2

    def forward(self, x):
        f4 = self.s4(x)
        f8 = self.s8(f4)
        f16 = self.s16(f8)
        f32 = self.s32(f16)
        p16 = self.m16(f16 + F.interpolate(self.l16(f32), size=f16.shape[2:], mode="nearest"))
        p8 = self.m8(f8 + F.interpolate(self.l8(p16), size=f8.shape[2:], mode="nearest"))
        p4 = self.m4(f4 + F.interpolate(self.l4(p8), size=f4.shape[2:], mode="nearest"))
        return self.head(p4)


class Decoded(nn.Module):
    """Net plus the decoding the program expects: [1, 3, Dh, Dw] -> [1, TOP_K, 7]."""

    def __init__(self, net):
        super().__init__()
        self.net = net

    def forward(self, x):
        out = self.net(x)
        n, _, gh, gw = out.shape
        heat = torch.sigmoid(out[:, 0:1])
        peaks = heat * (F.max_pool2d(heat, 3, 1, 1) == heat).float()
        scores, idx = torch.topk(peaks.reshape(n, -1), TOP_K, dim=1)
        rest = out[:, 1:].reshape(n, 6, -1)
        picked = torch.gather(rest, 2, idx.unsqueeze(1).expand(n, 6, TOP_K))
        idxf = idx.float()
        row = torch.floor(idxf / gw)
        col = idxf - row * gw
        cx = (col + 0.5 + picked[:, 0]) * STRIDE
        cy = (row + 0.5 + picked[:, 1]) * STRIDE
        w = torch.exp(picked[:, 2].clamp(-6, 6)) * SIZE_UNIT
        h = torch.exp(picked[:, 3].clamp(-6, 6)) * SIZE_UNIT
        c2, s2 = picked[:, 4], picked[:, 5]
        r = torch.sqrt(c2 * c2 + s2 * s2) + 1e-6
        c2, s2 = c2 / r, s2 / r
        # Half of atan2(s2, c2) from atan alone (torch 1.13 exports no atan2): the half-angle
        # tangent s / (1 + c) is well conditioned for c >= 0, its cotangent s / (1 - c) otherwise.
        theta = torch.where(c2 >= 0, torch.atan(s2 / (1 + c2)), math.pi / 2 - torch.atan(s2 / (1 - c2)))
        zero = torch.zeros_like(scores)
        return torch.stack([cx, cy, w, h, scores, zero, theta], dim=2)


def box_of(quad):
    """Card quad (its own corners TL, TR, BR, BL) -> (cx, cy, w, h, theta) as the detector sees it."""
    q = np.asarray(quad, np.float64)
    cx, cy = q.mean(0)
    top = (q[1] - q[0]) + (q[2] - q[3])
    w = (np.linalg.norm(q[1] - q[0]) + np.linalg.norm(q[2] - q[3])) / 2
    h = (np.linalg.norm(q[3] - q[0]) + np.linalg.norm(q[2] - q[1])) / 2
    return cx, cy, w, h, math.atan2(top[1], top[0])


def targets(truth, box, gh, gw, min_visible=0.5):
    """Heatmap, regression maps and their mask for one letterboxed scene."""
    heat = np.zeros((gh, gw), np.float32)
    reg = np.zeros((6, gh, gw), np.float32)
    mask = np.zeros((gh, gw), np.float32)
    ignore = np.ones((gh, gw), np.float32)
    yy, xx = np.mgrid[0:gh, 0:gw].astype(np.float32)
    for t in truth:
        q = np.asarray(t["quad"]) * box.k + [box.left, box.top]
        cx, cy, w, h, theta = box_of(q)
        gx, gy = cx / STRIDE - 0.5, cy / STRIDE - 0.5
        j, i = int(round(gx)), int(round(gy))
        if not (0 <= j < gw and 0 <= i < gh):
            continue
        sigma = float(np.clip(min(w, h) / STRIDE / 6, 0.7, 4.0))
        g = np.exp(-((xx - gx) ** 2 + (yy - gy) ** 2) / (2 * sigma * sigma))
        if t["visible"] < min_visible:
            if t["visible"] >= 0.25:
                ignore[g > 0.3] = 0  # neither a card to find nor background
            continue
        heat = np.maximum(heat, g)
        heat[i, j] = 1
        reg[:, i, j] = [gx - j, gy - i, math.log(w / SIZE_UNIT), math.log(h / SIZE_UNIT),
                        math.cos(2 * theta), math.sin(2 * theta)]
        mask[i, j] = 1
    ignore = np.maximum(ignore, (heat >= 0.99).astype(np.float32))
    return heat, reg, mask, ignore


def loss_fn(out, heat, reg, mask, ignore):
    pred = torch.sigmoid(out[:, 0]).clamp(1e-4, 1 - 1e-4)
    pos = (heat >= 0.99).float()
    neg = (1 - pos) * ignore
    pos_loss = -(torch.log(pred) * (1 - pred) ** 2 * pos).sum()
    neg_loss = -(torch.log(1 - pred) * pred ** 2 * (1 - heat) ** 4 * neg).sum()
    npos = pos.sum().clamp(min=1)
    focal = (pos_loss + neg_loss) / npos
    m = mask.unsqueeze(1)
    diff = (out[:, 1:] - reg).abs() * m
    nm = mask.sum().clamp(min=1)
    return focal + (diff[:, 0:2].sum() + diff[:, 2:4].sum() + diff[:, 4:6].sum()) / nm


def prepare(scenes, input_w, input_h, rng):
    """Scenes -> uint8 inputs [N, Dh, Dw, 3] and per-scene targets."""
    images = np.zeros((len(scenes), input_h, input_w, 3), np.uint8)
    tgts = []
    gh, gw = input_h // STRIDE, input_w // STRIDE
    for n, (img, truth) in enumerate(scenes):
        # Mostly area averaging as the program scales; sometimes bilinear, for robustness.
        interp = cv2.INTER_AREA if rng.rand() < 0.8 else cv2.INTER_LINEAR
        images[n], box = cv.letterbox_image(img, input_w, input_h, interp)
        tgts.append(targets(truth, box, gh, gw))
    stack = [np.stack([t[i] for t in tgts]) for i in range(4)]
    return images, stack


def train(images, tgts, steps, batch, seed, log, deadline=None, lr=2e-3):
    torch.manual_seed(seed)
    rng = np.random.RandomState(seed + 1)
    net = Net()
    opt = torch.optim.AdamW(net.parameters(), lr=lr, weight_decay=1e-4)
    sched = Schedule(opt, lr, steps, deadline)
    heat, reg, mask, ignore = [torch.from_numpy(t) for t in tgts]
    done = 0
    net.train()
    for step in range(steps):
        if not sched.set(step):
            log(f"detector: time budget used up after {step} of {steps} steps")
            break
        idx = rng.randint(0, len(images), batch)
        x = torch.from_numpy(images[idx]).permute(0, 3, 1, 2).float() / 255
        # Photometric jitter per batch item (the geometry is in the scenes).
        gain = torch.from_numpy(rng.uniform(0.75, 1.25, (batch, 3, 1, 1)).astype(np.float32))
        x = (x * gain).clamp(0, 1)
        loss = loss_fn(net(x), heat[idx], reg[idx], mask[idx], ignore[idx])
        sched.update(loss, step, log, "detector")
        done = step + 1
    net.eval()
    return net, done


def export(net, path, input_w, input_h):
    model = Decoded(net).eval()
    dummy = torch.zeros(1, 3, input_h, input_w)
    torch.onnx.export(model, dummy, path, input_names=["images"], output_names=["detections"],
                      opset_version=13, do_constant_folding=True)


def run(model, picture, input_w, input_h, min_score):
    """Detect cards in an RGB picture the way the program does: letterbox, run, decode."""
    img, box = cv.letterbox_image(picture, input_w, input_h)
    with torch.no_grad():
        out = model(torch.from_numpy(cv.to_chw(img))[None]).numpy()
    return cv.decode_detections(out, box, min_score)
