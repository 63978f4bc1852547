"""Frames as (width, height, RGB bytes, top row first), read from PNG with
ImageMagick's convert, and how far two frames are apart per channel."""
import subprocess


def png_to_rgb(png):
    ppm = subprocess.run(["convert", "png:-", "-alpha", "off", "-depth", "8", "ppm:-"], input=png,
                         stdout=subprocess.PIPE, check=True, timeout=60).stdout
    fields = []
    pos = 0
    while len(fields) < 4:
        while ppm[pos:pos + 1].isspace():
            pos += 1
        end = pos
        while not ppm[end:end + 1].isspace():
            end += 1
        fields.append(ppm[pos:end])
        pos = end
    pos += 1
    width, height = int(fields[1]), int(fields[2])
    return width, height, ppm[pos:pos + width * height * 3]


def resize(image, width, height):
    """A picture scaled to width x height by ImageMagick (each pixel the
    average of those it covers, when it shrinks), as a browser scales a canvas
    down."""
    w, h, data = image
    ppm = subprocess.run(["convert", "-size", "%dx%d" % (w, h), "-depth", "8", "rgb:-",
                          "-resize", "%dx%d!" % (width, height), "ppm:-"], input=data,
                         stdout=subprocess.PIPE, check=True, timeout=60).stdout
    return width, height, ppm[len(ppm) - width * height * 3:]


def crop(image, left, top, width, height):
    w, h, data = image
    if left < 0 or top < 0 or left + width > w or top + height > h:
        raise ValueError("crop %r outside %dx%d" % ((left, top, width, height), w, h))
    rows = [data[((top + y) * w + left) * 3:((top + y) * w + left + width) * 3] for y in range(height)]
    return width, height, b"".join(rows)


def difference(a, b):
    """([mean absolute difference of red, green, blue], [share of values more
    than 32 levels apart, per channel])."""
    if a[:2] != b[:2]:
        raise AssertionError("sizes differ: %r and %r" % (a[:2], b[:2]))
    means, far = [], []
    for channel in range(3):
        x, y = a[2][channel::3], b[2][channel::3]
        total = 0
        off = 0
        for p, q in zip(x, y):
            d = p - q if p > q else q - p
            total += d
            off += d > 32
        means.append(total / len(x))
        far.append(off / len(x))
    return means, far


def matches(diff, loose=False):
    """Within 2 % of the range in every channel's mean, at most 0.5 % of values
    far off (loose: a picture scaled down and back, where edges move: 5 %)."""
    means, far = diff
    return all(m <= 0.02 * 255 for m in means) and all(f <= (0.05 if loose else 0.005) for f in far)
