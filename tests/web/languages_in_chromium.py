"""The game's page in headless Chromium for readers of Traditional Chinese, Thai and Vietnamese.

Each reader's browser asks for its language (Accept-Language, navigator.languages): the table
opens in it, the page's lang attribute names it, and on the open table, in OPTIONS and in
HELP every text fits its box and has a glyph in the page's fonts. The LANGUAGE button then
changes the language at once, and the lang attribute follows.
    languages_in_chromium.py SOURCE_FOLDER SERVER_BINARY [SCREENSHOT_FOLDER]
"""

import os
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from chromium import Browser, Failure, Server, build_page  # noqa: E402

# Points of the table's 1280x720 design space.
OPTIONS, LANGUAGE, CLOSE_OPTIONS = (1220, 28), (696, 360), (640, 532)
HELP, CLOSE_HELP = (1208, 541), (640, 654)

STATE = "(() => { try { return window.sicboState && window.sicboState(); } catch (e) { return null; } })()"
MISFITS = "window.sicboMisfits()"
# A reader's language, what the page's lang attribute says then, the catalog it plays in.
READERS = (("zh-TW,zh;q=0.9", "zh-Hant", "zh_Hant"), ("th-TH,th;q=0.9", "th", "th"), ("vi-VN,vi;q=0.9", "vi", "vi"))


def expect(condition, what):
    if not condition:
        raise Failure(what)


def settled(browser, what):
    """Waits for a few frames, then the texts on screen that do not fit."""
    frames = browser.evaluate("window.sicboTimes.frames")
    browser.wait_for(f"window.sicboTimes.frames >= {frames + 5}", what)
    return browser.evaluate(MISFITS)


def reader(server, accept, tag, code, shots):
    browser = Browser()
    try:
        agent = browser.call("Browser.getVersion")["userAgent"]
        browser.call("Emulation.setUserAgentOverride", userAgent=agent, acceptLanguage=accept)
        browser.viewport(1280, 720)
        browser.navigate(server.url)
        opened = browser.wait_for(f"(() => {{ const s = {STATE}; return s && s.open ? s : null; }})()",
                                  f"the table to open for {accept}")
        expect(opened["language"] == code, f"{accept}: the table plays in {opened['language']}, not {code}")
        expect(browser.evaluate("document.documentElement.lang") == tag, f"{accept}: the page's lang is not {tag}")
        for where, opener, closer in (("the table", None, None), ("OPTIONS", OPTIONS, CLOSE_OPTIONS),
                                      ("HELP", HELP, CLOSE_HELP)):
            if opener:
                browser.click(*opener)
            misfits = settled(browser, f"{where} drawn")
            expect(misfits == [], f"{accept}, {where}: texts that do not fit: {misfits}")
            if shots and where == "the table":
                browser.screenshot(os.path.join(shots, f"web-{code}.png"))
            if where == "OPTIONS":
                # The next language, at once, and the page's lang with it.
                browser.click(*LANGUAGE)
                changed = browser.wait_for(f"(() => {{ const s = {STATE}; return s && s.language !== '{code}' ? s : null; }})()",
                                           f"{accept}: the language to change")
                browser.wait_for(f"document.documentElement.lang !== '{tag}'", f"{accept}: the page's lang to follow")
                misfits = settled(browser, "OPTIONS in the next language")
                expect(misfits == [], f"{accept}, OPTIONS in {changed['language']}: texts that do not fit: {misfits}")
                for _ in range(9):  # round the ten to the reader's own again, for HELP
                    browser.click(*LANGUAGE)
                browser.wait_for(f"document.documentElement.lang === '{tag}'", f"{accept}: the reader's language again")
            if closer:
                browser.click(*closer)
    finally:
        browser.close()


def main(source, binary, shots):
    web = build_page(source)
    if web is None:
        print("no scripts/build-web.sh to build the page with: skipped")
        return 77
    work = tempfile.TemporaryDirectory(prefix="sicbo-web-languages-")
    server = Server(binary, web, os.path.join(work.name, "server.db"))
    try:
        for accept, tag, code in READERS:
            reader(server, accept, tag, code, shots)
    finally:
        server.stop()
    print("the page read in zh_Hant, th and vi, every text in its box")
    return 0


if __name__ == "__main__":
    try:
        sys.exit(main(sys.argv[1], sys.argv[2], sys.argv[3] if len(sys.argv) > 3 else None))
    except (Failure, subprocess.SubprocessError) as failure:
        print(f"FAILED: {failure}", file=sys.stderr)
        sys.exit(1)
