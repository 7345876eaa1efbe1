"""The game's page as an app, in a real headless Chromium against the real server.

Its loading bar counts the module's and data's bytes to the end; Chromium finds it installable;
its Content-Security-Policy holds with nothing refused; once its
service worker is in, a second visit takes the module, script and data from the worker's cache;
with the server down the table still opens, says it has no connection, and plays once the server
is back, its live region saying the round's result; a new build is taken on the visit after the one that found it, each page with its own
files.
    app_in_chromium.py SOURCE_FOLDER SERVER_BINARY
"""

import json
import os
import re
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from chromium import Browser, Failure, Server, build_page, exit_with, page_failure  # noqa: E402
from plays_in_chromium import (BIG, CHIP_1K, SECRET, STATE, Console, expect, open_table, play_round,  # noqa: E402
                               wait_state)

# What the policy refused, as the page's own event tells it.
WATCH_POLICY = """
window.sicboRefused = [];
document.addEventListener("securitypolicyviolation", (e) => {
  window.sicboRefused.push(e.violatedDirective + " " + (e.blockedURI || "inline"));
});
"""
CONTROLLED = "!!(navigator.serviceWorker && navigator.serviceWorker.controller)"
# The page's own files, each named by its content.
OWN_FILE = re.compile(r"/(sicbo|page)\.[0-9a-f]{16}\.(js|wasm|data)$")


class Responses:
    """The responses the page got for its own files: name -> where the worker took it from."""

    def __init__(self):
        self.sources = {}

    def __call__(self, method, params):
        if method == "Network.responseReceived" and OWN_FILE.search(params["response"]["url"]):
            response = params["response"]
            self.sources[response["url"].rsplit("/", 1)[1]] = (
                response.get("serviceWorkerResponseSource") if response.get("fromServiceWorker") else "network")


def visit(browser):
    browser.evaluate("window.sicboLeaving = true")
    browser.call("Page.reload", ignoreCache=False)


def published_version(folder):
    return re.search(r'const VERSION = "([0-9a-f]+)"', open(os.path.join(folder, "sw.js")).read()).group(1)


