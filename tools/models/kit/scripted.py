"""The scripted scene: a table on which kit cards are played, tapped and untapped, moved to a
graveyard area, covered and uncovered, lifted off and put back, following a written script that
also states the changes tracking should log. 1280 x 720, 4 frames a second, H.264 through ffmpeg.

Writes into OUT: `scripted-scene.mp4`; `script.json` (the cards, what happens to them, the play
areas and the expected changes, each with the time window in which tracking should log it);
`areas.json` (the play areas alone, the form `hearthlark-tool track --areas` reads)."""

import json
import os
import subprocess

import cv2
import numpy as np

from . import cards as cardlib
from . import scenes

FPS = 4
SECONDS = 106
LONG_SIDE = 240.0
GRAIN = 1.2
CRF = 30
# The graveyard area on the right, in normalized picture coordinates [x0, y0, x1, y1].
AREAS = [{"mode": "graveyard", "rect": [0.78, 0.0, 1.0, 1.0]}]

# Each card's path: keyframes (time s, centre x, centre y, angle rad, lift) where lift is 0 on the
# table, up to 1 held up towards the camera, None off the table; between two keyframes the card
# eases from one to the other (into or out of None it stays away). `hand`: the picture edge a hand
# comes from while the card moves ("left", "right", "top", "bottom").
PATHS = {
    "A": {"keys": [(0, 300, 210, 0.03, 0), (12, 300, 210, 0.03, 0), (12.6, 300, 210, np.pi / 2, 0),
                   (20, 300, 210, np.pi / 2, 0), (20.6, 300, 210, 0.02, 0), (88, 300, 210, 0.02, 0),
                   (88.4, 305, 200, 0.06, 1), (88.5, None), (90.5, None), (90.6, 790, 465, 0.03, 1),
                   (91, 792, 470, 0.0, 0)], "hand": "bottom"},
    "B": {"keys": [(0, 570, 215, -0.04, 0), (26, 570, 215, -0.04, 0), (27, 1130, 250, 0.05, 0),
                   (94, 1130, 250, 0.05, 0), (97, 560, 560, -0.02, 0)], "hand": "right"},
    "C": {"keys": [(0, 300, 530, 0.02, 0), (46, 300, 530, 0.02, 0), (46.4, 305, 520, 0.06, 1), (46.5, None),
                   (69.5, None), (69.6, 295, 525, 0.0, 1), (70, 298, 532, 0.01, 0)], "hand": "left"},
    "D": {"keys": [(0, None), (4.9, None), (5, 760, 880, 0.15, 0), (6.4, 790, 470, 0.0, 0),
                   (50, 790, 470, 0.0, 0), (50.4, 795, 460, 0.05, 1), (50.5, None), (59.5, None),
                   (59.6, 800, 465, 0.04, 1), (60, 797, 475, -0.02, 0), (78, 797, 475, -0.02, 0),
                   (83, 1130, 560, 0.03, 0)], "hand": "bottom"},
    "E": {"keys": [(0, None), (31.9, None), (32, -150, 470, -0.1, 0), (33.4, 305, 490, 0.04, 0),
                   (42, 305, 490, 0.04, 0), (42.4, 310, 480, 0.08, 1), (42.5, None)], "hand": "left"},
    "F": {"keys": [(0, None), (65.9, None), (66, 560, -150, 0.1, 0), (67.4, 545, 240, -0.03, 0),
                   (74, 545, 240, -0.03, 0), (74.6, 545, 240, np.pi / 2 - 0.05, 0)], "hand": "top"},
}
# Hands that reach over the table without moving a card: (from s, to s, edge, grip x, grip y);
# the hand comes in and goes back during the first and last half second.
HANDS = [(100, 103.5, "bottom", 560, 330)]
BASELINE = ["A", "B", "C"]
# (kind, card, zone, window from, window to): what tracking should log, in seconds of video time.
EXPECTED = [
    ("played", "D", None, 5, 14),
    ("tapped", "A", None, 12, 18),
    ("untapped", "A", None, 20, 26),
    ("zoned", "B", "graveyard", 26, 34),
    ("played", "E", None, 32, 42),
    ("played", "C", None, 70, 79),
    ("played", "F", None, 66, 76),
    ("tapped", "F", None, 74, 80),
    ("zoned", "D", "graveyard", 78, 87),
    ("played", "B", None, 94, 104),
]
STEPS = [
    (0, "A, B and C lie on the table from the start: the baseline, never played"),
    (5, "D is played in from the bottom edge"),
    (12, "A is tapped"),
    (20, "A is untapped"),
    (26, "B is moved into the graveyard area on the right"),
    (32, "E is played in from the left edge onto C, covering it"),
    (42, "E is lifted off: C lies open again, nothing is logged"),
    (46, "C is lifted off the table"),
    (50, "D is lifted off the table"),
    (60, "D is put back where it was, within 15 s: not a new play"),
    (66, "F is played in from the top edge where B lay"),
    (70, "C is put back, 24 s after it was lifted: forgotten by then (15 s after tracking lost it), played again"),
    (74, "F is tapped"),
    (78, "D is slid slowly into the graveyard area, seen on its way at every scan"),
    (88, "A is picked up and put down elsewhere 2 s later: moved, not a new play"),
    (94, "B is slid back from the graveyard onto the table, passing over A: played again"),
    (100, "a hand reaches over F and B for 3 s without moving them: nothing is logged"),
]


