#!/usr/bin/env python3
"""The maker page (bin/happy-birthday-maker.html) end to end in headless
Chromium, opened from disk: pictures chosen in their places or together, the
messages it shows against cardpictures' own for the same files, the card it
downloads against scripts/make-card --web's for the same folder, the preview
against bookshot's frames, refused pictures, big photos, a phone's screen, and
no network request of any kind (DevTools' Network events).

Usage: maker_test.py MAKER REPO CARDPICTURES CARD_PAGE BOOKSHOT [unittest arguments]
(CARDPICTURES and BOOKSHOT of a Linux build with the shipped pictures,
CARD_PAGE the built bin/happy-birthday.html).
"""
import base64
import functools
import glob
import http.server
import mimetypes
import os
import shutil
import subprocess
import sys
import tempfile
import threading
import time
import unittest

sys.dont_write_bytecode = True
HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(HERE, "..", "card"))
from browser import Chromium, page_url  # noqa: E402
from frames import crop, difference, matches, png_to_rgb  # noqa: E402
import picture_files  # noqa: E402
sys.path.insert(0, os.path.join(HERE, "..", "..", "platform", "web"))
import page_file  # noqa: E402

MAKER = REPO = CARDPICTURES = CARD_PAGE = BOOKSHOT = None
TIMEOUT = 90
ROOT = None


# What the maker's program says of a HEIC photo the browser cannot decode either.
HEIC_SAID = ("%s is a HEIC photo (as iPhones and many Android phones take them), which cannot be opened here: "
             "choose the photo as a JPEG instead (on an iPhone, Settings > Camera > Formats > Most Compatible "
             "takes new photos as JPEG; a photo already taken comes as a JPEG when you share it by Mail or copy it "
             "to a computer with Settings > Photos > Transfer to Mac or PC > Automatic)")


def cardpictures(folder):
    """(exit status, stdout lines, stderr lines) of cardpictures on a folder, without its prefix."""
    out = os.path.join(ROOT, "out-" + os.path.basename(folder))
    os.makedirs(out, exist_ok=True)
    run = subprocess.run([CARDPICTURES, folder, out], capture_output=True, text=True, timeout=300)
    strip = lambda text: [line[len("cardpictures: "):] for line in text.splitlines()]
    return run.returncode, strip(run.stdout), strip(run.stderr)


def make_card_web(folder):
    """The bytes of the page make-card --web writes from a folder."""
    target = os.path.join(ROOT, "sent-" + os.path.basename(folder))
    env = dict(os.environ, CARD_CARDPICTURES=CARDPICTURES, CARD_WEB_PAGE=CARD_PAGE)
    run = subprocess.run([os.path.join(REPO, "scripts", "make-card"), "--web", target, folder,
                          os.path.join(ROOT, "build-" + os.path.basename(folder))],
                         env=env, capture_output=True, text=True, timeout=600)
    if run.returncode != 0:
        raise AssertionError("make-card --web failed: " + run.stdout + run.stderr)
    with open(os.path.join(target, "happy-birthday.html"), "rb") as f:
        return f.read()


def kept_of(source, names):
    """A folder of its own holding copies of some of a folder's files."""
    path = tempfile.mkdtemp(prefix="kept-" + os.path.basename(source) + "-", dir=ROOT)
    for name in names:
        shutil.copy(os.path.join(source, name), os.path.join(path, name))
    return path


def folder(name, pictures):
    """A folder of pictures: name -> (width, height, drawing, kind[, orientation]), or bytes."""
    path = os.path.join(ROOT, name)
    os.mkdir(path)
    for file, made in pictures.items():
        target = os.path.join(path, file)
        if isinstance(made, bytes):
            with open(target, "wb") as f:
                f.write(made)
        elif len(made) == 5:
            picture_files.write_oriented(target, made[0], made[1], made[2], made[4], made[3])
        else:
            picture_files.write_picture(target, *made)
    return path


# Drops files on the page as a browser delivers them: dragenter, dragover and
# drop at the middle of the window, their DataTransfer holding the files
# (arguments[0], as dropped_files gives them). Answers whether the page took
# each event (cancelled it: a browser opens dropped files itself where a page
# does not).
DROP = """
    var dropped = new DataTransfer();
    arguments[0].forEach(function (file) {
      var text = atob(file[2]), bytes = new Uint8Array(text.length);
      for (var i = 0; i < text.length; ++i) bytes[i] = text.charCodeAt(i);
      dropped.items.add(new File([bytes], file[0], {type: file[1]}));
    });
    var target = document.elementFromPoint(innerWidth / 2, innerHeight / 2) || document.body;
    return ['dragenter', 'dragover', 'drop'].map(function (type) {
      var event = new DragEvent(type, {bubbles: true, cancelable: true, dataTransfer: dropped,
                                       clientX: innerWidth / 2, clientY: innerHeight / 2});
      return !target.dispatchEvent(event) && event.defaultPrevented;
    });"""


def dropped_files(paths):
    """Files for DROP: [name, type, base64 bytes] each."""
    files = []
    for path in paths:
        with open(path, "rb") as f:
            files.append([os.path.basename(path), mimetypes.guess_type(path)[0] or "",
                          base64.b64encode(f.read()).decode()])
    return files


def setUpModule():
    global ROOT, PHOTOS, BAD, UNREAD
    ROOT = tempfile.mkdtemp(prefix="card-maker-")
    pf = picture_files
    # A border of other proportions than 4:3 (bands above and below), a
    # portrait photo stored sideways with its EXIF orientation (6: turned
    # clockwise), a TIFF whose name make-card also reads, and a tall BMP that
    # is made smaller to fit its side of the spread.
    PHOTOS = folder("photos", {
        "border.jpg": (1024, 600, pf.quadrants((200, 30, 30), (30, 200, 30), (30, 30, 200), (220, 220, 40)), "jpeg"),
        "page1.jpg": (300, 450, pf.halves((10, 120, 200), (240, 240, 240)), "jpeg", 6),
        "Page 2.tif": (500, 380, pf.flat((90, 30, 120)), "tiff"),
        "page3.bmp": (200, 900, pf.flat((20, 160, 90)), "bmp"),
    })
    with open(os.path.join(PHOTOS, "border.jpg"), "rb") as f:
        jpeg = f.read()
    BAD = folder("bad", {
        "border.png": (640, 480, pf.flat((120, 90, 60)), "png"),
        "page1.gif": (100, 100, pf.flat((1, 2, 3)), "gif"),
        "page2.jpg": jpeg[:600] + bytes(range(256)) * 8,  # a JPEG cut short and filled with rubbish
        "page3.jpg": b"",
        "page4.png": b"this is a letter, not a picture\n" * 4,
        "page5.png": (300, 430, pf.flat((200, 200, 40)), "png"),
    })
    # Pictures in the formats phones make, told by their first bytes whatever
    # their names say: a WebP photo, which the maker's program decodes itself,
    # and HEIC and AVIF ones, which it has no decoder for: a few bytes each, a
    # signature and a little of what follows it (a phone's HEIC photo renamed
    # .jpg among them).
    heic = b"\0\0\0\x18ftypheic\0\0\0\0mif1heic" + bytes(24)
    UNREAD = folder("unread", {
        "border.png": (640, 480, pf.flat((120, 90, 60)), "png"),
        "page1.webp": (300, 430, pf.quadrants((200, 30, 30), (30, 200, 30), (30, 30, 200), (220, 220, 40)), "webp"),
        "page2.HEIC": heic,
        "page3.avif": b"\0\0\0\x1cftypavif\0\0\0\0avifmif1miaf" + bytes(24),
        "page4.jpg": heic,
        "page5.png": (300, 430, pf.flat((200, 200, 40)), "png"),
    })


