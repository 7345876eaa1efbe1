"""The game's page in a real headless Chromium against the real server that serves it.

Builds the page, starts sicbo-server --web-root on 127.0.0.1 with a database of its own, and
plays as a player would: the table opens; a round is staked and rolled by mouse and its
balance is the server's; QUIT leaves the table for a screen with the way back, and the page goes on
drawing; FAIR's COPY puts the revealed seed on the browser's clipboard; a reload is the same player with the same chips, who plays on; the
same player on a phone held sideways plays by touch, and held upright is asked to turn it; a
server stopped with chips on the table is recovered from as on the desktop. Nothing may throw
in the page, nor write an error to its console but the refused requests while the server is
down.
    plays_in_chromium.py SOURCE_FOLDER SERVER_BINARY [SCREENSHOT_FOLDER]
"""

import os
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from chromium import Browser, Failure, Server, WAIT, build_page, exit_with, page_failure, until  # noqa: E402

# Points of the table's 1280x720 design space.
CHIP_1K, CHIP_10K = (96, 624), (200, 624)
BIG, SMALL = (930, 126), (86, 126)
ROLL = (1140, 620)
QUIT_OK, BACK_TO_TABLE = (525, 435), (640, 465)
FAIR, FAIR_NEW_SEED, FAIR_COPY, FAIR_CLOSE = (612, 28), (520, 576), (354, 576), (760, 576)
FRAMES = "window.sicboTimes.frames"

# Null until the page's module is up and can answer.
STATE = "(() => { try { return window.sicboState && window.sicboState(); } catch (e) { return null; } })()"
# Whether some element on screen asks for the phone to be turned.
TURN_PROMPT = """(() => {
  for (const e of document.body.querySelectorAll('*')) {
    const style = getComputedStyle(e), box = e.getBoundingClientRect();
    if (style.display === 'none' || style.visibility === 'hidden' || +style.opacity === 0) continue;
    if (box.width < 1 || box.height < 1) continue;
    if (/turn|rotate/i.test(e.textContent || '')) return true;
  }
  return false;
})()"""


class Console:
    """What the page throws or writes as an error; refused requests are let pass while allowed."""

    def __init__(self):
        self.faults = []
        self.outage = False

    def __call__(self, method, params):
        if method == "Runtime.exceptionThrown":
            details = params["exceptionDetails"]
            self.faults.append("exception: " + details.get("exception", {}).get("description", details.get("text", "")))
        elif method == "Runtime.consoleAPICalled" and params.get("type") in ("error", "assert"):
            text = " ".join(str(a.get("value", a.get("description", ""))) for a in params.get("args", []))
            if not self.outage:
                self.faults.append("console.error: " + text)
        elif method == "Log.entryAdded" and params["entry"]["level"] == "error":
            entry = params["entry"]
            # The browser asks for an icon of its own accord; the page names none.
            if entry.get("url", "").endswith("/favicon.ico"):
                return
            if not (self.outage and entry.get("source") == "network"):
                self.faults.append(f"{entry.get('source')}: {entry.get('text')} {entry.get('url', '')}")


def state(browser):
    return browser.evaluate(STATE)


# The secret the page's player proves its chips with, from its settings file in the browser's storage.
SECRET = """(() => {
  const text = Module.FS.readFile("/home/web_user/.config/sicbo/settings", {encoding: "utf8"});
  const line = text.split("\\n").find(l => l.startsWith("s\\tGamesServicesDeviceSecret\\t"));
  return line ? line.split("\\t")[2] : null;
})()"""


def expect(condition, what):
    if not condition:
        raise Failure(what)


def open_table(browser, what):
    # A page on its way out still answers until the new one replaces it: it is marked.
    return browser.wait_for(f"(() => {{ const s = !window.sicboLeaving && {STATE}; return s && s.open ? s : null; }})()",
                            what)


def wait_state(browser, check, what, within=WAIT):
    """Waits until the table's state, as a JavaScript condition on `s`, holds; returns the state."""
    return browser.wait_for(f"(() => {{ const s = {STATE}; return s && ({check}) ? s : null; }})()", what, within)


def stake(browser, put, chip, spot, amount):
    """Puts one chip on a spot by `put` (click or tap); returns the table's state then."""
    before = state(browser)
    put(*chip)
    put(*spot)
    return wait_state(browser, f"s.totalBet === {before['totalBet'] + amount} && "
                               f"s.balance === {before['balance'] - amount}", f"{amount} staked")


def play_round(browser, server, player, put, chip, spot, amount):
    """A round staked and rolled by `put`; its balance must be the server's."""
    staked = stake(browser, put, chip, spot, amount)
    put(*ROLL)
    ended = wait_state(browser, f"s.rounds === {staked['rounds'] + 1} && s.open && s.totalBet === 0",
                       "the round to end and the table to open again")
    held = server.balance(player)
    expect(ended["balance"] == held, f"the table shows {ended['balance']}, the server holds {held}")
    return ended


def reload(browser, what):
    browser.evaluate("window.sicboLeaving = true")
    browser.call("Page.reload", ignoreCache=False)
    return open_table(browser, what)