def main(source, binary):
    web = build_page(source)
    if web is None:
        print("no scripts/build-web.sh to build the page with: skipped")
        return 77

    work = tempfile.TemporaryDirectory(prefix="sicbo-app-test-")
    # The server's folder is a copy, which a new build replaces below.
    served = os.path.join(work.name, "web")
    shutil.copytree(web, served)
    server = Server(binary, served, os.path.join(work.name, "server.db"))
    browser = Browser()
    console = Console()
    responses = Responses()
    browser.listeners += [console, responses]
    try:
        browser.call("Network.enable")
        browser.call("Page.addScriptToEvaluateOnNewDocument", source=WATCH_POLICY)
        browser.viewport(1280, 720)
        browser.navigate(server.url)
        first = open_table(browser, "the table to open")
        player = first["player"]
        server.prove(player, browser.evaluate(SECRET))

        progress = browser.evaluate("document.getElementById('progress').getAttribute('aria-valuenow')")
        expect(progress == "100", f"the loading bar stopped at {progress}% of the module and data")

        print("== installable, under its policy")
        errors = browser.call("Page.getInstallabilityErrors")["installabilityErrors"]
        expect(not errors, f"Chromium finds the page not installable: {errors}")
        manifest = browser.call("Page.getAppManifest")
        expect(not manifest.get("errors"), f"the manifest's errors: {manifest.get('errors')}")
        parsed = json.loads(manifest["data"])
        expect(parsed["display"] == "fullscreen" and parsed["orientation"] == "landscape",
               f"the manifest does not open full screen in landscape: {parsed}")
        expect(any(i["purpose"] == "maskable" and i["sizes"] == "512x512" for i in parsed["icons"]),
               "no maskable icon of 512 px")
        expect(browser.evaluate("document.documentElement.lang") == "en", "the page's lang is not the table's")

        print("== a second visit takes the page's files from the worker")
        browser.wait_for(f"navigator.serviceWorker.ready.then(r => !!r.active)", "the service worker to be active")
        responses.sources.clear()
        visit(browser)
        open_table(browser, "the table to open on a second visit")
        expect(browser.evaluate(CONTROLLED), "the second visit is not the worker's")
        kinds = {name.rsplit(".", 1)[1] for name in responses.sources} | \
            {"script" for name in responses.sources if name.startswith("page.")}
        expect(kinds >= {"js", "wasm", "data", "script"}, f"the second visit asked for {responses.sources}")
        fetched = {name: where for name, where in responses.sources.items() if where != "cache-storage"}
        expect(not fetched, f"the second visit fetched these from elsewhere than the worker's cache: {fetched}")

        print("== offline, the table opens and says so, and plays once the server is back")
        server.stop()
        console.outage = True
        visit(browser)
        wait_state(browser, "s.status.startsWith('Cannot reach the game server.')", "the table to say it has no connection")
        server.start()  # on the same port: the page's own origin
        back = open_table(browser, "the table to open once the server is back")
        console.outage = False
        expect(back["player"] == player, "the table back is another player")
        ended = play_round(browser, server, player, browser.click, CHIP_1K, BIG, 1000)
        said = browser.evaluate("document.getElementById('speech').textContent")
        result = re.fullmatch(r"([1-6]) ([1-6]) ([1-6]), (\d+ BIG|\d+ SMALL|TRIPLE [1-6])\. (YOU WIN|NO WIN)\. .*"
                              r"BALANCE \D*([\d,]+)", said)
        expect(result, f"the live region does not say the round's result: {said!r}")
        total = sum(int(result.group(i)) for i in (1, 2, 3))
        expect(result.group(4).split()[0] in (str(total), "TRIPLE"), f"the total said is not the dice's: {said!r}")
        expect(int(result.group(6).replace(",", "")) == ended["balance"], f"the balance said is not the table's: {said!r}")
        expect(browser.evaluate("document.getElementById('canvas').getAttribute('aria-label')"),
               "the canvas has no name")

        print("== a new build is taken on the next visit, with its own files")
        old_names = set(os.listdir(served))
        built = os.path.join(work.name, "built")
        shutil.copytree(os.path.join(source, "build", "web-cmake", "web"), built)
        page = os.path.join(built, "index.html")
        with open(page) as file:
            html = file.read().replace("<title>", '<meta name="sicbo-build" content="2">\n<title>', 1)
        with open(page, "w") as file:
            file.write(html)
        server.stop()
        shutil.rmtree(served)
        subprocess.run(["/usr/bin/python3", os.path.join(source, "web", "publish.py"), built, served, "--app",
                        os.path.join(source, "packaging", "sicbo.svg"), os.path.join(source, "web", "sw.js")],
                       check=True, timeout=120)
        server.start()
        new_version = published_version(served)
        newer = "!!document.querySelector('meta[name=sicbo-build]')"
        visit(browser)
        open_table(browser, "the table to open on the old build")
        expect(not browser.evaluate(newer), "the visit that found the new build already shows it")
        loaded = "performance.getEntriesByType('resource').map(e => e.name.split('/').pop())"
        own = [n for n in browser.evaluate(loaded) if OWN_FILE.search("/" + n)]
        expect(own and all(n in old_names for n in own), f"the old page loaded another build's files: {own}")
        browser.wait_for(f"caches.keys().then(k => k.includes('sicbo-{new_version}'))", "the new build to be kept")
        browser.wait_for(f"navigator.serviceWorker.ready.then(r => r.active && !r.waiting && !r.installing)",
                         "the new worker to take over")
        visit(browser)
        open_table(browser, "the table to open on the new build")
        expect(browser.evaluate(newer), "the visit after still shows the old build")
        own = [n for n in browser.evaluate(loaded) if OWN_FILE.search("/" + n)]
        new_names = set(os.listdir(served))
        expect(own and all(n in new_names for n in own), f"the new page loaded another build's files: {own}")

        refused = browser.evaluate("window.sicboRefused")
        expect(not refused, f"the page's policy refused: {refused}")
        browser.pump(0.5)
        expect(not console.faults, "the page threw or wrote errors")
        print(f"the page as an app for {player}: installable, its policy kept, second visit from the worker, "
              "offline and back, a new build on the next visit")
        return 0
    except Failure as failure:
        raise page_failure(failure, browser.evaluate(STATE), console.faults)
    finally:
        browser.close()
        server.stop()
        work.cleanup()


if __name__ == "__main__":
    exit_with(main, sys.argv[1], sys.argv[2])
