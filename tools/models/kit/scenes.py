"""Table scenes: kit cards on procedural tables seen by a webcam from above, with ground truth.

A card's ground-truth quad lists its own corners top-left, top-right, bottom-right, bottom-left
(as printed), in scene pixels; `visible` is the fraction of the card not covered by other cards,
hands or the picture edge."""

import cv2
import numpy as np

from . import cards as cardlib

SCENE_W, SCENE_H = 1280, 720
_NOISE = None


def noise(rng, h, w, channels=1):
    """Unit normal noise cut at a random place from one fixed bank (drawing fresh noise for every
    scene costs more than the rest of the scene)."""
    global _NOISE
    if _NOISE is None:
        _NOISE = np.random.RandomState(20261215).normal(0, 1, (SCENE_H + 64, SCENE_W + 64, 3)).astype(np.float32)
    y, x = rng.randint(0, _NOISE.shape[0] - h + 1), rng.randint(0, _NOISE.shape[1] - w + 1)
    c = rng.randint(0, 4 - channels)
    return _NOISE[y:y + h, x:x + w, c:c + channels]


def background(rng, w=SCENE_W, h=SCENE_H):
    kind = rng.randint(4)
    small_w, small_h = w // 8, h // 8
    if kind == 0:  # wood
        base = rng.uniform(60, 170, 3) * np.array([1.0, 0.75, 0.5])
        yy, xx = np.mgrid[0:small_h, 0:small_w].astype(np.float32)
        angle = rng.uniform(0, np.pi)
        t = xx * np.cos(angle) + yy * np.sin(angle)
        grain = np.sin(t * rng.uniform(0.5, 1.5) + 3 * np.sin(t * 0.05 + yy * 0.03))
        img = base[None, None, :] * (0.8 + 0.2 * grain[..., None])
    elif kind == 1:  # playmat: smooth colour fields
        img = np.zeros((small_h, small_w, 3), np.float32) + rng.uniform(20, 160, 3)
        yy, xx = np.mgrid[0:small_h, 0:small_w].astype(np.float32)
        for _ in range(rng.randint(2, 7)):
            cx, cy = rng.uniform(0, small_w), rng.uniform(0, small_h)
            r = rng.uniform(10, 80)
            a = np.exp(-((xx - cx) ** 2 + (yy - cy) ** 2) / (2 * r * r))[..., None]
            img = img * (1 - a) + rng.uniform(0, 255, 3) * a
    elif kind == 2:  # cloth
        img = np.zeros((small_h, small_w, 3), np.float32) + rng.uniform(20, 200, 3)
    else:  # solid
        img = np.zeros((small_h, small_w, 3), np.float32) + rng.uniform(10, 240, 3)
    img = cv2.resize(img.astype(np.float32), (w, h), interpolation=cv2.INTER_CUBIC)
    grain = noise(rng, h, w) * [3, 6, 10, 2][kind]
    return np.clip(img + grain, 0, 255)


