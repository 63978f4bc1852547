"""Firefox (Debian's firefox-esr) driven through its own WebDriver BiDi server
(--remote-debugging-port) by a small client over a websocket
(python3-websocket), with the face of browser.py's Chromium. Debian has no
geckodriver; the browser speaks BiDi itself.

Firefox's headless mode has no WebGL here, so it runs on an Xvfb of its own,
with a fresh profile whose user.js forces WebGL on (Mesa's llvmpipe draws it)
and keeps it off the network. The page's size and pixel ratio are set with
browsingContext.setViewport; keys, clicks (a right click is button 2) and
taps are input.performActions; the page is read back with
browsingContext.captureScreenshot; the console with log.entryAdded; the
files of an <input type=file> are set with input.setFiles; every request the
page makes is network.beforeRequestSent (kept when asked for, network_log).
Given a downloads folder, the profile saves every download there unasked.
"""
import base64
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile
import threading

import websocket

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "e2e"))
from browser import webdriver_key_presses  # noqa: E402
from xvfb import Xvfb  # noqa: E402

FIREFOX = os.environ.get("CARD_FIREFOX", "/usr/bin/firefox-esr")
TIMEOUT = 120
BUTTONS = {"left": 0, "middle": 1, "right": 2}

USER_JS = """
user_pref("webgl.force-enabled", true);
user_pref("webgl.disabled", false);
user_pref("browser.shell.checkDefaultBrowser", false);
user_pref("browser.startup.homepage_override.mstone", "ignore");
user_pref("browser.aboutwelcome.enabled", false);
user_pref("datareporting.policy.dataSubmissionEnabled", false);
user_pref("datareporting.healthreport.uploadEnabled", false);
user_pref("toolkit.telemetry.reportingpolicy.firstRun", false);
user_pref("app.update.enabled", false);
user_pref("app.normandy.enabled", false);
user_pref("network.captive-portal-service.enabled", false);
user_pref("network.connectivity-service.enabled", false);
user_pref("browser.safebrowsing.malware.enabled", false);
user_pref("browser.safebrowsing.phishing.enabled", false);
user_pref("extensions.update.enabled", false);
user_pref("browser.sessionstore.resume_from_crash", false);
"""

DOWNLOADS_JS = """
user_pref("browser.download.folderList", 2);
user_pref("browser.download.dir", %s);
user_pref("browser.download.useDownloadDir", true);
user_pref("browser.download.always_ask_before_handling_new_types", false);
user_pref("browser.download.alwaysOpenPanel", false);
user_pref("browser.download.start_downloads_in_tmp_dir", false);
"""


class BiDiError(RuntimeError):
    pass


