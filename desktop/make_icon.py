#!/usr/bin/python3
"""Draws the card's desktop icon: a birthday cake with one candle on a rose tile.

Run with Debian's Python and Pillow: /usr/bin/python3 desktop/make_icon.py
Writes desktop/happy-birthday.png (256 x 256, RGBA) and, from it, the Windows
program's icon desktop/happy-birthday.ico (256 down to 16 pixels).
"""
import os
from PIL import Image, ImageDraw, ImageFilter

S = 4  # drawn at 4x and scaled down for smooth edges
N = 256 * S
img = Image.new("RGBA", (N, N), (0, 0, 0, 0))
d = ImageDraw.Draw(img)


def box(x0, y0, x1, y1):
    return [x0 * S, y0 * S, x1 * S, y1 * S]


# tile with a soft vertical gradient
tile = Image.new("RGBA", (N, N))
td = ImageDraw.Draw(tile)
for y in range(N):
    t = y / N
    td.line([(0, y), (N, y)], fill=(int(236 - 40 * t), int(92 - 30 * t), int(140 - 10 * t), 255))
mask = Image.new("L", (N, N), 0)
ImageDraw.Draw(mask).rounded_rectangle(box(8, 8, 248, 248), radius=44 * S, fill=255)
img.paste(tile, (0, 0), mask)

# confetti
for (x, y, c) in [(40, 50, (255, 214, 90)), (200, 44, (120, 220, 255)), (58, 190, (140, 255, 170)),
                  (206, 170, (255, 240, 200)), (34, 120, (255, 180, 90)), (222, 100, (255, 255, 255))]:
    d.ellipse(box(x - 7, y - 7, x + 7, y + 7), fill=c + (255,))

# plate, two cake tiers with icing drips
d.ellipse(box(44, 196, 212, 224), fill=(250, 250, 255, 255))
d.rounded_rectangle(box(60, 150, 196, 206), radius=10 * S, fill=(140, 82, 52, 255))
d.rounded_rectangle(box(84, 110, 172, 156), radius=8 * S, fill=(160, 98, 62, 255))
for (x0, x1, y) in [(60, 196, 150), (84, 172, 110)]:
    d.rounded_rectangle(box(x0, y, x1, y + 16), radius=8 * S, fill=(255, 246, 236, 255))
    for i, x in enumerate(range(x0 + 10, x1 - 6, 18)):
        d.ellipse(box(x, y + 8, x + 12, y + 22 + (i % 2) * 6), fill=(255, 246, 236, 255))
for x in range(72, 190, 22):
    d.ellipse(box(x, 180, x + 10, 190), fill=(255, 110, 150, 255))

# candle and flame with a glow
d.rounded_rectangle(box(122, 66, 134, 112), radius=3 * S, fill=(120, 200, 255, 255))
for y in range(70, 110, 10):
    d.line([(122 * S, y * S), (134 * S, (y + 6) * S)], fill=(255, 255, 255, 255), width=3 * S)
glow = Image.new("RGBA", (N, N), (0, 0, 0, 0))
ImageDraw.Draw(glow).ellipse(box(104, 26, 152, 74), fill=(255, 230, 120, 150))
glow = glow.filter(ImageFilter.GaussianBlur(10 * S))
img = Image.alpha_composite(img, glow)
d = ImageDraw.Draw(img)
d.ellipse(box(120, 38, 136, 66), fill=(255, 170, 40, 255))
d.ellipse(box(124, 48, 132, 64), fill=(255, 245, 170, 255))

img = img.resize((256, 256), Image.LANCZOS)
here = os.path.dirname(os.path.abspath(__file__))
img.save(os.path.join(here, "happy-birthday.png"))
img.save(os.path.join(here, "happy-birthday.ico"),
         sizes=[(256, 256), (128, 128), (64, 64), (48, 48), (32, 32), (24, 24), (16, 16)])
