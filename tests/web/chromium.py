"""Debian's Chromium, headless, driven over its DevTools protocol; and the game server beside it.

What the page's test and its benchmark share: a server started on 127.0.0.1 with the page's
folder, a browser started with a profile of its own, one page of it to drive, and a deadline
on every wait so that nothing hangs.
"""

import base64
import json
import os
import re
import selectors
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import urllib.request

import websocket

WAIT = 20.0  # seconds any one wait may take


class Failure(Exception):
    pass


class ProtocolError(Failure):
    """A command the browser refused, such as an evaluation in a page that is going away."""


def until(check, what, within=WAIT, every=0.05, pump=None):
    """Calls check() until it returns something true, and returns that; fails after `within`."""
    end = time.monotonic() + within
    while True:
        got = check()
        if got:
            return got
        if time.monotonic() > end:
            raise Failure(f"waited {within:g} s for {what}")
        if pump:
            pump(every)
        else:
            time.sleep(every)


class Server:
    """sicbo-server with the page's folder, on a free port of 127.0.0.1 or on the one given."""

    def __init__(self, binary, web_root, db, port=0, extra=()):
        self.binary, self.web_root, self.db, self.extra = binary, web_root, db, list(extra)
        self.process = None
        self.port = port
        self.secrets = {}
        self.start()

    def start(self):
        command = [self.binary, "--web-root", self.web_root, "--db", self.db, "--create-db",
                   "--port", str(self.port), *self.extra]
        self.process = subprocess.Popen(command, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                        text=True, start_new_session=True)
        line = self._first_line()
        found = re.fullmatch(r"listening on http://127\.0\.0\.1:(\d+)/\n", line)
        if not found:
            self.process.kill()
            raise Failure(f"the server's first line: {line!r}; {self.process.stderr.read()}")
        self.port = int(found.group(1))

    def _first_line(self):
        with selectors.DefaultSelector() as wait:
            wait.register(self.process.stdout, selectors.EVENT_READ)
            if not wait.select(WAIT):
                return ""
        return self.process.stdout.readline()

    @property
    def url(self):
        return f"http://127.0.0.1:{self.port}/"

    def stop(self):
        if self.process and self.process.poll() is None:
            self.process.send_signal(signal.SIGTERM)
            try:
                status = self.process.wait(WAIT)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()
                raise Failure("the server did not stop on TERM")
            if status != 0:
                raise Failure(f"the server stopped with {status}: {self.process.stderr.read()}")
        self.process = None

    def prove(self, player, secret):
        """Asks about `player` from here on as the device it belongs to."""
        self.secrets[player] = secret

    def post(self, document, player=None):
        headers = {"Content-Type": "text/json"}
        if player in self.secrets:
            headers["Authorization"] = "Device " + self.secrets[player]
        request = urllib.request.Request(self.url, data=json.dumps(document).encode(), headers=headers)
        with urllib.request.urlopen(request, timeout=WAIT) as answer:
            return json.loads(answer.read())

    def balance(self, player):
        """The player's balance as the server holds it, from a login of the game's own form."""
        answer = self.post({"data": {"user_id": player, "user_name": "check"}, "cmd": "login"}, player)
        return answer["data"]["user_money"]


