#!/usr/bin/env python3
"""The card as a video and a GIF on the command line, measured: the time to
make each and its size, for the built-in card (bookshot --animate card.mp4
and card.gif) and for a card of six 12-megapixel JPEG photos (a 4:3 border and
five portrait pages stored sideways with their EXIF orientation, as phones
store them, the maker benchmark's photos) made with
scripts/make-card --video FOLDER PHOTOS, whole and step by step (cardpictures,
then the card's own bookshot for the MP4 and for the GIF). Each time is the
best of --runs, the MP4 and the GIF taken in turn, with the MP4's time as a
ratio of the GIF's (both draw the frames of the same book; the GIF draws them
twice, once to choose its colours) and of the video's own length.

    video_bench.py REPO BOOKSHOT CARDPICTURES [--runs N]

REPO the source tree, BOOKSHOT and CARDPICTURES of its release build. Needs
Pillow (python3-pil) for the photos and ffprobe for the lengths.
Goals: the built-in card's MP4 at most 2 MB, its GIF about 5 MB at most.
"""
import argparse
import os
import shutil
import subprocess
import sys
import tempfile
import time


def photos(folder, width, height):
    """border.jpg (width x height) and page1.jpg ... page5.jpg (the same photo
    held upright: stored width x height, EXIF orientation 6), with detail
    enough to cost what a real photo costs to decode."""
    from PIL import Image
    os.makedirs(folder, exist_ok=True)
    noise = Image.effect_noise((width, height), 40)
    ramp = Image.linear_gradient("L").resize((width, height))
    picture = Image.merge("RGB", (noise, ramp, Image.blend(noise, ramp, 0.5)))
    picture.save(os.path.join(folder, "border.jpg"), quality=90)
    exif = Image.Exif()
    exif[0x0112] = 6
    for page in range(1, 6):
        picture.save(os.path.join(folder, "page%d.jpg" % page), quality=90, exif=exif.tobytes())


def timed(command, env=None):
    """Seconds the command took; it must succeed."""
    started = time.monotonic()
    subprocess.run(command, check=True, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    return time.monotonic() - started


def length(path):
    out = subprocess.run(["ffprobe", "-v", "error", "-show_entries", "format=duration", "-of", "csv=p=0", path],
                         check=True, capture_output=True, text=True).stdout
    return float(out)


def best_of_turns(runs, jobs):
    """{name: best seconds} of the jobs (name -> command), run in turn runs times."""
    best = {}
    for _ in range(runs):
        for name, command in jobs.items():
            seconds = timed(command)
            best[name] = min(best.get(name, seconds), seconds)
    return best


def report_pair(what, best, mp4, gif):
    video = length(mp4)
    print("%s:" % what)
    print("  MP4 %6.2f s, %9d bytes (%.2f MB), %.2f s of video: %.1f x its length" %
          (best["mp4"], os.path.getsize(mp4), os.path.getsize(mp4) / 1e6, video, video / best["mp4"]))
    print("  GIF %6.2f s, %9d bytes (%.2f MB), %.2f s looping" %
          (best["gif"], os.path.getsize(gif), os.path.getsize(gif) / 1e6, length(gif)))
    print("  MP4 against GIF: %.2f x the time, %.2f x the size" %
          (best["mp4"] / best["gif"], os.path.getsize(mp4) / os.path.getsize(gif)))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("repo")
    parser.add_argument("bookshot")
    parser.add_argument("cardpictures")
    parser.add_argument("--runs", type=int, default=3)
    args = parser.parse_args()
    repo = os.path.realpath(args.repo)
    bookshot = os.path.realpath(args.bookshot)
    cardpictures = os.path.realpath(args.cardpictures)
    root = tempfile.mkdtemp(prefix="card-video-bench-")
    try:
        print("load before: %.1f" % os.getloadavg()[0])
        mp4, gif = os.path.join(root, "card.mp4"), os.path.join(root, "card.gif")
        best = best_of_turns(args.runs, {"mp4": [bookshot, "--animate", mp4], "gif": [bookshot, "--animate", gif]})
        report_pair("the built-in card, bookshot --animate", best, mp4, gif)

        pictures = os.path.join(root, "photos")
        photos(pictures, 4000, 3000)
        build, send = os.path.join(root, "build"), os.path.join(root, "send")
        env = dict(os.environ, CARD_CARDPICTURES=cardpictures)
        make_card = [os.path.join(repo, "scripts", "make-card"), "--video", send, pictures, build]
        first = timed(make_card, env)
        again = min(timed(make_card, env) for _ in range(args.runs))
        converted = os.path.join(root, "converted")
        os.mkdir(converted)
        convert = min(timed([cardpictures, pictures, converted]) for _ in range(args.runs))
        own = os.path.join(build, "bin", "bookshot")
        photo_mp4, photo_gif = os.path.join(root, "photos.mp4"), os.path.join(root, "photos.gif")
        best = best_of_turns(args.runs, {"mp4": [own, "--animate", photo_mp4], "gif": [own, "--animate", photo_gif]})
        print("six 12-megapixel photos, scripts/make-card --video:")
        print("  the first run, bookshot built with the pictures: %.2f s" % first)
        print("  a run again (pictures converted, bookshot relinked, both files drawn): %.2f s" % again)
        print("  of it: cardpictures %.2f s" % convert)
        report_pair("  the card's own bookshot --animate", best, photo_mp4, photo_gif)
        print("load after: %.1f" % os.getloadavg()[0])
    finally:
        shutil.rmtree(root, True)


if __name__ == "__main__":
    sys.exit(main())
