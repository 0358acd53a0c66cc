"""make-scenes: held-out table scenes of a profile's cards as picture files with their ground truth,
for running the program's own recognition on them. The cards are those of make-models with the same
profile and seed (same names and ids), the scenes differ from every scene the models saw."""

import argparse
import json
import os

import cv2
import numpy as np

from . import cards, scenes
from .make import PROFILES


def main(argv=None):
    parser = argparse.ArgumentParser(prog="make-scenes", description=__doc__)
    parser.add_argument("out")
    parser.add_argument("--profile", choices=sorted(PROFILES), default="demo")
    parser.add_argument("--seed", type=int, default=7)
    parser.add_argument("--count", type=int, default=20)
    parser.add_argument("--jpeg", action="store_true", help="JPEG files (quality 92) instead of PNG")
    parser.add_argument("--scripted", action="store_true",
                        help="instead: the scripted scene (a video with its script of expected changes)")
    args = parser.parse_args(argv)
    prof = PROFILES[args.profile]
    pool = cards.make_pool(prof["printings"], prof["shared"], args.seed)
    if args.scripted:
        from .scripted import make_scripted
        print(make_scripted(args.out, pool, args.seed + 600))  # a seed no other scene uses
        return
    renders = [scenes.pyramid(np.array(cards.render(c))) for c in pool]
    rng = np.random.RandomState(args.seed + 500)  # not a seed any training or evaluation uses
    os.makedirs(args.out, exist_ok=True)
    index = []
    for n in range(args.count):
        picture, truth = scenes.make_scene(rng, renders)
        name = f"scene-{n:03d}.{'jpg' if args.jpeg else 'png'}"
        cv2.imwrite(os.path.join(args.out, name), cv2.cvtColor(picture, cv2.COLOR_RGB2BGR),
                    [cv2.IMWRITE_JPEG_QUALITY, 92] if args.jpeg else [])
        index.append({"file": name, "width": picture.shape[1], "height": picture.shape[0], "cards": [
            {"id": pool[t["index"]]["id"], "name": pool[t["index"]]["name"], "visible": round(t["visible"], 3),
             "quad": [[round(float(x), 2), round(float(y), 2)] for x, y in t["quad"]]} for t in truth]})
    with open(os.path.join(args.out, "scenes.json"), "w") as fh:
        json.dump({"note": "quads list each card's corners as printed: top-left, top-right, bottom-right, "
                           "bottom-left, in picture pixels; visible is the uncovered fraction",
                   "scenes": index}, fh, indent=1)
    print(f"{args.count} scenes in {args.out}")
