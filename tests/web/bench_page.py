"""The page's figures in headless Chromium, beside the bare SDL2 page built by the same script.

Each run starts a browser with an empty profile (a first visit: nothing cached) and loads the
game's page from its server, then another browser the bare page from another server:
  - weight: the bytes the browser received for the page's files, as sent (compressed);
  - open: performance.now() when the table first opened, against the bare page's first frame
    (and the page's own first frame, the loading panel, beside it);
  - frames: frames a second while the dice roll (a round staked by mouse and rolled), against
    the bare page's frames a second over as long.
  - second visit: the same browser navigates to the page again once its service worker keeps it;
  - with LIGHTHOUSE_CLI, Lighthouse's scores of the page, on a phone and on a desktop.
Prints one line a run and the medians, with the ratios against the bare page.
    bench_page.py SERVER_BINARY WEB_FOLDER BARE_FOLDER RUNS [LIGHTHOUSE_CLI]
"""

import json
import os
import shutil
import statistics
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from chromium import Browser, Server  # noqa: E402

ROLL_SECONDS = 2.0  # within the dice display's 2.6 s roll
CHIP_1K, BIG, ROLL = (96, 624), (930, 126), (1140, 620)
STATE = "(() => { try { return window.sicboState(); } catch (e) { return {}; } })()"


def load(browser, url, ready):
    """Navigates with the network watched; returns the bytes received for GETs once `ready` holds."""
    gets, received = set(), {}

    def watch(method, params):
        if method == "Network.requestWillBeSent" and params["request"]["method"] == "GET":
            gets.add(params["requestId"])
        elif method == "Network.loadingFinished" and params["requestId"] in gets:
            received[params["requestId"]] = params["encodedDataLength"]

    browser.listeners.append(watch)
    browser.call("Network.enable")
    browser.call("Network.setCacheDisabled", cacheDisabled=True)
    browser.navigate(url)
    browser.wait_for(ready, f"{url} to be ready")
    browser.pump(0.3)
    browser.listeners.remove(watch)
    browser.call("Network.disable")
    return sum(received.values())


def frames_over(browser, seconds):
    start = browser.evaluate("[window.sicboTimes.frames, performance.now()]")
    browser.pump(seconds)
    end = browser.evaluate("[window.sicboTimes.frames, performance.now()]")
    return (end[0] - start[0]) / ((end[1] - start[1]) / 1000)


def run(game, bare):
    """One run: each page in a browser of its own, started afresh, so neither finds the other's
    processes warm."""
    browser = Browser()
    try:
        browser.viewport(1280, 720)
        weight = load(browser, game.url, "window.sicboTimes && window.sicboTimes.tableOpen !== null")
        opened = browser.evaluate("window.sicboTimes.tableOpen")
        drawn = browser.evaluate("window.sicboTimes.firstFrame")
        browser.wait_for(f"{STATE}.open", "the table to take bets")
        browser.click(*CHIP_1K)
        browser.click(*BIG)
        browser.wait_for(f"{STATE}.totalBet > 0", "a chip on the table")
        browser.click(*ROLL)
        browser.wait_for(f"!{STATE}.open", "the dice to roll")
        game_fps = frames_over(browser, ROLL_SECONDS)
        browser.wait_for(f"{STATE}.open", "the round to end")
        # A second visit, once the service worker keeps the page: the browser's cache as it is.
        browser.wait_for("navigator.serviceWorker.ready.then(r => !!r.active)", "the service worker")
        browser.evaluate("window.sicboLeaving = true")
        browser.navigate(game.url)
        again = browser.wait_for("!window.sicboLeaving && window.sicboTimes && window.sicboTimes.tableOpen",
                                 "the table to open on a second visit")
    finally:
        browser.close()
    browser = Browser()
    try:
        browser.viewport(1280, 720)
        load(browser, bare.url, "window.sicboTimes && window.sicboTimes.firstFrame !== null")
        first = browser.evaluate("window.sicboTimes.firstFrame")
        bare_fps = frames_over(browser, ROLL_SECONDS)
    finally:
        browser.close()
    return {"weight": weight, "open": opened, "first": drawn, "bare_first": first, "fps": game_fps,
            "bare_fps": bare_fps, "again": again}


