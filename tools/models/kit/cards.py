"""Synthetic cards: a pool of printings with made-up names, each rendered at 252 x 352 px (4 px per
mm) with the structure of a real card: border, textured frame, name bar with the name in a serif
title face and mana symbols, procedural art, type line with a set symbol, rules and flavour text,
power/toughness box and an info line."""

import hashlib
import os
import uuid

import numpy as np
from PIL import Image, ImageDraw, ImageFilter, ImageFont

CARD_W, CARD_H = 252, 352
FONT_DIR = "/usr/share/fonts/truetype/dejavu"

ONSETS = ["b", "br", "c", "ch", "d", "dr", "f", "g", "gr", "h", "k", "kh", "l", "m", "n", "p", "r",
          "s", "sh", "st", "t", "th", "tr", "v", "vr", "z", "y", "q", "j"]
VOWELS = ["a", "e", "i", "o", "u", "ae", "ai", "ei", "ou", "y"]
CODAS = ["", "", "", "n", "r", "l", "th", "s", "x", "k", "m", "nd", "rn", "sh"]
NOUNS = ["Lantern", "Warden", "Tide", "Ember", "Gale", "Hollow", "Spire", "Thicket", "Oath", "Bloom",
         "Rampart", "Cinder", "Veil", "Chant", "Harbinger", "Drifter", "Brook", "Crown", "Shard",
         "Vigil", "Howl", "Loom", "Reliquary", "Mire", "Beacon", "Talon", "Thorn", "Glimmer", "Ward",
         "Pilgrim", "Anthem", "Hearth", "Cairn", "Sentry", "Wisp", "Ridge", "Grotto", "Tinker",
         "Squall", "Rune", "Marsh", "Ballad", "Quarry", "Furnace", "Herald", "Lark", "Cobble"]
ADJECTIVES = ["Gilded", "Restless", "Hushed", "Brazen", "Sunken", "Woven", "Hollowed", "Keen",
              "Ashen", "Tidal", "Verdant", "Crooked", "Molten", "Quiet", "Feral", "Lucent"]
TYPES = {
    "creature": ["Creature — {r} {c}", ["Elf", "Goblin", "Merfolk", "Human", "Spirit", "Beast",
                                        "Drake", "Golem", "Vedalken", "Kithkin"],
                 ["Warrior", "Wizard", "Scout", "Shaman", "Rogue", "Knight", "Monk", "Druid"]],
    "instant": ["Instant", [], []],
    "sorcery": ["Sorcery", [], []],
    "enchantment": ["Enchantment", [], []],
    "artifact": ["Artifact", [], []],
    "land": ["Land", [], []],
}
RULES = ["Flying", "Trample", "Vigilance", "Haste", "Reach", "Deathtouch", "Lifelink",
         "When this enters, draw a card.", "Tap: add one mana of any color.",
         "Target creature gets +2/+2 until end of turn.", "Destroy target artifact.",
         "Counter target spell unless its controller pays 2.", "Each opponent loses 1 life.",
         "Return target card from your graveyard to your hand.", "Scry 2.",
         "Create a 1/1 token creature.", "This deals 3 damage to any target.",
         "Whenever you gain life, put a +1/+1 counter on this.", "Sacrifice this: gain 3 life.",
         "Creatures you control get +1/+0.", "Exile target creature with power 2 or less.",
         "Untap target permanent.", "At the beginning of your upkeep, surveil 1."]
FLAVOUR = ["The road remembers every step.", "Not all lanterns light the way home.",
           "Even the tide keeps a ledger.", "It hums a tune no one taught it.",
           "Stone is patient. So is she.", "Ask the crows; they saw it first.",
           "What the marsh takes, it keeps.", "A spark, a whisper, then the fire."]
COLOURS = {  # frame, darker frame, name bar
    "W": ((226, 218, 190), (180, 170, 140), (240, 236, 222)),
    "U": ((70, 120, 180), (40, 80, 130), (190, 214, 236)),
    "B": ((70, 62, 66), (40, 34, 38), (200, 192, 190)),
    "R": ((196, 80, 56), (140, 50, 36), (240, 204, 186)),
    "G": ((60, 130, 76), (34, 90, 50), (200, 226, 196)),
    "M": ((206, 170, 80), (150, 120, 50), (240, 226, 180)),
    "A": ((160, 166, 172), (110, 116, 122), (222, 226, 230)),
    "L": ((150, 120, 90), (100, 80, 60), (226, 214, 196)),
}
MANA = {"W": (248, 240, 200), "U": (150, 200, 240), "B": (170, 160, 160), "R": (240, 150, 120),
        "G": (150, 210, 150), "C": (200, 196, 190)}


