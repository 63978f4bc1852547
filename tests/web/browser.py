"""Headless Chromium through chromedriver (Debian's chromium, chromium-driver
and python3-selenium), for the web build's tests and benchmark.

Chromium draws WebGL with SwiftShader (no GPU needed), has a fresh profile of
its own in a temporary folder, and talks to nobody. The page's size is set
with the DevTools command Emulation.setDeviceMetricsOverride (the window's
size is not the page's).
"""
import base64
import io
import os
import shutil
import tempfile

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

    def run(self, script, *args):
        return self.driver.execute_script(script, *args)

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
