"""make-models: cards, scenes, detector, embedder, index, manifest, clip and report in one run."""

import argparse
import datetime
import hashlib
import json
import multiprocessing as mp
import os
import shutil
import sys
import time

import numpy as np

PROFILES = {
    # Runs every stage once on a handful of items: for checking the kit itself, not the models.
    "smoke": dict(printings=30, shared=4, det_scenes=16, det_steps=3, det_batch=4, crops_per_card=2,
                  emb_steps=3, emb_batch=16, dim=128, eval_scenes=3, val_scenes=2, clip_seconds=1),
    # Development and checks: a few minutes on two cores, good enough to test the contracts.
    "fast": dict(printings=200, shared=20, det_scenes=300, det_steps=150, det_batch=16,
                 crops_per_card=12, emb_steps=200, emb_batch=64, dim=128, eval_scenes=30, val_scenes=10,
                 clip_seconds=3),
    # The published demo models.
    "demo": dict(printings=600, shared=60, det_scenes=4800, det_steps=4000, det_batch=16,
                 crops_per_card=8, emb_steps=800, emb_batch=128, dim=128, eval_scenes=80, val_scenes=20,
                 clip_seconds=6),
}
DETECTOR_W, DETECTOR_H = 384, 224
READER_FILE = "reader/ch_PP-OCRv4_rec_infer.onnx"
READER_CHARACTERS = "reader/ppocr_keys_v1.txt"
READER_SHA256 = "06b3e6af6c59a1ba5d53790ed8c2e4b2de389870b6cf5a97f349f3412cb269c0"
READER_CHARACTERS_SHA256 = "28b2362ad4ab2dc38769aa72feb535e3a9ddb3fd2a7585a05920e6393b1dc7f7"


def log(text):
    stamp = datetime.datetime.utcnow().strftime("%H:%M:%S")
    print(f"[{stamp}] {text}", flush=True)


def sha256(path):
    with open(path, "rb") as fh:
        return hashlib.sha256(fh.read()).hexdigest()


def _limit_threads():
    import torch
    torch.set_num_threads(1)
    import cv2
    cv2.setNumThreads(1)


def _detector_job(work, renders, prof, seed, deadline):
    _limit_threads()
    import torch
    from . import detector, scenes
    t0 = time.time()
    rng = np.random.RandomState(seed + 100)
    data = [scenes.make_scene(rng, renders, scale=0.5) for _ in range(prof["det_scenes"])]
    images, tgts = detector.prepare(data, DETECTOR_W, DETECTOR_H, rng)
    del data
    t1 = time.time()
    log(f"detector: {len(images)} scenes in {t1 - t0:.0f} s")
    net, done = detector.train(images, tgts, prof["det_steps"], prof["det_batch"], seed + 101, log, deadline)
    torch.save(net.state_dict(), os.path.join(work, "detector.pt"))
    json.dump({"data_s": t1 - t0, "train_s": time.time() - t1, "steps": done},
              open(os.path.join(work, "detector.json"), "w"))


def _embedder_job(work, renders, prof, seed, deadline):
    _limit_threads()
    if prof["emb_steps"] == 0:  # the profile ships the training-free embedder
        json.dump({"data_s": 0, "train_s": 0, "steps": 0}, open(os.path.join(work, "embedder.json"), "w"))
        return
    import torch
    from . import embedder
    t0 = time.time()
    rng = np.random.RandomState(seed + 200)
    n = len(renders)
    per = prof["crops_per_card"]
    crops = np.zeros((n * per, embedder.HEIGHT, embedder.WIDTH, 3), np.uint8)
    labels = np.repeat(np.arange(n), per)
    for i, card in enumerate(labels):
        crops[i] = embedder.card_patch(rng, renders, int(card))
    clean = np.stack([embedder.clean_view(r[0][..., :3]) for r in renders]).astype(np.float32)
    t1 = time.time()
    log(f"embedder: {len(crops)} crops in {t1 - t0:.0f} s")
    model, done = embedder.train(crops, labels, clean, n, prof["dim"], prof["emb_steps"], prof["emb_batch"],
                                 seed + 201, log, deadline)
    torch.save(model.state_dict(), os.path.join(work, "embedder.pt"))
    json.dump({"data_s": t1 - t0, "train_s": time.time() - t1, "steps": done},
              open(os.path.join(work, "embedder.json"), "w"))


