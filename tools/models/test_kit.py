#!/usr/bin/python3
"""Checks of the kit's conventions and of the detector's encoding round trip.
Run: python3 -m unittest discover -s tools/models -p 'test_*.py' (torch needed for the last class)."""

import math
import os
import sys
import unittest

import numpy as np

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from kit import conventions as cv  # noqa: E402


class LetterboxTest(unittest.TestCase):
    def test_sizes_and_offsets(self):
        # (picture w, h, input w, h) -> (k, left, top, w, h)
        cases = [
            ((1280, 720, 384, 224), (0.3, 0, 4, 384, 216)),
            ((640, 480, 384, 224), (224 / 480, 42, 0, 299, 224)),  # (384 - 299) / 2 = 42.5 -> 42
            ((1920, 1080, 384, 224), (0.2, 0, 4, 384, 216)),
            ((101, 100, 10, 10), (10 / 101, 0, 0, 10, 10)),  # free space 0
            ((100, 50, 101, 100), (1.01, 0, 24, 101, 51)),   # (100 - 51) / 2 = 24.5: a half rounds down
            ((50, 100, 101, 100), (1.0, 25, 0, 50, 100)),     # (101 - 50) / 2 = 25.5 -> 25
        ]
        for (pw, ph, iw, ih), (k, left, top, w, h) in cases:
            box = cv.letterbox_for(pw, ph, iw, ih)
            self.assertAlmostEqual(box.k, k, places=9, msg=(pw, ph, iw, ih))
            self.assertEqual((box.left, box.top, box.width, box.height), (left, top, w, h), msg=(pw, ph, iw, ih))

    def test_fill_is_grey_outside_the_picture(self):
        img, box = cv.letterbox_image(np.zeros((720, 1280, 3), np.uint8), 384, 224)
        self.assertTrue((img[:box.top] == 114).all())
        self.assertTrue((img[box.top + box.height:] == 114).all())
        self.assertTrue((img[box.top:box.top + box.height] == 0).all())


class CornerOrderTest(unittest.TestCase):
    def test_table(self):
        # A 2 x 3 card (short side horizontal) in several poses; the result starts at the corner of
        # smallest x + y, goes clockwise on screen, and its first side is short.
        upright = [(0, 0), (2, 0), (2, 3), (0, 3)]
        tapped = [(0, 0), (3, 0), (3, 2), (0, 2)]
        cases = [
            (upright, upright),
            (upright[::-1], upright),
            ([upright[2], upright[0], upright[3], upright[1]], upright),
            (tapped, [(3, 0), (3, 2), (0, 2), (0, 0)]),
            ([(10, 0), (12, 2), (9, 5), (7, 3)], [(10, 0), (12, 2), (9, 5), (7, 3)]),
        ]
        for given, want in cases:
            np.testing.assert_allclose(cv.order_corners(given), np.array(want, float), err_msg=str(given))

    def test_side_01_is_never_the_long_side(self):
        rng = np.random.RandomState(3)
        for _ in range(200):
            q = cv.box_corners(*rng.uniform(0, 100, 2), 20, 30, rng.uniform(-4, 4))
            o = cv.order_corners(q)
            self.assertLessEqual(np.linalg.norm(o[1] - o[0]), np.linalg.norm(o[3] - o[0]) + 1e-9)


class DecodeTest(unittest.TestCase):
    def test_box_corners_and_mapping_back(self):
        box = cv.letterbox_for(1280, 720, 384, 224)  # k 0.3, top 4
        # An upright card: angle 0, width along x.
        out = [100, 54, 30, 42, 0.9, 7, 0.0,  # kept
               10, 10, 5, 5, 0.2, 0, 0.0,     # below the minimum score
               1, 2, 3]                        # trailing group ignored
        dets = cv.decode_detections(out, box, 0.25)
        self.assertEqual(len(dets), 1)
        quad, score = dets[0]
        self.assertAlmostEqual(score, 0.9)
        want = np.array([[85, 33], [115, 33], [115, 75], [85, 75]], float)
        want[:, 1] -= 4
        np.testing.assert_allclose(quad, want / 0.3, atol=1e-9)

    def test_tapped_card_angle(self):
        box = cv.Letterbox(1.0, 0, 0, 100, 100)
        quad, _ = cv.decode_detections([50, 50, 20, 40, 1, 0, math.pi / 2], box, 0.5)[0]
        # Width (20) now runs along y: the card lies on its long side.
        self.assertAlmostEqual(np.ptp(quad[:, 0]), 40)
        self.assertAlmostEqual(np.ptp(quad[:, 1]), 20)


