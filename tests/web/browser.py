"""The browsers the web build's tests and benchmark drive, all with one face:
open(url), run(script, *args), run_async(script, *args) (the script's last
argument is the function to call with its result), screenshot() (the page's
viewport as PNG bytes), key(key, code, vk, modifiers), alt_enter(),
click(x, y, button) and tap(x, y) at the page's CSS point (x, y), console()
(what the page wrote to the console, or None where the browser does not tell)
and close(). Modifiers are the DevTools bits: 1 Alt, 2 Ctrl, 4 Meta, 8 Shift.

Here: headless Chromium through chromedriver (Debian's chromium,
chromium-driver and python3-selenium). Chromium draws WebGL with SwiftShader
(no GPU needed), has a fresh profile of its own in a temporary folder, and
talks to nobody. The page's size is set with the DevTools command
Emulation.setDeviceMetricsOverride (the window's size is not the page's), and
input is the DevTools Input commands, as a keyboard, a mouse and a finger
make it. WebKit (webkit.py) and Firefox (firefox.py) have their own files;
start() makes any of the three by name.
"""
import base64
import os
import shutil
import tempfile
import unittest

from selenium import webdriver
from selenium.webdriver.chrome.service import Service

CHROMIUM = os.environ.get("CARD_CHROMIUM", "/usr/bin/chromium")
CHROMEDRIVER = os.environ.get("CARD_CHROMEDRIVER", "/usr/bin/chromedriver")


class Chromium:
    def __init__(self, width=800, height=600, scale=1, mobile=False, webgl=True, network_log=False):
        self.profile = tempfile.mkdtemp(prefix="card-chromium.")
        options = webdriver.ChromeOptions()
        options.binary_location = CHROMIUM
        for arg in ["--headless=new", "--use-gl=swiftshader", "--enable-unsafe-swiftshader", "--no-sandbox",
                    "--disable-background-networking", "--disable-component-update", "--disable-sync",
                    "--no-first-run", "--disable-default-apps", "--disable-extensions",
                    "--allow-file-access-from-files", f"--user-data-dir={self.profile}",
                    "--window-size=1024,768"]:
            options.add_argument(arg)
        if not webgl:
            options.add_argument("--disable-webgl")
            options.add_argument("--disable-3d-apis")
        # network_log: DevTools' Network events kept in the "performance" log
        # (every request the page makes, blocked ones too).
        logs = {"browser": "ALL", "performance": "ALL"} if network_log else {"browser": "ALL"}
        options.set_capability("goog:loggingPrefs", logs)
        if network_log:
            options.add_experimental_option("perfLoggingPrefs", {"enableNetwork": True, "enablePage": False})
        try:
            self.driver = webdriver.Chrome(service=Service(CHROMEDRIVER), options=options)
        except Exception:
            shutil.rmtree(self.profile, ignore_errors=True)
            raise
        self.driver.set_script_timeout(60)
        self.size(width, height, scale, mobile)

    def size(self, width, height, scale=1, mobile=False):
        self.driver.execute_cdp_cmd("Emulation.setDeviceMetricsOverride", {
            "width": width, "height": height, "deviceScaleFactor": scale, "mobile": mobile})

    def cdp(self, command, params=None):
        return self.driver.execute_cdp_cmd(command, params or {})

    def open(self, url):
        self.driver.get(url)

    def run(self, script, *args):
        return self.driver.execute_script(script, *args)

    def run_async(self, script, *args):
        return self.driver.execute_async_script(script, *args)

    def key(self, key, code, vk, modifiers=0):
        for kind in ("keyDown", "keyUp"):
            self.cdp("Input.dispatchKeyEvent", {
                "type": kind, "key": key, "code": code, "windowsVirtualKeyCode": vk,
                "nativeVirtualKeyCode": vk, "modifiers": modifiers})

    def alt_enter(self):
        alt = {"key": "Alt", "code": "AltLeft", "windowsVirtualKeyCode": 18, "nativeVirtualKeyCode": 18}
        self.cdp("Input.dispatchKeyEvent", dict(alt, type="keyDown", modifiers=1))
        self.key("Enter", "Enter", 13, modifiers=1)
        self.cdp("Input.dispatchKeyEvent", dict(alt, type="keyUp", modifiers=0))

    def click(self, x, y, button="left"):
        for kind in ("mousePressed", "mouseReleased"):
            self.cdp("Input.dispatchMouseEvent", {"type": kind, "x": x, "y": y, "button": button, "clickCount": 1})

    def tap(self, x, y):
        self.cdp("Emulation.setTouchEmulationEnabled", {"enabled": True, "maxTouchPoints": 1})
        self.cdp("Input.dispatchTouchEvent", {"type": "touchStart", "touchPoints": [{"x": x, "y": y}]})
        self.cdp("Input.dispatchTouchEvent", {"type": "touchEnd", "touchPoints": []})

    def screenshot(self):
        """The page as PNG bytes."""
        return base64.b64decode(self.cdp("Page.captureScreenshot", {"format": "png"})["data"])

    def network(self):
        """DevTools' Network events since the last call (network_log=True): (method, params)."""
        import json
        events = (json.loads(entry["message"])["message"] for entry in self.driver.get_log("performance"))
        return [(e["method"], e["params"]) for e in events if e["method"].startswith("Network.")]

    def console(self):
        return [entry["message"] for entry in self.driver.get_log("browser")]

    def close(self):
        try:
            self.driver.quit()
        finally:
            shutil.rmtree(self.profile, ignore_errors=True)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()