def _font(name, size):
    return ImageFont.truetype(os.path.join(FONT_DIR, name), size)


def fake_word(rng):
    parts = [ONSETS[rng.randint(len(ONSETS))] + VOWELS[rng.randint(len(VOWELS))]
             for _ in range(rng.randint(2, 4))]
    word = "".join(parts) + CODAS[rng.randint(len(CODAS))]
    return word.capitalize()


def fake_name(rng):
    pattern = rng.randint(5)
    noun = NOUNS[rng.randint(len(NOUNS))]
    if pattern == 0:
        return f"{fake_word(rng)}'s {noun}"
    if pattern == 1:
        return f"{noun} of {fake_word(rng)}"
    if pattern == 2:
        return f"{ADJECTIVES[rng.randint(len(ADJECTIVES))]} {fake_word(rng)}"
    if pattern == 3:
        return f"{fake_word(rng)} {noun}"
    return f"{fake_word(rng)}, the {ADJECTIVES[rng.randint(len(ADJECTIVES))]}"


def stable_id(seed, key):
    """A UUID-shaped text that depends only on the seed and the key."""
    digest = hashlib.sha256(f"hearthlark-kit/{seed}/{key}".encode()).digest()
    return str(uuid.UUID(bytes=digest[:16], version=4))


def make_pool(count, shared, seed):
    """count printings; `shared` names get a second printing (other art, set and frame)."""
    rng = np.random.RandomState(seed)
    sets = ["".join(chr(65 + rng.randint(26)) for _ in range(3)) for _ in range(8)]
    names = []
    seen = set()
    while len(names) < count - shared:
        n = fake_name(rng)
        if n not in seen and len(n) <= 24:
            seen.add(n)
            names.append(n)
    pool = []
    for i, n in enumerate(names):
        pool.append(_printing(rng, seed, n, len(pool), sets))
        if i < shared:
            pool.append(_printing(rng, seed, n, len(pool), sets, like=pool[-1]))
    return pool


def _printing(rng, seed, name, index, sets, like=None):
    kind = list(TYPES)[rng.randint(len(TYPES))] if like is None else like["kind"]
    colour = "LWUBRGMA"[rng.randint(8)] if like is None else like["colour"]
    if kind == "land":
        colour = "L"
    elif kind == "artifact" and like is None and rng.rand() < 0.6:
        colour = "A"
    card_set = sets[rng.randint(len(sets))]
    if like is not None:
        others = [s for s in sets if s != like["set"]]
        card_set = others[rng.randint(len(others))]
    cost = []
    if kind != "land":
        generic = rng.randint(0, 4)
        if generic:
            cost.append(str(generic))
        symbols = [colour] if colour in "WUBRG" else (["W", "U", "B", "R", "G"] if colour == "M" else [])
        for _ in range(rng.randint(0 if colour in "AL" else 1, 3)):
            if symbols:
                cost.append(symbols[rng.randint(len(symbols))] if colour != "M" else
                            "WUBRG"[rng.randint(5)])
    template, races, classes = TYPES[kind]
    type_line = template
    if kind == "creature":
        type_line = template.format(r=races[rng.randint(len(races))], c=classes[rng.randint(len(classes))])
    rules = [RULES[j] for j in rng.choice(len(RULES), rng.randint(1, 4), replace=False)]
    pt = f"{rng.randint(0, 7)}/{rng.randint(1, 7)}" if kind == "creature" else ""
    if like is not None:
        # A reprint keeps the words; art, frame texture, border and set differ.
        cost, type_line, rules, pt = like["cost"], like["type"], like["rules"], like["pt"]
    return {
        "index": index,
        "name": name,
        "face": None,
        "id": stable_id(seed, f"card-{index}"),
        "set": card_set,
        "cn": str(rng.randint(1, 300)),
        "kind": kind,
        "colour": colour,
        "border": ["black", "black", "black", "white", "silver"][rng.randint(5)],
        "cost": cost,
        "type": type_line,
        "rules": rules,
        "flavour": FLAVOUR[rng.randint(len(FLAVOUR))] if rng.rand() < 0.6 else "",
        "pt": pt,
        "art_seed": int(rng.randint(2**31 - 1)),
        "frame_seed": int(rng.randint(2**31 - 1)),
    }