def tearDownModule():
    shutil.rmtree(ROOT, ignore_errors=True)


class Maker(unittest.TestCase):
    width, height, scale, mobile = 1000, 900, 1, False

    def setUp(self):
        self.browser = Chromium(self.width, self.height, self.scale, self.mobile, network_log=True)
        self.addCleanup(self.browser.close)
        self.own = self.address()
        self.browser.driver.get(self.own)
        self.wait(lambda: self.text("status") != "", "the maker to start")

    def address(self):
        return page_url(MAKER)

    def tearDown(self):
        # Whatever a test did, nothing went to the network: every request the
        # page made was the page itself, a blob: address it made (the
        # preview, the download, the thumbnails) or a data: address, whose
        # bytes are in the address itself (the still in the preview's card).
        own = self.own
        for method, params in self.browser.network():
            if params.get("documentURL", "").startswith("chrome://"):
                continue  # the browser's own new tab, before the maker was opened
            if method == "Network.requestWillBeSent":
                url = params["request"]["url"]
                self.assertTrue(url == own or url.startswith(("blob:", "data:")), "the maker requested " + url[:200])
            self.assertNotIn(method, ("Network.webSocketCreated", "Network.eventSourceMessageReceived"))
            self.assertIsNone(params.get("blockedReason"), "the maker tried a request its policy blocked")
        # A connection the policy forbids is refused before it becomes a
        # request; the browser's console names the attempt.
        for line in self.browser.console():
            self.assertNotIn("Content Security Policy", line, "the maker tried to reach out")

    def text(self, element_id):
        return self.browser.run("return document.getElementById(arguments[0]).textContent;", element_id)

    def wait(self, done, what, timeout=TIMEOUT):
        deadline = time.monotonic() + timeout
        while not done():
            if time.monotonic() > deadline:
                self.fail("timed out waiting for %s; progress %r, status %r, places %r" % (
                    what, self.text("progress"), self.text("status"), self.places()))
            time.sleep(0.1)

    def places(self):
        """Each place: its file name, message, note and thumbnail (its size and
        the colours in the middle of its left and right edges), or None."""
        return self.browser.run("""
            return Array.from(document.querySelectorAll('li.place')).map(function (place) {
              var img = place.querySelector('.thumb-box img');
              var thumb = null;
              if (img && img.complete && img.naturalWidth > 0) {
                var canvas = document.createElement('canvas');
                canvas.width = img.naturalWidth; canvas.height = img.naturalHeight;
                var g = canvas.getContext('2d');
                g.drawImage(img, 0, 0);
                var y = Math.floor(canvas.height / 2);
                thumb = {width: canvas.width, height: canvas.height,
                         left: Array.from(g.getImageData(1, y, 1, 1).data.slice(0, 3)),
                         right: Array.from(g.getImageData(canvas.width - 2, y, 1, 1).data.slice(0, 3))};
              }
              return {file: place.querySelector('.file-name').textContent,
                      message: place.querySelector('.message').textContent,
                      note: place.querySelector('.note').textContent, thumb: thumb};
            });""")

    def settled(self):
        return self.text("progress") == "" and self.browser.run(
            "return !!document.querySelector('li.place') && "
            "Array.from(document.querySelectorAll('.thumb-box span')).every(s => s.textContent !== 'reading …');")

    def choose(self, place, path):
        self.browser.driver.find_element("css selector", "#place-%d input[type=file]" % place).send_keys(path)

    def choose_together(self, paths):
        self.browser.driver.find_element("id", "several").send_keys("\n".join(paths))

    def press(self, selector):
        self.browser.driver.find_element("css selector", selector).click()

    def drop(self, paths):
        return self.browser.run(DROP, dropped_files(paths))

    def ready(self):
        self.wait(lambda: self.settled() and not self.browser.run("return document.getElementById('download').disabled;"),
                  "the card to be ready")

    def reload(self):
        """The page opened again at its address, as a reload or a tab the browser put aside does."""
        self.browser.open(self.own)
        self.wait(lambda: self.browser.run("return !!document.body && document.body.hasAttribute('data-converter');"),
                  "the maker to start again")

    def kept(self):
        """What the page keeps on the device: {pictures: how many files, places: what each place holds}."""
        return self.browser.run_async("""
            var done = arguments[arguments.length - 1];
            var request = indexedDB.open('happy-birthday-maker');
            request.onerror = function () { done(null); };
            request.onsuccess = function () {
              var db = request.result, out = {};
              var t = db.transaction(['pictures', 'state'], 'readonly');
              t.objectStore('pictures').getAllKeys().onsuccess = function (e) { out.pictures = e.target.result.length; };
              t.objectStore('state').get('places').onsuccess = function (e) { out.places = e.target.result || null; };
              t.oncomplete = function () { db.close(); done(out); };
            };""")

    def write_words(self, place, text, style=None):
        """Words typed on a page (its editor opened with Write words), and their look chosen."""
        self.browser.run("""
            var place = document.getElementById('place-' + arguments[0]);
            if (place.querySelector('.words').hidden) place.querySelector('button.write').click();
            var box = place.querySelector('.words-text');
            box.value = arguments[1];
            box.dispatchEvent(new Event('input', {bubbles: true}));
            if (arguments[2]) {
              var look = place.querySelector('.words-style');
              look.value = arguments[2];
              look.dispatchEvent(new Event('change', {bubbles: true}));
            }""", place, text, style)

    def download(self):
        target = tempfile.mkdtemp(prefix="card-maker-download-", dir=ROOT)
        self.browser.cdp("Browser.setDownloadBehavior", {"behavior": "allow", "downloadPath": target})
        self.browser.driver.find_element("id", "download").click()
        path = os.path.join(target, "happy-birthday.html")
        self.wait(lambda: os.path.exists(path) and not glob.glob(path + ".crdownload"), "the download", 30)
        with open(path, "rb") as f:
            return f.read()


