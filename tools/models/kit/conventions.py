"""The conventions the models share with the program: letterbox, detection decoding, corner order
and straightening. Written once here; training data, evaluation and the index all go through them.
Only numpy and OpenCV, so the checks in test_conventions.py run without torch."""

import math

import cv2
import numpy as np

GREY = 114
INSET = 0.035


def round_half_up(x):
    """Math.round-like rounding as the program does it for the letterbox offsets."""
    return int(math.floor(x + 0.5))


class Letterbox:
    __slots__ = ("k", "left", "top", "width", "height")

    def __init__(self, k, left, top, width, height):
        self.k, self.left, self.top, self.width, self.height = k, left, top, width, height

    def __repr__(self):
        return f"Letterbox(k={self.k}, left={self.left}, top={self.top}, {self.width}x{self.height})"


def letterbox_for(picture_w, picture_h, input_w, input_h):
    k = min(input_w / picture_w, input_h / picture_h)
    w = round_half_up(picture_w * k)
    h = round_half_up(picture_h * k)
    # An exact half of the free space rounds down.
    left = round_half_up((input_w - w) / 2 - 0.1)
    top = round_half_up((input_h - h) / 2 - 0.1)
    return Letterbox(k, left, top, w, h)


def letterbox_image(rgb, input_w, input_h, interpolation=cv2.INTER_AREA):
    """RGB uint8 picture -> (input_h x input_w x 3 uint8 letterboxed picture, Letterbox).
    The program scales with area averaging when shrinking (INTER_AREA)."""
    h0, w0 = rgb.shape[:2]
    box = letterbox_for(w0, h0, input_w, input_h)
    out = np.full((input_h, input_w, 3), GREY, np.uint8)
    scaled = cv2.resize(rgb, (box.width, box.height), interpolation=interpolation)
    out[box.top:box.top + box.height, box.left:box.left + box.width] = scaled
    return out, box


def to_chw(rgb):
    """uint8 H x W x 3 -> float32 3 x H x W in 0..1 (RGB planes / 255)."""
    return np.ascontiguousarray(rgb.transpose(2, 0, 1), dtype=np.float32) / 255.0


def order_corners(quad):
    """Corner order: sort by angle about the mean, start at the smallest x + y (first on ties),
    rotate once more when side 0-1 is longer than side 0-3."""
    q = [(float(x), float(y)) for x, y in quad]
    mx = sum(p[0] for p in q) / 4
    my = sum(p[1] for p in q) / 4
    q.sort(key=lambda p: math.atan2(p[1] - my, p[0] - mx))
    start = 0
    for i in range(1, 4):
        if q[i][0] + q[i][1] < q[start][0] + q[start][1]:
            start = i
    q = q[start:] + q[:start]
    side01 = math.hypot(q[1][0] - q[0][0], q[1][1] - q[0][1])
    side03 = math.hypot(q[3][0] - q[0][0], q[3][1] - q[0][1])
    if side01 > side03:
        q = q[1:] + q[:1]
    return np.array(q, np.float64)


def box_corners(cx, cy, w, h, theta):
    """Corners of a rotated box in its raw order (before corner ordering)."""
    c, s = math.cos(theta), math.sin(theta)
    hw = (w / 2 * c, w / 2 * s)
    hh = (-h / 2 * s, h / 2 * c)
    return [
        (cx + hw[0] + hh[0], cy + hw[1] + hh[1]),
        (cx + hw[0] - hh[0], cy + hw[1] - hh[1]),
        (cx - hw[0] - hh[0], cy - hw[1] - hh[1]),
        (cx - hw[0] + hh[0], cy - hw[1] + hh[1]),
    ]


