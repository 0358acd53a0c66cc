"""The development clip: a table on which kit cards lie, one is played from the bottom edge, one is
tapped, one is moved. 1280 x 720, H.264 through ffmpeg, with per-frame ground truth."""

import json
import subprocess

import cv2
import numpy as np

from . import scenes


def _ease(t):
    t = min(1.0, max(0.0, t))
    return t * t * (3 - 2 * t)


def make_clip(path, truth_path, renders, pool, seed, seconds=6, fps=15):
    rng = np.random.RandomState(seed)
    w, h = scenes.SCENE_W, scenes.SCENE_H
    table = scenes.background(rng, w, h)
    long_side = 210.0
    picks = [int(i) for i in rng.choice(len(renders), 5, replace=False)]
    # (card, start centre, end centre, start angle, end angle, t0, t1) in seconds.
    moves = [
        (picks[0], (300, 240), (300, 240), 0.0, 0.0, 0, 0),
        (picks[1], (520, 250), (520, 250), 0.0, np.pi / 2, 2.4, 3.0),        # tapped
        (picks[2], (880, 300), (980, 480), 0.0, 0.15, 3.6, 4.6),              # moved
        (picks[3], (640, 900), (700, 520), 0.1, 0.0, 0.8, 1.8),               # played from the edge
        (picks[4], (240, 520), (240, 520), np.pi, np.pi, 0, 0),               # upside down
    ]
    frames = int(seconds * fps)
    proc = subprocess.Popen(
        ["ffmpeg", "-loglevel", "error", "-y", "-f", "rawvideo", "-pix_fmt", "rgb24", "-s", f"{w}x{h}",
         "-r", str(fps), "-i", "-", "-c:v", "libx264", "-preset", "slow", "-crf", "30", "-g", str(fps * 2),
         "-pix_fmt", "yuv420p", "-movflags", "+faststart", path], stdin=subprocess.PIPE)
    noise_rng = np.random.RandomState(seed + 1)
    truth = []
    for f in range(frames):
        t = f / fps
        canvas = table.copy()
        labels = np.full((h, w), -2, np.int32)
        cards = []
        for n, (card, p0, p1, a0, a1, t0, t1) in enumerate(moves):
            k = _ease((t - t0) / (t1 - t0)) if t1 > t0 else 1.0
            cx = p0[0] + (p1[0] - p0[0]) * k
            cy = p0[1] + (p1[1] - p0[1]) * k
            angle = a0 + (a1 - a0) * k
            quad = scenes.card_quad(cx, cy, long_side, angle)
            scenes.paste_card(canvas, labels, n, renders[card], quad, 0.3, np.random.RandomState(n))
            cards.append((card, quad, t0 < t < t1))
        counts = np.bincount(labels.ravel() + 2, minlength=len(moves) + 2)
        img = canvas * np.float32(0.97 + 0.03 * np.sin(f / 7))
        img = cv2.GaussianBlur(img, (0, 0), 0.7)
        img = img + scenes.noise(noise_rng, h, w, 3) * 2.5
        img = np.clip(img, 0, 255).astype(np.uint8)
        proc.stdin.write(img.tobytes())
        entries = []
        for n, (card, quad, moving) in enumerate(cards):
            area = abs(cv2.contourArea(quad.astype(np.float32)))
            entries.append({"id": pool[card]["id"], "name": pool[card]["name"],
                            "quad": [[round(float(x), 2), round(float(y), 2)] for x, y in quad],
                            "visible": round(min(1.0, float(counts[n + 2] / area)), 3), "moving": bool(moving)})
        truth.append({"frame": f, "ms": round(1000 * t), "cards": entries})
    proc.stdin.close()
    if proc.wait() != 0:
        raise RuntimeError("ffmpeg failed to write the clip")
    with open(truth_path, "w") as fh:
        json.dump({"width": w, "height": h, "fps": fps,
                   "note": "quads list each card's own corners top-left, top-right, bottom-right, bottom-left in pixels",
                   "frames": truth}, fh, indent=None, separators=(",", ":"))
