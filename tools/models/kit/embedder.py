"""The card embedder: a small CNN over the whole straightened card (RGB 0..1, [N, 3, 88, 64]),
trained with an additive angular margin over printings, output 0.3 x a unit vector so that the
program's fixed confidence margin of 0.03 means a cosine gap of 0.1."""


import cv2
import numpy as np
import torch
import torch.nn as nn
import torch.nn.functional as F

from . import cards as cardlib
from . import conventions as cv
from .schedule import Schedule
from . import scenes

WIDTH, HEIGHT = 64, 88
CROP = [0.0, 0.0, 1.0, 1.0]
OUTPUT_LENGTH = 0.3


def conv(cin, cout, stride=1):
    return nn.Sequential(nn.Conv2d(cin, cout, 3, stride, 1, bias=False), nn.BatchNorm2d(cout),
                         nn.ReLU(inplace=True))


class Net(nn.Module):
    def __init__(self, dim):
        super().__init__()
        self.features = nn.Sequential(
            conv(3, 24, 2), conv(24, 24),          # 44 x 32
            conv(24, 48, 2), conv(48, 48),         # 22 x 16
            conv(48, 96, 2), conv(96, 96),         # 11 x 8
            conv(96, 160, 2), conv(160, 160),      # 6 x 4
        )
        self.fc = nn.Sequential(nn.Dropout(0.1), nn.Linear(160 * 6 * 4, dim), nn.BatchNorm1d(dim))

    def forward(self, x):
        f = self.features(x - 0.5)
        return F.normalize(self.fc(f.flatten(1)), dim=1)