def _hand(rng, canvas, labels, scale):
    h, w = labels.shape
    skin = np.array([rng.uniform(120, 240), rng.uniform(80, 190), rng.uniform(60, 160)])
    side = rng.randint(4)
    size = rng.uniform(90, 220) * scale
    along = rng.uniform(0.15, 0.85)
    if side == 0:
        base, direction = np.array([along * w, h + size * 0.3]), np.array([0, -1.0])
    elif side == 1:
        base, direction = np.array([along * w, -size * 0.3]), np.array([0, 1.0])
    elif side == 2:
        base, direction = np.array([-size * 0.3, along * h]), np.array([1.0, 0])
    else:
        base, direction = np.array([w + size * 0.3, along * h]), np.array([-1.0, 0])
    angle = rng.uniform(-0.5, 0.5)
    c, s = np.cos(angle), np.sin(angle)
    direction = np.array([c * direction[0] - s * direction[1], s * direction[0] + c * direction[1]])
    normal = np.array([-direction[1], direction[0]])
    palm = base + direction * size * rng.uniform(0.4, 0.9)
    mask = np.zeros((h, w), np.uint8)
    axes = (int(size * 0.45), int(size * 0.6))
    deg = float(np.degrees(np.arctan2(direction[1], direction[0]))) + 90
    cv2.ellipse(mask, tuple(int(v) for v in palm), axes, deg, 0, 360, 255, -1)
    arm_end = palm - direction * size * 2
    cv2.line(mask, tuple(int(v) for v in palm), tuple(int(v) for v in arm_end), 255, int(size * 0.7))
    for f in range(rng.randint(2, 5)):
        offset = (f - 1.5) * size * 0.22
        start = palm + normal * offset + direction * size * 0.4
        end = start + direction * size * rng.uniform(0.35, 0.7) + normal * rng.uniform(-0.2, 0.2) * size
        cv2.line(mask, tuple(int(v) for v in start), tuple(int(v) for v in end), 255, max(3, int(size * 0.16)))
    m = cv2.GaussianBlur(mask.astype(np.float32) / 255, (0, 0), 1.2 * scale)[..., None]
    small = cv2.resize(mask, (w // 4, h // 4), interpolation=cv2.INTER_AREA).astype(np.float32) / 255
    shade = cv2.resize(cv2.GaussianBlur(small, (0, 0), 3 * scale), (w, h))[..., None]
    canvas *= 1 - 0.35 * shade
    canvas[:] = canvas * (1 - m) + (skin.astype(np.float32) + 4 * noise(rng, h, w)) * m
    labels[mask > 127] = -1


def card_quad(cx, cy, long_side, angle):
    """Corners of an upright card rotated by `angle` (radians, clockwise on screen) about its centre."""
    short = long_side * cardlib.CARD_W / cardlib.CARD_H
    c, s = np.cos(angle), np.sin(angle)
    local = np.array([[-short / 2, -long_side / 2], [short / 2, -long_side / 2],
                      [short / 2, long_side / 2], [-short / 2, long_side / 2]])
    return np.stack([cx + local[:, 0] * c - local[:, 1] * s, cy + local[:, 0] * s + local[:, 1] * c], 1)


def paste_card(canvas, labels, label, rgba, quad, shadow=0.0, rng=None):
    """Warps a card picture onto the canvas at quad (card corners TL, TR, BR, BL)."""
    h, w = labels.shape
    x0, y0 = np.floor(quad.min(0)).astype(int) - 12
    x1, y1 = np.ceil(quad.max(0)).astype(int) + 12
    x0, y0 = max(x0, 0), max(y0, 0)
    x1, y1 = min(x1, w), min(y1, h)
    if x1 <= x0 or y1 <= y0:
        return
    if isinstance(rgba, list):
        # A card picture no more than twice the size it is drawn at, so shrinking does not alias.
        long_side = max(np.linalg.norm(quad[3] - quad[0]), np.linalg.norm(quad[2] - quad[1]))
        level = 0
        while level + 1 < len(rgba) and rgba[level + 1].shape[0] >= long_side:
            level += 1
        rgba = rgba[level]
    ch, cw = rgba.shape[:2]
    src = np.float32([[0, 0], [cw, 0], [cw, ch], [0, ch]])
    dst = np.float32(quad - [x0, y0])
    m = cv2.getPerspectiveTransform(src, dst)
    size = (x1 - x0, y1 - y0)
    warped = cv2.warpPerspective(rgba, m, size, flags=cv2.INTER_LINEAR, borderMode=cv2.BORDER_CONSTANT,
                                 borderValue=(0, 0, 0, 0)).astype(np.float32)
    alpha = warped[..., 3:4] / 255
    roi = canvas[y0:y1, x0:x1]
    if shadow > 0:
        dx, dy = rng.randint(-4, 7), rng.randint(-2, 8)
        sh = np.roll(np.roll(alpha[..., 0], dy, 0), dx, 1)
        sh = cv2.GaussianBlur(sh, (0, 0), 4)[..., None]
        roi *= 1 - shadow * sh
    roi[:] = roi * (1 - alpha) + warped[..., :3] * alpha
    lab = labels[y0:y1, x0:x1]
    lab[alpha[..., 0] > 0.5] = label


def pyramid(rgba, levels=4):
    """The card picture and its halvings (area averaged) for paste_card."""
    out = [rgba]
    for _ in range(levels - 1):
        h, w = out[-1].shape[:2]
        out.append(cv2.resize(out[-1], (w // 2, h // 2), interpolation=cv2.INTER_AREA))
    return out


def random_layout(rng, count):
    """Centres, long sides and angles for one scene: a common card size (one camera height), loose
    cards, rows, stacks and fans; upright, tapped, upside down or turned at random."""
    base = rng.uniform(80, 300)
    items = []
    for i in range(count):
        long_side = base * rng.uniform(0.94, 1.06)
        r = rng.rand()
        if r < 0.45:
            angle = 0.0
        elif r < 0.70:
            angle = np.pi / 2 * (1 if rng.rand() < 0.8 else -1)
        elif r < 0.82:
            angle = np.pi
        else:
            angle = rng.uniform(-np.pi, np.pi)
        angle += rng.normal(0, 0.05)
        if items and rng.rand() < 0.3:
            # Stack or fan on the previous card.
            px, py, _, pa = items[-1]
            step = base * rng.uniform(0.08, 0.4)
            direction = rng.uniform(0, 2 * np.pi)
            cx, cy = px + step * np.cos(direction), py + step * np.sin(direction)
            angle = pa + rng.normal(0, 0.12)
        else:
            margin = base * 0.3
            cx = rng.uniform(margin, SCENE_W - margin)
            cy = rng.uniform(margin, SCENE_H - margin)
        items.append((cx, cy, long_side, angle))
    return items


def camera_tilt(rng, strength, w, h):
    """A mild perspective: the picture corners moved by up to strength x size."""
    src = np.float32([[0, 0], [w, 0], [w, h], [0, h]])
    jitter = rng.uniform(-strength, strength, (4, 2)) * [w, h]
    return cv2.getPerspectiveTransform(src, np.float32(src + jitter))


def photometric(rng, img, scale=1.0):
    h, w = img.shape[:2]
    yy, xx = np.mgrid[0:h:8, 0:w:8].astype(np.float32)
    gx, gy = rng.uniform(-1, 1, 2)
    light = 1 + rng.uniform(0, 0.35) * ((xx / w - 0.5) * gx + (yy / h - 0.5) * gy) * 2
    light = cv2.resize(light, (w, h))[..., None]
    img = img * light * np.float32(rng.uniform(0.6, 1.25)) * rng.uniform(0.88, 1.12, 3).astype(np.float32)
    if rng.rand() < 0.4:  # glare
        cx, cy = rng.uniform(0, w), rng.uniform(0, h)
        r = rng.uniform(60, 300) * scale
        g = np.exp(-((xx - cx) ** 2 + (yy - cy) ** 2) / (2 * r * r)) * np.float32(rng.uniform(40, 160))
        img = img + cv2.resize(g, (w, h))[..., None]
    img = np.clip(img, 0, 255)
    if rng.rand() < 0.6:
        img = cv2.GaussianBlur(img, (0, 0), rng.uniform(0.3, 1.6) * scale)
    if rng.rand() < 0.15:
        k = max(2, int(rng.randint(3, 8) * scale))
        kernel = np.zeros((k, k), np.float32)
        kernel[k // 2, :] = 1 / k
        img = cv2.filter2D(img, -1, kernel)
    img = img + noise(rng, h, w, 3) * np.float32(rng.uniform(0, 7))
    img = np.clip(img, 0, 255).astype(np.uint8)
    if rng.rand() < 0.7:
        ok, enc = cv2.imencode(".jpg", img, [cv2.IMWRITE_JPEG_QUALITY, int(rng.randint(35, 95))])
        img = cv2.imdecode(enc, cv2.IMREAD_UNCHANGED)
    return img


def make_scene(rng, renders, max_cards=12, scale=1.0):
    """-> (RGB uint8 picture, list of {quad, index, visible}). The picture is 1280 x 720 times
    scale (the detector's training scenes are made at half size: it sees them shrunk anyway)."""
    w, h = round(SCENE_W * scale), round(SCENE_H * scale)
    canvas = background(rng, w, h)
    labels = np.full((h, w), -2, np.int32)
    layout = random_layout(rng, rng.randint(1, max_cards + 1))
    placed = []
    shadow = rng.uniform(0, 0.5)
    for i, (cx, cy, long_side, angle) in enumerate(layout):
        index = int(rng.randint(len(renders)))
        quad = card_quad(cx, cy, long_side, angle) * scale
        paste_card(canvas, labels, i, renders[index], quad, shadow, rng)
        placed.append((index, quad))
    if rng.rand() < 0.25:
        _hand(rng, canvas, labels, scale)
    tilt = camera_tilt(rng, rng.uniform(0, 0.05), w, h)
    canvas = cv2.warpPerspective(canvas, tilt, (w, h), flags=cv2.INTER_LINEAR,
                                 borderMode=cv2.BORDER_REFLECT)
    labels = cv2.warpPerspective(labels.astype(np.float32), tilt, (w, h),
                                 flags=cv2.INTER_NEAREST, borderValue=-2).astype(np.int32)
    counts = np.bincount(labels.ravel() + 2, minlength=len(placed) + 2)
    truth = []
    for i, (index, quad) in enumerate(placed):
        q = cv2.perspectiveTransform(quad[None].astype(np.float64), tilt)[0]
        area = abs(cv2.contourArea(q.astype(np.float32)))
        visible = float(counts[i + 2] / area) if area > 0 else 0.0
        truth.append({"quad": q, "index": index, "visible": min(1.0, visible)})
    return photometric(rng, canvas, scale), truth
