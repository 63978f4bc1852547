#!/usr/bin/env python3
"""The maker page's main path in WebKit (Safari's engine: WebKitGTK's
MiniBrowser through WebKitWebDriver, on an X server of its own), opened from
disk: a border and a portrait photo stored sideways chosen in their places,
the thumbnail upright, the preview shown, and the card it makes byte for byte
the page make-card --web writes from the same files; files dropped
together taking the places their names give (maker_test.py's drop); what was
chosen (a photo, gallery photos, a page of words) there again when the page
is opened again, the card the same bytes; a filled place's list readable
(light text on the page's dark box); and an AVIF photo through WebKit's own
decoder.

WebKit's driver has no say over where a download goes, so the card is taken
where the page hands it to the browser: the test notes each blob the page
makes (URL.createObjectURL) and reads the page's own, the one Download saves.

Usage: maker_webkit_test.py MAKER REPO CARDPICTURES CARD_PAGE [unittest arguments]
"""
import base64
import os
import shutil
import subprocess
import sys
import tempfile
import time
import unittest
import warnings

sys.dont_write_bytecode = True
HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(HERE, "..", "card"))
sys.path.insert(0, os.path.join(HERE, "..", "e2e"))
from browser import page_url  # noqa: E402
import maker_test  # noqa: E402
import picture_files  # noqa: E402
from frames import crop, png_to_rgb  # noqa: E402
from xvfb import Xvfb  # noqa: E402

from selenium.webdriver.remote.file_detector import UselessFileDetector  # noqa: E402
from selenium.webdriver.remote.webdriver import WebDriver as RemoteWebDriver  # noqa: E402
from selenium.webdriver.webkitgtk.options import Options  # noqa: E402
from selenium.webdriver.webkitgtk.service import Service  # noqa: E402

MINIBROWSER = os.environ.get("CARD_MINIBROWSER", "/usr/lib/x86_64-linux-gnu/webkit2gtk-4.1/MiniBrowser")
WEBKITWEBDRIVER = os.environ.get("CARD_WEBKITWEBDRIVER", "/usr/bin/WebKitWebDriver")
warnings.filterwarnings("ignore", category=DeprecationWarning, module="selenium")
MAKER = REPO = CARDPICTURES = CARD_PAGE = None
TIMEOUT = 120


