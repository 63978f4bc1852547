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


def png_rgba_bytes(width, height, drawing):
    """An 8-bit RGBA PNG of a drawing that gives RGBA bytes for each row, top row first."""
    raw = b"".join(b"\0" + row for row in drawing(width, height))
    header = struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + _chunk(b"IHDR", header) + _chunk(b"IDAT", zlib.compress(raw, 6)) +
            _chunk(b"IEND", b""))


def png_claiming_size(width, height):
    """A PNG whose header says width x height, with next to no picture data:
    what a decoder sees of a huge picture before it sets memory aside."""
    header = struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + _chunk(b"IHDR", header) + _chunk(b"IDAT", zlib.compress(b"\0")) +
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


def quadrants(top_left, top_right, bottom_left, bottom_right):
    """Four colours, one in each quarter."""
    def drawing(width, height):
        top = bytes(top_left) * (width // 2) + bytes(top_right) * (width - width // 2)
        bottom = bytes(bottom_left) * (width // 2) + bytes(bottom_right) * (width - width // 2)
        return [top if y < height // 2 else bottom for y in range(height)]
    return drawing


# Where the stored picture's first row and first column belong when it is
# shown, for each orientation of TIFF and EXIF (1 to 8).
ORIENTATION_SIDES = {1: ("top", "left"), 2: ("top", "right"), 3: ("bottom", "right"), 4: ("bottom", "left"),
                     5: ("left", "top"), 6: ("right", "top"), 7: ("right", "bottom"), 8: ("left", "bottom")}
ORIENTATION_NAMES = {1: "TopLeft", 2: "TopRight", 3: "BottomRight", 4: "BottomLeft", 5: "LeftTop", 6: "RightTop",
                     7: "RightBottom", 8: "LeftBottom"}


def stored_for(orientation, drawing):
    """The drawing as a camera would store it with that orientation: a drawing
    of the stored size (the upright size with width and height swapped for 5 to
    8) whose pixels, put where the orientation says, make the upright drawing."""
    rows_go, columns_go = ORIENTATION_SIDES[orientation]
    sideways = rows_go in ("left", "right")

    def stored(width, height):  # the stored size
        upright_w, upright_h = (height, width) if sideways else (width, height)
        upright = drawing(upright_w, upright_h)
        out = []
        for sy in range(height):
            row = bytearray()
            for sx in range(width):
                if sideways:
                    x = sy if rows_go == "left" else upright_w - 1 - sy
                    y = sx if columns_go == "top" else upright_h - 1 - sx
                else:
                    y = sy if rows_go == "top" else upright_h - 1 - sy
                    x = sx if columns_go == "left" else upright_w - 1 - sx
                row += upright[y][x * 3:x * 3 + 3]
            out.append(bytes(row))
        return out
    return stored


def exif_orientation_segment(orientation, big_endian):
    """A JPEG APP1 segment of EXIF data holding only the Orientation tag."""
    e = ">" if big_endian else "<"
    tiff = (b"MM\0*" if big_endian else b"II*\0") + struct.pack(e + "I", 8)
    tiff += struct.pack(e + "H", 1) + struct.pack(e + "HHIHH", 0x0112, 3, 1, orientation, 0) + struct.pack(e + "I", 0)
    body = b"Exif\0\0" + tiff
    return b"\xff\xe1" + struct.pack(">H", len(body) + 2) + body


def write_oriented(path, width, height, drawing, orientation, kind):
    """A JPEG (with EXIF) or TIFF whose pixels are stored turned as a camera in
    the given orientation stores them, with that orientation tag: shown as the
    tag says, it is the drawing at width x height. kind: jpeg, tiff (one strip)
    or tiff-strips (strips of 8 rows)."""
    sideways = ORIENTATION_SIDES[orientation][0] in ("left", "right")
    stored_w, stored_h = (height, width) if sideways else (width, height)
    if kind == "jpeg":
        write_picture(path, stored_w, stored_h, stored_for(orientation, drawing), "jpeg")
        with open(path, "rb") as f:
            data = f.read()
        assert data[:2] == b"\xff\xd8"
        at = 2
        if data[2:4] == b"\xff\xe0":  # after the JFIF segment
            at = 4 + struct.unpack(">H", data[4:6])[0]
        data = data[:at] + exif_orientation_segment(orientation, big_endian=orientation % 2 == 0) + data[at:]
        with open(path, "wb") as f:
            f.write(data)
    else:
        source = path + ".source.png"
        with open(source, "wb") as f:
            f.write(png_bytes(stored_w, stored_h, stored_for(orientation, drawing)))
        strips = ["-define", "tiff:rows-per-strip=8"] if kind == "tiff-strips" else []
        subprocess.run(["convert", source, "-orient", ORIENTATION_NAMES[orientation], "-compress", "none", *strips,
                        "TIFF:" + path], check=True, timeout=120)
        os.remove(source)


# ImageMagick's writer and options for each kind of file made from a PNG:
# WebP lossless, so that its pixels are those of the PNG; GIF interlaced or
# not; HEIC and AVIF (lossy) through libheif.
CONVERT_KINDS = {
    "jpeg": ("JPEG:", ["-quality", "95"]),
    "tiff": ("TIFF:", ["-compress", "none"]),
    "bmp": ("BMP3:", ["-type", "truecolor"]),
    "gif": ("GIF:", []),
    "gif-interlaced": ("GIF:", ["-interlace", "GIF"]),
    "webp": ("WEBP:", ["-define", "webp:lossless=true"]),
    "webp-lossy": ("WEBP:", ["-quality", "90"]),
    "heic": ("HEIC:", ["-quality", "90"]),
    "avif": ("AVIF:", ["-quality", "90"]),
    "png8": ("PNG8:", []),  # a palette PNG (with a tRNS chunk where the source is transparent)
}


def convert_png(sources, path, kind, animated=False):
    """Converts PNG bytes (one picture, or the frames of an animation) into a file of that kind."""
    names = []
    for i, data in enumerate(sources):
        names.append("%s.source%d.png" % (path, i))
        with open(names[-1], "wb") as f:
            f.write(data)
    writer, extra = CONVERT_KINDS[kind]
    frames = ["-delay", "20", "-loop", "0"] + names if animated else names
    subprocess.run(["convert"] + frames + extra + [writer + path], check=True, timeout=120)
    for name in names:
        os.remove(name)


def write_picture(path, width, height, drawing, kind="png"):
    """Writes a picture; kind is png, png16 (16-bit RGBA) or one of
    CONVERT_KINDS, whatever the name of path says."""
    data = png_bytes(width, height, drawing, sixteen_bit_rgba=(kind == "png16"))
    if kind in ("png", "png16"):
        with open(path, "wb") as f:
            f.write(data)
        return
    convert_png([data], path, kind)


def write_transparent(path, width, height, drawing, kind="png"):
    """Writes a picture with transparency; drawing gives RGBA rows."""
    data = png_rgba_bytes(width, height, drawing)
    if kind == "png":
        with open(path, "wb") as f:
            f.write(data)
        return
    convert_png([data], path, kind)


def write_animation(path, width, height, drawings, kind):
    """Writes an animation (gif or webp) whose frames are the drawings, in order."""
    convert_png([png_bytes(width, height, d) for d in drawings], path, kind, animated=True)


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