class StraightenTest(unittest.TestCase):
    def test_samples_pixel_centres_inside_the_inset(self):
        # A picture whose red is 10 x column and green 10 x row: bilinear sampling returns
        # 10 x (coordinate - 0.5) exactly, so every output pixel can be checked.
        h, w = 60, 40
        rgb = np.zeros((h, w, 3), np.float32)
        rgb[..., 0] = 10 * np.arange(w)[None, :]
        rgb[..., 1] = 10 * np.arange(h)[:, None]
        quad = np.array([[4, 6], [36, 6], [36, 54], [4, 54]], float)
        out = cv.straighten(rgb, quad, [0, 0, 1, 1], 8, 12)
        for r, c in [(0, 0), (5, 3), (11, 7)]:
            u = 0.035 + (c + 0.5) / 8 * 0.93
            v = 0.035 + (r + 0.5) / 12 * 0.93
            px, py = 4 + u * 32, 6 + v * 48
            self.assertAlmostEqual(out[r, c, 0], 10 * (px - 0.5), places=3)
            self.assertAlmostEqual(out[r, c, 1], 10 * (py - 0.5), places=3)

    def test_turned_is_the_half_turn_and_crop_selects(self):
        rng = np.random.RandomState(1)
        rgb = rng.randint(0, 256, (50, 40, 3)).astype(np.uint8)
        quad = np.array([[3, 2], [35, 4], [37, 47], [2, 45]], float)
        upright = cv.straighten(rgb, quad, [0, 0, 1, 1], 16, 22)
        turned = cv.straighten(rgb, quad, [0, 0, 1, 1], 16, 22, turned=True)
        np.testing.assert_allclose(turned, upright[::-1, ::-1], atol=1e-3)
        top = cv.straighten(rgb, quad, [0, 0, 1, 0.5], 16, 11)
        np.testing.assert_allclose(top, upright[:11], atol=1e-3)

    def test_clamps_at_the_picture_edge(self):
        rgb = np.full((10, 10, 3), 200, np.uint8)
        out = cv.straighten(rgb, np.array([[-5, -5], [15, -5], [15, 15], [-5, 15]], float), [0, 0, 1, 1], 4, 4)
        self.assertTrue(np.allclose(out, 200))


class MatchTest(unittest.TestCase):
    def test_best_printing_per_name_and_margin(self):
        rows = np.array([[100, 0], [0, 100], [90, 10], [0, -100]], np.int8)
        scales = np.array([0.01, 0.01, 0.02, 0.01], np.float32)
        names = ["Ash", "Birch", "Ash", "Cedar"]
        candidates, margin = cv.match([[1, 0], [0, 1]], scales, rows, names)
        # Ash: max(1.0, 1.8) from its second printing; Birch 1.0; Cedar max(0, -1) = 0.
        self.assertEqual([c[0] for c in candidates], [2, 1, 3])
        self.assertAlmostEqual(margin, 0.8, places=5)
        candidates, margin = cv.match([[1, 0]], scales, rows, names, deck=["birch", "CEDAR"])
        self.assertEqual([c[0] for c in candidates], [1, 3])
        self.assertEqual(cv.match([[1, 0]], scales, rows, names, deck=["Oak"]), ([], 1.0))

    def test_quantized_rows_keep_dot_products(self):
        rng = np.random.RandomState(2)
        v = rng.normal(size=(50, 64)).astype(np.float32)
        v /= np.linalg.norm(v, axis=1, keepdims=True)
        scales, rows = cv.quantize_rows(v)
        q = rng.normal(size=64).astype(np.float32)
        np.testing.assert_allclose((rows.astype(np.float32) @ q) * scales, v @ q, atol=0.02)
        blob = cv.vectors_file_bytes(scales, rows)
        self.assertEqual(len(blob), 50 * 4 + 50 * 64)
        np.testing.assert_array_equal(np.frombuffer(blob[:200], '<f4'), scales)