def page_url(path):
    return "file://" + os.path.abspath(path)


# WebDriver's key values (its Actions' "\uE0xx" characters) for the keys the
# tests press, by (KeyboardEvent.key, KeyboardEvent.code): the keypad's 6 and 4
# with NumLock off type ArrowRight and ArrowLeft from their own code.
WEBDRIVER_KEYS = {
    ("ArrowRight", "ArrowRight"): "\ue014", ("ArrowLeft", "ArrowLeft"): "\ue012",
    ("ArrowUp", "ArrowUp"): "\ue013", ("ArrowDown", "ArrowDown"): "\ue015",
    ("ArrowRight", "Numpad6"): "\ue05a", ("ArrowLeft", "Numpad4"): "\ue058",
    (" ", "Space"): "\ue00d", ("Escape", "Escape"): "\ue00c", ("Enter", "Enter"): "\ue007",
    ("Alt", "AltLeft"): "\ue00a", ("Control", "ControlLeft"): "\ue009", ("Shift", "ShiftLeft"): "\ue008",
    ("Meta", "MetaLeft"): "\ue03d", ("F4", "F4"): "\ue034",
}
WEBDRIVER_MODIFIERS = [(1, "\ue00a"), (2, "\ue009"), (4, "\ue03d"), (8, "\ue008")]


def webdriver_key(key, code):
    if (key, code) in WEBDRIVER_KEYS:
        return WEBDRIVER_KEYS[(key, code)]
    if len(key) == 1 and code.startswith(("Key", "Digit")):
        return key
    raise ValueError("no WebDriver key for %r (%r)" % (key, code))


def webdriver_key_presses(key, code, modifiers=0):
    """The key's press and release with the modifiers held around them, as
    WebDriver key actions ({"type": "keyDown" or "keyUp", "value": ...})."""
    held = [value for bit, value in WEBDRIVER_MODIFIERS if modifiers & bit]
    value = webdriver_key(key, code)
    return ([{"type": "keyDown", "value": v} for v in held] +
            [{"type": "keyDown", "value": value}, {"type": "keyUp", "value": value}] +
            [{"type": "keyUp", "value": v} for v in reversed(held)])


def start(engine, width=800, height=600, scale=1, mobile=False, settings=()):
    """A browser by name: "chromium", "webkit" or "firefox"; settings are
    WebKit's alone (webkit.py)."""
    if settings and engine != "webkit":
        raise ValueError("only WebKit here takes settings")
    if engine == "chromium":
        return Chromium(width, height, scale, mobile)
    if engine == "webkit":
        from webkit import WebKit
        return WebKit(width, height, scale, mobile, settings=settings)
    if engine == "firefox":
        from firefox import Firefox
        return Firefox(width, height, scale, mobile)
    raise ValueError("no browser called %r" % engine)


def tests_of_engine(tests, engine):
    """The cases of a unittest suite whose class runs in the browser named:
    a class says its browser in `engine` ("chromium" where it says none)."""
    chosen = unittest.TestSuite()

    def add(suite):
        for test in suite:
            if isinstance(test, unittest.TestSuite):
                add(test)
            elif getattr(type(test), "engine", "chromium") == engine:
                chosen.addTest(test)
    add(tests)
    return chosen
