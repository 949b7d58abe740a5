#!/usr/bin/env python3
"""Rasterises the program's artwork into pages/assets: the desktop pet's frames from
tools/art/pet.svg, and the logo and the window and tray icon from pages/assets/logo.svg.

Run by hand after changing a drawing; the PNGs are committed, so the build needs no
rasteriser. Needs rsvg-convert (Debian's librsvg2-bin; scripts/install-deps.sh art) and
ImageMagick. The same drawings give the same files on every run.

The pet sheet holds one nested <svg> per frame; its id, position and size say where the
frame is. The blink overlay is the eye area of "awake-shut", the awake frame with its eyes
closed; the script checks that laying it over the awake frame gives exactly that twin, so
nothing but the eyes changes in a blink.

Usage: tools/art/make_art.py [OUTPUT_FOLDER]   (default: pages/assets)
"""
import os
import shutil
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ElementTree

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
PET_SHEET = os.path.join(HERE, "pet.svg")
LOGO = os.path.join(ROOT, "pages", "assets", "logo.svg")
SVG_NS = "{http://www.w3.org/2000/svg}"

# sheet frame id: (output file, width, height)
PET_FRAMES = {
    "sleep": ("pet_sleep.png", 324, 248),
    "awake": ("pet_awake.png", 324, 248),
    "stand": ("pet_stand.png", 188, 276),
    "side": ("pet_side.png", 266, 276),
    "walk_a": ("pet_walk_a.png", 266, 276),
    "walk_b": ("pet_walk_b.png", 266, 276),
    "turn": ("pet_turn.png", 266, 276),
}
EYES_SOURCE = "awake-shut"
EYES_FILE = "pet_eyes.png"
EYE_AREA = (74, 90, 104, 55)  # x, y, width, height inside the awake frame

# output file: edge length in pixels
LOGO_SIZES = {
    "logo-96.png": 96,  # the monthly report's header
    "icon.png": 256,    # the window and tray icon
}

# PNG32: 8-bit RGBA whatever the content; no time stamps, so reruns give the same bytes.
PNG_OPTIONS = ["-strip", "-define", "png:exclude-chunks=date,time"]


def run(*command):
    subprocess.run(command, check=True)


def output_of(*command):
    return subprocess.run(command, check=True, capture_output=True, text=True).stdout.strip()


def sheet_frames():
    """{id: (x, y, width, height)} of the sheet's frame elements."""
    frames = {}
    for element in ElementTree.parse(PET_SHEET).getroot():
        if element.tag == SVG_NS + "svg" and element.get("id"):
            frames[element.get("id")] = tuple(
                int(element.get(name, "0")) for name in ("x", "y", "width", "height"))
    return frames


def crop(source, box, target):
    x, y, width, height = box
    run("convert", source, "-crop", f"{width}x{height}+{x}+{y}", "+repage", *PNG_OPTIONS,
        "PNG32:" + target)


def check_size(path, width, height):
    got = output_of("identify", "-format", "%w %h", path)
    if got != f"{width} {height}":
        sys.exit(f"{path}: {got}, expected {width} {height}")


def make_pet(output, work):
    frames = sheet_frames()
    sheet = os.path.join(work, "sheet.png")
    run("rsvg-convert", PET_SHEET, "-o", sheet)
    for name, (file_name, width, height) in PET_FRAMES.items():
        box = frames.get(name)
        if box is None or box[2:] != (width, height):
            sys.exit(f"pet.svg: frame {name} is {box}, expected {width} by {height}")
        crop(sheet, box, os.path.join(output, file_name))
        check_size(os.path.join(output, file_name), width, height)

    shut = frames.get(EYES_SOURCE)
    if shut is None or shut[2:] != frames["awake"][2:]:
        sys.exit(f"pet.svg: frame {EYES_SOURCE} must match the awake frame's size")
    eyes = os.path.join(output, EYES_FILE)
    x, y, width, height = EYE_AREA
    crop(sheet, (shut[0] + x, shut[1] + y, width, height), eyes)
    check_size(eyes, width, height)

    # The overlay must be opaque, and lay over the awake frame it must give the twin exactly.
    if output_of("convert", eyes, "-alpha", "extract", "-format", "%[fx:minima]", "info:") != "1":
        sys.exit(f"{EYES_FILE}: not opaque everywhere")
    twin = os.path.join(work, "awake-shut.png")
    crop(sheet, shut, twin)
    blink = os.path.join(work, "blink.png")
    run("convert", os.path.join(output, "pet_awake.png"), eyes, "-geometry", f"+{x}+{y}",
        "-compose", "over", "-composite", "PNG32:" + blink)
    differing = subprocess.run(["compare", "-metric", "AE", blink, twin, "null:"],
                               capture_output=True, text=True).stderr.strip()
    if differing != "0":
        sys.exit(f"the blink differs from {EYES_SOURCE} in {differing} pixels outside the eye area")


def make_logo(output, work):
    for file_name, size in LOGO_SIZES.items():
        raw = os.path.join(work, file_name)
        run("rsvg-convert", "-w", str(size), "-h", str(size), LOGO, "-o", raw)
        target = os.path.join(output, file_name)
        run("convert", raw, *PNG_OPTIONS, "PNG32:" + target)
        check_size(target, size, size)


def main():
    output = os.path.abspath(sys.argv[1]) if len(sys.argv) > 1 else os.path.join(ROOT, "pages", "assets")
    for tool in ("rsvg-convert", "convert", "identify", "compare"):
        if shutil.which(tool) is None:
            sys.exit(f"{tool} is missing: scripts/install-deps.sh art")
    os.makedirs(output, exist_ok=True)
    with tempfile.TemporaryDirectory() as work:
        make_pet(output, work)
        make_logo(output, work)
    print(f"wrote {len(PET_FRAMES) + 1 + len(LOGO_SIZES)} files to {output}")


if __name__ == "__main__":
    main()