def main(source, binary, shots):
    web = build_page(source)
    if web is None:
        print("no scripts/build-web.sh to build the page with: skipped")
        return 77

    work = tempfile.TemporaryDirectory(prefix="sicbo-web-test-")
    server = Server(binary, web, os.path.join(work.name, "server.db"))
    browser = Browser()
    console = Console()
    browser.listeners.append(console)
    try:
        browser.viewport(1280, 720)
        browser.navigate(server.url)
        first = open_table(browser, "the table to open")
        player = first["player"]
        expect(player, "the table has no player")
        secret = browser.evaluate(SECRET)
        expect(secret, "the page's player has no device secret")
        server.prove(player, secret)
        expect(first["balance"] == server.balance(player), "the opened table's balance is not the server's")
        expect(first["notice"] == "", f"the table opened under a notice: {first['notice']}")

        print("== a round by mouse")
        stake(browser, browser.click, CHIP_1K, BIG, 1000)
        ended = play_round(browser, server, player, browser.click, CHIP_10K, SMALL, 10000)
        if shots:
            browser.screenshot(os.path.join(shots, "web.png"))

        print("== QUIT leaves the table for a screen with the way back, and the page goes on drawing")
        browser.key("Escape", 27)
        browser.click(*QUIT_OK)
        wait_state(browser, "s.left", "the screen of the table left")
        drawn = browser.evaluate(FRAMES)
        browser.wait_for(f"{FRAMES} >= {drawn + 30}", "frames drawn on the screen of the table left")
        browser.click(*BACK_TO_TABLE)
        back = wait_state(browser, "!s.left && s.open", "the table back from the screen of the table left")
        expect(back["balance"] == ended["balance"], f"back at the table with {back['balance']}, not {ended['balance']}")
        ended = play_round(browser, server, player, browser.click, CHIP_1K, BIG, 1000)

        print("== FAIR's COPY puts the revealed seed on the browser's clipboard")
        browser.call("Browser.grantPermissions", permissions=["clipboardReadWrite", "clipboardSanitizedWrite"],
                     origin=server.url.rstrip("/"))
        browser.call("Emulation.setFocusEmulationEnabled", enabled=True)
        browser.click(*FAIR)
        browser.click(*FAIR_NEW_SEED)
        seed = "navigator.clipboard.readText().then(t => /^[0-9a-f]{64}$/.test(t) ? t : null).catch(() => null)"

        def copy():  # COPY copies nothing until the server has revealed the seed
            browser.click(*FAIR_COPY)
            return browser.evaluate(seed)
        copied = until(copy, "the revealed seed on the browser's clipboard", every=0.2, pump=browser.pump)
        print(f"   the clipboard holds {copied[:12]}…")
        browser.click(*FAIR_CLOSE)
        open_table(browser, "the table after FAIR")

        print("== a reload is the same player with the same chips, who plays on")
        again = reload(browser, "the table to open after a reload")
        expect(again["player"] == player, f"the reload is player {again['player']}, not {player}")
        expect(again["balance"] == ended["balance"], f"the reload has {again['balance']} chips, not {ended['balance']}")
        expect(again["rounds"] == 0, f"the reloaded page counts rounds it did not play: {again}")
        play_round(browser, server, player, browser.click, CHIP_1K, BIG, 1000)

        print("== a phone held sideways, by touch")
        browser.viewport(844, 390, mobile=True, scale=3)
        phone = reload(browser, "the table to open on a phone")
        expect(phone["player"] == player, "the phone's visit is another player")
        stake(browser, browser.tap, CHIP_1K, BIG, 1000)
        play_round(browser, server, player, browser.tap, CHIP_10K, SMALL, 10000)
        stake(browser, browser.tap, CHIP_1K, BIG, 1000)
        if shots:
            browser.screenshot(os.path.join(shots, "web-phone.png"), scale=0.5)
        browser.viewport(390, 844, mobile=True, scale=3)
        browser.wait_for(TURN_PROMPT, "the prompt to turn the phone held upright")
        browser.viewport(844, 390, mobile=True, scale=3)
        browser.wait_for(f"!({TURN_PROMPT})", "the turn prompt to go once the phone is sideways")

        print("== the server stops with chips on the table")
        before = state(browser)
        stake(browser, browser.tap, CHIP_1K, SMALL, 1000)
        server.stop()
        console.outage = True
        browser.tap(*ROLL)
        wait_state(browser, "s.notice === 'CONNECTION LOST'", "the notice of the lost connection")
        server.start()  # on the same port: the page's own origin
        back = wait_state(browser, f"s.open && s.totalBet === 0 && s.balance === {before['balance'] + before['totalBet']}",
                          "the table back with the balance before the lost round")
        console.outage = False
        expect(back["balance"] == server.balance(player), "the recovered balance is not the server's")
        expect(back["player"] == player, "the recovered table is another player")
        play_round(browser, server, player, browser.tap, CHIP_1K, BIG, 1000)

        browser.pump(0.5)
        expect(not console.faults, "the page threw or wrote errors")
        print(f"played as {player} in Chromium: mouse, quit and back, clipboard, reload, touch, turn prompt, recovery")
        return 0
    except Failure as failure:
        raise page_failure(failure, state(browser), console.faults)
    finally:
        browser.close()
        server.stop()
        work.cleanup()


if __name__ == "__main__":
    exit_with(main, sys.argv[1], sys.argv[2], sys.argv[3] if len(sys.argv) > 3 else None)