class Baseline(nn.Module):
    """The training-free embedder: 8 x 8 pixel averages, the picture's brightness and contrast taken
    out, a fixed random projection to dim values, unit length."""

    def __init__(self, dim, seed):
        super().__init__()
        g = torch.Generator().manual_seed(seed)
        cells = 3 * (HEIGHT // 8) * (WIDTH // 8)
        self.register_buffer("projection", torch.randn(cells, dim, generator=g) / cells ** 0.5)

    def forward(self, x):
        f = F.avg_pool2d(x, 8).flatten(1)
        f = f - f.mean(dim=1, keepdim=True)
        f = f / (f.pow(2).mean(dim=1, keepdim=True).sqrt() + 1e-3)
        return F.normalize(f @ self.projection, dim=1)


class Exported(nn.Module):
    def __init__(self, net):
        super().__init__()
        self.net = net

    def forward(self, x):
        return self.net(x) * OUTPUT_LENGTH


def card_patch(rng, renders, index):
    """One training view of card `index`: drawn at a random webcam size and angle among
    neighbours on a table, photographed, then straightened by the program's own straightening
    from a quad with detector-like corner errors. -> uint8 HEIGHT x WIDTH x 3."""
    long_side = rng.uniform(70, 300)
    short = long_side * cardlib.CARD_W / cardlib.CARD_H
    size = int(long_side * 1.5) + 8
    canvas = scenes.background(rng, size, size)
    labels = np.full((size, size), -2, np.int32)
    angle = rng.uniform(-np.pi, np.pi) if rng.rand() < 0.3 else rng.choice([0, np.pi / 2, np.pi, -np.pi / 2])
    angle += rng.normal(0, 0.05)
    quad = scenes.card_quad(size / 2, size / 2, long_side, angle)
    # Neighbours under and over the card.
    if rng.rand() < 0.5:
        for _ in range(rng.randint(1, 3)):
            other = scenes.card_quad(size / 2 + rng.uniform(-1, 1) * long_side, size / 2 + rng.uniform(-1, 1) * long_side,
                                     long_side, rng.uniform(-np.pi, np.pi))
            scenes.paste_card(canvas, labels, 1, renders[rng.randint(len(renders))], other)
    scenes.paste_card(canvas, labels, 0, renders[index], quad, rng.uniform(0, 0.5), rng)
    if rng.rand() < 0.5:
        other = scenes.card_quad(size / 2 + rng.choice([-1, 1]) * rng.uniform(0.45, 0.9) * short,
                                 size / 2 + rng.choice([-1, 1]) * rng.uniform(0.6, 1.0) * long_side,
                                 long_side, angle + rng.normal(0, 0.2))
        scenes.paste_card(canvas, labels, 2, renders[rng.randint(len(renders))], other)
    tilt_src = np.float32([[0, 0], [size, 0], [size, size], [0, size]])
    tilt = cv2.getPerspectiveTransform(tilt_src, np.float32(tilt_src + rng.uniform(-0.04, 0.04, (4, 2)) * size))
    canvas = cv2.warpPerspective(canvas, tilt, (size, size), borderMode=cv2.BORDER_REFLECT)
    quad = cv2.perspectiveTransform(quad[None], tilt)[0]
    img = scenes.photometric(rng, canvas, 1.0)
    # Detector-like outline errors: corners moved, shifted, scaled.
    err = rng.uniform(0, 0.06) * long_side
    jittered = quad + rng.normal(0, err * 0.5, (4, 2)) + rng.normal(0, err * 0.5, 2)
    centre = jittered.mean(0)
    jittered = centre + (jittered - centre) * rng.uniform(0.95, 1.05)
    ordered = cv.order_corners(jittered)
    # The program turns nothing: it sees both views. Train on the upright one.
    turned = np.linalg.norm(ordered[0] - quad[0]) > np.linalg.norm(ordered[0] - quad[2])
    out = cv.straighten(img, ordered, CROP, WIDTH, HEIGHT, turned)
    return np.clip(np.rint(out), 0, 255).astype(np.uint8)


def clean_view(render_rgb):
    """The index view of a card: its clean picture straightened from its own corners."""
    h, w = render_rgb.shape[:2]
    quad = np.array([[0, 0], [w, 0], [w, h], [0, h]], np.float64)
    return cv.straighten_chw(render_rgb, quad, CROP, WIDTH, HEIGHT)


class ArcMargin(nn.Module):
    def __init__(self, dim, classes, s=24.0, m=0.25):
        super().__init__()
        self.weight = nn.Parameter(torch.randn(classes, dim) * 0.01)
        self.s, self.m = s, m

    def forward(self, emb, labels):
        cos = F.linear(emb, F.normalize(self.weight, dim=1)).clamp(-1 + 1e-6, 1 - 1e-6)
        theta = torch.acos(cos)
        target = torch.cos(theta + self.m)
        onehot = F.one_hot(labels, cos.shape[1]).float()
        return F.cross_entropy(self.s * (onehot * target + (1 - onehot) * cos), labels)


def train(crops, labels, clean, classes, dim, steps, batch, seed, log, deadline=None, lr=3e-3):
    """crops uint8 [N, H, W, 3] with printing labels; clean float [classes, 3, H, W] joins each batch."""
    torch.manual_seed(seed)
    rng = np.random.RandomState(seed + 2)
    net = Net(dim)
    head = ArcMargin(dim, classes)
    params = list(net.parameters()) + list(head.parameters())
    opt = torch.optim.AdamW(params, lr=lr, weight_decay=5e-4)
    sched = Schedule(opt, lr, steps, deadline)
    crops_t = torch.from_numpy(crops)
    labels_t = torch.from_numpy(labels.astype(np.int64))
    clean_t = torch.from_numpy(clean)
    done = 0
    net.train()
    n_clean = batch // 8
    for step in range(steps):
        if not sched.set(step):
            log(f"embedder: time budget used up after {step} of {steps} steps")
            break
        idx = torch.from_numpy(rng.randint(0, len(crops), batch - n_clean))
        cidx = torch.from_numpy(rng.randint(0, classes, n_clean))
        x = torch.cat([crops_t[idx].permute(0, 3, 1, 2).float() / 255, clean_t[cidx]])
        y = torch.cat([labels_t[idx], cidx])
        gain = torch.from_numpy(rng.uniform(0.85, 1.15, (batch, 3, 1, 1)).astype(np.float32))
        x = (x * gain).clamp(0, 1)
        loss = head(net(x), y)
        sched.update(loss, step, log, "embedder")
        done = step + 1
    net.eval()
    return Exported(net).eval(), done


def embed(model, chw_batch, chunk=256):
    out = []
    with torch.no_grad():
        for i in range(0, len(chw_batch), chunk):
            out.append(model(torch.from_numpy(np.ascontiguousarray(chw_batch[i:i + chunk], np.float32))).numpy())
    return np.concatenate(out)


def export(model, path, dim):
    dummy = torch.zeros(2, 3, HEIGHT, WIDTH)
    torch.onnx.export(model, dummy, path, input_names=["cards"], output_names=["embeddings"],
                      dynamic_axes={"cards": {0: "n"}, "embeddings": {0: "n"}}, opset_version=13,
                      do_constant_folding=True)