def decode_detections(output, box, min_score):
    """Flat detector output (7 numbers each: cx, cy, w, h in input pixels, score, ignored, angle)
    -> list of (quad in picture pixels, score) in the model's order."""
    flat = np.asarray(output, np.float64).reshape(-1)
    result = []
    for i in range(len(flat) // 7):
        cx, cy, w, h, score, _, theta = flat[i * 7:i * 7 + 7]
        if not score >= min_score:
            continue
        corners = [((x - box.left) / box.k, (y - box.top) / box.k)
                   for x, y in box_corners(cx, cy, w, h, theta)]
        result.append((order_corners(corners), float(score)))
    return result


def quad_contains(quad, point):
    """Even-odd crossing test."""
    x, y = point
    inside = False
    for i in range(4):
        x1, y1 = quad[i]
        x2, y2 = quad[(i + 3) % 4]
        if (y1 > y) != (y2 > y):
            xc = x1 + (y - y1) * (x2 - x1) / (y2 - y1)
            if x < xc:
                inside = not inside
    return inside


def square_to_quad(quad):
    """3 x 3 map taking (0,0), (1,0), (1,1), (0,1) to the quad's corners in order."""
    (x0, y0), (x1, y1), (x2, y2), (x3, y3) = [(float(a), float(b)) for a, b in quad]
    dx1, dx2, dx3 = x1 - x2, x3 - x2, x0 - x1 + x2 - x3
    dy1, dy2, dy3 = y1 - y2, y3 - y2, y0 - y1 + y2 - y3
    g = h = 0.0
    if dx3 != 0 or dy3 != 0:
        det = dx1 * dy2 - dx2 * dy1
        g = (dx3 * dy2 - dx2 * dy3) / det
        h = (dx1 * dy3 - dx3 * dy1) / det
    return np.array([[x1 - x0 + g * x1, x3 - x0 + h * x3, x0],
                     [y1 - y0 + g * y1, y3 - y0 + h * y3, y0],
                     [g, h, 1.0]])


def straighten(rgb, quad, crop, out_w, out_h, turned=False):
    """The program's straightening: output pixel centres through the crop and the inset, mapped by
    the quad's homography, sampled bilinearly with pixel centres at half-integers. Returns float32
    out_h x out_w x 3 in 0..255 (not rounded)."""
    x0, y0, x1, y1 = crop
    u = x0 + (np.arange(out_w) + 0.5) / out_w * (x1 - x0)
    v = y0 + (np.arange(out_h) + 0.5) / out_h * (y1 - y0)
    uu, vv = np.meshgrid(u, v)
    if turned:
        uu, vv = 1 - uu, 1 - vv
    uu = INSET + uu * (1 - 2 * INSET)
    vv = INSET + vv * (1 - 2 * INSET)
    m = square_to_quad(quad)
    wq = m[2, 0] * uu + m[2, 1] * vv + m[2, 2]
    px = (m[0, 0] * uu + m[0, 1] * vv + m[0, 2]) / wq
    py = (m[1, 0] * uu + m[1, 1] * vv + m[1, 2]) / wq
    H, W = rgb.shape[:2]
    ix = np.clip(np.floor(px - 0.5), 0, W - 2).astype(np.int64)
    iy = np.clip(np.floor(py - 0.5), 0, H - 2).astype(np.int64)
    fx = np.clip(px - 0.5 - ix, 0, 1)[..., None]
    fy = np.clip(py - 0.5 - iy, 0, 1)[..., None]
    img = rgb.astype(np.float32)
    a = img[iy, ix]
    b = img[iy, ix + 1]
    c = img[iy + 1, ix]
    d = img[iy + 1, ix + 1]
    top = a * (1 - fx) + b * fx
    bottom = c * (1 - fx) + d * fx
    return (top * (1 - fy) + bottom * fy).astype(np.float32)


def straighten_chw(rgb, quad, crop, out_w, out_h, turned=False):
    """Embedding input of one view: 3 x out_h x out_w float32 in 0..1."""
    return np.ascontiguousarray(straighten(rgb, quad, crop, out_w, out_h, turned).transpose(2, 0, 1)) / 255.0


def polygon_iou(a, b):
    a = np.asarray(a, np.float32)
    b = np.asarray(b, np.float32)
    area_a = abs(cv2.contourArea(a))
    area_b = abs(cv2.contourArea(b))
    inter, _ = cv2.intersectConvexConvex(a, b)
    union = area_a + area_b - inter
    return float(inter / union) if union > 0 else 0.0


def quantize_rows(vectors):
    """float rows -> (scales float32, int8 rows) with row ~= int8 * scale."""
    vectors = np.asarray(vectors, np.float32)
    peak = np.abs(vectors).max(axis=1)
    scales = np.where(peak > 0, peak / 127.0, 1.0).astype(np.float32)
    rows = np.clip(np.rint(vectors / scales[:, None]), -127, 127).astype(np.int8)
    return scales, rows


def vectors_file_bytes(scales, rows):
    return np.asarray(scales, '<f4').tobytes() + np.asarray(rows, np.int8).tobytes()


def match(embedding_views, scales, rows, names, deck=None, keep=6):
    """The program's matching: max over views of the int8 dot product times the scale, best entry
    per name (later only when strictly higher), names by score (ties keep first-met order).
    Returns (candidates as (entry index, score), margin)."""
    views = np.asarray(embedding_views, np.float32).reshape(-1, rows.shape[1])
    raw = (rows.astype(np.float32) @ views.T).max(axis=1)
    scores = raw * scales
    allowed = None
    if deck:
        allowed = {n.lower() for n in deck}
    best = {}
    order = []
    for e, name in enumerate(names):
        if allowed is not None and name.lower() not in allowed:
            continue
        if name not in best:
            best[name] = e
            order.append(name)
        elif scores[e] > scores[best[name]]:
            best[name] = e
    ranked = sorted(range(len(order)), key=lambda i: (-scores[best[order[i]]], i))
    candidates = [(best[order[i]], float(scores[best[order[i]]])) for i in ranked[:keep]]
    margin = candidates[0][1] - candidates[1][1] if len(candidates) >= 2 else 1.0
    return candidates, margin