class ChoosingPictures:
    """What a person does with the maker, in any browser: pictures chosen in
    their places, together or dropped, refused ones, the preview and the card."""

    def shown_on_page(self, element_id):
        return self.browser.run("var r = document.getElementById(arguments[0]).getBoundingClientRect();"
                                "return r.width > 0 && r.height > 0;", element_id)

    def test_photos_chosen_one_by_one_make_the_card_make_card_makes(self):
        self.assertEqual(self.browser.run("return document.title;"), "Make a Happy Birthday! card")
        self.assertFalse(self.shown_on_page("preview"), "a preview before any picture")
        for place, name in enumerate(["border.jpg", "page1.jpg", "Page 2.tif", "page3.bmp"]):
            self.choose(place, os.path.join(PHOTOS, name))
        self.ready()
        places = self.places()
        self.assertEqual([p["file"] for p in places], ["border.jpg", "page1.jpg", "Page 2.tif", "page3.bmp", "", ""])
        # The portrait photo's thumbnail is upright: taller than wide, blue on
        # the left and white on the right, as the photo is meant to be seen.
        thumb = places[1]["thumb"]
        self.assertLess(thumb["width"], thumb["height"], thumb)
        self.assertTrue(all(abs(a - b) <= 24 for a, b in zip(thumb["left"], (10, 120, 200))), thumb)
        self.assertTrue(all(abs(a - b) <= 24 for a, b in zip(thumb["right"], (240, 240, 240))), thumb)
        # cardpictures' lines, word for word: each next to its picture, the
        # count of pages under the card.
        status, lines, problems = cardpictures(PHOTOS)
        self.assertEqual((status, problems), (0, []))
        notes = [p["note"] for p in places if p["note"]]
        self.assertEqual(notes, [line for line in lines if " of 5 pages" not in line])
        self.assertEqual(len(notes), 2, "the border's and the tall page's")
        self.assertTrue(places[0]["note"].startswith("the border (border.jpg)"))
        self.assertTrue(places[3]["note"].startswith("page3.bmp is larger than a page on the left"))
        self.assertIn("3 of 5 pages; the book leaves the missing ones out", self.text("status").splitlines())
        self.assertTrue(self.shown_on_page("preview"))
        # Share is there only where the browser can hand the card's file on.
        can_share = self.browser.run("""
            try {
              return !!navigator.canShare && navigator.canShare(
                {files: [new File(['<!doctype html>'], 'happy-birthday.html', {type: 'text/html'})]});
            } catch (error) { return false; }""")
        self.assertEqual(self.shown_on_page("share"), can_share)
        self.assertEqual(self.download(), make_card_web(PHOTOS))

    def test_the_preview_is_the_card_and_follows_a_change(self):
        shipped = sorted(glob.glob(os.path.join(REPO, "resources", "pictures", "*.png")))
        self.choose_together(shipped)  # border.png, page1.png ... page5.png fill their places
        self.ready()
        self.assertEqual([p["file"] for p in self.places()], [os.path.basename(p) for p in shipped])
        self.shows(self.bookshot("--page", "0"))
        left, top, _, _ = self.preview_box()
        self.browser.click(left + 500, top + 240)  # a click on the right half turns forward
        self.shows(self.bookshot("--page", "2"))
        # Page 1 moved to the place of page 5 (which comes to page 1's): the
        # preview is made again and shows the other first page.
        before = self.preview_src()
        self.browser.run("""var move = document.querySelector('#place-1 select.move');
                            move.value = '5'; move.dispatchEvent(new Event('change'));""")
        self.wait(lambda: self.preview_src() != before and self.settled(), "a new preview")
        self.assertEqual([p["file"] for p in self.places()][1:6:4], ["page5.png", "page1.png"])
        self.assertFalse(matches(difference(self.shown(), self.bookshot("--page", "0"))),
                         "the preview still shows the first page it had")

    def test_refused_pictures_are_named_and_the_others_kept(self):
        stray = os.path.join(ROOT, "stray")
        os.makedirs(stray, exist_ok=True)
        shutil.copy(os.path.join(PHOTOS, "page3.bmp"), os.path.join(stray, "holiday.bmp"))
        self.choose_together(sorted(glob.glob(os.path.join(BAD, "*"))) + [os.path.join(stray, "holiday.bmp")])
        self.wait(lambda: self.settled() and "cannot be used" in self.text("status"), "the refusals")
        places = self.places()
        status, _, problems = cardpictures(BAD)
        self.assertEqual(status, 1)
        # cardpictures names each file by its path; the maker by its name.
        expected = [line.replace(BAD + "/", "") for line in problems]
        self.assertEqual(len(expected), 3, problems)
        self.assertEqual([p["message"] for p in places[2:5]], expected)
        for message, what in zip(expected, ["damaged", "is empty", "is not a picture"]):
            self.assertIn(what, message)
        # The good ones are kept (the GIF, which both read), with their
        # thumbnails, and make the preview; the card is not offered while a
        # refused picture stays.
        self.assertEqual([p["message"] for p in (places[0], places[1], places[5])], ["", "", ""])
        self.assertIsNotNone(places[0]["thumb"])
        self.assertIsNotNone(places[1]["thumb"])
        self.assertIsNotNone(places[5]["thumb"])
        self.assertTrue(self.browser.run("return document.getElementById('download').disabled;"))
        self.assertFalse(self.browser.run("return document.getElementById('preview').hidden;"))
        # A photo whose name gives it no place would take an empty page: there
        # is none, and it is named as left out.
        self.assertEqual(self.text("several-message"),
                         "holiday.bmp is left out: every page of the card has a picture; remove one to make room")
        for place in (2, 3, 4):
            self.press("#place-%d button.remove" % place)
        self.ready()
        self.assertEqual([p["file"] for p in self.places()], ["border.png", "page1.gif", "", "", "", "page5.png"])
        # The GIF on the card as make-card puts it there.
        self.assertEqual(self.download(), make_card_web(kept_of(BAD, ["border.png", "page1.gif", "page5.png"])))

    def test_webp_converts_and_heic_and_avif_say_what_to_do(self):
        self.choose_together(sorted(glob.glob(os.path.join(UNREAD, "*"))))
        self.wait(lambda: self.settled() and "cannot be used" in self.text("status"), "the refusals")
        places = self.places()
        # The WebP photo converts in both.
        status, _, problems = cardpictures(UNREAD)
        self.assertEqual(status, 1)
        self.assertFalse([line for line in problems if "page1.webp" in line], problems)
        self.assertEqual((places[1]["file"], places[1]["message"], places[1]["thumb"] is not None),
                         ("page1.webp", "", True))
        # The program has no decoder for HEIC and AVIF (cardpictures has, and
        # finds these few bytes damaged): what to do, in the program's words.
        heic = HEIC_SAID
        avif = ("%s is an AVIF picture, which cannot be opened here: save it again as JPEG or PNG (in a photo app or a "
                "browser: Export, Save As or Share) and choose that")
        self.assertEqual([(p["file"], p["message"]) for p in places[2:5]],
                         [("page2.HEIC", heic % "page2.HEIC"), ("page3.avif", avif % "page3.avif"),
                          ("page4.jpg", heic % "page4.jpg")])
        self.assertEqual(sorted(line.replace(UNREAD + "/", "").split(":")[0] for line in problems),
                         ["cannot read page2.HEIC", "cannot read page3.avif", "cannot read page4.jpg"])
        # The others are kept, with their thumbnails; without the refused
        # ones, the WebP photo is on the card as make-card puts it there.
        self.assertEqual([(p["message"], p["thumb"] is not None) for p in (places[0], places[5])],
                         [("", True), ("", True)])
        self.assertEqual(self.text("several-message"), "")
        for place in (2, 3, 4):
            self.press("#place-%d button.remove" % place)
        self.ready()
        self.assertEqual(self.download(), make_card_web(kept_of(UNREAD, ["border.png", "page1.webp", "page5.png"])))

    def test_dropped_files_take_the_places_their_names_give(self):
        dropped = os.path.join(ROOT, "dropped-" + self.id().split(".")[-2])
        os.mkdir(dropped)
        shipped = os.path.join(REPO, "resources", "pictures")
        for source, name in [(os.path.join(shipped, "border.png"), "border.png"),
                             (os.path.join(PHOTOS, "page1.jpg"), "page1.jpg"),
                             (os.path.join(shipped, "page3.png"), "page3.png"),
                             (os.path.join(shipped, "page2.png"), "page\uff12.png"),  # a full-width 2
                             (os.path.join(shipped, "page4.png"), "page4\n.png"),  # a line break pasted in
                             (os.path.join(shipped, "page4.png"), "page7.png"),
                             (os.path.join(shipped, "page5.png"), "my\nphoto.png"),  # no picture's name
                             (os.path.join(shipped, "page2.png"), "page2.png"),
                             (os.path.join(PHOTOS, "border.jpg"), "page2.jpg")]:
            shutil.copy(source, os.path.join(dropped, name))
        # Chosen before, each in its place: page 2, and a page named page3
        # chosen for page 4, which the dropped page3.png must leave there.
        self.choose(2, os.path.join(PHOTOS, "Page 2.tif"))
        self.choose(4, os.path.join(PHOTOS, "page3.bmp"))
        self.wait(lambda: self.settled() and self.places()[4]["thumb"], "the pages chosen before")
        taken = self.drop([os.path.join(dropped, name) for name in
                           ("page3.png", "page\uff12.png", "border.png", "page7.png", "page4\n.png", "my\nphoto.png",
                            "page1.jpg")])
        self.assertEqual(taken, [True, True, True], "the page takes the drag and the drop")
        self.ready()
        places = self.places()
        self.assertEqual([p["file"] for p in places],
                         ["border.png", "page1.jpg", "Page 2.tif", "page3.png", "page3.bmp", "my\nphoto.png"])
        self.assertEqual([p["message"] for p in places], [""] * 6)
        thumb = places[1]["thumb"]
        self.assertLess(thumb["width"], thumb["height"], "the dropped portrait photo is upright")
        # The names against the rules, word for word: make-card's reason for
        # page7 (cardpictures' line, but for where to put it), cardpictures'
        # own lines for the two that only look like a page's, then where the
        # one that is no picture's name went: the empty page (a line break
        # shown as \n, on one line).
        near = os.path.join(ROOT, "near-" + self.id().split(".")[-2])
        os.mkdir(near)
        for name in ("border.png", "page1.jpg", "page\uff12.png", "page4\n.png"):
            shutil.copy(os.path.join(dropped, name), near)
        _, lines, _ = cardpictures(near)
        said = sorted(line for line in lines if " is not read: " in line)
        self.assertEqual(len(said), 2, lines)
        self.assertIn('"page4\\n.png" is not read', said[0])
        stray = "a card has the pages page1 ... page5; page7.png is not among them"
        self.assertEqual(self.text("several-message").split("\n"),
                         [stray + ": rename it, or choose it in one of the places above"] + said +
                         ["my\\nphoto.png is on page 5"])
        shutil.copy(os.path.join(dropped, "page7.png"), near)
        _, _, problems = cardpictures(near)
        self.assertEqual(problems, [stray + " in " + near + ": rename or move it"])
        self.assertNotIn("the book leaves the missing ones out", self.text("status"))
        # Two files for one place: neither is taken, the one there is kept.
        self.assertEqual(self.drop([os.path.join(dropped, "page2.png"), os.path.join(dropped, "page2.jpg")]),
                         [True, True, True])
        self.ready()
        self.assertEqual([p["file"] for p in self.places()],
                         ["border.png", "page1.jpg", "Page 2.tif", "page3.png", "page3.bmp", "my\nphoto.png"])
        self.assertEqual(self.text("several-message"), "2 files for page 2: page2.jpg, page2.png; keep only one")

    def test_what_was_chosen_is_there_again_after_a_reload_until_start_again(self):
        self.choose(0, os.path.join(PHOTOS, "border.jpg"))
        self.choose(1, os.path.join(PHOTOS, "page1.jpg"))
        self.choose(2, os.path.join(PHOTOS, "page3.bmp"))
        self.press("#place-3 button.own")
        self.write_words(4, "Happy birthday, Oma!\nLove, Tim", "night")
        # A page changed: the file it held is no longer kept.
        self.choose(2, os.path.join(PHOTOS, "Page 2.tif"))
        self.ready()
        before, card = self.places(), self.download()
        self.assertEqual([p["file"] for p in before],
                         ["border.jpg", "page1.jpg", "Page 2.tif", "the card's own page 3", "your words", ""])
        self.assertEqual(self.kept()["pictures"], 3, "only the files the places hold are kept")
        self.reload()
        self.ready()
        self.assertEqual(self.places(), before)
        self.assertEqual(self.browser.run("return document.querySelector('#place-4 .words-text').value;"),
                         "Happy birthday, Oma!\nLove, Tim")
        self.assertEqual(self.text("kept-message"), "")
        self.assertEqual(self.download(), card)
        # Start again empties the places and what is kept: the card's own
        # border back in its place, after a reload too.
        self.press("#start-again")
        self.wait(lambda: self.settled() and "Choose at least one page" in self.text("status"), "the places emptied")
        kept = self.kept()
        self.assertEqual((kept["pictures"], [place and place["kind"] for place in kept["places"]]),
                         (0, ["own", None, None, None, None, None]))
        self.reload()
        self.wait(lambda: self.settled() and "Choose at least one page" in self.text("status"), "the empty maker")
        self.assertEqual([p["file"] for p in self.places()], ["the card's own border", "", "", "", "", ""])

    def test_a_filled_places_list_is_light_text_on_a_dark_box(self):
        self.wait(lambda: self.settled() and self.places()[0]["thumb"], "the card's own border")
        box = self.browser.run("""var move = document.querySelector('#place-0 select.move');
            move.scrollIntoView({block: 'center'}); move.focus();
            var r = move.getBoundingClientRect();
            return [r.left, r.top, r.width, r.height, window.devicePixelRatio];""")
        scale = box[4]
        _, _, rgb = crop(png_to_rgb(self.browser.screenshot()), int(box[0] * scale) + 3, int(box[1] * scale) + 3,
                         int(box[2] * scale) - 6, int(box[3] * scale) - 6)
        light = sorted(sum(rgb[i:i + 3]) / 3 for i in range(0, len(rgb), 3))
        self.assertLess(light[len(light) // 2], 110, "the list's box is light")
        self.assertGreater(light[-1], 180, "no light text in the list's box")

    def test_gallery_photos_fill_the_empty_pages_in_the_order_chosen(self):
        gallery = os.path.join(ROOT, "gallery-" + self.id().split(".")[-2])
        os.mkdir(gallery)
        names = ["IMG_20240101_093011.jpg", "IMG_20240101_093012.jpg", "IMG_20240101_093013.jpg",
                 "IMG_20240102_120000.jpg", "PXL_20240103.jpg", "IMG_20240104.jpg", "page4.jpg"]
        for name, source in zip(names, ["page1.jpg", "Page 2.tif", "page3.bmp", "page1.jpg", "page3.bmp",
                                        "page1.jpg", "Page 2.tif"]):
            shutil.copy(os.path.join(PHOTOS, source), os.path.join(gallery, name))
        # In the order chosen, not the order of their names.
        self.choose_together([os.path.join(gallery, name) for name in (names[1], names[0], names[2])])
        self.ready()
        self.assertEqual([p["file"] for p in self.places()],
                         ["the card's own border", names[1], names[0], names[2], "", ""])
        self.assertEqual(self.text("several-message"),
                         "%s is on page 1, %s on page 2, %s on page 3" % (names[1], names[0], names[2]))
        # Page 2 emptied: the next ones fill it and the pages after, a page
        # named page4 takes page 4, and the one that does not fit is named.
        self.press("#place-2 button.remove")
        self.choose_together([os.path.join(gallery, name) for name in (names[3], names[4], names[6], names[5])])
        self.ready()
        self.assertEqual([p["file"] for p in self.places()],
                         ["the card's own border", names[1], names[3], names[2], "page4.jpg", names[4]])
        self.assertEqual(self.text("several-message").split("\n"), [
            "%s is on page 2, %s on page 5" % (names[3], names[4]),
            "%s is left out: every page of the card has a picture; remove one to make room" % names[5]])

    def test_the_cards_own_pictures_make_the_card_make_card_makes_of_them(self):
        shipped = os.path.join(REPO, "resources", "pictures")
        # The card's own border is there from the start.
        self.wait(lambda: self.settled() and self.places()[0]["thumb"], "the card's own border")
        first = self.places()[0]
        self.assertEqual((first["file"], first["message"]), ("the card's own border", ""))
        self.assertTrue(self.browser.run("return document.querySelector('#place-0 button.own').disabled;"))
        # Another border chosen, then the card's own again; its own page 4 on
        # page 2 (put on page 4, then moved).
        self.choose(0, os.path.join(PHOTOS, "border.jpg"))
        self.choose(1, os.path.join(PHOTOS, "page1.jpg"))
        self.press("#place-4 button.own")
        self.browser.run("""var move = document.querySelector('#place-4 select.move');
                            move.value = '2'; move.dispatchEvent(new Event('change'));""")
        self.choose(3, os.path.join(PHOTOS, "page3.bmp"))
        self.wait(lambda: self.settled() and self.places()[0]["file"] == "border.jpg", "the other border")
        self.press("#place-0 button.own")
        self.ready()
        self.assertEqual([p["file"] for p in self.places()],
                         ["the card's own border", "page1.jpg", "the card's own page 4", "page3.bmp", "", ""])
        folder_of_them = folder("own-" + self.id().split(".")[-2], {})
        shutil.copy(os.path.join(shipped, "border.png"), os.path.join(folder_of_them, "border.png"))
        shutil.copy(os.path.join(PHOTOS, "page1.jpg"), os.path.join(folder_of_them, "page1.jpg"))
        shutil.copy(os.path.join(shipped, "page4.png"), os.path.join(folder_of_them, "page2.png"))
        shutil.copy(os.path.join(PHOTOS, "page3.bmp"), os.path.join(folder_of_them, "page3.bmp"))
        self.assertEqual(self.download(), make_card_web(folder_of_them))

    def word_pages(self, card):
        """The pictures of a card page that are pages of words: (width, height, RGB) of those whose
        corner is the paper of one of the looks."""
        papers = {(0xff, 0xf3, 0xd9): "festive", (0x1e, 0x2a, 0x55): "night", (0xe6, 0xf3, 0xfb): "soft"}
        found = []
        for _, png in page_file.picture_elements(card.decode("utf-8")):
            width, height, rgb = png_to_rgb(png)
            corner = tuple(rgb[(2 * width + 2) * 3:(2 * width + 2) * 3 + 3])
            if corner in papers:
                found.append((papers[corner], width, height, rgb))
        return found

    def test_a_page_of_words_is_drawn_at_the_pages_size_and_named_by_its_words(self):
        words = "Happy birthday, Oma! Love, Tim \U0001F382"
        self.write_words(1, words)
        self.write_words(2, "Grüße aus Köln — 生日快乐", "night")
        self.ready()
        places = self.places()
        self.assertEqual([p["file"] for p in places[1:3]], ["your words", "your words"])
        self.assertEqual(self.browser.run("return Array.from(document.querySelectorAll('#place-1 img, #place-2 img'))"
                                          ".map(function (img) { return img.alt; });"),
                         [words, "Grüße aus Köln — 生日快乐"])
        self.assertIn(words, self.accessible_names())
        drawn = self.word_pages(self.download())
        self.assertEqual([(look, width, height) for look, width, height, _ in drawn],
                         [("festive", 300, 430), ("night", 300, 430)], "the card's own pages' size")
        # The words are drawn in their ink, across the middle of the page.
        for look, width, height, rgb in drawn:
            ink = {"festive": (0xa3, 0x20, 0x2d), "night": (0xf5, 0xd3, 0x6a)}[look]
            inked = 0
            for y in range(height * 3 // 10, height * 7 // 10):
                for x in range(width // 6, width * 5 // 6):
                    at = (y * width + x) * 3
                    inked += all(abs(rgb[at + k] - ink[k]) < 40 for k in range(3))
            self.assertGreater(inked, 300, "no words drawn on the %s page" % look)
        # Empty words make no page; the person is told what to do.
        self.write_words(2, "   ")
        self.wait(lambda: self.settled() and self.places()[2]["message"] != "", "the empty page's message")
        self.assertEqual(self.places()[2]["message"], "Write your words above, or remove this page.")
        self.assertTrue(self.browser.run("return document.getElementById('download').disabled;"))

    def accessible_names(self):
        """The names the page's pictures are read by (their text alternatives)."""
        return self.browser.run("return Array.from(document.querySelectorAll('img')).map(function (img) {"
                                " return img.getAttribute('alt'); });")

    def test_the_progress_line_only_counts_up_when_more_are_chosen_meanwhile(self):
        from_the_start = os.path.join(ROOT, "counting-" + self.id().split(".")[-2])
        os.mkdir(from_the_start)
        pf = picture_files
        # Photos big enough for their conversions to take a while.
        pf.write_picture(os.path.join(from_the_start, "border.jpg"), 4000, 3000, pf.flat((60, 90, 120)), "jpeg")
        pf.write_picture(os.path.join(from_the_start, "page1.jpg"), 2400, 3200, pf.flat((160, 90, 20)), "jpeg")
        for name in ("page2.jpg", "page3.jpg", "IMG_1.jpg", "IMG_2.jpg"):
            shutil.copy(os.path.join(from_the_start, "page1.jpg"), os.path.join(from_the_start, name))
        self.wait(self.settled, "the card's own border")
        self.browser.run("""var log = window.progressLog = [];
            new MutationObserver(function () { log.push(document.getElementById('progress').textContent); })
              .observe(document.getElementById('progress'), {childList: true, characterData: true, subtree: true});""")
        self.choose_together([os.path.join(from_the_start, name) for name in
                              ("border.jpg", "page1.jpg", "page2.jpg", "page3.jpg")])
        self.wait(lambda: " of " in self.text("progress"), "the first conversion", 30)
        self.choose_together([os.path.join(from_the_start, name) for name in ("IMG_1.jpg", "IMG_2.jpg")])
        self.ready()
        counts = []
        for line in self.browser.run("return window.progressLog;"):
            if " of " in line:
                done, total = line.rstrip(" …").rsplit(", ", 1)[1].split(" of ")
                counts.append((int(done), int(total)))
        self.assertEqual([done for done, _ in counts], list(range(1, 7)), counts)
        self.assertEqual(counts[-1], (6, 6), counts)
        self.assertTrue(all(a[1] <= b[1] for a, b in zip(counts, counts[1:])), counts)
        self.assertTrue(all(done <= total for done, total in counts), counts)

    def test_an_avif_photo_through_the_browsers_decoder_and_a_heic_one_named(self):
        phone = os.path.join(ROOT, "phone-" + self.id().split(".")[-2])
        os.mkdir(phone)
        shutil.copy(os.path.join(HERE, "data", "two_halves.avif"), os.path.join(phone, "IMG_0001.avif"))
        self.choose_together([os.path.join(phone, "IMG_0001.avif")])
        self.choose(2, os.path.join(UNREAD, "page2.HEIC"))
        self.wait(lambda: self.settled() and self.places()[2]["message"] != "" and self.places()[1]["thumb"],
                  "the photos")
        places = self.places()
        # The AVIF, decoded by the browser: whole, blue on the left and orange
        # on the right.
        self.assertEqual((places[1]["file"], places[1]["message"]), ("IMG_0001.avif", ""))
        thumb = places[1]["thumb"]
        self.assertAlmostEqual(thumb["width"] / thumb["height"], 1.5, delta=0.02)
        self.assertTrue(all(abs(a - b) <= 24 for a, b in zip(thumb["left"], (20, 90, 200))), thumb)
        self.assertTrue(all(abs(a - b) <= 24 for a, b in zip(thumb["right"], (240, 150, 30))), thumb)
        # A HEIC this browser cannot decode: the program's message, what to do.
        self.assertEqual(places[2]["message"], HEIC_SAID % "page2.HEIC")

    # --- the preview's frames ------------------------------------------------------
    def preview_box(self):
        return self.browser.run("""var r = document.getElementById('preview').getBoundingClientRect();
                                   return [r.left, r.top, r.width, r.height];""")

    def preview_src(self):
        return self.browser.run("return document.getElementById('preview').src;")

    def bookshot(self, *args):
        path = os.path.join(ROOT, "bookshot-%d.png" % len(glob.glob(os.path.join(ROOT, "bookshot-*"))))
        subprocess.run([BOOKSHOT, *args, "--out", path], check=True, timeout=60,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        with open(path, "rb") as f:
            return png_to_rgb(f.read())

    def shown(self):
        self.browser.run("document.getElementById('preview').scrollIntoView();")
        left, top, width, height = self.preview_box()
        self.assertEqual([width, height], [640, 480], "the preview drawn 1:1")
        # The frame is drawn from the pixel its box's corner rounds to (halves up).
        return crop(png_to_rgb(self.browser.screenshot()), int(left + 0.5), int(top + 0.5), 640, 480)

    def shows(self, expected):
        deadline = time.monotonic() + TIMEOUT
        while True:
            last = difference(self.shown(), expected)
            if matches(last):
                return
            if time.monotonic() > deadline:
                with open(os.path.join(ROOT, "..", "maker-preview.png"), "wb") as f:
                    f.write(self.browser.screenshot())
                self.fail("the preview does not show the expected frame: mean differences %s, far off %s"
                          % (["%.2f" % d for d in last[0]], ["%.3f%%" % (100 * f) for f in last[1]]))
            time.sleep(0.2)


class MakerInChromium(ChoosingPictures, Maker):
    def accessible_names(self):
        """The names the browser's accessibility tree gives the page's pictures."""
        nodes = self.browser.cdp("Accessibility.getFullAXTree")["nodes"]
        return [node.get("name", {}).get("value") for node in nodes
                if node.get("role", {}).get("value") in ("image", "img")]

    def test_a_cards_page_of_words_is_text_without_scripts_and_read_out_with_them(self):
        # Markup, references, quotes, a template's {name} and an emoji: all
        # stay the sender's text.
        words = 'Tim & Oma <b id="bold">1 < 2</b> "yes" \'no\' {uses} &amp; \U0001F382'
        self.write_words(1, words)
        self.ready()
        path = os.path.join(tempfile.mkdtemp(prefix="card-words-", dir=ROOT), "happy-birthday.html")
        with open(path, "wb") as f:
            f.write(self.download())
        still = Chromium(800, 600)
        try:
            still.cdp("Emulation.setScriptExecutionDisabled", {"value": True})
            still.open(page_url(path))
            spreads = still.run("""
                return Array.from(document.querySelectorAll('svg.card-spread')).map(function (spread) {
                  return {label: spread.getAttribute('aria-label'),
                          text: Array.from(spread.querySelectorAll('text')).map(function (t) {
                            return t.textContent; })};
                });""")
            with_words = [(k, s) for k, s in enumerate(spreads, 1) if s["text"]]
            self.assertEqual(len(with_words), 1, "the words once, in their page's spread: %s" % spreads)
            number, spread = with_words[0]
            self.assertEqual(spread, {"label": "The birthday card, spread %d of %d: %s" % (number, len(spreads), words),
                                      "text": [words]})
            self.assertEqual([s["label"] for s in spreads if not s["text"]],
                             ["The birthday card, spread %d of %d" % (k, len(spreads))
                              for k in range(1, len(spreads) + 1) if k != number])
            self.assertEqual(still.run("return document.querySelectorAll('#bold').length;"), 0, "markup let in")
            self.assertEqual(still.run("return document.getElementById('card-words').textContent;"), words)
        finally:
            still.close()
        card = Chromium(800, 600)
        try:
            card.open(page_url(path))
            self.wait(lambda: card.run("return !!document.querySelector('#card-stage canvas[aria-describedby]');"),
                      "the card's canvas", 30)
            nodes = card.cdp("Accessibility.getFullAXTree")["nodes"]
            descriptions = [node.get("description", {}).get("value", "") for node in nodes
                            if node.get("role", {}).get("value") in ("image", "img")]
            self.assertTrue(any(d.startswith(words + " Turn its pages") for d in descriptions), descriptions)
        finally:
            card.close()

    def test_a_64_megapixel_photo_converts_and_one_past_the_limit_is_refused(self):
        from PIL import Image
        big = os.path.join(ROOT, "big")
        os.makedirs(big, exist_ok=True)
        Image.new("RGB", (8000, 8000), (40, 90, 160)).save(os.path.join(big, "border.jpg"), quality=80)
        Image.new("RGB", (8200, 8200), (160, 90, 40)).save(os.path.join(big, "page1.jpg"), quality=80)
        self.choose_together([os.path.join(big, "border.jpg"), os.path.join(big, "page1.jpg")])
        self.wait(lambda: self.settled() and self.places()[1]["message"] != "", "the photos", 240)
        places = self.places()
        _, _, problems = cardpictures(big)
        self.assertEqual(places[1]["message"], problems[0].replace(big + "/", ""))
        self.assertIn("page1.jpg is 8200 x 8200", places[1]["message"])  # refused for its size, said so
        self.assertEqual(places[0]["message"], "")
        self.assertIsNotNone(places[0]["thumb"])
        self.assertIn("8000 x 8000", places[0]["note"])

    def test_the_page_keeps_drawing_frames_while_a_big_photo_converts(self):
        # A 48-megapixel photo with detail takes a second or more to decode
        # (its converter warm: it made the card's own border first). The page's own thread
        # must go on drawing frames all that time (the progress line painted,
        # input answered): no gap between two animation frames may come near
        # the conversion's length, as the one gap of a decode on that thread does.
        from PIL import Image
        big = os.path.join(ROOT, "drawing")
        os.makedirs(big, exist_ok=True)
        ramp = Image.linear_gradient("L").resize((8000, 6000))
        Image.merge("RGB", (ramp, Image.effect_noise((8000, 6000), 40), ramp)).save(
            os.path.join(big, "border.jpg"), quality=85)
        self.browser.run("""
            var frames = window.frameLog = [];
            (function frame() {
              frames.push([performance.now(), document.getElementById('progress').textContent]);
              requestAnimationFrame(frame);
            })();""")
        self.choose(0, os.path.join(big, "border.jpg"))
        self.wait(lambda: self.settled() and "8000 x 6000" in self.places()[0]["note"], "the photo", 120)
        frames = self.browser.run("return window.frameLog;")
        converting = [i for i, (_, text) in enumerate(frames) if text.startswith("Getting the border ready")]
        self.assertTrue(converting, "no frame was drawn while the photo converted")
        first, last = converting[0], converting[-1]
        self.assertLess(last + 1, len(frames), "no frame after the conversion")
        length = frames[last + 1][0] - frames[first][0]
        longest = max(frames[i + 1][0] - frames[i][0] for i in range(first, last + 1))
        self.assertGreater(length, 500, "the conversion took %.0f ms: too short to show anything" % length)
        self.assertLess(longest, length / 4, "the page drew no frame for %.0f ms of a %.0f ms conversion" % (
            longest, length))

# Web Share with files, as a phone's browser has it, put in before the page's
# own scripts. canShare answers yes for files; share notes what it is handed
# (how many files, the first one's name, type and bytes in base64, the title)
# in window.sharedCards and answers as window.shareAnswer says: "shared", or
# the name of the DOMException it fails with; with window.shareHeld, it
# answers only when window.settleShare() is called, as the share sheet stays
# open until the person closes it.
SHARE_SHEET = """
(function () {
  var cards = window.sharedCards = [];
  window.shareAnswer = 'shared';
  window.shareHeld = false;
  var held = null;
  function answer(resolve, reject) {
    if (window.shareAnswer === 'shared') resolve();
    else reject(new DOMException('The share sheet answered ' + window.shareAnswer + '.', window.shareAnswer));
  }
  window.settleShare = function () { var go = held; held = null; if (go) go(); };
  Object.defineProperty(Navigator.prototype, 'canShare', {configurable: true, writable: true, value:
    function (data) { return !!data && Array.isArray(data.files) && data.files.length > 0; }});
  Object.defineProperty(Navigator.prototype, 'share', {configurable: true, writable: true, value:
    function (data) {
      var file = data.files[0];
      var card = {files: data.files.length, name: file.name, type: file.type, title: data.title, bytes: null};
      return file.arrayBuffer().then(function (buffer) {
        var bytes = new Uint8Array(buffer), text = [];
        for (var i = 0; i < bytes.length; i += 0x8000) {
          text.push(String.fromCharCode.apply(null, bytes.subarray(i, i + 0x8000)));
        }
        card.bytes = btoa(text.join(''));
        cards.push(card);
        return new Promise(function (resolve, reject) {
          if (window.shareHeld) held = function () { answer(resolve, reject); };
          else answer(resolve, reject);
        });
      });
    }});
})();
"""


class MakerSharing(Maker):
    """A browser that can share files (a phone's): Share hands the card's file to the share sheet."""

    def setUp(self):
        self.browser = Chromium(self.width, self.height, self.scale, self.mobile, network_log=True)
        self.addCleanup(self.browser.close)
        self.browser.cdp("Page.addScriptToEvaluateOnNewDocument", {"source": SHARE_SHEET})
        self.own = self.address()
        self.browser.driver.get(self.own)
        self.wait(lambda: self.text("status") != "", "the maker to start")

    def share_state(self):
        return self.browser.run("""var share = document.getElementById('share');
                                   return {shown: !share.hidden && share.getBoundingClientRect().height > 0,
                                           enabled: !share.disabled, cards: window.sharedCards.length,
                                           message: document.getElementById('share-message').textContent,
                                           status: document.getElementById('status').textContent};""")

    def share(self, answer, held=False):
        """Presses Share with the sheet answering `answer`; the state once the page has its answer."""
        before = self.share_state()["cards"]
        self.browser.run("window.shareAnswer = arguments[0]; window.shareHeld = arguments[1];", answer, held)
        self.press("#share")
        self.wait(lambda: self.share_state()["cards"] == before + 1, "the share sheet", 30)
        if not held:
            self.wait(lambda: self.share_state()["enabled"], "Share again", 30)
        return self.share_state()

    def test_share_hands_on_the_card_download_saves_and_says_when_it_could_not(self):
        self.assertFalse(self.share_state()["shown"], "Share before there is a card")
        for place, name in enumerate(["border.jpg", "page1.jpg", "Page 2.tif", "page3.bmp"]):
            self.choose(place, os.path.join(PHOTOS, name))
        self.ready()
        ready = self.share_state()
        self.assertTrue(ready["shown"] and ready["enabled"], ready)
        self.assertEqual(ready["message"], "")
        # The one file, happy-birthday.html, an HTML page, byte for byte the
        # card Download saves (make-card --web's, as the tests above prove).
        self.assertEqual(self.share("shared"), dict(ready, cards=1))
        card = self.browser.run("return window.sharedCards[0];")
        self.assertEqual((card["files"], card["name"], card["type"]), (1, "happy-birthday.html", "text/html"))
        self.assertEqual(base64.b64decode(card["bytes"]), self.download())
        # The sheet closed without sharing: nothing to say about it.
        self.assertEqual(self.share("AbortError"), dict(ready, cards=2))
        # While the sheet is open Share waits for it; then a refusal is said
        # on the page, the card kept to download.
        self.share("NotAllowedError", held=True)
        self.assertFalse(self.share_state()["enabled"], "Share while the sheet is open")
        self.browser.run("document.getElementById('share').click();")
        self.browser.run("window.settleShare();")
        self.wait(lambda: self.share_state()["message"] != "", "the refusal to be said", 30)
        refused = self.share_state()
        self.assertEqual(refused, dict(ready, cards=3, message=(
            "The card could not be shared: this browser or device did not allow it. Download it instead, "
            "and send happy-birthday.html yourself.")))
        self.assertFalse(self.browser.run("return document.getElementById('download').disabled;"))
        # A failure the page has no words for is said in the browser's own.
        self.assertEqual(self.share("OperationError")["message"],
                         "The card could not be shared: The share sheet answered OperationError. Download it "
                         "instead, and send happy-birthday.html yourself.")
        # Shared at the next try: the message goes.
        self.assertEqual(self.share("shared"), dict(ready, cards=5))
        self.assertEqual(self.browser.run(
            "return window.sharedCards.map(c => c.bytes === window.sharedCards[0].bytes);"), [True] * 5)


class MakerServed(Maker):
    """The same page from a static web server."""

    def address(self):
        class Quiet(http.server.SimpleHTTPRequestHandler):
            def log_message(self, *args):
                pass
        handler = functools.partial(Quiet, directory=os.path.dirname(MAKER))
        server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), handler)
        threading.Thread(target=server.serve_forever, daemon=True).start()
        self.addCleanup(server.server_close)
        self.addCleanup(server.shutdown)
        return "http://127.0.0.1:%d/%s" % (server.server_address[1], os.path.basename(MAKER))

    def test_a_card_is_made_and_downloaded_there_too(self):
        self.choose(0, os.path.join(PHOTOS, "border.jpg"))
        self.choose(1, os.path.join(PHOTOS, "page1.jpg"))
        self.ready()
        page = self.download()
        self.assertIn(b"<!-- end of card pictures -->", page)
        self.assertEqual(page.count(b'id="resource-PNG-'), 2)


class MakerWithoutWorkers(Maker):
    """A browser that cannot make a Web Worker: the page converts on its own thread instead."""

    def setUp(self):
        self.browser = Chromium(self.width, self.height, self.scale, self.mobile, network_log=True)
        self.addCleanup(self.browser.close)
        self.browser.cdp("Page.addScriptToEvaluateOnNewDocument", {"source": "delete window.Worker;"})
        self.own = self.address()
        self.browser.driver.get(self.own)
        self.wait(lambda: self.text("status") != "", "the maker to start")

    def test_the_card_is_made_all_the_same(self):
        self.assertEqual(self.browser.run("return document.body.getAttribute('data-converter');"), "page")
        for place, name in enumerate(["border.jpg", "page1.jpg", "Page 2.tif", "page3.bmp"]):
            self.choose(place, os.path.join(PHOTOS, name))
        self.ready()
        self.assertTrue(self.places()[3]["note"].startswith("page3.bmp is larger than a page on the left"))
        self.assertEqual(self.download(), make_card_web(PHOTOS))


class MakerKeeping(Maker):
    """What is kept on the device, in Chromium: Back and forward, a kept picture that cannot be read back."""

    def test_back_and_forward_find_every_place_as_it_was(self):
        self.choose(0, os.path.join(PHOTOS, "border.jpg"))
        self.choose(2, os.path.join(PHOTOS, "page1.jpg"))
        self.write_words(3, "Bis bald!", "soft")
        self.ready()
        before, card = self.places(), self.download()
        # Another page, then Back; forward to it again (the previews made
        # meanwhile took no place in the tab's history), and Back once more.
        self.browser.driver.get("data:text/html,<title>elsewhere</title>")
        for step in ("back", "forward", "back"):
            getattr(self.browser.driver, step)()
            if step == "forward":
                self.wait(lambda: self.browser.run("return document.title;") == "elsewhere", "the other page")
                continue
            self.wait(lambda: self.browser.run("return location.href;") == self.own and self.browser.run(
                "return document.body.hasAttribute('data-converter');"), "the maker again")
            self.ready()
            self.assertEqual(self.places(), before)
        self.assertEqual(self.download(), card)

    def test_a_tab_closed_and_opened_again_finds_every_place_as_it_was(self):
        # As a phone does with a tab it put aside while the camera was open:
        # the page's document is gone, and the address is opened anew.
        self.choose(0, os.path.join(PHOTOS, "border.jpg"))
        self.choose_together([os.path.join(PHOTOS, "page1.jpg"), os.path.join(PHOTOS, "Page 2.tif")])
        self.ready()
        before, card = self.places(), self.download()
        old = self.browser.driver.current_window_handle
        self.browser.driver.switch_to.new_window("tab")
        self.browser.driver.switch_to.window(old)
        self.browser.driver.close()
        self.browser.driver.switch_to.window(self.browser.driver.window_handles[0])
        self.browser.size(self.width, self.height, self.scale, self.mobile)
        self.reload()
        self.ready()
        self.assertEqual(self.places(), before)
        self.assertEqual(self.download(), card)

    def test_a_kept_picture_that_cannot_be_read_back_is_dropped_and_said(self):
        self.choose(1, os.path.join(PHOTOS, "page1.jpg"))
        self.choose(2, os.path.join(PHOTOS, "Page 2.tif"))
        self.ready()
        # The file kept for page 2 is gone from the device's storage (cleared
        # by the browser, or damaged).
        self.browser.run_async("""
            var done = arguments[arguments.length - 1];
            var request = indexedDB.open('happy-birthday-maker');
            request.onsuccess = function () {
              var db = request.result, t = db.transaction(['pictures', 'state'], 'readwrite');
              t.objectStore('state').get('places').onsuccess = function (e) {
                t.objectStore('pictures').put('not a file', e.target.result[2].id);
              };
              t.oncomplete = function () { db.close(); done(); };
            };""")
        self.reload()
        self.ready()
        self.assertEqual([p["file"] for p in self.places()], ["the card's own border", "page1.jpg", "", "", "", ""])
        self.assertEqual(self.text("kept-message"), "The picture kept for page 2 (Page 2.tif) could not be read back "
                                                    "from this device: choose it again.")
        self.assertEqual(self.kept()["pictures"], 1)


# The browser keeps nothing for the page: IndexedDB refuses it, as some
# browsers do for a page opened from disk, before the page's scripts run.
NO_STORAGE = """Object.defineProperty(window, 'indexedDB', {configurable: true, get: function () {
  throw new DOMException('The user denied permission to access the database.', 'SecurityError'); }});"""


class MakerWithoutStorage(Maker):
    def setUp(self):
        self.browser = Chromium(self.width, self.height, self.scale, self.mobile, network_log=True)
        self.addCleanup(self.browser.close)
        self.browser.cdp("Page.addScriptToEvaluateOnNewDocument", {"source": NO_STORAGE})
        self.own = self.address()
        self.browser.driver.get(self.own)
        self.wait(lambda: self.text("status") != "", "the maker to start")

    def asks_before_leaving(self):
        return self.browser.run("var e = new Event('beforeunload', {cancelable: true});"
                                "window.dispatchEvent(e); return e.defaultPrevented;")

    def test_the_page_says_it_cannot_keep_them_and_asks_before_it_is_left(self):
        self.assertEqual(self.text("keeping"),
                         "This browser keeps nothing for this page: if you leave or reload it, the pictures you "
                         "chose are gone. Download the card before you leave.")
        self.assertFalse(self.asks_before_leaving(), "nothing chosen yet: nothing to lose")
        self.choose(1, os.path.join(PHOTOS, "page1.jpg"))
        self.ready()
        self.assertTrue(self.asks_before_leaving())
        folder_of_them = folder("no-storage", {})
        shutil.copy(os.path.join(REPO, "resources", "pictures", "border.png"), folder_of_them)
        shutil.copy(os.path.join(PHOTOS, "page1.jpg"), folder_of_them)
        self.assertEqual(self.download(), make_card_web(folder_of_them))


class MakerOnAPhone(Maker):
    width, height, scale, mobile = 390, 844, 3, True

    def setUp(self):
        super().setUp()
        self.browser.cdp("Emulation.setTouchEmulationEnabled", {"enabled": True, "maxTouchPoints": 5})

    def test_every_control_is_reachable_and_big_enough_and_the_preview_whole(self):
        self.choose_together(sorted(glob.glob(os.path.join(REPO, "resources", "pictures", "*.png"))))
        self.write_words(5, "Happy birthday, Oma! Love, Tim")
        self.ready()
        layout = self.browser.run("""
            var controls = Array.from(document.querySelectorAll('label.button, button, select, textarea'))
              .filter(e => !e.hidden && e.offsetParent !== null);
            var r = document.getElementById('preview').getBoundingClientRect();
            return {scroll: document.documentElement.scrollWidth, view: window.innerWidth,
                    controls: controls.map(e => { var b = e.getBoundingClientRect();
                                                  return [e.id || e.className || e.tagName, b.left, b.right, b.height]; }),
                    preview: [r.left, r.right, r.width, r.height]};""")
        self.assertEqual(layout["view"], 390)
        self.assertLessEqual(layout["scroll"], 390, "no horizontal scrolling")
        self.assertGreaterEqual(len(layout["controls"]), 6 * 3 + 2)
        for name, left, right, height in layout["controls"]:
            self.assertGreaterEqual(left, 0, name)
            self.assertLessEqual(right, 390, name)
            self.assertGreaterEqual(height, 44, name)
        left, right, width, height = layout["preview"]
        self.assertTrue(left >= 0 and right <= 390, layout["preview"])
        self.assertAlmostEqual(height, width * 3 / 4, delta=1.5)


if __name__ == "__main__":
    MAKER, REPO, CARDPICTURES, CARD_PAGE, BOOKSHOT = map(os.path.abspath, sys.argv[1:6])
    unittest.main(argv=[sys.argv[0]] + sys.argv[6:])