class Firefox:
    def __init__(self, width=800, height=600, scale=1, mobile=False, network_log=False, downloads=None):
        self.work = tempfile.mkdtemp(prefix="card-firefox.")
        self.x = self.process = self.socket = None
        self.next_id = 0
        self.log = []
        self.requests = []
        try:
            profile = os.path.join(self.work, "profile")
            os.mkdir(profile)
            with open(os.path.join(profile, "user.js"), "w") as f:
                f.write(USER_JS)
                if downloads is not None:
                    f.write(DOWNLOADS_JS % json.dumps(os.path.abspath(downloads)))
            self.x = Xvfb("1280x1024x24")
            env = dict(self.x.env, HOME=self.work, MOZ_CRASHREPORTER_DISABLE="1", MOZ_DISABLE_AUTO_SAFE_MODE="1")
            env.pop("MOZ_HEADLESS", None)
            self.process = subprocess.Popen(
                [FIREFOX, "--no-remote", "--profile", profile, "--remote-debugging-port=0", "about:blank"],
                env=env, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, start_new_session=True)
            port = self.listening_port()
            self.socket = websocket.create_connection("ws://127.0.0.1:%d/session" % port, timeout=TIMEOUT,
                                                      suppress_origin=True)
            self.command("session.new", {"capabilities": {}})
            events = ["log.entryAdded"] + (["network.beforeRequestSent"] if network_log else [])
            self.command("session.subscribe", {"events": events})
            self.context = self.command("browsingContext.getTree", {})["contexts"][0]["context"]
            self.size(width, height, scale, mobile)
        except Exception:
            self.close()
            raise

    def listening_port(self):
        """The port Firefox's BiDi server took, as it says on stderr; the rest
        of stderr is read away so that the browser never waits on it."""
        found = {}
        ready = threading.Event()

        def read():
            for line in self.process.stderr:
                m = re.search(rb"WebDriver BiDi listening on ws://127\.0\.0\.1:(\d+)", line)
                if m and not ready.is_set():
                    found["port"] = int(m.group(1))
                    ready.set()
            ready.set()

        threading.Thread(target=read, daemon=True).start()
        if not ready.wait(TIMEOUT) or "port" not in found:
            raise BiDiError("Firefox did not start its WebDriver BiDi server")
        return found["port"]

    def command(self, method, params):
        self.next_id += 1
        self.socket.send(json.dumps({"id": self.next_id, "method": method, "params": params}))
        while True:
            message = json.loads(self.socket.recv())
            if "id" not in message:
                if message.get("method") == "log.entryAdded":
                    self.log.append(message["params"].get("text") or "")
                elif message.get("method") == "network.beforeRequestSent":
                    self.requests.append(message["params"]["request"]["url"])
                continue
            if message["id"] != self.next_id:
                continue
            if message.get("type") == "error":
                raise BiDiError("%s: %s: %s" % (method, message.get("error"), message.get("message")))
            return message["result"]

    def size(self, width, height, scale=1, mobile=False):
        self.command("browsingContext.setViewport", {"context": self.context,
                                                     "viewport": {"width": width, "height": height},
                                                     "devicePixelRatio": scale})

    def open(self, url):
        self.log = []
        self.command("browsingContext.navigate", {"context": self.context, "url": url, "wait": "complete"})

    def call(self, declaration, args, wait):
        result = self.command("script.callFunction", {
            "functionDeclaration": declaration, "awaitPromise": wait, "target": {"context": self.context},
            "arguments": [{"type": "string", "value": json.dumps(a)} for a in args]})
        if result["type"] == "exception":
            raise BiDiError("the script failed: %s" % result["exceptionDetails"].get("text"))
        value = result["result"]
        return json.loads(value["value"]) if value["type"] == "string" else None

    def run(self, script, *args):
        """As WebDriver's execute_script: the script a function's body, its
        arguments in `arguments`; the answer comes back through JSON."""
        return self.call("function() { var args = Array.prototype.map.call(arguments, JSON.parse);"
                         " var r = (function() {\n" + script + "\n}).apply(window, args);"
                         " return r === undefined ? undefined : JSON.stringify(r); }", args, False)

    def run_async(self, script, *args):
        return self.call("function() { var args = Array.prototype.map.call(arguments, JSON.parse);"
                         " return new Promise(function(done) { args.push(done);"
                         " (function() {\n" + script + "\n}).apply(window, args); })"
                         ".then(function(r) { return r === undefined ? undefined : JSON.stringify(r); }); }",
                         args, True)

    def set_files(self, selector, paths):
        """Chooses files in the page's <input type=file> found by a CSS
        selector, as the browser's own file picker does (input then change)."""
        found = self.command("script.evaluate", {"expression": "document.querySelector(%s)" % json.dumps(selector),
                                                 "awaitPromise": False, "target": {"context": self.context}})
        if found["type"] == "exception" or found["result"].get("type") != "node":
            raise BiDiError("no element %s in the page" % selector)
        self.command("input.setFiles", {"context": self.context, "element": {"sharedId": found["result"]["sharedId"]},
                                        "files": [os.path.abspath(p) for p in paths]})

    def preload(self, declaration):
        """A function the browser runs in every page before the page's own scripts."""
        self.command("script.addPreloadScript", {"functionDeclaration": declaration})

    def network(self):
        """The address of every request since the last call (network_log=True)."""
        requests, self.requests = self.requests, []
        return requests

    def screenshot(self):
        return base64.b64decode(self.command("browsingContext.captureScreenshot", {"context": self.context})["data"])

    def actions(self, *sources):
        self.command("input.performActions", {"context": self.context, "actions": list(sources)})
        self.command("input.releaseActions", {"context": self.context})

    def key(self, key, code, vk=0, modifiers=0):
        self.actions({"type": "key", "id": "keyboard", "actions": webdriver_key_presses(key, code, modifiers)})

    def alt_enter(self):
        self.key("Enter", "Enter", 13, modifiers=1)

    def pointer(self, kind, x, y, button):
        self.actions({"type": "pointer", "id": kind, "parameters": {"pointerType": kind}, "actions": [
            {"type": "pointerMove", "x": int(round(x)), "y": int(round(y)), "origin": "viewport"},
            {"type": "pointerDown", "button": button},
            {"type": "pointerUp", "button": button}]})

    def click(self, x, y, button="left"):
        self.pointer("mouse", x, y, BUTTONS[button])

    def tap(self, x, y):
        self.pointer("touch", x, y, 0)

    def console(self):
        return list(self.log)

    def close(self):
        try:
            if self.socket is not None:
                self.socket.close()
        finally:
            try:
                if self.process is not None:
                    os.killpg(self.process.pid, 9)
                    self.process.wait()
                    self.process.stderr.close()
            finally:
                if self.x is not None:
                    self.x.stop()
                shutil.rmtree(self.work, ignore_errors=True)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()