class MakerInWebKit(unittest.TestCase):
    def setUp(self):
        self.root = tempfile.mkdtemp(prefix="card-maker-webkit-")
        self.addCleanup(shutil.rmtree, self.root, True)
        self.x = Xvfb("1280x1024x24")
        self.addCleanup(self.x.stop)
        home = os.path.join(self.root, "home")
        for folder in ("cache", "data", "config"):
            os.makedirs(os.path.join(home, folder))
        env = dict(self.x.env, HOME=home, XDG_CACHE_HOME=os.path.join(home, "cache"),
                   XDG_DATA_HOME=os.path.join(home, "data"), XDG_CONFIG_HOME=os.path.join(home, "config"),
                   MESA_SHADER_CACHE_DISABLE="true")
        service = Service(WEBKITWEBDRIVER, env=env)
        service.start()
        self.addCleanup(service.stop)
        options = Options()
        options.binary_location = MINIBROWSER
        options.add_argument("--automation")
        self.driver = RemoteWebDriver(command_executor=service.service_url, options=options)
        self.addCleanup(self.driver.quit)
        self.driver.file_detector = UselessFileDetector()  # the browser reads the paths itself, on this machine
        self.driver.set_script_timeout(60)
        self.driver.set_window_rect(x=0, y=0, width=1100, height=1000)

    def run_js(self, script, *args):
        return self.driver.execute_script(script, *args)

    def wait(self, done, what):
        deadline = time.monotonic() + TIMEOUT
        while not done():
            if time.monotonic() > deadline:
                self.fail("timed out waiting for %s; the page says: %r" % (
                    what, self.run_js("return document.body.innerText;")))
            time.sleep(0.1)

    def pictures(self):
        """A border and a portrait photo stored sideways (EXIF orientation 6)."""
        pictures = os.path.join(self.root, "pictures")
        os.mkdir(pictures)
        pf = picture_files
        pf.write_picture(os.path.join(pictures, "border.jpg"), 800, 600,
                         pf.quadrants((200, 30, 30), (30, 200, 30), (30, 30, 200), (220, 220, 40)), "jpeg")
        pf.write_oriented(os.path.join(pictures, "page1.jpg"), 300, 450, pf.halves((10, 120, 200), (240, 240, 240)),
                          6, "jpeg")
        self.driver.get(page_url(MAKER))
        self.wait(lambda: self.run_js("return document.getElementById('status').textContent;") != "",
                  "the maker to start")
        return pictures

    def card_ready(self):
        self.wait(lambda: self.run_js("return !document.getElementById('download').disabled && "
                                      "document.getElementById('progress').textContent === '';"), "the card")

    def test_a_card_from_a_border_and_a_portrait_photo(self):
        pictures = self.pictures()
        # Its conversions run in its worker here too, not on the page's thread.
        self.assertEqual(self.run_js("return document.body.getAttribute('data-converter');"), "worker")
        self.run_js("""window.makerBlobs = [];
                       var make = URL.createObjectURL;
                       URL.createObjectURL = function (blob) { window.makerBlobs.push(blob); return make(blob); };""")
        for place, name in enumerate(["border.jpg", "page1.jpg"]):
            self.driver.find_element("css selector", "#place-%d input[type=file]" % place).send_keys(
                os.path.join(pictures, name))
        self.card_ready()
        thumb = self.run_js("""var img = document.querySelector('#place-1 .thumb-box img');
                               return [img.naturalWidth, img.naturalHeight];""")
        self.assertLess(thumb[0], thumb[1], "the portrait photo's thumbnail is upright")
        self.assertFalse(self.run_js("return document.getElementById('preview').hidden;"))
        page = base64.b64decode(self.driver.execute_async_script("""
            var done = arguments[arguments.length - 1];
            var pages = window.makerBlobs.filter(function (b) { return b.type === 'text/html'; });
            var reader = new FileReader();
            reader.onload = function () { done(reader.result.split(',')[1]); };
            reader.readAsDataURL(pages[pages.length - 1]);"""))
        target = os.path.join(self.root, "sent")
        env = dict(os.environ, CARD_CARDPICTURES=CARDPICTURES, CARD_WEB_PAGE=CARD_PAGE)
        subprocess.run([os.path.join(REPO, "scripts", "make-card"), "--web", target, pictures,
                        os.path.join(self.root, "build")], env=env, check=True, capture_output=True, timeout=600)
        with open(os.path.join(target, "happy-birthday.html"), "rb") as f:
            self.assertEqual(page, f.read())

    def test_dropped_files_take_the_places_their_names_give(self):
        pictures = self.pictures()
        shutil.copy(os.path.join(pictures, "page1.jpg"), os.path.join(pictures, "page7.jpg"))
        self.driver.find_element("css selector", "#place-3 input[type=file]").send_keys(
            os.path.join(pictures, "border.jpg"))
        taken = self.run_js(maker_test.DROP, maker_test.dropped_files(
            [os.path.join(pictures, name) for name in ("page7.jpg", "page1.jpg", "border.jpg")]))
        self.assertEqual(taken, [True, True, True], "the page takes the drag and the drop")
        self.card_ready()
        self.assertEqual(self.run_js("return Array.from(document.querySelectorAll('li.place .file-name'))"
                                     ".map(function (e) { return e.textContent; });"),
                         ["border.jpg", "page1.jpg", "", "border.jpg", "", ""])
        self.assertEqual(self.run_js("return document.getElementById('several-message').textContent;"),
                         "a card has the pages page1 ... page5; page7.jpg is not among them: rename it, or choose "
                         "it in one of the places above")


    def places(self):
        return self.run_js("return Array.from(document.querySelectorAll('li.place .file-name'))"
                           ".map(function (e) { return e.textContent; });")

    def card_page(self):
        """The card page the page last made (the one Download saves), noted as the page hands it to the browser."""
        return base64.b64decode(self.driver.execute_async_script("""
            var done = arguments[arguments.length - 1];
            var pages = window.makerBlobs.filter(function (b) { return b.type === 'text/html'; });
            var reader = new FileReader();
            reader.onload = function () { done(reader.result.split(',')[1]); };
            reader.readAsDataURL(pages[pages.length - 1]);"""))

    def note_blobs(self):
        self.run_js("""window.makerBlobs = [];
                       var make = URL.createObjectURL;
                       URL.createObjectURL = function (blob) { window.makerBlobs.push(blob); return make(blob); };""")

    def test_what_was_chosen_is_there_after_a_reload_and_the_lists_are_readable(self):
        pictures = self.pictures()
        self.note_blobs()
        self.driver.find_element("css selector", "#place-0 input[type=file]").send_keys(
            os.path.join(pictures, "border.jpg"))
        self.driver.find_element("css selector", "#several").send_keys(os.path.join(pictures, "page1.jpg"))
        self.run_js("""var place = document.getElementById('place-2');
                       place.querySelector('button.write').click();
                       var box = place.querySelector('.words-text');
                       box.value = 'Alles Gute!'; box.dispatchEvent(new Event('input'));""")
        self.card_ready()
        card = self.card_page()
        self.assertEqual(self.places(), ["border.jpg", "page1.jpg", "your words", "", "", ""])
        # A filled place's list of places to move it to, as a tap leaves it
        # (focused): light text on the page's dark box, not the browser's white one.
        self.run_js("var move = document.querySelector('#place-1 select.move');"
                    "move.scrollIntoView({block: 'center'}); move.focus();")
        box = self.run_js("var r = document.querySelector('#place-1 select.move').getBoundingClientRect();"
                          "return [r.left, r.top, r.width, r.height, window.devicePixelRatio];")
        shot = png_to_rgb(self.driver.get_screenshot_as_png())
        scale = box[4]
        width, height, rgb = crop(shot, int(box[0] * scale) + 2, int(box[1] * scale) + 2,
                                  int(box[2] * scale) - 4, int(box[3] * scale) - 4)
        light = [sum(rgb[i:i + 3]) / 3 for i in range(0, len(rgb), 3)]
        self.assertLess(sorted(light)[len(light) // 2], 110, "the list's box is light")
        self.assertGreater(max(light), 180, "no light text in the list's box")
        # Opened again: every place as it was, and the same card.
        self.driver.get(page_url(MAKER))
        self.wait(lambda: self.run_js("return document.body.hasAttribute('data-converter');"), "the maker again")
        self.card_ready()
        self.assertEqual(self.places(), ["border.jpg", "page1.jpg", "your words", "", "", ""])
        # The card made again from what was kept (page 1 moved away and back,
        # as the page's own blobs are noted only from now on).
        self.note_blobs()
        for source, target in ((1, 4), (4, 1)):
            self.run_js("""var move = document.querySelector('#place-' + arguments[0] + ' select.move');
                           move.value = String(arguments[1]); move.dispatchEvent(new Event('change'));""",
                        source, target)
        self.card_ready()
        self.assertEqual(self.places(), ["border.jpg", "page1.jpg", "your words", "", "", ""])
        self.assertEqual(self.card_page(), card)


    def test_an_avif_photo_through_webkits_own_decoder(self):
        self.pictures()
        self.driver.find_element("css selector", "#place-1 input[type=file]").send_keys(
            os.path.join(HERE, "data", "two_halves.avif"))
        self.card_ready()
        thumb = self.run_js("""var place = document.getElementById('place-1'), img = place.querySelector('img');
            var canvas = document.createElement('canvas');
            canvas.width = img.naturalWidth; canvas.height = img.naturalHeight;
            var g = canvas.getContext('2d'), y = Math.floor(canvas.height / 2);
            g.drawImage(img, 0, 0);
            return [place.querySelector('.message').textContent, canvas.width / canvas.height,
                    Array.from(g.getImageData(1, y, 1, 1).data.slice(0, 3)),
                    Array.from(g.getImageData(canvas.width - 2, y, 1, 1).data.slice(0, 3))];""")
        self.assertEqual(thumb[0], "")
        self.assertAlmostEqual(thumb[1], 1.5, delta=0.02)
        self.assertTrue(all(abs(a - b) <= 24 for a, b in zip(thumb[2], (20, 90, 200))), thumb)
        self.assertTrue(all(abs(a - b) <= 24 for a, b in zip(thumb[3], (240, 150, 30))), thumb)


if __name__ == "__main__":
    MAKER, REPO, CARDPICTURES, CARD_PAGE = map(os.path.abspath, sys.argv[1:5])
    # unittest would show selenium's own deprecation warnings about WebKitGTK's capabilities
    unittest.main(argv=[sys.argv[0]] + sys.argv[5:], warnings="ignore")
