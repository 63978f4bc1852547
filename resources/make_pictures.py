#!/usr/bin/python3
"""Draws the birthday card's pictures: the border and five story pages.

Run with Debian's Python and Pillow (python3-pil) and the DejaVu fonts
(fonts-dejavu-core, fonts-dejavu-extra):

    /usr/bin/python3 resources/make_pictures.py [OUTPUT_FOLDER]

The folder defaults to resources/pictures next to this script. Every file is
an 8-bit RGB PNG, not interlaced, without transparency, with a gAMA chunk
(1/2.2): border.png is 640 x 480, page1.png ... page5.png are 300 x 430.

Everything is drawn at three times the size and scaled down, which gives soft
edges to shapes and text. Random choices (confetti, stars) use fixed seeds, so
the same script always draws the same pictures.

The story, a spread at a time (the book shows pages 1+2, 3+4, then 5 alone
with the border's closing message beside it):
  1  the morning of the day: sunrise, bunting, "Happy Birthday!"
  2  balloons floating up over the hills
  3  the cake with its candles lit
  4  the wish: eyes closed, a shooting star in the night sky
  5  presents and confetti: "...and may it all come true!"
"""

import math
import os
import random
import struct
import sys
import zlib

from PIL import Image, ImageChops, ImageDraw, ImageFilter, ImageFont

S = 3  # supersampling factor
FONT_DIR = "/usr/share/fonts/truetype/dejavu"


def font(name, size):
    return ImageFont.truetype(os.path.join(FONT_DIR, name), int(size * S))


def serif_bold_italic(size):
    return font("DejaVuSerif-BoldItalic.ttf", size)


def serif_italic(size):
    return font("DejaVuSerif-Italic.ttf", size)


def sans_bold(size):
    return font("DejaVuSans-Bold.ttf", size)


# ---------------------------------------------------------------------------
# colour helpers
# ---------------------------------------------------------------------------

def mix(a, b, t):
    t = max(0.0, min(1.0, t))
    return tuple(int(round(a[i] + (b[i] - a[i]) * t)) for i in range(3))


def lighter(c, t):
    return mix(c, (255, 255, 255), t)


def darker(c, t):
    return mix(c, (0, 0, 0), t)


def with_alpha(c, a):
    return (c[0], c[1], c[2], int(a))


# ---------------------------------------------------------------------------
# drawing helpers; coordinates are in final pixels and scaled by S here
# ---------------------------------------------------------------------------

def sc(v):
    return int(round(v * S))


def box(x0, y0, x1, y1):
    return [sc(x0), sc(y0), sc(x1), sc(y1)]


def vertical_gradient(w, h, stops):
    """stops: list of (position 0..1, colour). Returns an RGB image w x h (final px * S)."""
    img = Image.new("RGB", (sc(w), sc(h)))
    d = ImageDraw.Draw(img)
    H = sc(h)
    for y in range(H):
        t = y / max(1, H - 1)
        for i in range(len(stops) - 1):
            p0, c0 = stops[i]
            p1, c1 = stops[i + 1]
            if p0 <= t <= p1:
                c = mix(c0, c1, (t - p0) / max(1e-6, p1 - p0))
                break
        else:
            c = stops[-1][1]
        d.line([(0, y), (sc(w), y)], fill=c)
    return img


def glow(canvas, cx, cy, radius, colour, strength=180):
    """Soft light: a blurred disc added over the canvas."""
    layer = Image.new("RGBA", canvas.size, with_alpha(colour, 0))
    d = ImageDraw.Draw(layer)
    d.ellipse(box(cx - radius, cy - radius, cx + radius, cy + radius), fill=with_alpha(colour, strength))
    layer = layer.filter(ImageFilter.GaussianBlur(sc(radius) * 0.5))
    canvas.alpha_composite(layer)


def translucent(canvas, draw_fn):
    """Draws with see-through colours: ImageDraw writes alpha rather than blending,
    so translucent shapes go on a layer of their own that is then laid over."""
    layer = Image.new("RGBA", canvas.size, (0, 0, 0, 0))
    draw_fn(ImageDraw.Draw(layer))
    canvas.alpha_composite(layer)


def shadow(canvas, shape_fn, offset=(3, 4), blur=4, opacity=90):
    """Draws a blurred dark copy of a shape (shape_fn(draw, fill)) under what follows."""
    layer = Image.new("RGBA", canvas.size, (0, 0, 0, 0))
    d = ImageDraw.Draw(layer)
    shape_fn(d, (0, 0, 0, opacity))
    layer = layer.filter(ImageFilter.GaussianBlur(sc(blur)))
    layer = ImageChops.offset(layer, sc(offset[0]), sc(offset[1]))
    canvas.alpha_composite(layer)


def shaded_ellipse(canvas, cx, cy, rx, ry, colour, light=(-0.35, -0.4), rim=0.28, shine=0.35):
    """An ellipse lit from the upper left: darker rim, bright highlight."""
    d = ImageDraw.Draw(canvas)
    steps = 24
    for i in range(steps):
        t = i / (steps - 1)
        k = 1.0 - t * 0.92
        ox = light[0] * rx * t * 0.6
        oy = light[1] * ry * t * 0.6
        c = mix(darker(colour, rim), lighter(colour, shine), t)
        d.ellipse(box(cx + ox - rx * k, cy + oy - ry * k, cx + ox + rx * k, cy + oy + ry * k), fill=c + (255,))
    # a crisp small highlight
    hx, hy = cx + light[0] * rx * 0.75, cy + light[1] * ry * 0.72
    layer = Image.new("RGBA", canvas.size, (255, 255, 255, 0))
    ld = ImageDraw.Draw(layer)
    ld.ellipse(box(hx - rx * 0.16, hy - ry * 0.22, hx + rx * 0.16, hy + ry * 0.22), fill=(255, 255, 255, 170))
    layer = layer.filter(ImageFilter.GaussianBlur(sc(rx * 0.06)))
    canvas.alpha_composite(layer)


