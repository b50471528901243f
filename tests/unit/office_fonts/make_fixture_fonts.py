#!/usr/bin/python3
"""Writes the fixture fonts of the Office font tests into a folder, made from Debian's DejaVu
fonts with their names, OS/2 weight and style bits set by fontTools. One file per case; the file
name says what the font carries."""
import logging
import os
import sys

from fontTools.ttLib import TTCollection, TTFont

DEJAVU = "/usr/share/fonts/truetype/dejavu/"
MAC, WINDOWS = 1, 3
US_ENGLISH, FRENCH = 0x409, 0x40C


def font(base="DejaVuSansMono.ttf"):
    # Lazy: only the tables changed here are rebuilt, the glyphs are copied as they are.
    return TTFont(DEJAVU + base, lazy=True)


def set_names(f, names):
    """names: (name ID, platform, encoding, language, text) records replacing IDs 1 and 16."""
    table = f["name"]
    table.names = [n for n in table.names if n.nameID not in (1, 16)]
    for name_id, platform, encoding, language, text in names:
        table.setName(text, name_id, platform, encoding, language)


def windows(name_id, text, language=US_ENGLISH):
    return (name_id, WINDOWS, 1, language, text)


def renamed(names, base="DejaVuSansMono.ttf"):
    f = font(base)
    set_names(f, names)
    return f


def set_style(f, weight, italic=False, bold=False):
    os2 = f["OS/2"]
    os2.usWeightClass = weight
    os2.fsSelection = (os2.fsSelection & ~0x61) | (0x01 if italic else 0) | (0x20 if bold else 0)
    if not italic and not bold:
        os2.fsSelection |= 0x40  # regular
    f["head"].macStyle = (0x02 if italic else 0) | (0x01 if bold else 0)


def named(family, weight=400, italic=False, bold=False, typographic=None, base="DejaVuSansMono.ttf"):
    f = font(base)
    names = [windows(1, family)]
    if typographic is not None:
        names.append(windows(16, typographic))
    set_names(f, names)
    set_style(f, weight, italic, bold)
    return f


def main(out):
    logging.getLogger("fontTools").setLevel(logging.ERROR)  # the raw Macintosh bytes are meant
    os.makedirs(out, exist_ok=True)
    fonts = {
        # Windows US English beats Windows French, which beats Macintosh, whatever their order.
        "english_french.ttf": renamed([(1, MAC, 0, 0, "Famille Mac"), windows(1, "Famille", FRENCH),
                                       windows(1, "Family", US_ENGLISH)]),
        "french_mac.ttf": renamed([(1, MAC, 0, 0, "Famille Mac"), windows(1, "Famille", FRENCH)]),
        # Raw bytes: fontTools would otherwise write Mac Roman, and the reader takes ISO 8859-1.
        "mac_only.ttf": renamed([(1, MAC, 0, 0, b"Caf\xe9 Mac")]),
        "symbol_only.ttf": renamed([(1, WINDOWS, 0, US_ENGLISH, "Symbole")]),
        "light.ttf": named("Dalvor Sans Light", weight=300, typographic="Dalvor Sans"),
        "bold_italic.ttf": named("Dalvor Sans", weight=700, italic=True, bold=True,
                                 typographic="Dalvor Sans"),
        "weight_0.ttf": named("Poids Zero", weight=0),
        "weight_950.ttf": named("Poids Lourd", weight=950),
        "quoted.ttf": named('Dal"vor "Titre"'),
        "serif.ttf": named("Dalvor Serif", base="DejaVuSerif.ttf"),
        # Names that would break out of a CSS string: a line feed followed by a rule of its own,
        # and a trailing backslash that would escape the closing quote.
        "line_feed.ttf": named("Dalvor Saut\n}html{background:rgb(255,0,0)}"),
        "backslash.ttf": named("Dalvor Barre", typographic="Dalvor Barre\\"),
    }
    for file_name, f in fonts.items():
        f.save(os.path.join(out, file_name))

    collection = TTCollection()
    collection.fonts = [named("Premiere du recueil"), named("Seconde du recueil", base="DejaVuSerif.ttf")]
    collection.save(os.path.join(out, "collection.ttc"))


if __name__ == "__main__":
    main(sys.argv[1])