def lighthouse_scores(cli, binary, web):
    """Lighthouse's scores of the page (a first visit), on a phone and on a desktop, 0 to 100."""
    work = tempfile.TemporaryDirectory(prefix="sicbo-lighthouse-")
    game = Server(binary, web, os.path.join(work.name, "game.db"))
    flags = "--headless=new" + (" --no-sandbox" if os.geteuid() == 0 else "")
    scores = {}
    try:
        for form, extra in (("mobile", []), ("desktop", ["--preset=desktop"])):
            report = os.path.join(work.name, f"{form}.json")
            subprocess.run(["node", cli, game.url, f"--chrome-path={shutil.which('chromium')}",
                            f"--chrome-flags={flags}", "--only-categories=performance,accessibility,best-practices",
                            "--output=json", f"--output-path={report}", "--quiet", *extra], check=True, timeout=300)
            with open(report) as file:
                categories = json.load(file)["categories"]
            scores[form] = {name: round(100 * category["score"]) for name, category in categories.items()}
            failing = [audit for audit, result in json.load(open(report))["audits"].items()
                       if result.get("score") is not None and result["score"] < 0.9
                       and result.get("scoreDisplayMode") in ("binary", "numeric", "metricSavings")]
            print(f"lighthouse {form}: {scores[form]}; below 0.9: {', '.join(sorted(failing)) or 'none'}", flush=True)
    finally:
        game.stop()
        work.cleanup()
    return scores


def main(binary, web, bare_web, runs, lighthouse=None):
    work = tempfile.TemporaryDirectory(prefix="sicbo-bench-web-")
    game = Server(binary, web, os.path.join(work.name, "game.db"))
    bare = Server(binary, bare_web, os.path.join(work.name, "bare.db"))
    results = []
    try:
        for n in range(runs):
            r = run(game, bare)
            results.append(r)
            print(f"run {n + 1}: {r['weight'] / 1e6:.3f} MB served, first frame at {r['first']:.0f} ms, "
                  f"table open at {r['open']:.0f} ms "
                  f"(bare first frame {r['bare_first']:.0f} ms), second visit open at {r['again']:.0f} ms, "
                  f"{r['fps']:.1f} frames/s rolling "
                  f"(bare {r['bare_fps']:.1f})", flush=True)
    finally:
        game.stop()
        bare.stop()
        work.cleanup()

    def median(key):
        return statistics.median(r[key] for r in results)

    weight, opened, first = median("weight"), median("open"), median("bare_first")
    fps, bare_fps = median("fps"), median("bare_fps")
    open_ratio = statistics.median(r["open"] / r["bare_first"] for r in results)
    fps_ratio = statistics.median(r["fps"] / r["bare_fps"] for r in results)
    print()
    print(f"| figure ({runs} runs, median) | page | bare page | ratio | goal |")
    print("|---|---|---|---|---|")
    print(f"| weight as served, compressed | {weight / 1e6:.2f} MB | | | ≤ 1.5 MB |")
    print(f"| navigation to the open table / bare first frame | {opened:.0f} ms | {first:.0f} ms "
          f"| {open_ratio:.2f}× | ≤ 2× |")
    print(f"| navigation to the first frame (the loading panel) | {median('first'):.0f} ms | {first:.0f} ms "
          f"| {statistics.median(r['first'] / r['bare_first'] for r in results):.2f}× | |")
    print(f"| second visit: navigation to the open table / bare first frame | {median('again'):.0f} ms | {first:.0f} ms "
          f"| {statistics.median(r['again'] / r['bare_first'] for r in results):.2f}× | |")
    print(f"| frames a second while the dice roll | {fps:.1f} | {bare_fps:.1f} | {fps_ratio:.2f}× | ≥ 0.9× |")
    met = weight <= 1.5e6 and open_ratio <= 2 and fps_ratio >= 0.9
    if lighthouse:
        print()
        print("| Lighthouse 12.2.3 | performance | accessibility | best practices |")
        print("|---|---|---|---|")
        scores = lighthouse_scores(lighthouse, binary, web)
        for form, score in scores.items():
            print(f"| {form} | {score['performance']} | {score['accessibility']} | {score['best-practices']} |")
        mobile = scores["mobile"]
        met = met and mobile["performance"] >= 95 and mobile["accessibility"] == 100 and mobile["best-practices"] == 100
    print("goals met" if met else "a goal is missed")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1], sys.argv[2], sys.argv[3], int(sys.argv[4]), sys.argv[5] if len(sys.argv) > 5 else None))