def _render_one(card):
    from . import cards, scenes
    return scenes.pyramid(np.array(cards.render(card)))


def main(argv=None):
    parser = argparse.ArgumentParser(prog="make-models", description=__doc__)
    parser.add_argument("out", help="output folder (the files the server publishes under /models/)")
    parser.add_argument("--profile", choices=sorted(PROFILES), default="fast")
    parser.add_argument("--seed", type=int, default=7)
    parser.add_argument("--reader-from", metavar="DIR",
                        help="folder holding reader/ (the name reader's files): add the manifest's reader record with their digests")
    parser.add_argument("--reader-pinned", action="store_true",
                        help="add the reader record with the pinned digests of the published name reader")
    parser.add_argument("--deadline", metavar="HH:MM",
                        help="UTC time by which both trainings end: their rate schedules follow the time left when it binds (the report says how many steps ran)")
    parser.add_argument("--version", help="the manifest's version text")
    parser.add_argument("--keep-work", action="store_true", help="keep the trained weights in OUT/.work")
    parser.add_argument("--only", choices=["detector", "embedder"],
                        help="run only this training into OUT/.work and stop (to split a run)")
    parser.add_argument("--reuse-work", action="store_true",
                        help="take trainings already in OUT/.work instead of running them again")
    args = parser.parse_args(argv)
    prof = PROFILES[args.profile]
    try:
        os.nice(19)
    except OSError:
        pass
    _limit_threads()
    import torch
    torch.set_num_interop_threads(1)  # once per process, before any parallel work
    from . import cards, clip, conventions, detector, embedder, evaluate

    deadline = None
    if args.deadline:
        hh, mm = map(int, args.deadline.split(":"))
        now = datetime.datetime.utcnow()
        end = now.replace(hour=hh, minute=mm, second=0, microsecond=0)
        if end < now:
            end += datetime.timedelta(days=1)
        deadline = time.time() + (end - now).total_seconds()

    started = time.time()
    out = os.path.abspath(args.out)
    work = os.path.join(out, ".work")
    os.makedirs(work, exist_ok=True)
    log(f"profile {args.profile}, seed {args.seed}, output {out}")

    pool = cards.make_pool(prof["printings"], prof["shared"], args.seed)
    ctx = mp.get_context("fork")
    with ctx.Pool(2) as workers:
        renders = workers.map(_render_one, pool, chunksize=16)
    log(f"{len(pool)} printings of {len({c['name'] for c in pool})} names rendered")

    # The two trainings run side by side, one thread each.
    jobs = []
    for name, target in (("detector", _detector_job), ("embedder", _embedder_job)):
        if args.only and args.only != name:
            continue
        if args.reuse_work and os.path.exists(os.path.join(work, f"{name}.json")):
            log(f"{name}: taken from {work}")
            continue
        jobs.append(ctx.Process(target=target, args=(work, renders, prof, args.seed, deadline)))
    for j in jobs:
        j.start()
    for j in jobs:
        j.join()
        if j.exitcode != 0:
            sys.exit(f"make-models: a training job failed (exit {j.exitcode})")
    if args.only:
        return
    import torch
    det_net = detector.Net()
    det_net.load_state_dict(torch.load(os.path.join(work, "detector.pt")))
    det_model = detector.Decoded(det_net.eval()).eval()
    # The trained network ships only when it names more validation cards than the training-free
    # baseline (a short training on a busy machine may not get there).
    candidates = {"baseline": embedder.Exported(embedder.Baseline(prof["dim"], args.seed + 250)).eval()}
    if prof["emb_steps"] > 0:
        trained = embedder.Exported(embedder.Net(prof["dim"])).eval()
        trained.load_state_dict(torch.load(os.path.join(work, "embedder.pt")))
        candidates["trained"] = trained
    validation = {name: evaluate.top1_true_outlines(model, renders, pool, prof["val_scenes"], args.seed + 350)
                  for name, model in candidates.items()}
    shipped = max(validation, key=lambda name: (validation[name], name == "trained"))
    emb_model = candidates[shipped]
    log(f"embedder validation top-1 {validation}: shipping the {shipped} one")
    det_info = json.load(open(os.path.join(work, "detector.json")))
    emb_info = json.load(open(os.path.join(work, "embedder.json")))

    detector.export(det_net, os.path.join(out, "detector.onnx"), DETECTOR_W, DETECTOR_H)
    embedder.export(emb_model, os.path.join(out, "embedder.onnx"), prof["dim"])

    # The index: clean views, unit rows (the model's 0.3 length is the query's alone), int8.
    scales, rows = evaluate.index_for(emb_model, renders)
    with open(os.path.join(out, "vectors.bin"), "wb") as fh:
        fh.write(conventions.vectors_file_bytes(scales, rows))
    card_list = [cards.card_list_entry(c) for c in pool]
    with open(os.path.join(out, "cards.json"), "w") as fh:
        json.dump(card_list, fh, indent=None, separators=(",", ":"), ensure_ascii=False)

    log("evaluating on held-out scenes")
    report = evaluate.evaluate(det_model, emb_model, renders, pool, scales, rows, prof["eval_scenes"],
                               args.seed + 300, DETECTOR_W, DETECTOR_H, out, log)
    report["onnx"] = evaluate.check_onnx(det_model, emb_model, out, DETECTOR_W, DETECTOR_H)

    log("writing the development clip")
    clip.make_clip(os.path.join(out, "dev-testclip.mp4"), os.path.join(out, "dev-testclip.json"), renders, pool,
                   args.seed + 400, seconds=prof["clip_seconds"])

    manifest = {
        "version": args.version or f"kit-{args.profile}-seed{args.seed}",
        "embedder": {"file": "embedder.onnx", "sha256": sha256(os.path.join(out, "embedder.onnx")),
                     "dim": prof["dim"], "width": embedder.WIDTH, "height": embedder.HEIGHT,
                     "crop": embedder.CROP},
        "index": {"vectors": "vectors.bin", "vectorsSha256": sha256(os.path.join(out, "vectors.bin")),
                  "cards": "cards.json", "cardsSha256": sha256(os.path.join(out, "cards.json")),
                  "count": len(pool), "dim": prof["dim"]},
        "detector": {"file": "detector.onnx", "sha256": sha256(os.path.join(out, "detector.onnx")),
                     "width": DETECTOR_W, "height": DETECTOR_H},
    }
    if args.reader_from:
        manifest["reader"] = {
            "file": READER_FILE, "sha256": sha256(os.path.join(args.reader_from, READER_FILE)),
            "characters": READER_CHARACTERS,
            "charactersSha256": sha256(os.path.join(args.reader_from, READER_CHARACTERS))}
    elif args.reader_pinned:
        manifest["reader"] = {"file": READER_FILE, "sha256": READER_SHA256,
                              "characters": READER_CHARACTERS, "charactersSha256": READER_CHARACTERS_SHA256}
    with open(os.path.join(out, "manifest.json"), "w") as fh:
        json.dump(manifest, fh, indent=2)
        fh.write("\n")

    report.update({
        "profile": args.profile, "seed": args.seed, "profileSettings": prof,
        "printings": len(pool), "names": len({c["name"] for c in pool}),
        "detectorTraining": det_info, "embedderTraining": emb_info,
        "embedderValidationTop1": validation, "embedderShipped": shipped,
        "sizes": {f: os.path.getsize(os.path.join(out, f)) for f in
                  ("detector.onnx", "embedder.onnx", "vectors.bin", "cards.json", "dev-testclip.mp4")},
        "minutes": round((time.time() - started) / 60, 1),
    })
    with open(os.path.join(out, "report.json"), "w") as fh:
        json.dump(report, fh, indent=2)
        fh.write("\n")
    if not args.keep_work:
        shutil.rmtree(work, ignore_errors=True)
    evaluate.print_report(report)
