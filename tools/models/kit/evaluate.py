"""Held-out evaluation through the program's conventions: letterbox, decode, corner order,
straightening with both views and int8 matching by name."""

import time

import numpy as np
import torch

from . import conventions as cv
from . import detector, embedder, scenes

MARGIN = 0.03


def _corner_error(a, b):
    """Mean corner distance of two ordered quads, allowing the half turn corner order permits."""
    return min(float(np.linalg.norm(a - np.roll(b, s, axis=0), axis=1).mean()) for s in (0, 2))


def _views(picture, quad):
    return np.stack([cv.straighten_chw(picture, quad, embedder.CROP, embedder.WIDTH, embedder.HEIGHT, t)
                     for t in (False, True)])


def index_for(emb_model, renders):
    """Unit rows of the clean views, int8 with one scale each: (scales, rows)."""
    clean = np.stack([embedder.clean_view(r[0][..., :3]) for r in renders]).astype(np.float32)
    vectors = embedder.embed(emb_model, clean)
    vectors /= np.linalg.norm(vectors, axis=1, keepdims=True)
    return cv.quantize_rows(vectors)


def top1_true_outlines(emb_model, renders, pool, count, seed):
    """Top-1 by name (percent) on the true outlines of cards at least 70% visible."""
    rng = np.random.RandomState(seed)
    scales, rows = index_for(emb_model, renders)
    names = [c["name"] for c in pool]
    right = total = 0
    for _ in range(count):
        picture, truth = scenes.make_scene(rng, renders)
        for t in truth:
            if t["visible"] < 0.7:
                continue
            emb = embedder.embed(emb_model, _views(picture, cv.order_corners(t["quad"])))
            candidates, _ = cv.match(emb, scales, rows, names)
            total += 1
            right += bool(candidates) and names[candidates[0][0]] == names[t["index"]]
    return round(100.0 * right / max(total, 1), 1)


def evaluate(det_model, emb_model, renders, pool, scales, rows, count, seed, dw, dh, out, log):
    rng = np.random.RandomState(seed)
    names = [c["name"] for c in pool]
    stats = {t: {"found": 0, "cards": 0, "kept": 0, "right": 0} for t in (0.5, 0.25)}
    ious, corner_err, rel_err = [], [], []
    true_total = true_right = true_confident = true_wrong_confident = 0
    det_total = det_found = det_right = det_confident = det_wrong_confident = 0
    printing_right = 0
    det_ms, emb_ms = [], []
    for s in range(count):
        picture, truth = scenes.make_scene(rng, renders)
        start = time.process_time()
        found = detector.run(det_model, picture, dw, dh, 0.25)
        det_ms.append((time.process_time() - start) * 1000)
        ordered_truth = [cv.order_corners(t["quad"]) for t in truth]
        for threshold in (0.5, 0.25):
            kept = [q for q, score in found if score >= threshold]
            used = set()
            matched_kept = 0
            for q in kept:
                best, best_iou = None, 0.5
                for i, t in enumerate(truth):
                    if i in used:
                        continue
                    iou = cv.polygon_iou(q, ordered_truth[i])
                    if iou >= best_iou:
                        best, best_iou = i, iou
                if best is None:
                    continue
                used.add(best)
                if truth[best]["visible"] >= 0.5:
                    stats[threshold]["found"] += 1
                    matched_kept += 1
                    if threshold == 0.5:
                        ious.append(best_iou)
                        err = _corner_error(q, ordered_truth[best])
                        corner_err.append(err)
                        rel_err.append(err / max(np.linalg.norm(ordered_truth[best][3] - ordered_truth[best][0]), 1))
                else:
                    matched_kept += 1  # a partly hidden card found is not a false detection
            stats[threshold]["kept"] += len(kept)
            stats[threshold]["right"] += matched_kept
            stats[threshold]["cards"] += sum(t["visible"] >= 0.5 for t in truth)
        # Identification: cards at least 70% visible, by the true outline and by the detector's
        # outline at the card's centre (what a click does).
        batch, kinds = [], []
        for i, t in enumerate(truth):
            if t["visible"] < 0.7:
                continue
            batch.append(_views(picture, ordered_truth[i]))
            kinds.append(("true", i))
            centre = t["quad"].mean(0)
            hits = [(score, q) for q, score in found if cv.quad_contains(q, centre)]
            det_total += 1
            if hits:
                hits.sort(key=lambda h: -h[0])
                batch.append(_views(picture, hits[0][1]))
                kinds.append(("det", i))
        if not batch:
            continue
        start = time.process_time()
        emb = embedder.embed(emb_model, np.concatenate(batch))
        emb_ms.append((time.process_time() - start) * 1000 / len(batch))
        for n, (kind, i) in enumerate(kinds):
            candidates, margin = cv.match(emb[2 * n:2 * n + 2], scales, rows, names)
            right = bool(candidates) and names[candidates[0][0]] == names[truth[i]["index"]]
            confident = margin >= MARGIN
            if kind == "true":
                true_total += 1
                true_right += right
                true_confident += confident
                true_wrong_confident += confident and not right
                printing_right += bool(candidates) and candidates[0][0] == truth[i]["index"]
            else:
                det_found += 1
                det_right += right
                det_confident += confident
                det_wrong_confident += confident and not right
        if s % 20 == 0:
            log(f"evaluated {s + 1}/{count} scenes")

    def pct(a, b):
        return round(100.0 * a / b, 1) if b else None

    report = {
        "heldOutScenes": count,
        "detector": {
            f"score{t}": {"recall": pct(stats[t]["found"], stats[t]["cards"]),
                          "precision": pct(stats[t]["right"], stats[t]["kept"]),
                          "cards": stats[t]["cards"], "detections": stats[t]["kept"]}
            for t in (0.5, 0.25)},
        "outline": {"meanIoU": round(float(np.mean(ious)), 3) if ious else None,
                    "cornerErrorMeanPx": round(float(np.mean(corner_err)), 1) if corner_err else None,
                    "cornerErrorMedianPx": round(float(np.median(corner_err)), 1) if corner_err else None,
                    "cornerErrorOfLongSide": round(float(np.mean(rel_err)), 3) if rel_err else None},
        "embedder": {
            "trueOutlines": {"cards": true_total, "top1": pct(true_right, true_total),
                             "printingTop1": pct(printing_right, true_total),
                             "confident": pct(true_confident, true_total),
                             "wrongButConfident": pct(true_wrong_confident, true_total)},
            "detectorOutlines": {"cards": det_total, "outlined": pct(det_found, det_total),
                                 "top1OfOutlined": pct(det_right, det_found),
                                 "top1OfAll": pct(det_right, det_total),
                                 "confident": pct(det_confident, det_found),
                                 "wrongButConfident": pct(det_wrong_confident, det_found)},
        },
        "cpuMsTorchOneThread": {"detectorMsPerFrame": round(float(np.median(det_ms)), 1),
                                 "embedderMsPerView": round(float(np.median(emb_ms)), 2) if emb_ms else None},
    }
    return report


