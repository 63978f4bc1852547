"""WebKitGTK's MiniBrowser (Safari's engine) through WebKitWebDriver
(Debian's webkit2gtk-driver; libwebkit2gtk-4.1-0 installs the browser) and
python3-selenium, with the face of browser.py's Chromium.

The browser runs on an Xvfb of its own, in its automation mode (no profile
kept). The page's size is the window's less the browser's toolbar: the window
is sized until the page is. The toolbar keeps the window 447 pixels wide at
least, so a phone's page (mobile) is a full-screen window, without it. There
is no emulation of a device's pixel ratio: one CSS pixel is one pixel. Keys and left clicks are WebDriver actions; a
right click is a real one, through xdotool on the X screen, because the
driver's context click releases with button 0 (a left click). The driver's
touch actions reach the page as a mouse, so tap() is not offered; with
fingers=True the browser has a touch screen instead: gtk_fingers.c, built
here and loaded into it as a GTK module, hands it the touch events that
finger() writes, as GTK hands it a touch screen's. settings are MiniBrowser's
own (WebKitSettings' properties as options: "--enable-fullscreen=false", a
browser without fullscreen; "--enable-javascript-markup=false", one that runs
no script of the page's while the driver's still run). The driver does not
pass the console on: console() answers None.
"""
import os
import shlex
import shutil
import subprocess
import sys
import tempfile
import time
import warnings

from selenium.webdriver.remote.command import Command
from selenium.webdriver.remote.webdriver import WebDriver as RemoteWebDriver
from selenium.webdriver.webkitgtk.options import Options
from selenium.webdriver.webkitgtk.service import Service

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "e2e"))
from browser import webdriver_key_presses  # noqa: E402
from xvfb import Xvfb  # noqa: E402

MINIBROWSER = os.environ.get("CARD_MINIBROWSER", "/usr/lib/x86_64-linux-gnu/webkit2gtk-4.1/MiniBrowser")
WEBKITWEBDRIVER = os.environ.get("CARD_WEBKITWEBDRIVER", "/usr/bin/WebKitWebDriver")
BUTTONS = {"left": 0, "middle": 1, "right": 2}
# Selenium 4.8 warns of its own WebKitGTK capabilities ("platform").
warnings.filterwarnings("ignore", category=DeprecationWarning, module="selenium")


