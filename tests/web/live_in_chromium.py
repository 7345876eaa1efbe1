"""The game's page at the server's live table, in headless Chromium, beside another player.

The server runs its live table; a headless desktop player bets on BIG every round; the page
opens at /?live and sits down: the countdown runs over the tray, the other player's stake
shows on BIG, and a stake the page places in the window is settled by the table's roll into
the balance the server holds.
    live_in_chromium.py SOURCE_FOLDER SERVER_BINARY GAME_BINARY [SCREENSHOT_FOLDER]
"""

import os
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from chromium import Browser, Failure, Server, build_page, exit_with, page_failure  # noqa: E402
from plays_in_chromium import CHIP_10K, SECRET, SMALL, STATE, expect, wait_state  # noqa: E402

BIG_TYPE = "0"
# A round of the table: its window, no more bets 2 s, the roll and 5 s of result.
WINDOW = 10
ROUND = WINDOW + 7


def main(source, server_binary, game_binary, shots):
    web = build_page(source)
    if web is None:
        print("no scripts/build-web.sh to build the page with: skipped")
        return 77
    work = tempfile.TemporaryDirectory(prefix="sicbo-web-live-")
    server = Server(server_binary, web, os.path.join(work.name, "server.db"),
                    extra=["--live-window-seconds", str(WINDOW)])
    home = os.path.join(work.name, "other")
    other = subprocess.Popen(
        [game_binary, "--headless", "--live", "--server", server.url, "--rounds", "4", "--bet", "big=50000"],
        env={**os.environ, "XDG_CONFIG_HOME": home + "/config", "XDG_STATE_HOME": home + "/state",
             "XDG_DATA_HOME": home + "/data", "ASAN_OPTIONS": "detect_leaks=0"},
        stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True, start_new_session=True)
    browser = Browser()
    try:
        browser.viewport(1280, 720)
        browser.navigate(server.url + "?live")
        opened = wait_state(browser, "s.open && s.live && s.live.betting && s.live.countdown !== ''",
                            "the page to sit at the live table in its window", ROUND + 10)
        player = opened["player"]
        server.prove(player, browser.evaluate(SECRET))
        first = int(opened["live"]["countdown"])
        wait_state(browser, f"s.live && s.live.countdown !== '' && +s.live.countdown < {first}",
                   "the countdown to run", within=5)

        print("== the other player's stake shows on BIG")
        seen = wait_state(browser, f"s.open && s.live && s.live.others['{BIG_TYPE}'] === 50000 && +s.live.countdown >= 4",
                          "the other player's 50,000 on BIG in a window with time to bet", ROUND + 10)
        expect(seen["live"]["players"] >= 2, f"the table counts {seen['live']['players']} players")

        print("== a stake placed in the window is settled by the table's roll")
        browser.click(*CHIP_10K)
        browser.click(*SMALL)
        staked = wait_state(browser, f"s.totalBet === 10000 && s.balance === {seen['balance'] - 10000}",
                            "the page's 10,000 on SMALL taken", within=5)
        if shots:
            browser.screenshot(os.path.join(shots, "web-live.png"))
        ended = wait_state(browser, f"s.rounds === {staked['rounds'] + 1} && s.totalBet === 0",
                           "the table's roll to settle the stake", ROUND + 10)
        held = server.balance(player)
        expect(ended["balance"] == held, f"the page shows {ended['balance']}, the server holds {held}")
        expect(held in (seen["balance"] - 10000, seen["balance"] + 10000),
               f"the server holds {held}: not the stake of 10,000 settled on {seen['balance']}")
        print(f"played at the live table as {player} beside another player: countdown, others' stake, settlement")
        return 0
    except Failure as failure:
        raise page_failure(failure, browser.evaluate(STATE), [])
    finally:
        browser.close()
        other.kill()
        other.wait()
        server.stop()
        work.cleanup()


if __name__ == "__main__":
    exit_with(main, *sys.argv[1:4], sys.argv[4] if len(sys.argv) > 4 else None)