def check_onnx(det_model, emb_model, out, dw, dh):
    """Runs the exported files with OpenCV's ONNX reader when it can load them, and compares with
    torch; the onnx checker always runs."""
    import onnx
    import cv2
    result = {}
    for name in ("detector.onnx", "embedder.onnx"):
        onnx.checker.check_model(onnx.load(f"{out}/{name}"))
    result["checker"] = "passed"
    rng = np.random.RandomState(5)
    cases = {"embedder.onnx": (emb_model, rng.uniform(0, 1, (1, 3, embedder.HEIGHT, embedder.WIDTH)).astype(np.float32)),
             "detector.onnx": (det_model, rng.uniform(0, 1, (1, 3, dh, dw)).astype(np.float32))}
    for name, (model, x) in cases.items():
        try:
            net = cv2.dnn.readNetFromONNX(f"{out}/{name}")
            net.setInput(x)
            got = net.forward()
            with torch.no_grad():
                want = model(torch.from_numpy(x)).numpy()
            result[name] = f"opencv max difference {float(np.abs(got.reshape(want.shape) - want).max()):.2e}"
        except Exception as e:  # OpenCV 4.6 lacks some operators; the program uses ONNX Runtime
            result[name] = f"opencv could not run it ({str(e).splitlines()[0][:80]})"
    return result


def print_report(r):
    d = r["detector"]
    e = r["embedder"]
    print(f"""
held-out scenes: {r['heldOutScenes']}  ({r['printings']} printings, {r['names']} names)
detector  score>=0.5 : recall {d['score0.5']['recall']}%  precision {d['score0.5']['precision']}%  ({d['score0.5']['cards']} cards)
detector  score>=0.25: recall {d['score0.25']['recall']}%  precision {d['score0.25']['precision']}%
outline   mean IoU {r['outline']['meanIoU']}  corner error mean {r['outline']['cornerErrorMeanPx']} px, median {r['outline']['cornerErrorMedianPx']} px
embedder  top-1 true outlines {e['trueOutlines']['top1']}% (printing {e['trueOutlines']['printingTop1']}%), confident {e['trueOutlines']['confident']}%, wrong but confident {e['trueOutlines']['wrongButConfident']}%
embedder  top-1 detector outlines {e['detectorOutlines']['top1OfOutlined']}% of {e['detectorOutlines']['outlined']}% outlined, confident {e['detectorOutlines']['confident']}%, wrong but confident {e['detectorOutlines']['wrongButConfident']}%
timing    detector {r['cpuMsTorchOneThread']['detectorMsPerFrame']} ms/frame, embedder {r['cpuMsTorchOneThread']['embedderMsPerView']} ms/view (torch, one thread)
training  detector {r['detectorTraining']['steps']} steps {r['detectorTraining']['train_s'] / 60:.1f} min, embedder {r['embedderTraining']['steps']} steps {r['embedderTraining']['train_s'] / 60:.1f} min; whole run {r['minutes']} min
onnx      {r['onnx']}
""")