def _art(seed, w, h):
    rng = np.random.RandomState(seed)
    yy, xx = np.mgrid[0:h, 0:w].astype(np.float32)
    c0 = rng.randint(0, 256, 3)
    c1 = rng.randint(0, 256, 3)
    t = (xx * rng.uniform(-1, 1) + yy * rng.uniform(-1, 1))
    t = (t - t.min()) / max(1e-6, t.max() - t.min())
    img = c0[None, None, :] * (1 - t[..., None]) + c1[None, None, :] * t[..., None]
    # A horizon and a few blobs and waves, different for every printing.
    horizon = rng.uniform(0.3, 0.8) * h
    ground = rng.randint(0, 256, 3)
    img = np.where((yy > horizon + 6 * np.sin(xx / rng.uniform(6, 20)))[..., None],
                   img * 0.4 + ground * 0.6, img)
    for _ in range(rng.randint(3, 9)):
        cx, cy = rng.uniform(0, w), rng.uniform(0, h)
        rx, ry = rng.uniform(6, w / 2.5), rng.uniform(6, h / 2.5)
        col = rng.randint(0, 256, 3)
        d = ((xx - cx) / rx) ** 2 + ((yy - cy) / ry) ** 2
        alpha = np.clip(1.5 - d, 0, 1)[..., None] * rng.uniform(0.5, 1)
        img = img * (1 - alpha) + col * alpha
    freq = rng.uniform(0.05, 0.3)
    img += 18 * np.sin(xx * freq + yy * freq * rng.uniform(-1, 1))[..., None]
    img += rng.normal(0, 6, img.shape)
    pil = Image.fromarray(np.clip(img, 0, 255).astype(np.uint8))
    draw = ImageDraw.Draw(pil)
    for _ in range(rng.randint(2, 6)):
        pts = [(rng.uniform(0, w), rng.uniform(0, h)) for _ in range(rng.randint(3, 6))]
        draw.polygon(pts, fill=tuple(int(v) for v in rng.randint(0, 256, 3)))
    return pil.filter(ImageFilter.GaussianBlur(rng.uniform(0.3, 1.2)))