def balloon(canvas, cx, cy, r, colour, string_to=None, sway=8):
    """A balloon centred at (cx, cy), radius r, with knot and curly string."""
    d = ImageDraw.Draw(canvas)
    rx, ry = r, r * 1.18
    if string_to is not None:
        x0, y0 = cx, cy + ry + r * 0.18
        x1, y1 = string_to
        pts = []
        n = 40
        for i in range(n + 1):
            t = i / n
            x = x0 + (x1 - x0) * t + math.sin(t * math.pi * 3) * sway * (1 - t)
            y = y0 + (y1 - y0) * t
            pts.append((sc(x), sc(y)))
        d.line(pts, fill=(245, 245, 245, 255), width=max(2, S))
    shadow(canvas, lambda dd, f: dd.ellipse(box(cx - rx, cy - ry, cx + rx, cy + ry), fill=f), offset=(3, 4), blur=4,
           opacity=60)
    shaded_ellipse(canvas, cx, cy, rx, ry, colour, rim=0.2, shine=0.42)
    d = ImageDraw.Draw(canvas)
    kx, ky = cx, cy + ry
    d.polygon([(sc(kx), sc(ky - 2)), (sc(kx - r * 0.14), sc(ky + r * 0.16)), (sc(kx + r * 0.14), sc(ky + r * 0.16))],
              fill=darker(colour, 0.2) + (255,))


def star_points(cx, cy, r_out, r_in, n=5, rotation=-math.pi / 2):
    pts = []
    for i in range(n * 2):
        r = r_out if i % 2 == 0 else r_in
        a = rotation + i * math.pi / n
        pts.append((sc(cx + math.cos(a) * r), sc(cy + math.sin(a) * r)))
    return pts


def star(canvas, cx, cy, r, colour, glow_it=False):
    if glow_it:
        glow(canvas, cx, cy, r * 2.2, colour, 110)
    d = ImageDraw.Draw(canvas)
    d.polygon(star_points(cx, cy, r, r * 0.45), fill=colour + (255,))


def sparkle(canvas, cx, cy, r, colour=(255, 255, 230)):
    """A four-pointed twinkle."""
    glow(canvas, cx, cy, r * 1.4, colour, 90)
    d = ImageDraw.Draw(canvas)
    d.polygon(star_points(cx, cy, r, r * 0.22, n=4, rotation=0), fill=colour + (255,))


def confetti(canvas, area, count, seed, colours, size=(3, 7)):
    rng = random.Random(seed)
    x0, y0, x1, y1 = area
    for _ in range(count):
        x = rng.uniform(x0, x1)
        y = rng.uniform(y0, y1)
        c = rng.choice(colours)
        kind = rng.random()
        layer = Image.new("RGBA", (sc(16), sc(16)), (0, 0, 0, 0))
        ld = ImageDraw.Draw(layer)
        s = rng.uniform(*size)
        if kind < 0.55:
            ld.rectangle(box(8 - s / 2, 8 - s / 5, 8 + s / 2, 8 + s / 5), fill=c + (255,))
        elif kind < 0.85:
            ld.ellipse(box(8 - s / 3, 8 - s / 3, 8 + s / 3, 8 + s / 3), fill=c + (255,))
        else:
            ld.polygon(star_points(8, 8, s / 2, s / 4.5), fill=c + (255,))
        layer = layer.rotate(rng.uniform(0, 360), resample=Image.BICUBIC)
        canvas.alpha_composite(layer, (sc(x - 8), sc(y - 8)))


def bunting(canvas, x0, y0, x1, y1, sag, flags, colours, flag_w=18, flag_h=22):
    """A string of pennants hanging between two points."""
    d = ImageDraw.Draw(canvas)
    pts = []
    n = 60
    for i in range(n + 1):
        t = i / n
        x = x0 + (x1 - x0) * t
        y = y0 + (y1 - y0) * t + sag * 4 * t * (1 - t)
        pts.append((x, y))
    d.line([(sc(x), sc(y)) for x, y in pts], fill=(250, 240, 220, 255), width=max(2, S))
    for i in range(flags):
        t = (i + 0.5) / flags
        x = x0 + (x1 - x0) * t
        y = y0 + (y1 - y0) * t + sag * 4 * t * (1 - t)
        slope = (y1 - y0) / (x1 - x0) + sag * 4 * (1 - 2 * t) / (x1 - x0)
        ang = math.atan(slope)
        ca, sa = math.cos(ang), math.sin(ang)

        def rot(px, py):
            return (sc(x + px * ca - py * sa), sc(y + px * sa + py * ca))

        c = colours[i % len(colours)]
        tri = [rot(-flag_w / 2, 0), rot(flag_w / 2, 0), rot(0, flag_h)]
        shadow(canvas, lambda dd, f, tri=tri: dd.polygon(tri, fill=f), offset=(2, 2), blur=2, opacity=70)
        d = ImageDraw.Draw(canvas)
        d.polygon(tri, fill=c + (255,))
        d.polygon([rot(-flag_w / 2, 0), rot(0, 0), rot(0, flag_h)], fill=lighter(c, 0.18) + (255,))


