#!/usr/bin/env python3
"""Renders the brand logos of the catalogue into resources/BrandIcons/ and writes the resource
file resources/brandicons.qrc that compiles them into the UI library.

The artwork is the simple-icons set (CC0) from the npm registry. This script is run by hand
when the catalogue or the artwork changes, and its output is committed: the build never needs
npm, the network or the tools below.

    scripts/make-brand-icons.py [path to an unpacked simple-icons package]

Without a path it fetches simple-icons@VERSION with `npm pack` into a temporary folder.
Needs: npm (only without a path), rsvg-convert (librsvg2-bin), pngquant, optipng.

Each logo is a 64×64 PNG: the brand's glyph in the brand's own colour on a rounded plate. The
plate is the dark theme's raised surface, or a light one when the brand's colour would be hard
to see on the dark surface, so every logo stays legible in the dark theme.
"""

import json
import pathlib
import re
import shutil
import subprocess
import sys
import tempfile

VERSION = "16.37.0"
SIZE = 64
CORNER = 14
PADDING = 11
DARK_PLATE = "#2B2F3A"
LIGHT_PLATE = "#F1F3F6"
# Below this contrast ratio against the dark plate a colour takes the light plate (WCAG's
# minimum for graphical objects is 3).
MINIMUM_CONTRAST = 3.0

# Keys of the catalogue whose artwork the icon set keeps under another name.
ARTWORK_RENAMED = {
    "nodejs": "nodedotjs",
    "nuxtdotjs": "nuxt",
    "d3dotjs": "d3",
    "tutanota": "tuta",
    "sonarqube": "sonarqubeserver",
    "sonarlint": "sonarqubeforide",
}

ROOT = pathlib.Path(__file__).resolve().parent.parent
TABLE = ROOT / "src/core/catalog/BrandTable.cpp"
OUTPUT = ROOT / "resources/BrandIcons"
QRC = ROOT / "resources/brandicons.qrc"


def catalogue_keys():
    text = TABLE.read_text(encoding="utf-8")
    body = text.split("brandList[] = {", 1)[1].split("};", 1)[0]
    return re.findall(r'\{"([a-z0-9]+)", ', body)


def luminance(hex_colour):
    def channel(value):
        value /= 255
        return value / 12.92 if value <= 0.03928 else ((value + 0.055) / 1.055) ** 2.4

    r, g, b = (int(hex_colour[i : i + 2], 16) for i in (0, 2, 4))
    return 0.2126 * channel(r) + 0.7152 * channel(g) + 0.0722 * channel(b)


def contrast(first, second):
    high, low = sorted((luminance(first), luminance(second)), reverse=True)
    return (high + 0.05) / (low + 0.05)


def compose(svg_text, hex_colour):
    view_box = re.search(r'viewBox="([^"]+)"', svg_text).group(1).split()
    width, height = float(view_box[2]), float(view_box[3])
    inner = re.search(r"<svg[^>]*>(.*)</svg>", svg_text, re.S).group(1)
    inner = re.sub(r"<title>.*?</title>", "", inner, flags=re.S)
    plate = DARK_PLATE
    if contrast(hex_colour, DARK_PLATE[1:]) < MINIMUM_CONTRAST:
        plate = LIGHT_PLATE
    scale = (SIZE - 2 * PADDING) / max(width, height)
    dx = PADDING + ((SIZE - 2 * PADDING) - width * scale) / 2 - float(view_box[0]) * scale
    dy = PADDING + ((SIZE - 2 * PADDING) - height * scale) / 2 - float(view_box[1]) * scale
    return (
        f'<svg xmlns="http://www.w3.org/2000/svg" width="{SIZE}" height="{SIZE}" '
        f'viewBox="0 0 {SIZE} {SIZE}">'
        f'<rect width="{SIZE}" height="{SIZE}" rx="{CORNER}" fill="{plate}"/>'
        f'<g transform="translate({dx:.4f} {dy:.4f}) scale({scale:.6f})" fill="#{hex_colour}">'
        f"{inner}</g></svg>"
    )


def render(svg, target, work):
    source = work / "logo.svg"
    source.write_text(svg, encoding="utf-8")
    subprocess.run(["rsvg-convert", "-w", str(SIZE), "-h", str(SIZE), "-o", str(target),
                    str(source)], check=True)
    subprocess.run(["pngquant", "--force", "--skip-if-larger", "--quality", "70-100",
                    "--ext", ".png", str(target)], check=False)
    subprocess.run(["optipng", "-quiet", "-o5", "-strip", "all", str(target)], check=True)


def fetch(work):
    subprocess.run(["npm", "pack", f"simple-icons@{VERSION}"], cwd=work, check=True,
                   stdout=subprocess.DEVNULL)
    archive = next(work.glob("simple-icons-*.tgz"))
    subprocess.run(["tar", "xzf", archive.name], cwd=work, check=True)
    return work / "package"


def main():
    with tempfile.TemporaryDirectory() as temporary:
        work = pathlib.Path(temporary)
        package = pathlib.Path(sys.argv[1]) if len(sys.argv) > 1 else fetch(work)
        icons = {entry["slug"]: entry
                 for entry in json.loads((package / "data/simple-icons.json").read_text())}

        if OUTPUT.exists():
            shutil.rmtree(OUTPUT)
        OUTPUT.mkdir(parents=True)
        shutil.copy(package / "LICENSE.md", OUTPUT / "LICENSE.md")

        rendered, without = [], []
        for key in catalogue_keys():
            slug = ARTWORK_RENAMED.get(key, key)
            if slug not in icons:
                without.append(key)
                continue
            svg = (package / "icons" / f"{slug}.svg").read_text(encoding="utf-8")
            render(compose(svg, icons[slug]["hex"]), OUTPUT / f"{key}.png", work)
            rendered.append(key)

    lines = ['<!DOCTYPE RCC>', '<RCC version="1.0">',
             '  <!-- Generated by scripts/make-brand-icons.py. -->', '  <qresource prefix="/">']
    lines += [f"    <file>BrandIcons/{key}.png</file>" for key in rendered]
    lines += ["  </qresource>", "</RCC>", ""]
    QRC.write_text("\n".join(lines), encoding="utf-8")
    print(f"{len(rendered)} logos; without artwork (letter): {' '.join(without)}")


if __name__ == "__main__":
    main()