class Browser:
    """One headless Chromium with a throwaway profile, and a DevTools session on its page."""

    def __init__(self, profile=None):
        self.profile = profile or tempfile.mkdtemp(prefix="sicbo-chromium-")
        self.owned_profile = profile is None
        binary = shutil.which("chromium")
        if not binary:
            raise Failure("no chromium (Debian's package chromium)")
        self.process = subprocess.Popen(
            [binary, "--headless=new", "--no-sandbox", "--remote-debugging-port=0",
             "--remote-debugging-address=127.0.0.1", f"--user-data-dir={self.profile}",
             "--no-first-run", "--no-default-browser-check", "--disable-background-networking",
             "--disable-component-update", "--disable-sync", "--mute-audio",
             "--autoplay-policy=no-user-gesture-required", "about:blank"],
            stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, start_new_session=True)
        active = os.path.join(self.profile, "DevToolsActivePort")
        until(lambda: os.path.exists(active) and len(open(active).read().split("\n")) >= 2
              or self.process.poll() is not None, "Chromium's DevToolsActivePort")
        if self.process.poll() is not None:
            raise Failure("chromium did not start: " + self.process.stderr.read().decode(errors="replace"))
        self.port = int(open(active).read().split("\n")[0])
        pages = until(lambda: [t for t in self._targets() if t["type"] == "page"], "a page to drive")
        self._attach(pages[0]["webSocketDebuggerUrl"])

    def _attach(self, url):
        self.socket = websocket.create_connection(url, timeout=WAIT, suppress_origin=True)
        self.next_id = 0
        self.listeners = []
        for domain in ("Page", "Runtime", "Log"):
            self.call(domain + ".enable")

    def new_tab(self):
        """Another page of the same browser and profile, with a DevTools session of its own."""
        return Tab(self)

    def _targets(self):
        try:
            with urllib.request.urlopen(f"http://127.0.0.1:{self.port}/json/list", timeout=WAIT) as answer:
                return json.loads(answer.read())
        except OSError:
            return []

    def close(self):
        try:
            self.socket.close()
        except Exception:
            pass
        if self.process.poll() is None:
            self.process.terminate()
            try:
                self.process.wait(WAIT)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()
        # Its renderers and helpers are in the session it was started in.
        try:
            os.killpg(self.process.pid, signal.SIGKILL)
        except ProcessLookupError:
            pass
        if self.owned_profile:
            shutil.rmtree(self.profile, ignore_errors=True)

    def _dispatch(self, message):
        for listener in self.listeners:
            listener(message["method"], message.get("params", {}))

    def call(self, method, **params):
        self.next_id += 1
        asked = self.next_id
        self.socket.settimeout(WAIT)
        self.socket.send(json.dumps({"id": asked, "method": method, "params": params}))
        while True:
            message = json.loads(self.socket.recv())
            if message.get("id") == asked:
                if "error" in message:
                    raise ProtocolError(f"{method}: {message['error']}")
                return message.get("result", {})
            if "method" in message:
                self._dispatch(message)

    def pump(self, seconds):
        """Takes the events that come within `seconds`."""
        end = time.monotonic() + seconds
        while True:
            left = end - time.monotonic()
            if left <= 0:
                return
            self.socket.settimeout(left)
            try:
                message = json.loads(self.socket.recv())
            except websocket.WebSocketTimeoutException:
                return
            if "method" in message:
                self._dispatch(message)

    def evaluate(self, expression):
        result = self.call("Runtime.evaluate", expression=expression, returnByValue=True, awaitPromise=True)
        if "exceptionDetails" in result:
            raise Failure(f"{expression}: {result['exceptionDetails'].get('text')}"
                          f" {result['exceptionDetails'].get('exception', {}).get('description', '')}")
        return result["result"].get("value")

    def wait_for(self, expression, what, within=WAIT):
        def check():
            try:
                return self.evaluate(expression)
            except ProtocolError:
                return None  # the page is being replaced: ask the next one
        return until(check, what, within, pump=self.pump)

    def navigate(self, url):
        self.call("Page.navigate", url=url)

    def screenshot(self, path, scale=None):
        """The viewport as a PNG; `scale` shrinks a high-density one (1/3 of a phone's pixels)."""
        clip = {}
        if scale:
            size = self.evaluate("[innerWidth, innerHeight]")
            clip = {"clip": {"x": 0, "y": 0, "width": size[0], "height": size[1], "scale": scale}}
        data = self.call("Page.captureScreenshot", format="png", **clip)["data"]
        with open(path, "wb") as file:
            file.write(base64.b64decode(data))

    def viewport(self, width, height, mobile=False, scale=1):
        self.call("Emulation.setDeviceMetricsOverride", width=width, height=height, deviceScaleFactor=scale,
                  mobile=mobile, screenOrientation={
                      "type": "landscapePrimary" if width >= height else "portraitPrimary",
                      "angle": 90 if width >= height and mobile else 0})
        self.call("Emulation.setTouchEmulationEnabled", enabled=mobile, maxTouchPoints=5 if mobile else 1)
        # A page that draws follows the new size at its next frames: points are mapped after them.
        self.wait_for(f"innerWidth === {width} && innerHeight === {height}", f"a {width}x{height} viewport")
        frames = "window.sicboTimes ? window.sicboTimes.frames : 0"
        drawn = self.evaluate(frames)
        if drawn:
            self.wait_for(f"{frames} >= {drawn + 3}", "frames at the new size")

    def client_point(self, x, y):
        """A point of the table's 1280x720 design space in the page's CSS pixels."""
        point = self.evaluate(f"window.sicboToClient({x}, {y})")
        return point["x"], point["y"]

    def click(self, x, y):
        cx, cy = self.client_point(x, y)
        self.call("Input.dispatchMouseEvent", type="mouseMoved", x=cx, y=cy)
        self.call("Input.dispatchMouseEvent", type="mousePressed", x=cx, y=cy, button="left", clickCount=1)
        self.call("Input.dispatchMouseEvent", type="mouseReleased", x=cx, y=cy, button="left", clickCount=1)

    def key(self, name, code):
        """A key pressed and let go: its DOM name ("Escape") and its key code (27)."""
        for kind in ("rawKeyDown", "keyUp"):
            self.call("Input.dispatchKeyEvent", type=kind, key=name, code=name, windowsVirtualKeyCode=code,
                      nativeVirtualKeyCode=code)

    def tap(self, x, y):
        cx, cy = self.client_point(x, y)
        self.call("Input.dispatchTouchEvent", type="touchStart", touchPoints=[{"x": cx, "y": cy, "id": 1}])
        self.call("Input.dispatchTouchEvent", type="touchEnd", touchPoints=[])


class Tab(Browser):
    """A second page of a Browser: the same process and storage, its own session; closing it
    leaves the browser running."""

    def __init__(self, browser):
        self.process, self.profile, self.owned_profile, self.port = browser.process, browser.profile, False, browser.port
        opened = urllib.request.Request(f"http://127.0.0.1:{self.port}/json/new?about:blank", method="PUT")
        with urllib.request.urlopen(opened, timeout=WAIT) as answer:
            self._attach(json.loads(answer.read())["webSocketDebuggerUrl"])

    def close(self):
        try:
            self.socket.close()
        except Exception:
            pass


def build_page(source):
    """Builds the page (scripts/build-web.sh) and returns its folder; none where the source has
    no script to build it with."""
    build = os.path.join(source, "scripts", "build-web.sh")
    if not os.path.exists(build):
        return None
    subprocess.run(["bash", build], check=True, timeout=3000)
    web = os.path.join(source, "build", "web")
    if not os.path.exists(os.path.join(web, "index.html")):
        raise Failure("the build made no build/web/index.html")
    return web


def exit_with(main, *args):
    """Runs a test's main and exits with what it returns; a failure is printed, and exits 1."""
    try:
        sys.exit(main(*args))
    except (Failure, subprocess.SubprocessError) as failure:
        print(f"FAIL: {failure}", file=sys.stderr)
        sys.exit(1)


def page_failure(failure, state, faults):
    """A failure with what the page said, which is most often why it failed."""
    return Failure(f"{failure}\nthe table: {state}\nthe page's console:\n  " + "\n  ".join(faults or ["(no fault)"]))