try:
    import torch
except ImportError:  # the conventions above need no torch
    torch = None


@unittest.skipIf(torch is None, "needs torch")
class ScriptedSceneTest(unittest.TestCase):
    def test_pose_eases_between_keyframes_and_is_none_off_the_table(self):
        from kit import scripted
        keys = [(0, None), (1, None), (2, 100, 50, 0.0, 0), (4, 300, 50, 1.0, 0), (6, 300, 50, 1.0, 1), (6.5, None)]
        cases = [(0.5, None), (1.5, None), (2, (100, 50, 0.0, 0)), (3, (200, 50, 0.5, 0)),
                 (4, (300, 50, 1.0, 0)), (5, (300, 50, 1.0, 0.5)), (6.2, (300, 50, 1.0, 1)), (7, None)]
        for t, want in cases:
            got = scripted.pose(keys, t)
            if want is None:
                self.assertIsNone(got, t)
            else:
                np.testing.assert_allclose(got, want, err_msg=str(t))
        self.assertTrue(scripted.moving(keys, 3))
        self.assertFalse(scripted.moving(keys, 1.5))

    def test_every_expected_change_names_a_card_of_the_script_in_a_window_of_the_video(self):
        from kit import scripted
        for kind, slot, zone, t0, t1 in scripted.EXPECTED:
            self.assertIn(kind, {"played", "tapped", "untapped", "zoned"})
            self.assertIn(slot, scripted.PATHS)
            self.assertEqual(zone is not None, kind == "zoned")
            self.assertLess(t0, t1)
            self.assertLessEqual(t1, scripted.SECONDS)

    def test_six_different_names_the_same_every_time(self):
        from kit import cards, scripted
        pool = cards.make_pool(120, 20, 7)
        picks = scripted.pick_cards(pool, 607)
        self.assertEqual(picks, scripted.pick_cards(pool, 607))
        self.assertEqual(len({pool[i]["name"] for i in picks.values()}), len(scripted.PATHS))


class DetectorEncodingTest(unittest.TestCase):
    def test_targets_decode_back_to_the_cards(self):
        """Ground truth encoded as the head's targets and decoded by the exported graph's decoding
        and the program's decode gives the cards back, for upright, tapped, upside-down and turned cards."""
        from kit import detector, scenes
        box = cv.letterbox_for(1280, 720, 384, 224)
        quads = [scenes.card_quad(300, 200, 180, 0.0), scenes.card_quad(700, 400, 160, math.pi / 2),
                 scenes.card_quad(1000, 300, 200, math.pi), scenes.card_quad(500, 550, 150, 0.7),
                 scenes.card_quad(150, 500, 120, -math.pi / 2 + 0.02)]
        truth = [{"quad": q, "visible": 1.0} for q in quads]
        heat, reg, mask, _ = detector.targets(truth, box, 224 // 4, 384 // 4)
        logits = np.log(np.clip(heat, 1e-6, 1 - 1e-6) / (1 - np.clip(heat, 1e-6, 1 - 1e-6)))
        head = torch.from_numpy(np.concatenate([logits[None], reg])[None].astype(np.float32))

        class Fixed(torch.nn.Module):
            def forward(self, x):
                return head

        out = detector.Decoded(Fixed())(torch.zeros(1, 3, 224, 384)).numpy()
        self.assertEqual(out.shape, (1, 32, 7))
        found = [q for q, _ in cv.decode_detections(out, box, 0.5)]
        self.assertEqual(len(found), len(quads))
        for q in quads:
            want = cv.order_corners(q)
            best = min(found, key=lambda f: np.abs(f - want).max())
            np.testing.assert_allclose(best, want, atol=0.05)


if __name__ == "__main__":
    unittest.main()