def _ease(t):
    t = min(1.0, max(0.0, t))
    return t * t * (3 - 2 * t)


def pose(keys, t):
    """(centre x, centre y, angle, lift) at time t, or None when the card is off the table."""
    before = [k for k in keys if k[0] <= t]
    after = [k for k in keys if k[0] > t]
    a = before[-1] if before else keys[0]
    if len(a) == 2:
        return None
    if not after or len(after[0]) == 2:
        return a[1:]
    b = after[0]
    k = _ease((t - a[0]) / (b[0] - a[0]))
    return tuple(a[i] + (b[i] - a[i]) * k for i in range(1, 5))


def moving(keys, t):
    before = [k for k in keys if k[0] <= t]
    after = [k for k in keys if k[0] > t]
    if not before or not after or len(before[-1]) == 2 or len(after[0]) == 2:
        return False
    return before[-1][1:] != after[0][1:]


def _hand(canvas, grip, edge, size, skin):
    """A hand reaching from the picture edge `edge` to hold a card at `grip`."""
    h, w = canvas.shape[:2]
    direction = {"left": (1.0, 0.0), "right": (-1.0, 0.0), "top": (0.0, 1.0), "bottom": (0.0, -1.0)}[edge]
    direction = np.array(direction)
    normal = np.array([-direction[1], direction[0]])
    palm = np.array(grip) - direction * size * 0.45
    mask = np.zeros((h, w), np.uint8)
    deg = float(np.degrees(np.arctan2(direction[1], direction[0]))) + 90
    cv2.ellipse(mask, tuple(int(v) for v in palm), (int(size * 0.42), int(size * 0.55)), deg, 0, 360, 255, -1)
    arm_end = palm - direction * size * 6
    cv2.line(mask, tuple(int(v) for v in palm), tuple(int(v) for v in arm_end), 255, int(size * 0.7))
    for f in range(4):
        start = palm + normal * (f - 1.5) * size * 0.2 + direction * size * 0.35
        end = start + direction * size * 0.35
        cv2.line(mask, tuple(int(v) for v in start), tuple(int(v) for v in end), 255, int(size * 0.15))
    m = cv2.GaussianBlur(mask.astype(np.float32) / 255, (0, 0), 1.2)[..., None]
    shade = cv2.GaussianBlur(m[..., 0], (0, 0), 10)[..., None]
    canvas *= 1 - 0.3 * shade
    canvas[:] = canvas * (1 - m) + skin * m


def pick_cards(pool, seed):
    """Six printings of six different names, the same for every run of a profile and seed."""
    rng = np.random.RandomState(seed)
    picks, names = [], set()
    for i in rng.permutation(len(pool)):
        if pool[i]["name"] not in names:
            picks.append(int(i))
            names.add(pool[i]["name"])
        if len(picks) == len(PATHS):
            return dict(zip(sorted(PATHS), picks))
    raise ValueError("the pool has too few names")


def _lighting(w, h):
    """A mild light gradient and one soft glare spot on the table, the same in every frame."""
    yy, xx = np.mgrid[0:h, 0:w].astype(np.float32)
    light = 1.04 - 0.08 * (xx / w) - 0.05 * (yy / h)
    glare = 30 * np.exp(-((xx - 1000) ** 2 + (yy - 620) ** 2) / (2 * 110.0 ** 2))
    return light[..., None], glare[..., None]


