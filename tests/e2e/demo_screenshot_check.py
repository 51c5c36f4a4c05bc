#!/usr/bin/env python3
"""The demo desktop as `scripts/run --screenshot` writes it: the four photos of
the demo theme are on it, each where the theme puts it, each with its own
colours, and the ticker shows the titles of its feed.

    demo_screenshot_check.py WORK_DIR [PNG]

Runs scripts/run --screenshot in a session of its own below WORK_DIR (a
private Xvfb, a Wine prefix and an application folder of its own) and stops it
again; with PNG, only checks that picture.
"""
import os
import subprocess
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
THEME = os.path.join(ROOT, "samples", "demo-theme", "Demo.lmfTheme")


def places():
    """(dllName, left, top, width, height) of every photo section of the theme."""
    out, dll = [], None
    for line in open(THEME, encoding="ascii"):
        key, _, value = line.strip().partition("=")
        if key == "dllName":
            dll = value
        elif key == "FormState":
            left, top, width, height = (int(v) for v in value.split("/")[6].split("|"))
            out.append((dll, left, top, width, height))
    return out


def read_png(path):
    raw = subprocess.run(["convert", path, "-depth", "8", "rgb:-"], check=True, capture_output=True).stdout
    size = subprocess.run(["identify", "-format", "%w %h", path], check=True, capture_output=True, text=True).stdout
    width, height = (int(v) for v in size.split())
    return width, height, raw


def near(a, b, tolerance=40):
    return all(abs(x - y) <= tolerance for x, y in zip(a, b))


# Colours each photo draws, and how many pixels of each it must show at least.
SIGNATURES = {
    "PhotoFrame.dll": [((107, 69, 38), 2000, "the frame's wood"), ((117, 166, 209), 5000, "the picture's sky")],
    "AnalogClock.dll": [((228, 232, 237), 5000, "the face"), ((214, 56, 48), 20, "the red hub")],
    "SystemMeter.dll": [((60, 66, 78), 100, "the bars' track"), ((235, 238, 242), 40, "its labels and figures")],
    "NewsTicker.dll": [((200, 48, 44), 300, "the NEWS tag"), ((250, 250, 250), 60, "a title in white")],
}


def check(png):
    width, height, raw = read_png(png)
    pixel = lambda x, y: tuple(raw[3 * (y * width + x):3 * (y * width + x) + 3])
    background = pixel(640, 450)  # the middle of the desktop is empty
    failures = []
    for dll, left, top, w, h in places():
        if left < 0 or top < 0 or left + w > width or top + h > height:
            failures.append(f"{dll}: its place lies outside the {width}x{height} picture")
            continue
        pixels = [pixel(x, y) for y in range(top, top + h) for x in range(left, left + w)]
        covered = sum(1 for p in pixels if not near(p, background, 24)) / len(pixels)
        if covered < 0.6:
            failures.append(f"{dll}: only {covered:.0%} of its place differs from the desktop")
        for colour, least, what in SIGNATURES[dll]:
            count = sum(1 for p in pixels if near(p, colour, 30))
            if count < least:
                failures.append(f"{dll}: {what} shows in {count} pixels, fewer than {least}")
    return failures


def main():
    work = os.path.abspath(sys.argv[1])
    if len(sys.argv) > 2:
        png = sys.argv[2]
    else:
        png = os.path.join(work, "demo-desktop.png")
        env = dict(os.environ, LMF_RUN_DIR=work, LMF_APP_DIR=os.path.join(work, "Lumifold"), LMF_RUN_XVFB="1")
        subprocess.run(["rm", "-rf", work], check=True)
        try:
            subprocess.run([os.path.join(ROOT, "scripts", "run"), "--screenshot", png], env=env, check=True, timeout=600)
        finally:
            subprocess.run([os.path.join(ROOT, "scripts", "run"), "--stop"], env=env, timeout=120)
    failures = check(png)
    for f in failures:
        print(f)
    print("demo desktop: " + ("FAILED" if failures else "the four photos are visible"))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