def text_centered(canvas, text, cx, y, fnt, fill, outline=None, outline_w=0, shadow_op=110, shadow_off=(2, 2)):
    d = ImageDraw.Draw(canvas)
    bbox = d.textbbox((0, 0), text, font=fnt, stroke_width=sc(outline_w))
    w = bbox[2] - bbox[0]
    x = sc(cx) - w // 2 - bbox[0]
    yy = sc(y)
    if shadow_op:
        layer = Image.new("RGBA", canvas.size, (0, 0, 0, 0))
        ld = ImageDraw.Draw(layer)
        ld.text((x + sc(shadow_off[0]), yy + sc(shadow_off[1])), text, font=fnt, fill=(0, 0, 0, shadow_op),
                stroke_width=sc(outline_w), stroke_fill=(0, 0, 0, shadow_op))
        layer = layer.filter(ImageFilter.GaussianBlur(sc(1.5)))
        canvas.alpha_composite(layer)
    d = ImageDraw.Draw(canvas)
    if outline:
        d.text((x, yy), text, font=fnt, fill=fill + (255,), stroke_width=sc(outline_w), stroke_fill=outline + (255,))
    else:
        d.text((x, yy), text, font=fnt, fill=fill + (255,))
    return bbox[3] - bbox[1]


def gradient_text(canvas, text, cx, y, fnt, top, bottom, outline, outline_w):
    """Text filled with a vertical gradient, outlined, over a soft shadow."""
    d = ImageDraw.Draw(canvas)
    bbox = d.textbbox((0, 0), text, font=fnt, stroke_width=sc(outline_w))
    w, h = bbox[2] - bbox[0], bbox[3] - bbox[1]
    x = sc(cx) - w // 2 - bbox[0]
    yy = sc(y)
    # shadow and outline
    layer = Image.new("RGBA", canvas.size, (0, 0, 0, 0))
    ld = ImageDraw.Draw(layer)
    ld.text((x + sc(2), yy + sc(3)), text, font=fnt, fill=(0, 0, 0, 120), stroke_width=sc(outline_w),
            stroke_fill=(0, 0, 0, 120))
    layer = layer.filter(ImageFilter.GaussianBlur(sc(2)))
    canvas.alpha_composite(layer)
    d = ImageDraw.Draw(canvas)
    d.text((x, yy), text, font=fnt, fill=outline + (255,), stroke_width=sc(outline_w), stroke_fill=outline + (255,))
    # gradient fill through a text mask
    mask = Image.new("L", canvas.size, 0)
    ImageDraw.Draw(mask).text((x, yy), text, font=fnt, fill=255)
    top_px = yy + bbox[1]
    grad = Image.new("RGBA", canvas.size, (0, 0, 0, 0))
    gd = ImageDraw.Draw(grad)
    for row in range(max(1, h)):
        c = mix(top, bottom, row / max(1, h - 1))
        gd.line([(0, top_px + row), (canvas.size[0], top_px + row)], fill=c + (255,))
    canvas.paste(grad, (0, 0), mask)