def make_scripted(out, pool, seed):
    os.makedirs(out, exist_ok=True)
    picks = pick_cards(pool, seed)
    renders = {slot: scenes.pyramid(np.array(cardlib.render(pool[i]))) for slot, i in picks.items()}
    rng = np.random.RandomState(seed)
    w, h = scenes.SCENE_W, scenes.SCENE_H
    # The table's own fine grain softened: in the first frame it would cost more than the rest.
    table = cv2.GaussianBlur(scenes.background(rng, w, h).astype(np.float32), (0, 0), 1.5)
    light, glare = _lighting(w, h)
    skin = np.array([205, 150, 120], np.float32)
    # Cards drawn later lie on top: E covers C.
    order = ["C", "A", "B", "D", "F", "E"]
    video = os.path.join(out, "scripted-scene.mp4")
    proc = subprocess.Popen(
        ["ffmpeg", "-loglevel", "error", "-y", "-f", "rawvideo", "-pix_fmt", "rgb24", "-s", f"{w}x{h}",
         "-r", str(FPS), "-i", "-", "-c:v", "libx264", "-preset", "slow", "-crf", str(CRF), "-g", str(FPS * SECONDS),
         "-threads", "1", "-pix_fmt", "yuv420p", "-movflags", "+faststart", "-map_metadata", "-1",
         "-fflags", "+bitexact", "-flags:v", "+bitexact", video], stdin=subprocess.PIPE)
    # The camera's grain: a fixed pattern (a moving one would cost most of the video's size).
    grain = scenes.noise(np.random.RandomState(seed + 1), h, w, 3) * np.float32(GRAIN)
    labels = np.full((h, w), -2, np.int32)
    for f in range(SECONDS * FPS):
        t = f / FPS
        canvas = table.copy()
        hands = []
        for n, slot in enumerate(order):
            p = pose(PATHS[slot]["keys"], t)
            if p is None:
                continue
            cx, cy, angle, lift = p
            quad = scenes.card_quad(cx, cy, LONG_SIDE * (1 + 0.12 * lift), angle)
            scenes.paste_card(canvas, labels, n, renders[slot], quad, 0.3 + 0.3 * lift, np.random.RandomState(n))
            edge = PATHS[slot]["hand"]
            if edge and (moving(PATHS[slot]["keys"], t) or lift > 0):
                toward = {"left": (-1, 0), "right": (1, 0), "top": (0, -1), "bottom": (0, 1)}[edge]
                grip = (cx + toward[0] * LONG_SIDE * 0.3, cy + toward[1] * LONG_SIDE * 0.42)
                hands.append((grip, edge))
        for t0, t1, edge, gx, gy in HANDS:
            if t0 <= t <= t1:
                reach = _ease(min(t - t0, t1 - t) / 0.5)
                start = {"left": (-100, gy), "right": (w + 100, gy), "top": (gx, -100), "bottom": (gx, h + 100)}[edge]
                hands.append(((start[0] + (gx - start[0]) * reach, start[1] + (gy - start[1]) * reach), edge))
        for grip, edge in hands:
            _hand(canvas, grip, edge, 95, skin)
        img = canvas * light + glare
        img = cv2.GaussianBlur(img, (0, 0), 0.6)
        img = img + grain
        proc.stdin.write(np.clip(img, 0, 255).astype(np.uint8).tobytes())
    proc.stdin.close()
    if proc.wait() != 0:
        raise RuntimeError("ffmpeg failed to write the scripted scene")

    def card(slot):
        c = pool[picks[slot]]
        return {"slot": slot, "name": c["name"], "id": c["id"]}

    script = {
        "note": "times in seconds of video; expected changes must be logged within [from, to]; "
                "paths are keyframes [time, centre x, centre y, angle (rad, clockwise), lift] in "
                "pixels, [time] alone while the card is off the table",
        "video": "scripted-scene.mp4", "width": w, "height": h, "fps": FPS, "seconds": SECONDS,
        "cardLongSide": LONG_SIDE,
        "areas": AREAS,
        "cards": [dict(card(slot), path=[[round(float(v), 4) for v in (k if k[1] is not None else k[:1])]
                                           for k in PATHS[slot]["keys"]])
                  for slot in sorted(PATHS)],
        "baseline": [pool[picks[slot]]["name"] for slot in BASELINE],
        "steps": [{"at": at, "what": what} for at, what in STEPS],
        "hands": [{"from": t0, "to": t1, "edge": edge, "grip": [gx, gy]} for t0, t1, edge, gx, gy in HANDS],
        "expected": [{"kind": kind, "name": pool[picks[slot]]["name"], "zone": zone, "from": t0, "to": t1}
                     for kind, slot, zone, t0, t1 in EXPECTED],
    }
    with open(os.path.join(out, "script.json"), "w") as fh:
        json.dump(script, fh, indent=1)
        fh.write("\n")
    with open(os.path.join(out, "areas.json"), "w") as fh:
        json.dump(AREAS, fh)
        fh.write("\n")
    return video
