"""check_layout.py OPENING LAST: checks two frames of the test card.

The card has a 500 x 400 blue border and 200 x 300 pages: page 1 red, page 2
green, page 3 yellow (a JPEG, so its colour is compared loosely). In a window
the scene is the border's size, the left page's lower-left corner is at
(250 - 200, (400 - 300) / 2) = (50, 50) and the right page starts at the
middle, x 250. Scene y grows upwards; image rows grow downwards.
"""
import sys
from PIL import Image

BLUE, RED, GREEN, YELLOW = (0, 0, 255), (255, 0, 0), (0, 255, 0), (255, 255, 0)
failures = []


def check(path, points):
    img = Image.open(path).convert("RGB")
    if img.size != (500, 400):
        failures.append(f"{path}: size {img.size}, wanted (500, 400)")
        return
    for name, (x, y), want in points:
        got = img.getpixel((x, 399 - y))
        if max(abs(a - b) for a, b in zip(got, want)) > 24:
            failures.append(f"{path}: {name} at scene ({x}, {y}) is {got}, wanted {want}")


inside_left = [("left page lower-left", (51, 51)), ("left page centre", (150, 200)),
               ("left page upper-right", (248, 348))]
inside_right = [("right page lower-left", (251, 51)), ("right page centre", (350, 200)),
                ("right page upper-right", (448, 348))]
border = [("border below the spread", (250, 20)), ("border left", (20, 200)),
          ("border right", (480, 200)), ("border above", (150, 380))]

check(sys.argv[1], [(n, p, RED) for n, p in inside_left] + [(n, p, GREEN) for n, p in inside_right] +
      [(n, p, BLUE) for n, p in border])
check(sys.argv[2], [(n, p, YELLOW) for n, p in inside_left] + [(n, p, BLUE) for n, p in inside_right] +
      [(n, p, BLUE) for n, p in border])

for f in failures:
    print("FAIL", f)
print(f"{2 * 13 - len(failures)} passed, {len(failures)} failed")
sys.exit(1 if failures else 0)