def page_number(canvas, w, h, n, ink=(90, 60, 50), paper=(255, 250, 240)):
    """A small round badge at the foot of the page with its number."""
    cx, cy = w / 2, h - 17
    d = ImageDraw.Draw(canvas)
    shadow(canvas, lambda dd, f: dd.ellipse(box(cx - 11, cy - 11, cx + 11, cy + 11), fill=f), offset=(1, 2), blur=2,
           opacity=80)
    d = ImageDraw.Draw(canvas)
    d.ellipse(box(cx - 11, cy - 11, cx + 11, cy + 11), fill=paper + (255,), outline=ink + (255,), width=sc(1.2))
    f = sans_bold(12)
    bb = d.textbbox((0, 0), str(n), font=f)
    d.text((sc(cx) - (bb[2] + bb[0]) // 2, sc(cy) - (bb[3] + bb[1]) // 2), str(n), font=f, fill=ink + (255,))


def page_frame(canvas, w, h, colour):
    """A thin inner rule and a darker outer edge, as on a printed page."""
    d = ImageDraw.Draw(canvas)
    d.rectangle(box(0, 0, w - 1, h - 1), outline=darker(colour, 0.35) + (255,), width=sc(1.5))
    translucent(canvas, lambda d: d.rounded_rectangle(box(7, 7, w - 8, h - 8), radius=sc(8),
                                                      outline=colour + (170,), width=sc(1.4)))


def finish(canvas, size):
    img = canvas.convert("RGB").resize(size, Image.LANCZOS)
    return img


# ---------------------------------------------------------------------------
# PNG writing: Pillow's own encoder with a gAMA chunk added before IDAT
# ---------------------------------------------------------------------------

def save_png(img, path):
    from PIL import PngImagePlugin
    info = PngImagePlugin.PngInfo()
    info.add(b"gAMA", struct.pack(">I", 45455))  # 1 / 2.2
    img = img.convert("RGB")
    img.save(path, "PNG", pnginfo=info, optimize=True)
    check_png(path, img.size)


def check_png(path, size):
    """Reads the file back: 8-bit RGB, not interlaced, gAMA before IDAT."""
    data = open(path, "rb").read()
    assert data[:8] == b"\x89PNG\r\n\x1a\n", path
    pos = 8
    seen = []
    while pos < len(data):
        length, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        crc = struct.unpack(">I", data[pos + 8 + length:pos + 12 + length])[0]
        assert zlib.crc32(kind + body) & 0xFFFFFFFF == crc, (path, kind)
        if kind == b"IHDR":
            w, h, depth, ctype, _, _, interlace = struct.unpack(">IIBBBBB", body)
            assert (w, h) == size and depth == 8 and ctype == 2 and interlace == 0, (path, w, h, depth, ctype)
        seen.append(kind)
        pos += 12 + length
    assert b"gAMA" in seen and seen.index(b"gAMA") < seen.index(b"IDAT"), (path, seen)
    assert b"tRNS" not in seen, path


# ---------------------------------------------------------------------------
# the pictures
# ---------------------------------------------------------------------------

W, H = 300, 430
PARTY = [(235, 72, 96), (255, 179, 48), (72, 178, 226), (128, 206, 96), (176, 112, 220), (255, 120, 180)]
INK = (84, 52, 44)


def hills(canvas, base_y, colours, seed, w=W):
    rng = random.Random(seed)
    d = ImageDraw.Draw(canvas)
    for i, c in enumerate(colours):
        phase = rng.uniform(0, math.tau)
        amp = rng.uniform(8, 16)
        freq = rng.uniform(1.2, 2.2)
        y0 = base_y + i * 22
        pts = [(0, sc(H + 10))]
        for x in range(0, w + 1, 3):
            y = y0 + math.sin(x / w * math.tau * freq / 2 + phase) * amp
            pts.append((sc(x), sc(y)))
        pts.append((sc(w), sc(H + 10)))
        d.polygon(pts, fill=c + (255,))


def tree(c, x, ground, size, leaf=(92, 160, 80)):
    """A round, softly lit tree standing on the ground at x."""
    d = ImageDraw.Draw(c)
    d.rectangle(box(x - size * 0.12, ground - size * 0.9, x + size * 0.12, ground), fill=(120, 84, 60, 255))
    for dx, dy, r in [(-0.35, -1.05, 0.45), (0.35, -1.1, 0.42), (0, -1.45, 0.5)]:
        shaded_ellipse(c, x + dx * size, ground + dy * size, r * size, r * size, leaf, rim=0.25, shine=0.25)


def birds(c, flock, colour=(60, 70, 90)):
    """Little flying birds: two arcs each."""
    d = ImageDraw.Draw(c)
    for x, y, s in flock:
        d.arc(box(x - s, y - s * 0.5, x, y + s * 0.5), 200, 340, fill=colour + (255,), width=sc(1.2))
        d.arc(box(x, y - s * 0.5, x + s, y + s * 0.5), 200, 340, fill=colour + (255,), width=sc(1.2))


def story_text(canvas, lines, y, size=17, fill=(255, 255, 255), outline=(60, 40, 70), cx=W / 2, spacing=1.3):
    f = serif_italic(size)
    for line in lines:
        text_centered(canvas, line, cx, y, f, fill, outline=outline, outline_w=1.2, shadow_op=90)
        y += size * spacing


def page1():
    """Morning of the big day: sunrise, bunting, the title."""
    c = vertical_gradient(W, H, [(0, (255, 214, 170)), (0.45, (255, 176, 160)), (1, (250, 228, 200))]).convert("RGBA")
    glow(c, 150, 250, 120, (255, 240, 180), 200)
    # sun with rays
    def rays(d):
        for k in range(16):
            a = k * math.tau / 16
            d.polygon([(sc(150 + math.cos(a - 0.07) * 48), sc(262 + math.sin(a - 0.07) * 48)),
                       (sc(150 + math.cos(a) * 120), sc(262 + math.sin(a) * 120)),
                       (sc(150 + math.cos(a + 0.07) * 48), sc(262 + math.sin(a + 0.07) * 48))],
                      fill=(255, 246, 200, 130))
    translucent(c, rays)
    glow(c, 150, 262, 60, (255, 230, 120), 160)
    shaded_ellipse(c, 150, 262, 44, 44, (255, 196, 64), light=(-0.2, -0.2), rim=0.0, shine=0.75)
    hills(c, 300, [(170, 214, 120), (122, 186, 96), (86, 156, 86)], seed=1)
    tree(c, 52, 326, 34, (98, 168, 84))
    tree(c, 278, 316, 22, (86, 150, 78))
    # a little house with a party flag
    d = ImageDraw.Draw(c)
    d.rectangle(box(208, 292, 252, 330), fill=(250, 240, 228, 255))
    d.polygon([(sc(202), sc(294)), (sc(230), sc(268)), (sc(258), sc(294))], fill=(214, 86, 86, 255))
    d.rectangle(box(224, 310, 236, 330), fill=(150, 96, 70, 255))
    d.rectangle(box(212, 300, 222, 309), fill=(120, 190, 230, 255))
    d.rectangle(box(238, 300, 248, 309), fill=(120, 190, 230, 255))
    bunting(c, 4, 16, 296, 16, 30, 11, PARTY, 20, 24)
    gradient_text(c, "Happy", 150, 62, serif_bold_italic(46), (255, 250, 210), (255, 150, 60), (150, 40, 70), 2.2)
    gradient_text(c, "Birthday!", 150, 114, serif_bold_italic(46), (255, 250, 210), (255, 150, 60), (150, 40, 70), 2.2)
    story_text(c, ["The sun came up early", "on a very special day..."], 356, size=16, fill=(255, 255, 250),
               outline=(70, 110, 60))
    confetti(c, (10, 40, 290, 200), 22, 11, PARTY, (4, 8))
    page_frame(c, W, H, (255, 250, 235))
    page_number(c, W, H, 1)
    return finish(c, (W, H))


def page2():
    """Balloons floating up over the hills."""
    c = vertical_gradient(W, H, [(0, (92, 170, 235)), (0.6, (168, 216, 245)), (1, (220, 240, 250))]).convert("RGBA")
    # clouds
    for (x, y, s) in [(60, 90, 1.0), (235, 150, 0.8), (120, 230, 0.6)]:
        layer = Image.new("RGBA", c.size, (255, 255, 255, 0))
        ld = ImageDraw.Draw(layer)
        for dx, dy, r in [(-22, 4, 16), (0, -6, 22), (24, 2, 17), (10, 8, 16), (-8, 10, 15)]:
            ld.ellipse(box(x + dx * s - r * s, y + dy * s - r * s, x + dx * s + r * s, y + dy * s + r * s),
                       fill=(255, 255, 255, 230))
        layer = layer.filter(ImageFilter.GaussianBlur(sc(1.5)))
        c.alpha_composite(layer)
    hills(c, 352, [(140, 204, 110), (96, 170, 90)], seed=4)
    birds(c, [(40, 60, 9), (58, 52, 7), (258, 70, 8)])
    hand = (150, 335)
    bunch = [(150, 100, 30, PARTY[0]), (95, 138, 27, PARTY[2]), (205, 132, 28, PARTY[1]), (122, 190, 25, PARTY[4]),
            (182, 196, 26, PARTY[3]), (62, 214, 22, PARTY[5]), (240, 212, 22, PARTY[2]), (150, 240, 22, PARTY[1])]
    # strings first, then balloons from back to front
    for x, y, r, col in bunch:
        d = ImageDraw.Draw(c)
        pts = []
        for i in range(31):
            t = i / 30
            px = x + (hand[0] - x) * t + math.sin(t * math.pi * 2.5 + x) * 5 * (1 - t)
            py = (y + r * 1.3) + (hand[1] - (y + r * 1.3)) * t
            pts.append((sc(px), sc(py)))
        d.line(pts, fill=(250, 250, 250, 255), width=max(2, S))
    for x, y, r, col in sorted(bunch, key=lambda b: b[2]):
        balloon(c, x, y, r, col)
    # a ribbon bow where the strings meet
    d = ImageDraw.Draw(c)
    d.polygon([(sc(150), sc(335)), (sc(136), sc(327)), (sc(136), sc(343))], fill=(235, 72, 96, 255))
    d.polygon([(sc(150), sc(335)), (sc(164), sc(327)), (sc(164), sc(343))], fill=(235, 72, 96, 255))
    d.ellipse(box(146, 331, 154, 339), fill=(200, 50, 80, 255))
    story_text(c, ["Balloons floated up", "to say hello!"], 360, size=17, fill=(255, 255, 255),
               outline=(40, 90, 60))
    page_frame(c, W, H, (255, 255, 255))
    page_number(c, W, H, 2)
    return finish(c, (W, H))


def cake(c, cx, base_y, lit=True):
    """A two-tier cake on a stand, centred at cx, standing on base_y."""
    d = ImageDraw.Draw(c)
    # stand
    shadow(c, lambda dd, f: dd.ellipse(box(cx - 105, base_y - 8, cx + 105, base_y + 10), fill=f), offset=(0, 4), blur=4,
           opacity=80)
    d = ImageDraw.Draw(c)
    d.ellipse(box(cx - 100, base_y - 10, cx + 100, base_y + 8), fill=(236, 236, 244, 255), outline=(190, 190, 205, 255),
              width=sc(1))
    d.polygon([(sc(cx - 14), sc(base_y + 2)), (sc(cx + 14), sc(base_y + 2)), (sc(cx + 24), sc(base_y + 26)),
               (sc(cx - 24), sc(base_y + 26))], fill=(214, 214, 226, 255))

    def tier(top, bottom, half, body, icing):
        # The side of a cylinder: one shaded column per pixel, each reaching down
        # to the curved front edge of the tier's base.
        steps = int(half * 2 * S)
        for i in range(steps + 1):
            x = cx - half + i / S
            u = (x - cx) / half
            t = (u + 1) / 2
            shade = 0.05 + 0.32 * abs(t - 0.38) ** 1.4 * 2
            light = max(0.0, 0.22 - abs(t - 0.32) * 0.9)
            colour = lighter(darker(body, shade), light)
            depth = 9 * math.sqrt(max(0.0, 1 - u * u))
            d.line([(sc(x), sc(top)), (sc(x), sc(bottom + depth))], fill=colour + (255,), width=1)
        # a band of piped cream round the middle, following the curve
        band = (top + bottom) / 2 + 4
        for k in range(15):
            u = -0.93 + k * (1.86 / 14)
            bx = cx + u * half
            by = band + 9 * math.sqrt(max(0.0, 1 - u * u))
            r = 3.4 * (0.6 + 0.4 * math.sqrt(max(0.0, 1 - u * u)))
            shaded_ellipse(c, bx, by, r, r, icing, light=(-0.3, -0.4), rim=0.12, shine=0.0)
        # icing top and drips
        d.ellipse(box(cx - half, top - 10, cx + half, top + 10), fill=icing + (255,))
        rng = random.Random(int(top))
        x = cx - half + 6
        while x < cx + half - 6:
            length = rng.uniform(8, 22)
            wdt = rng.uniform(7, 11)
            d.rounded_rectangle(box(x - wdt / 2, top, x + wdt / 2, top + length), radius=sc(wdt / 2),
                                fill=icing + (255,))
            x += wdt + rng.uniform(1, 4)
        d.rectangle(box(cx - half, top, cx + half, top + 6), fill=icing + (255,))
        # sprinkles / berries along the top edge
        for k in range(7):
            bx = cx - half * 0.75 + k * (half * 1.5 / 6)
            shaded_ellipse(c, bx, top - 3, 4.2, 4.2, (214, 40, 70), light=(-0.4, -0.4))

    tier(base_y - 70, base_y - 6, 86, (244, 170, 190), (255, 250, 245))
    d = ImageDraw.Draw(c)
    tier(base_y - 128, base_y - 74, 60, (250, 210, 140), (255, 250, 245))
    d = ImageDraw.Draw(c)
    # candles
    for k, x in enumerate([cx - 36, cx - 12, cx + 12, cx + 36]):
        top = base_y - 168 + (6 if k in (0, 3) else 0)
        col = PARTY[[2, 0, 3, 4][k]]
        d.rounded_rectangle(box(x - 4, top, x + 4, base_y - 132), radius=sc(2), fill=col + (255,))
        for s in range(4):
            sy = top + 4 + s * 9
            d.line([(sc(x - 4), sc(sy + 4)), (sc(x + 4), sc(sy))], fill=(255, 255, 255, 200), width=sc(1.6))
        d.line([(sc(x), sc(top)), (sc(x), sc(top - 5))], fill=(60, 50, 40, 255), width=sc(1))
        if lit:
            glow(c, x, top - 14, 18, (255, 200, 90), 150)
            d = ImageDraw.Draw(c)
            d.ellipse(box(x - 5, top - 22, x + 5, top - 4), fill=(255, 170, 40, 255))
            d.ellipse(box(x - 3, top - 17, x + 3, top - 6), fill=(255, 240, 170, 255))
        else:
            # smoke curling up after the wish
            pts = []
            for i in range(40):
                t = i / 39
                pts.append((sc(x + math.sin(t * 7 + k) * 5 * t), sc(top - 5 - t * 40)))
            layer = Image.new("RGBA", c.size, (0, 0, 0, 0))
            ImageDraw.Draw(layer).line(pts, fill=(235, 235, 245, 160), width=sc(2.2))
            layer = layer.filter(ImageFilter.GaussianBlur(sc(1.2)))
            c.alpha_composite(layer)
            d = ImageDraw.Draw(c)


def page3():
    """The cake, candles lit."""
    c = vertical_gradient(W, H, [(0, (116, 62, 120)), (0.55, (196, 104, 140)), (1, (250, 196, 170))]).convert("RGBA")
    # warm wallpaper of soft dots
    def dots(d):
        for yy in range(20, 300, 28):
            for xx in range(14 + (yy // 28 % 2) * 14, W, 28):
                d.ellipse(box(xx - 2.2, yy - 2.2, xx + 2.2, yy + 2.2), fill=(255, 230, 240, 50))
    translucent(c, dots)
    glow(c, 150, 190, 130, (255, 210, 150), 120)
    # table
    d = ImageDraw.Draw(c)
    d.rectangle(box(0, 318, W, H), fill=(170, 110, 80, 255))
    for k in range(0, W, 20):
        d.line([(sc(k), sc(318)), (sc(k - 30), sc(H))], fill=(150, 94, 68, 255), width=sc(1))
    d.rectangle(box(0, 314, W, 322), fill=(196, 136, 100, 255))
    gradient_text(c, "Cake time!", 150, 20, serif_bold_italic(36), (255, 250, 230), (255, 200, 120),
                  (110, 40, 80), 1.8)
    cake(c, 150, 300, lit=True)
    story_text(c, ["Candles glowing,", "warm and bright."], 340, size=18, fill=(255, 252, 240),
               outline=(100, 50, 40))
    page_frame(c, W, H, (255, 240, 230))
    page_number(c, W, H, 3)
    return finish(c, (W, H))


def page4():
    """The wish: a night sky, a shooting star, candles just blown out."""
    c = vertical_gradient(W, H, [(0, (14, 20, 58)), (0.6, (52, 44, 110)), (1, (110, 70, 140))]).convert("RGBA")
    rng = random.Random(44)
    def stars(d):
        for _ in range(90):
            x, y = rng.uniform(5, W - 5), rng.uniform(5, 260)
            r = rng.choice([0.6, 0.8, 1.0, 1.3])
            d.ellipse(box(x - r, y - r, x + r, y + r), fill=(255, 255, 240, rng.randint(150, 255)))
    translucent(c, stars)
    # moon
    glow(c, 238, 62, 40, (255, 250, 210), 90)
    def moon(d):
        d.ellipse(box(220, 44, 256, 80), fill=(255, 248, 214, 255))
        d.ellipse(box(230, 38, 266, 74), fill=(0, 0, 0, 0))  # bites the crescent out of the layer
    translucent(c, moon)
    # shooting star with a fading tail
    layer = Image.new("RGBA", c.size, (0, 0, 0, 0))
    ld = ImageDraw.Draw(layer)
    for i in range(40):
        t = i / 39
        x = 40 + t * 120
        y = 40 + t * 60
        ld.ellipse(box(x - 3 * t, y - 3 * t, x + 3 * t, y + 3 * t), fill=(255, 240, 200, int(30 + 200 * t)))
    layer = layer.filter(ImageFilter.GaussianBlur(sc(1.5)))
    c.alpha_composite(layer)
    star(c, 162, 101, 10, (255, 236, 150), glow_it=True)
    for x, y, r in [(60, 150, 5), (250, 140, 4), (40, 290, 3.5), (262, 300, 4)]:
        sparkle(c, x, y, r)
    gradient_text(c, "Close your eyes...", 150, 168, serif_bold_italic(27), (255, 255, 255), (200, 200, 255),
                  (40, 30, 90), 1.4)
    story_text(c, ["and make a wish!"], 210, size=21, fill=(255, 240, 200), outline=(60, 30, 90))
    # the cake again, small, on the table, its candles just blown out
    d = ImageDraw.Draw(c)
    d.rectangle(box(0, 390, W, H), fill=(70, 44, 80, 255))
    d.rectangle(box(0, 388, W, 392), fill=(96, 64, 110, 255))
    cake_layer = Image.new("RGBA", c.size, (0, 0, 0, 0))
    cake(cake_layer, 150, 360, lit=False)
    scale = 0.56
    small = cake_layer.resize((int(cake_layer.width * scale), int(cake_layer.height * scale)), Image.LANCZOS)
    base = 392  # where the cake stand meets the table
    c.alpha_composite(small, (sc(150) - small.width // 2, sc(base - 384 * scale)))
    page_frame(c, W, H, (200, 190, 255))
    page_number(c, W, H, 4, ink=(60, 40, 100))
    return finish(c, (W, H))


def gift(c, x, y, w, h, colour, ribbon):
    """A wrapped present with a lid, a ribbon and a bow; (x, y) the lower-left corner."""
    shadow(c, lambda dd, f: dd.rectangle(box(x, y - h, x + w, y), fill=f), offset=(4, 3), blur=3, opacity=80)
    d = ImageDraw.Draw(c)
    d.rectangle(box(x, y - h, x + w, y), fill=colour + (255,))
    d.rectangle(box(x + w * 0.72, y - h, x + w, y), fill=darker(colour, 0.15) + (255,))
    # pattern of dots
    for yy in range(int(y - h + 12), int(y - 4), 12):
        for xx in range(int(x + 6), int(x + w - 4), 12):
            d.ellipse(box(xx - 1.8, yy - 1.8, xx + 1.8, yy + 1.8), fill=lighter(colour, 0.4) + (255,))
    d.rectangle(box(x - 4, y - h - 12, x + w + 4, y - h + 2), fill=lighter(colour, 0.08) + (255,))
    d.rectangle(box(x + w * 0.72 + 2, y - h - 12, x + w + 4, y - h + 2), fill=darker(colour, 0.1) + (255,))
    rx = x + w / 2
    d.rectangle(box(rx - 5, y - h - 12, rx + 5, y), fill=ribbon + (255,))
    d.rectangle(box(x - 4, y - h / 2 - 4, x + w, y - h / 2 + 4), fill=ribbon + (255,))
    # bow
    by = y - h - 12
    d.ellipse(box(rx - 22, by - 16, rx - 2, by + 2), fill=ribbon + (255,), outline=darker(ribbon, 0.2) + (255,),
              width=sc(1))
    d.ellipse(box(rx + 2, by - 16, rx + 22, by + 2), fill=ribbon + (255,), outline=darker(ribbon, 0.2) + (255,),
              width=sc(1))
    d.ellipse(box(rx - 5, by - 7, rx + 5, by + 3), fill=darker(ribbon, 0.15) + (255,))


def page5():
    """Presents and confetti: the wish comes true."""
    c = vertical_gradient(W, H, [(0, (255, 236, 200)), (0.5, (255, 214, 214)), (1, (240, 196, 226))]).convert("RGBA")
    # sunburst behind the gifts
    def burst(d):
        for k in range(24):
            a0 = k * math.tau / 24
            a1 = a0 + math.tau / 48
            d.polygon([(sc(150), sc(250)), (sc(150 + math.cos(a0) * 400), sc(250 + math.sin(a0) * 400)),
                       (sc(150 + math.cos(a1) * 400), sc(250 + math.sin(a1) * 400))], fill=(255, 255, 255, 60))
    translucent(c, burst)
    gradient_text(c, "...and may it", 150, 24, serif_bold_italic(28), (255, 120, 120), (200, 40, 100), (255, 255, 255),
                  1.8)
    gradient_text(c, "all come true!", 150, 60, serif_bold_italic(30), (255, 140, 60), (220, 60, 60), (255, 255, 255),
                  1.8)
    d = ImageDraw.Draw(c)
    d.rectangle(box(0, 330, W, H), fill=(236, 176, 206, 255))
    d.rectangle(box(0, 326, W, 334), fill=(248, 206, 226, 255))
    gift(c, 26, 330, 86, 96, (72, 150, 220), (255, 214, 70))
    gift(c, 178, 330, 96, 78, (128, 200, 110), (235, 72, 96))
    gift(c, 104, 334, 92, 150, (235, 72, 96), (255, 240, 200))
    balloon(c, 50, 128, 20, PARTY[1], string_to=(66, 230))
    balloon(c, 254, 150, 18, PARTY[4], string_to=(236, 248))
    confetti(c, (8, 90, 292, 320), 60, 55, PARTY, (4, 9))
    story_text(c, ["Happy Birthday,", "with all our love!"], 348, size=18, fill=(255, 255, 255),
               outline=(150, 60, 100))
    page_frame(c, W, H, (255, 255, 255))
    page_number(c, W, H, 5, ink=(150, 60, 100))
    return finish(c, (W, H))


def border():
    """The card's cover board: a festive frame, soft pattern, closing message."""
    BW, BH = 640, 480
    c = vertical_gradient(BW, BH, [(0, (120, 30, 70)), (0.5, (150, 40, 90)), (1, (90, 24, 64))]).convert("RGBA")
    # a soft diamond pattern across the board
    def diamonds(d):
        for yy in range(0, BH + 24, 24):
            for xx in range(0, BW + 24, 24):
                ox = 12 if (yy // 24) % 2 else 0
                cx, cy = xx + ox, yy
                d.polygon([(sc(cx), sc(cy - 5)), (sc(cx + 5), sc(cy)), (sc(cx), sc(cy + 5)), (sc(cx - 5), sc(cy))],
                          fill=(255, 200, 230, 30))
    translucent(c, diamonds)
    d = ImageDraw.Draw(c)
    # the gold frame around the edge
    gold_light, gold = (255, 230, 150), (214, 164, 60)
    d.rectangle(box(4, 4, BW - 5, BH - 5), outline=gold + (255,), width=sc(3))
    d.rectangle(box(9, 9, BW - 10, BH - 10), outline=gold_light + (255,), width=sc(1.2))
    d.rectangle(box(13, 17, BW - 14, BH - 18), outline=gold + (255,), width=sc(1.2))
    # scallops of little dots along the ring
    for x in range(20, BW - 10, 16):
        for y in (12.5, BH - 12.5):
            d.ellipse(box(x - 2, y - 2, x + 2, y + 2), fill=gold_light + (255,))
    for y in range(24, BH - 10, 16):
        for x in (6.5, BW - 6.5):
            d.ellipse(box(x - 1.6, y - 1.6, x + 1.6, y + 1.6), fill=gold_light + (255,))
    # corner stars
    for (x, y) in [(10, 10), (BW - 10, 10), (10, BH - 10), (BW - 10, BH - 10)]:
        star(c, x, y, 9, (255, 226, 120), glow_it=True)
    # the closing message where the right page would be, seen after page 5
    mx, my = 470, 240
    glow(c, mx, my, 150, (255, 140, 200), 90)
    # a heart made of two circles and a triangle
    hc = (255, 96, 130)
    d = ImageDraw.Draw(c)
    hx, hy, hs = mx, 150, 30
    shadow(c, lambda dd, f: (dd.ellipse(box(hx - hs, hy - hs * 0.6, hx, hy + hs * 0.4), fill=f),
                             dd.ellipse(box(hx, hy - hs * 0.6, hx + hs, hy + hs * 0.4), fill=f),
                             dd.polygon([(sc(hx - hs * 0.96), sc(hy)), (sc(hx + hs * 0.96), sc(hy)),
                                         (sc(hx), sc(hy + hs * 1.1))], fill=f)), offset=(3, 4), blur=4, opacity=90)
    d = ImageDraw.Draw(c)
    d.ellipse(box(hx - hs, hy - hs * 0.6, hx, hy + hs * 0.4), fill=hc + (255,))
    d.ellipse(box(hx, hy - hs * 0.6, hx + hs, hy + hs * 0.4), fill=hc + (255,))
    d.polygon([(sc(hx - hs * 0.96), sc(hy)), (sc(hx + hs * 0.96), sc(hy)), (sc(hx), sc(hy + hs * 1.1))],
              fill=hc + (255,))
    glow(c, hx - 12, hy - 8, 8, (255, 255, 255), 120)
    gradient_text(c, "Many happy", mx, 210, serif_bold_italic(34), (255, 250, 220), (255, 196, 90), (120, 30, 60), 1.8)
    gradient_text(c, "returns!", mx, 254, serif_bold_italic(34), (255, 250, 220), (255, 196, 90), (120, 30, 60), 1.8)
    text_centered(c, "with love, today and always", mx, 316, serif_italic(16), (255, 236, 244), shadow_op=120)
    for x, y, r in [(372, 110, 6), (566, 96, 7), (356, 372, 5), (586, 392, 6), (470, 402, 4)]:
        sparkle(c, x, y, r)
    confetti(c, (340, 60, 610, 440), 40, 7, [(255, 214, 90), (255, 255, 255), (120, 210, 255), (255, 150, 200)],
             (3, 6))
    # bunting across the top ring, seen above the pages
    bunting(c, 16, 6, BW - 16, 6, 14, 24, PARTY, 12, 13)
    return finish(c, (BW, BH))


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(here, "pictures")
    os.makedirs(out, exist_ok=True)
    jobs = [("border.png", border, (640, 480)), ("page1.png", page1, (W, H)), ("page2.png", page2, (W, H)),
            ("page3.png", page3, (W, H)), ("page4.png", page4, (W, H)), ("page5.png", page5, (W, H))]
    only = set(sys.argv[2:])
    for name, fn, size in jobs:
        if only and name not in only:
            continue
        img = fn()
        assert img.size == size, (name, img.size)
        save_png(img, os.path.join(out, name))
        print("wrote", os.path.join(out, name))


if __name__ == "__main__":
    main()