class WebKit:
    def __init__(self, width=800, height=600, scale=1, mobile=False, fingers=False, settings=()):
        if scale != 1:
            raise ValueError("WebKit here draws one pixel per CSS pixel")
        self.home = tempfile.mkdtemp(prefix="card-webkit.")
        self.x = self.service = self.driver = None
        self.fingers = None
        try:
            self.x = Xvfb("1280x1024x24")
            env = dict(self.x.env, HOME=self.home, XDG_CACHE_HOME=os.path.join(self.home, "cache"),
                       XDG_DATA_HOME=os.path.join(self.home, "data"),
                       XDG_CONFIG_HOME=os.path.join(self.home, "config"),
                       # a fresh home each time: a cache would never be read again
                       MESA_SHADER_CACHE_DISABLE="true")
            for folder in ("cache", "data", "config"):
                os.mkdir(os.path.join(self.home, folder))
            if fingers:
                env.update(self.touch_screen())
            self.service = Service(WEBKITWEBDRIVER, env=env)
            self.service.start()
            options = Options()
            options.binary_location = MINIBROWSER
            options.add_argument("--automation")
            for setting in settings:  # MiniBrowser's WebKitSettings, e.g. "--enable-fullscreen=false"
                options.add_argument(setting)
            if mobile:
                options.add_argument("--full-screen")
            self.driver = RemoteWebDriver(command_executor=self.service.service_url, options=options)
            self.driver.set_script_timeout(60)
            self.size(width, height)
        except Exception:
            self.close()
            raise

    def size(self, width, height, scale=1, mobile=False):
        """The window sized so that the page is width x height."""
        outer = [width, height]
        for _ in range(8):
            self.driver.set_window_rect(x=0, y=0, width=outer[0], height=outer[1])
            # The page may take its new size a moment after the window does
            # (a busy machine): it is read once it holds still.
            inner = self.run("return [window.innerWidth, window.innerHeight];")
            deadline = time.monotonic() + 2
            while time.monotonic() < deadline:
                time.sleep(0.05)
                again = self.run("return [window.innerWidth, window.innerHeight];")
                if again == inner:
                    break
                inner = again
            if inner == [width, height]:
                return
            outer = [outer[0] + width - inner[0], outer[1] + height - inner[1]]
        raise RuntimeError("WebKit's page is %r, not %dx%d" % (inner, width, height))

    def open(self, url):
        self.driver.get(url)

    def run(self, script, *args):
        return self.driver.execute_script(script, *args)

    def run_async(self, script, *args):
        return self.driver.execute_async_script(script, *args)

    def screenshot(self):
        return self.driver.get_screenshot_as_png()

    def actions(self, *sources):
        self.driver.execute(Command.W3C_ACTIONS, {"actions": list(sources)})
        self.driver.execute(Command.W3C_CLEAR_ACTIONS)

    def key(self, key, code, vk=0, modifiers=0):
        self.actions({"type": "key", "id": "keyboard", "actions": webdriver_key_presses(key, code, modifiers)})

    def alt_enter(self):
        self.key("Enter", "Enter", 13, modifiers=1)

    def click(self, x, y, button="left"):
        if button == "right":
            self.x_click(x, y, 3)
            return
        self.actions({"type": "pointer", "id": "mouse", "parameters": {"pointerType": "mouse"}, "actions": [
            {"type": "pointerMove", "x": int(round(x)), "y": int(round(y)), "origin": "viewport", "duration": 0},
            {"type": "pointerDown", "button": BUTTONS[button]},
            {"type": "pointerUp", "button": BUTTONS[button]}]})

    def x_click(self, x, y, button):
        """A click of the X server's own pointer at the page's point (x, y):
        the pointer is moved to where the page's origin is thought to be, the
        page says where it saw it, and the click goes where it should."""
        self.run("window.cardPointerSeen = null; window.addEventListener('mousemove', function(e) {"
                 " window.cardPointerSeen = [e.clientX, e.clientY]; }, {capture: true, once: true});")
        guess = (int(round(x)) + 1, int(round(y)) + 39)
        self.x.run("xdotool", "mousemove", "0", "0")
        self.x.run("xdotool", "mousemove", str(guess[0]), str(guess[1]))
        deadline = time.monotonic() + 10
        seen = None
        while seen is None:
            if time.monotonic() > deadline:
                raise RuntimeError("the page never saw the X pointer")
            time.sleep(0.02)
            seen = self.run("return window.cardPointerSeen;")
        target = (guess[0] + int(round(x)) - seen[0], guess[1] + int(round(y)) - seen[1])
        self.x.run("xdotool", "mousemove", str(target[0]), str(target[1]), "click", str(button))

    def touch_screen(self):
        """Builds gtk_fingers.c and opens its pipe: the environment that
        gives the browser the touch screen."""
        module = os.path.join(self.home, "gtk_fingers.so")
        flags = subprocess.run(["pkg-config", "--cflags", "--libs", "gtk+-3.0"], check=True, capture_output=True,
                               text=True).stdout
        build = subprocess.run(["cc", "-shared", "-fPIC", "-O1", "-Wall", "-Wextra", "-Werror", "-o", module,
                                os.path.join(HERE, "gtk_fingers.c")] + shlex.split(flags),
                               capture_output=True, text=True)
        if build.returncode != 0:
            raise RuntimeError("gtk_fingers.c does not build:\n" + build.stderr)
        pipe = os.path.join(self.home, "fingers")
        os.mkfifo(pipe)
        # Read and write: the open neither waits for the browser nor fails
        # before the browser has opened its end.
        self.fingers = os.open(pipe, os.O_RDWR)
        return {"GTK_MODULES": module, "CARD_FINGERS_PIPE": pipe}

    def finger(self, kind, number, x, y):
        """Finger `number` put down ("begin"), moved ("update") or lifted
        ("end") at the page's CSS point (x, y)."""
        if self.fingers is None:
            raise RuntimeError("this WebKit was started without fingers")
        os.write(self.fingers, ("%s %d %.2f %.2f\n" % (kind, number, x, y)).encode())

    def console(self):
        return None

    def close(self):
        try:
            if self.driver is not None:
                self.driver.quit()
        finally:
            try:
                if self.service is not None:
                    self.service.stop()
            finally:
                if self.x is not None:
                    self.x.stop()
                if self.fingers is not None:
                    os.close(self.fingers)
                shutil.rmtree(self.home, ignore_errors=True)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()
