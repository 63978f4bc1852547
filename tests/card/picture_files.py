"""Small pictures for the card tests, made on the spot, and ways to look at them.

Pictures are flat colours, framed or split in halves, so what a card shows can
be read back exactly. PNG is written here; the other
formats go through ImageMagick's convert from that PNG.
"""
import hashlib
import os
import struct
import subprocess
import sys
import zlib

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "e2e"))
import card_e2e  # noqa: E402  (its PPM reader)


def _chunk(kind, body):
    return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body) & 0xFFFFFFFF)


def png_bytes(width, height, drawing, sixteen_bit_rgba=False):
    """An 8-bit RGB PNG (or a 16-bit RGBA one) of a drawing: a function of
    (width, height) that gives the RGB bytes of each row, top row first."""
    rows = drawing(width, height)
    if sixteen_bit_rgba:
        rows = [b"".join(bytes((c, c)) if i % 3 != 2 else bytes((c, c, 255, 255)) for i, c in enumerate(row))
                for row in rows]
    raw = b"".join(b"\0" + row for row in rows)
    header = struct.pack(">IIBBBBB", width, height, 16 if sixteen_bit_rgba else 8, 6 if sixteen_bit_rgba else 2,
                         0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + _chunk(b"IHDR", header) + _chunk(b"IDAT", zlib.compress(raw, 6)) +
            _chunk(b"IEND", b""))


def flat(colour):
    """One colour all over."""
    return lambda width, height: [bytes(colour) * width] * height


def framed(inside, frame, thickness):
    """Colour inside, with a frame of another colour round the edges."""
    def drawing(width, height):
        edge = bytes(frame) * width
        middle = bytes(frame) * thickness + bytes(inside) * (width - 2 * thickness) + bytes(frame) * thickness
        return [edge if y < thickness or y >= height - thickness else middle for y in range(height)]
    return drawing


def halves(left, right):
    """The left half one colour, the right half another."""
    return lambda width, height: [bytes(left) * (width // 2) + bytes(right) * (width - width // 2)] * height


def write_picture(path, width, height, drawing, kind="png"):
    """Writes a picture; kind is png, png16 (16-bit RGBA), jpeg, tiff, bmp or gif,
    whatever the name of path says."""
    data = png_bytes(width, height, drawing, sixteen_bit_rgba=(kind == "png16"))
    if kind in ("png", "png16"):
        with open(path, "wb") as f:
            f.write(data)
        return
    source = path + ".source.png"
    with open(source, "wb") as f:
        f.write(data)
    target = {"jpeg": "JPEG:", "tiff": "TIFF:", "bmp": "BMP3:", "gif": "GIF:"}[kind] + path
    extra = ["-quality", "95"] if kind == "jpeg" else (["-compress", "none"] if kind == "tiff" else [])
    if kind == "bmp":
        extra = ["-type", "truecolor"]
    subprocess.run(["convert", source] + extra + [target], check=True, timeout=120)
    os.remove(source)


def png_header(path):
    """(width, height, bit depth, colour type) from a PNG file's header."""
    with open(path, "rb") as f:
        head = f.read(33)
    assert head[:8] == b"\x89PNG\r\n\x1a\n", path + " is not a PNG"
    return struct.unpack(">IIBB", head[16:26])


def read_rgb(path):
    """(width, height, rows) of any picture file: rows top first, each a list of (r, g, b)."""
    ppm = subprocess.run(["convert", path, "-depth", "8", "ppm:-"], check=True, capture_output=True,
                         timeout=60).stdout
    width, height, data = card_e2e.parse_ppm(ppm)
    rows = [[tuple(data[(y * width + x) * 3:(y * width + x) * 3 + 3]) for x in range(width)] for y in range(height)]
    return width, height, rows


def snapshot(folder):
    """Everything that tells whether a folder was touched: each entry's name, kind,
    size, modification time and bytes (a hash), and the folder's own times (a
    file made and removed again changes them)."""
    state = {}
    for root, dirs, files in os.walk(folder):
        dirs.sort()
        for name in [""] + sorted(dirs) + sorted(files):
            path = os.path.join(root, name) if name else root
            st = os.lstat(path)
            digest = None
            if os.path.isfile(path) and not os.path.islink(path):
                with open(path, "rb") as f:
                    digest = hashlib.sha256(f.read()).hexdigest()
            state[os.path.relpath(path, folder)] = (st.st_mode, st.st_size, st.st_mtime_ns, st.st_ctime_ns, digest)
    return state