def _texture(seed, w, h, base, dark):
    rng = np.random.RandomState(seed)
    noise = rng.normal(0, 1, (h // 8 + 2, w // 8 + 2)).astype(np.float32)
    noise = np.array(Image.fromarray(noise).resize((w, h), Image.BICUBIC))
    t = np.clip(0.5 + 0.25 * noise, 0, 1)[..., None]
    img = np.array(base, np.float32) * t + np.array(dark, np.float32) * (1 - t)
    return Image.fromarray(np.clip(img + rng.normal(0, 4, img.shape), 0, 255).astype(np.uint8))


def _fit_font(draw, text, name, size, max_w):
    while size > 7:
        font = _font(name, size)
        if draw.textlength(text, font=font) <= max_w:
            return font
        size -= 1
    return _font(name, size)


def render(card):
    """RGBA card picture 252 x 352, transparent outside the rounded corners."""
    w, h = CARD_W, CARD_H
    frame, dark, bar = COLOURS[card["colour"]]
    border = {"black": (16, 16, 18), "white": (238, 238, 234), "silver": (180, 182, 186)}[card["border"]]
    img = Image.new("RGB", (w, h), border)
    b = 11
    img.paste(_texture(card["frame_seed"], w - 2 * b, h - 2 * b, frame, dark), (b, b))
    draw = ImageDraw.Draw(img)
    # Name bar with name and mana cost.
    bar_box = (b + 6, b + 6, w - b - 6, b + 32)
    draw.rounded_rectangle(bar_box, radius=7, fill=bar, outline=dark, width=2)
    x = bar_box[2] - 6
    for sym in reversed(card["cost"]):
        r = 8
        cx = x - r
        col = MANA.get(sym, MANA["C"])
        draw.ellipse((cx - r, bar_box[1] + 5, cx + r, bar_box[1] + 5 + 2 * r), fill=col, outline=(20, 20, 20))
        if sym.isdigit():
            draw.text((cx, bar_box[1] + 5 + r), sym, fill=(20, 20, 20), font=_font("DejaVuSans-Bold.ttf", 11), anchor="mm")
        else:
            draw.ellipse((cx - 3, bar_box[1] + 5 + r - 3, cx + 3, bar_box[1] + 5 + r + 3), fill=(40, 40, 40))
        x -= 2 * r + 2
    name_font = _fit_font(draw, card["name"], "DejaVuSerif-Bold.ttf", 15, x - bar_box[0] - 10)
    draw.text((bar_box[0] + 6, (bar_box[1] + bar_box[3]) / 2), card["name"], fill=(12, 12, 12),
              font=name_font, anchor="lm")
    # Art box.
    art_box = (b + 10, b + 36, w - b - 10, b + 36 + 158)
    img.paste(_art(card["art_seed"], art_box[2] - art_box[0], art_box[3] - art_box[1]), art_box[:2])
    draw.rectangle(art_box, outline=dark, width=2)
    # Type line with set symbol.
    type_box = (b + 6, art_box[3] + 3, w - b - 6, art_box[3] + 25)
    draw.rounded_rectangle(type_box, radius=6, fill=bar, outline=dark, width=2)
    type_font = _fit_font(draw, card["type"], "DejaVuSerif-Bold.ttf", 12, type_box[2] - type_box[0] - 34)
    draw.text((type_box[0] + 6, (type_box[1] + type_box[3]) / 2), card["type"], fill=(12, 12, 12),
              font=type_font, anchor="lm")
    sx, sy = type_box[2] - 14, (type_box[1] + type_box[3]) / 2
    set_rng = np.random.RandomState(sum(map(ord, card["set"])))
    pts = [(sx + 7 * np.cos(a), sy + 7 * np.sin(a)) for a in
           np.sort(set_rng.uniform(0, 2 * np.pi, set_rng.randint(3, 7)))]
    draw.polygon(pts, fill=(30, 30, 30))
    # Rules box.
    text_box = (b + 10, type_box[3] + 3, w - b - 10, h - b - 20)
    draw.rectangle(text_box, fill=(236, 230, 214) if card["colour"] != "B" else (214, 208, 204),
                   outline=dark, width=1)
    rules_font = _font("DejaVuSerif.ttf", 11)
    y = text_box[1] + 5
    for line in _wrap(draw, card["rules"], rules_font, text_box[2] - text_box[0] - 10):
        if y > text_box[3] - 14:
            break
        draw.text((text_box[0] + 5, y), line, fill=(20, 20, 20), font=rules_font)
        y += 13
    if card["flavour"] and y < text_box[3] - 16:
        italic = _font("DejaVuSerif-Italic.ttf", 10)
        for line in _wrap(draw, [card["flavour"]], italic, text_box[2] - text_box[0] - 10):
            if y > text_box[3] - 13:
                break
            draw.text((text_box[0] + 5, y + 3), line, fill=(40, 40, 40), font=italic)
            y += 12
    # Power/toughness box and info line.
    if card["pt"]:
        pt_box = (w - b - 52, h - b - 30, w - b - 6, h - b - 10)
        draw.rounded_rectangle(pt_box, radius=5, fill=bar, outline=dark, width=2)
        draw.text(((pt_box[0] + pt_box[2]) / 2, (pt_box[1] + pt_box[3]) / 2), card["pt"],
                  fill=(12, 12, 12), font=_font("DejaVuSerif-Bold.ttf", 13), anchor="mm")
    info = (238, 238, 238) if card["border"] == "black" else (20, 20, 20)
    draw.text((b + 4, h - b + 1), f"{card['cn']:>3}/300 {card['set']} · EN", fill=info,
              font=_font("DejaVuSans.ttf", 7), anchor="lm")
    rgba = img.convert("RGBA")
    mask = Image.new("L", (w, h), 0)
    ImageDraw.Draw(mask).rounded_rectangle((0, 0, w - 1, h - 1), radius=12, fill=255)
    rgba.putalpha(mask)
    return rgba


def _wrap(draw, paragraphs, font, max_w):
    lines = []
    for p in paragraphs:
        words = p.split()
        line = ""
        for word in words:
            trial = f"{line} {word}".strip()
            if draw.textlength(trial, font=font) <= max_w:
                line = trial
            else:
                lines.append(line)
                line = word
        if line:
            lines.append(line)
    return lines


def card_list_entry(card):
    return {"name": card["name"], "face": card["face"], "id": card["id"], "set": card["set"],
            "cn": card["cn"]}
