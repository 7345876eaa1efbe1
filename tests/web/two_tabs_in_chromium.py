"""Two tabs of one player in a real headless Chromium against the real server: each plays rounds
with its own copy of the player's files, one of them stale, and after a reload the page's record
of the player's rounds holds every round either tab played; none is written over by the other's
save.
    two_tabs_in_chromium.py SOURCE_FOLDER SERVER_BINARY
"""

import os
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from chromium import Browser, Failure, Server, build_page, exit_with, page_failure  # noqa: E402
from plays_in_chromium import BIG, CHIP_1K, ROLL, expect, open_table, reload, state, wait_state  # noqa: E402

RECORD = "/home/web_user/.local/share/sicbo/session"
# The rounds in the page's record of the player, as STATS reads them at start.
RECORDED = f"""(() => {{
  try {{ return Module.FS.readFile("{RECORD}", {{encoding: "utf8"}}).split("\\n").filter(l => l).length; }}
  catch (e) {{ return 0; }}
}})()"""
SAVED = "window.sicboStorage && window.sicboStorage.saved && !window.sicboStorage.saving"


def play_round(tab):
    """One round booked by the server. A tab whose balance another tab changed has its roll
    refused, keeps its chip with the server's balance, and rolls it again."""
    tab.call("Page.bringToFront")
    open_table(tab, "the table taking bets")
    tab.click(*CHIP_1K)
    tab.click(*BIG)
    wait_state(tab, "s.totalBet === 1000", "a chip on BIG")
    for _ in range(3):
        before = state(tab)
        tab.click(*ROLL)
        ended = wait_state(tab, f"s.rounds === {before['rounds'] + 1} && s.open", "the round to end")
        if ended["notice"] != "ROUND REFUSED":
            wait_state(tab, "s.totalBet === 0", "the chips off the table")
            tab.wait_for(SAVED, "the round saved in the browser")
            return
        wait_state(tab, "s.notice === ''", "the refusal's message to go")
    raise Failure("no round of the tab was booked")


def main(source, binary):
    web = build_page(source)
    if web is None:
        print("no scripts/build-web.sh to build the page with: skipped")
        return 77
    work = tempfile.TemporaryDirectory(prefix="sicbo-web-test-")
    server = Server(binary, web, os.path.join(work.name, "server.db"))
    browser = Browser()
    tabs = [browser]
    try:
        first = browser
        first.viewport(1280, 720)
        first.navigate(server.url)
        player = open_table(first, "the first tab's table")["player"]
        first.wait_for(SAVED, "the first tab's player saved")
        second = browser.new_tab()
        tabs.append(second)
        second.viewport(1280, 720)
        second.navigate(server.url)
        expect(open_table(second, "the second tab's table")["player"] == player, "the second tab is another player")

        # The second tab's copy is stale once the first has played, and the other way round.
        for tab in (first, first, second, first, second):
            play_round(tab)
        played = 5
        for tab in (first, second):
            tab.call("Page.bringToFront")
            again = reload(tab, "the table after a reload")
            recorded = tab.evaluate(RECORDED)
            expect(recorded == played, f"the reloaded tab's record holds {recorded} rounds, not {played}")
            expect(again["player"] == player, "the reload is another player")
        print(f"two tabs of {player} played {played} rounds; each reloaded record holds them all")
        return 0
    except Failure as failure:
        raise page_failure(failure, state(tabs[-1]), [])
    finally:
        for tab in reversed(tabs):
            tab.close()
        server.stop()
        work.cleanup()


if __name__ == "__main__":
    exit_with(main, sys.argv[1], sys.argv[2])
