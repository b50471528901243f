#!/usr/bin/python3
"""Writes the seed corpus of the font fuzzer: small real fonts (DejaVu Sans Mono cut down to a few
glyphs with fontTools), a collection of two, and the bare "name" table of one."""
import os
import sys

from fontTools import subset
from fontTools.ttLib import TTCollection, TTFont

DEJAVU = "/usr/share/fonts/truetype/dejavu/"


def small(base):
    font = TTFont(DEJAVU + base)
    options = subset.Options()
    options.name_IDs = ["*"]
    options.name_languages = ["*"]
    subsetter = subset.Subsetter(options)
    subsetter.populate(text="Aa")
    subsetter.subset(font)
    return font


def main(out):
    os.makedirs(out, exist_ok=True)
    mono, serif = small("DejaVuSansMono.ttf"), small("DejaVuSerif-Bold.ttf")
    mono.save(os.path.join(out, "mono.ttf"))
    serif.save(os.path.join(out, "serif.ttf"))
    collection = TTCollection()
    collection.fonts = [mono, serif]
    collection.save(os.path.join(out, "collection.ttc"))
    with open(os.path.join(out, "name-table"), "wb") as f:
        f.write(mono["name"].compile(mono))


if __name__ == "__main__":
    main(sys.argv[1])
