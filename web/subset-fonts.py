"""Subsets the page's fonts to the characters its catalogs hold, so the page carries Chinese,
Japanese, Korean and Thai without carrying whole fonts.
    subset-fonts.py OUT_FOLDER CATALOG.po... [SOURCE.cpp...]
writes OUT_FOLDER/wqy-microhei.ttc (WenQuanYi Micro Hei's first face, as one font), Loma.ttf
and Loma-Bold.ttf; DejaVu goes into the page whole, as it is.
"""

import ast
import os
import sys

from fontTools import subset
from fontTools.ttLib import TTCollection, TTFont

FONTS = (
    ("/usr/share/fonts/truetype/wqy/wqy-microhei.ttc", 0, "wqy-microhei.ttc"),
    ("/usr/share/fonts/truetype/tlwg/Loma.ttf", None, "Loma.ttf"),
    ("/usr/share/fonts/truetype/tlwg/Loma-Bold.ttf", None, "Loma-Bold.ttf"),
)


# What the page writes beside the catalogs' texts: the units of compact amounts the browser's
# Intl gives Chinese, Japanese and Korean (1萬, 1万, 1만), and the whole Thai block.
NUMBERS = "千萬億兆万亿천만억조경"
THAI = "".join(chr(c) for c in range(0x0E01, 0x0E5C))


def characters(catalogs):
    """Every character of the catalogs' translations, of the amounts, and printable ASCII; of a
    source (the languages' names in themselves), every character it holds."""
    found = {chr(c) for c in range(0x20, 0x7F)} | set(NUMBERS) | set(THAI)
    for path in catalogs:
        if not path.endswith(".po"):
            with open(path, encoding="utf-8") as source:
                found.update(c for c in source.read() if ord(c) > 0x7F)
            continue
        with open(path, encoding="utf-8") as po:
            for line in po:
                line = line.strip()
                if line.startswith("msgstr"):
                    line = line[line.index('"'):]
                if line.startswith('"'):
                    found.update(ast.literal_eval(line))
    return found


def main():
    out, catalogs = sys.argv[1], sys.argv[2:]
    os.makedirs(out, exist_ok=True)
    text = "".join(sorted(characters(catalogs)))
    options = subset.Options()
    options.layout_features = ["*"]  # Thai's marks are placed by its GPOS and GSUB
    options.hinting = False
    options.name_IDs = ["*"]
    options.drop_tables += ["FFTM"]  # FontForge's own dates, of no use to a page
    for path, number, name in FONTS:
        # The font's own dates, not the build's: the page is built the same twice.
        font = (TTCollection(path, recalcTimestamp=False).fonts[number] if number is not None
                else TTFont(path, recalcTimestamp=False))
        subsetter = subset.Subsetter(options)
        subsetter.populate(text=text)
        subsetter.subset(font)
        font.save(os.path.join(out, name))


if __name__ == "__main__":
    main()
