"""No source of the game or its server spells a word of the wire but the names table.

The words are those of protocol/WireNames.h. A source spells one when a string literal (not a
comment) is the word or, for a word no English text would hold (a header, a scheme, a name
with "_" or "-"), holds it anywhere: in a JSON text, a message, a header line. The cases below
are checked first, so a scan that could not see a literal fails rather than passes.
    wire_words_check.py SOURCE_FOLDER
"""

import os
import re
import sys

FOLDERS = ("app", "board", "engine", "platform", "protocol", "rules", "server", "services", "table", "ui")
NAMES_TABLE = "protocol/WireNames.h"
# Where the same letters are not the wire's: by file, the words so spelled there (MEMBERS: any
# member's name), each with why.
MEMBERS = "members"
NOT_THE_WIRE = {
    # The database's columns, named as the members they keep: stored, not sent, and kept as they
    # are when a member's name changes.
    "server/StorageSchema.h": {MEMBERS},
    "server/StorageSchema.cpp": {MEMBERS},
    "server/PostgresStorage.cpp": {MEMBERS},
    # SQLite's name for the database a connection opened.
    "server/Storage.cpp": {"main"},
    # The folder the checkable rolls are kept in, and the lines of their file, on the player's disk.
    "app/GameRuntime.cpp": {"fair"},
    "table/FairRecord.cpp": {"seed", "round"},
    # Words of the game's own texts: the session panel's, and the names of the board's groups.
    "app/StatsPanel.cpp": {"dice"},
    "board/BetReturns.h": {"totals"},
}

IDENTIFIER = re.compile(r"[A-Za-z0-9_]")  # before a ', a digit separator: 1'000
INCLUDE = re.compile(r"#\s*include\b")
# What may stand before R" for it to open a raw string: no name, or an encoding prefix.
RAW_PREFIX = re.compile(r"(?:^|[^A-Za-z0-9_]|(?<![A-Za-z0-9_])(?:u8|u|U|L))$")
ENTRY = re.compile(r'inline\s+constexpr\s+char\s+\w+\[\]\s*=\s*"([^"]*)"')
NAMESPACE = re.compile(r"namespace\s+(\w+)\s*\{")


def words_of(table):
    """{word: the namespaces of WireNames.h it is in} from the names table."""
    words = {}
    space = ""
    for line in table.splitlines():
        if opened := NAMESPACE.search(line):
            space = opened.group(1)
        if entry := ENTRY.search(line):
            words.setdefault(entry.group(1), set()).add(space)
    return words


def distinctive(word, spaces):
    """Whether no English text would hold the word: it is the wire's wherever it stands."""
    return bool(spaces & {"header", "scheme"}) or "_" in word or "-" in word


def literals(text):
    """(line, text) of each string literal of C++ source, comments and #include lines left out."""
    at, line, found = 0, 1, []
    while at < len(text):
        c = text[at]
        if c == "\n":
            line += 1
            at += 1
        elif text.startswith("//", at):
            at = text.find("\n", at)
            at = len(text) if at < 0 else at
        elif text.startswith("/*", at):
            end = text.find("*/", at + 2)
            end = len(text) if end < 0 else end + 2
            line += text.count("\n", at, end)
            at = end
        elif c == "#" and INCLUDE.match(text, at):
            at = text.find("\n", at)
            at = len(text) if at < 0 else at
        elif text.startswith('R"', at) and RAW_PREFIX.search(text, 0, at):
            open_paren = text.find("(", at + 2)
            delimiter = ")" + text[at + 2:open_paren] + '"'
            end = text.find(delimiter, open_paren)
            end = len(text) if end < 0 else end
            found.append((line, text[open_paren + 1:end]))
            line += text.count("\n", at, end)
            at = end + len(delimiter)
        elif c == '"':
            end = at + 1
            while end < len(text) and text[end] not in '"\n':
                end += 2 if text[end] == "\\" else 1
            found.append((line, text[at + 1:end]))
            at = end + 1
        elif c == "'" and (at == 0 or not IDENTIFIER.match(text[at - 1])):
            end = at + 1
            while end < len(text) and text[end] not in "'\n":
                end += 2 if text[end] == "\\" else 1
            at = end + 1
        else:
            at += 1
    return found


def spelled(literal, words):
    """The wire words the literal spells."""
    def inside(word):
        return re.search(rf"(?<![\w-]){re.escape(word)}(?![\w-])", literal)

    return [word for word, spaces in words.items()
            if literal == word or (distinctive(word, spaces) and inside(word))]


def findings(path, text, words):
    exempt = NOT_THE_WIRE.get(path, set())
    for line, literal in literals(text):
        for word in spelled(literal, words):
            if word not in exempt and not (MEMBERS in exempt and "key" in words[word]):
                yield f"{path}:{line}: \"{word}\" is a wire word: spell it from {NAMES_TABLE}"


# (source, the words it must be found to spell)
CASES = [
    ('Payment("", "ad_view");', ["ad_view"]),
    ('auto a = "Bearer " + token;', ["Bearer"]),
    ('Refuse("Idempotency-Key is longer than");', ["Idempotency-Key"]),
    ('const std::string member = "\\"game_record\\":";', ["game_record"]),
    ('if (type == "game") {}', ["game"]),
    ('auto r = R"x({"user_id": "login"})x";', ["user_id"]),
    ('int n = 1\'000\'000; auto s = "balance_full";', ["balance_full"]),
    ('// Payment("", "ad_view");\nint a = 0;', []),
    ('/* "Session-Token" */ f("fair folder");', []),
    ('#include "protocol/game.h"\nauto t = "the game";', []),
    ('SetText(x, "a record_views_left label");', []),
]


def check_cases(words):
    failed = []
    for source, expected in CASES:
        got = sorted(w for _, literal in literals(source) for w in spelled(literal, words))
        if got != sorted(expected):
            failed.append(f"the check reads {source!r} as spelling {got}, not {sorted(expected)}")
    return failed


def main():
    root = sys.argv[1]
    with open(os.path.join(root, NAMES_TABLE), encoding="utf-8") as table:
        words = words_of(table.read())
    if len(words) < 50:
        print(f"{NAMES_TABLE}: only {len(words)} words read; the check cannot read the table")
        return 1
    faults = check_cases(words)
    for folder in FOLDERS:
        for directory, _, files in os.walk(os.path.join(root, folder)):
            for name in sorted(files):
                if not name.endswith((".cpp", ".h", ".h.in")):
                    continue
                path = os.path.relpath(os.path.join(directory, name), root)
                if path == NAMES_TABLE:
                    continue
                with open(os.path.join(root, path), encoding="utf-8") as source:
                    faults.extend(findings(path, source.read(), words))
    for fault in faults:
        print(fault)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
