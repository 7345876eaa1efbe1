"""Subsets the page's fonts to the characters its catalogs hold, so the page carries Latin,
Vietnamese, Chinese, Japanese, Korean and Thai without carrying whole fonts.
    subset-fonts.py OUT_FOLDER CATALOG.po... [SOURCE.cpp...]
writes OUT_FOLDER/wqy-microhei.ttc (WenQuanYi Micro Hei's first face, as one font), Loma.ttf,
Loma-Bold.ttf, and DejaVuSans.ttf and DejaVuSans-Bold.ttf: these with the English texts too
(the catalogs' msgids and the sources' own characters) and Latin-1.
"""

import ast
import os
import sys

from fontTools import subset
from fontTools.ttLib import TTCollection, TTFont

# Each font, its face in a collection, its name as written, and whether it draws the English
# texts: DejaVu is the first of the game's chain, the others fill in the scripts it lacks.
FONTS = (
    ("/usr/share/fonts/truetype/wqy/wqy-microhei.ttc", 0, "wqy-microhei.ttc", False),
    ("/usr/share/fonts/truetype/tlwg/Loma.ttf", None, "Loma.ttf", False),
    ("/usr/share/fonts/truetype/tlwg/Loma-Bold.ttf", None, "Loma-Bold.ttf", False),
    ("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", None, "DejaVuSans.ttf", True),
    ("/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf", None, "DejaVuSans-Bold.ttf", True),
)
# What a player's name or a server's message may hold beyond the game's own texts.
LATIN_1 = "".join(chr(c) for c in range(0xA0, 0x100))


# What the page writes beside the catalogs' texts: the units of compact amounts the browser's
# Intl gives Chinese, Japanese and Korean (1萬, 1万, 1만), and the whole Thai block.
NUMBERS = "千萬億兆万亿천만억조경"
THAI = "".join(chr(c) for c in range(0x0E01, 0x0E5C))


def characters(catalogs, english):
    """Every character of the catalogs' translations (and with `english` of their msgids), of
    the amounts, and printable ASCII; of a source (the languages' names in themselves, the
    English texts), every character it holds."""
    found = {chr(c) for c in range(0x20, 0x7F)} | set(NUMBERS) | set(THAI)
    if english:
        found |= set(LATIN_1)
    for path in catalogs:
        if not path.endswith(".po"):
            with open(path, encoding="utf-8") as source:
                found.update(c for c in source.read() if ord(c) > 0x7F)
            continue
        with open(path, encoding="utf-8") as po:
            for line in po:
                line = line.strip()
                if line.startswith("msgstr") or (english and line.startswith("msgid")):
                    line = line[line.index('"'):]
                elif line.startswith("msgid"):
                    line = ""
                if line.startswith('"'):
                    found.update(ast.literal_eval(line))
    return found


def main():
    out, catalogs = sys.argv[1], sys.argv[2:]
    os.makedirs(out, exist_ok=True)
    for path, number, name, english in FONTS:
        options = subset.Options()
        options.layout_features = ["*"]  # Thai's marks are placed by its GPOS and GSUB
        # DejaVu's hints shape its small Latin text as on the desktop; the others have none worth it.
        options.hinting = english
        options.name_IDs = ["*"]
        options.drop_tables += ["FFTM"]  # FontForge's own dates, of no use to a page
        text = "".join(sorted(characters(catalogs, english)))
        # The font's own dates, not the build's: the page is built the same twice.
        font = (TTCollection(path, recalcTimestamp=False).fonts[number] if number is not None
                else TTFont(path, recalcTimestamp=False))
        subsetter = subset.Subsetter(options)
        subsetter.populate(text=text)
        subsetter.subset(font)
        font.save(os.path.join(out, name))


if __name__ == "__main__":
    main()
