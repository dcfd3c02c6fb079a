#!/usr/bin/python3
"""The page of vexobook serve in a real headless Chromium: two books dropped on it are listed as
`vexobook list` lists them, one is opened on the handheld, keys are pressed by its buttons and by
the computer's keys, and the display's pixels must equal `vexobook read --keys ... --screenshot`
for the same keys; a book is removed after its confirmation. It takes the screenshots of both
pages for the README.

Usage: serve_page_test.py VEXOBOOK SCREENSHOT_FOLDER
Exits 77 (ctest's skip) with the reason when no browser can be driven here."""

import json
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import time
import zlib

SKIP = 77


def skip(why):
    print("SKIPPED: " + why + " (scripts/install-deps installs chromium, chromium-driver and "
          "python3-selenium)", flush=True)
    sys.exit(SKIP)


try:
    from selenium import webdriver
    from selenium.webdriver.chrome.service import Service
    from selenium.webdriver.common.by import By
    from selenium.webdriver.common.keys import Keys
    from selenium.webdriver.support.ui import WebDriverWait
except ImportError:
    skip("no Selenium for " + sys.executable)

BROWSER = shutil.which("chromium") or shutil.which("chromium-browser")
DRIVER = shutil.which("chromedriver")
if not BROWSER or not DRIVER:
    skip("no chromium with chromedriver on the PATH")

VEXOBOOK = sys.argv[1]
SHOTS = sys.argv[2]

BOOKS = {
    "Anna Smith - The Winter Station.txt":
        "The winter came early to the station on the cape.\n\n" +
        "".join(f"Day {n}. The wind kept on, and the keeper wrote down the weather, the ice and "
                f"the light on the water, as he did every morning of that long season.\n\n"
                for n in range(1, 40)),
    "Boris Lee - Short Notes.txt":
        "A few short notes on reading.\n\nRead slowly. Keep a bookmark. Come back often.\n",
}


def png_greys(path):
    """The grey levels of an 8-bit grey PNG as vexobook writes them, row by row."""
    data = open(path, "rb").read()
    at, idat = 8, b""
    while at < len(data):
        length, kind = struct.unpack(">I4s", data[at:at + 8])
        if kind == b"IHDR":
            width, height, depth, colour = struct.unpack(">IIBB", data[at + 8:at + 18])
            assert depth == 8 and colour == 0, "not an 8-bit grey PNG"
        elif kind == b"IDAT":
            idat += data[at + 8:at + 8 + length]
        at += 12 + length
    raw = zlib.decompress(idat)
    rows, previous = [], bytearray(width)
    for y in range(height):
        kind = raw[y * (width + 1)]
        line = bytearray(raw[y * (width + 1) + 1:(y + 1) * (width + 1)])
        for x in range(width):
            a = line[x - 1] if x else 0
            b = previous[x]
            c = previous[x - 1] if x else 0
            if kind == 1:
                line[x] = (line[x] + a) & 255
            elif kind == 2:
                line[x] = (line[x] + b) & 255
            elif kind == 3:
                line[x] = (line[x] + (a + b) // 2) & 255
            elif kind == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                line[x] = (line[x] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
        rows.append(bytes(line))
        previous = line
    return b"".join(rows)


def list_rows(library):
    """`vexobook list`'s rows, each cut into its columns by the heading."""
    out = subprocess.run([VEXOBOOK, "list", library, "-q"], check=True, capture_output=True,
                         text=True).stdout.splitlines()
    heading = out[0]
    lines_at = heading.index("Lines")
    return [(line.split()[0], line[lines_at:]) for line in out[1:-1]]


def main():
    scratch = tempfile.mkdtemp(prefix="vexobook-browser-")
    library = os.path.join(scratch, "library")
    os.mkdir(library)
    server = subprocess.Popen([VEXOBOOK, "serve", "--library", library], stdout=subprocess.PIPE,
                              text=True)
    browser = None
    try:
        address = None
        for _ in range(3):
            line = server.stdout.readline()
            if "?token=" in line:
                address = line.strip()
        assert address, "serve printed no address"

        options = webdriver.ChromeOptions()
        options.binary_location = BROWSER
        for argument in ("--headless=new", "--no-sandbox", "--disable-gpu",
                         "--window-size=1180,800", "--force-device-scale-factor=1",
                         "--disable-dev-shm-usage"):
            options.add_argument(argument)
        try:
            browser = webdriver.Chrome(service=Service(DRIVER), options=options)
        except Exception as error:  # the browser is there but cannot start here
            skip("chromium would not start: " + str(error).splitlines()[0])
        wait = WebDriverWait(browser, 60)
        browser.get(address)
        wait.until(lambda b: b.execute_script("return document.body.dataset.ready === '1'"))
        assert "?token" not in browser.current_url, "the token stays in the address bar"

        # Two books dropped on the page, as a file manager drops them.
        browser.execute_script("""
            const zone = document.getElementById('drop-zone');
            const transfer = new DataTransfer();
            for (const [name, text] of Object.entries(arguments[0]))
              transfer.items.add(new File([text], name, {type: 'text/plain'}));
            zone.dispatchEvent(new DragEvent('drop', {dataTransfer: transfer, bubbles: true}));
        """, BOOKS)
        wait.until(lambda b: len(b.find_elements(By.CSS_SELECTOR, "#books tbody tr:not(.empty)")) == 2)
        wait.until(lambda b: b.find_element(By.ID, "batch-label").text == "2 of 2 added or refused")
        states = [e.text for e in browser.find_elements(By.CSS_SELECTOR, "#uploads .state")]
        assert states == ["added", "added"], states
        messages = browser.find_element(By.ID, "uploads").text
        assert "vexobook add: Anna Smith - The Winter Station.txt: UTF-8 text" in messages, messages

        # The rows are list's: its numbers and its lines.
        expected = list_rows(library)
        shown = [(row.find_element(By.CSS_SELECTOR, "td.num").text,
                  row.find_element(By.CSS_SELECTOR, "td.lines").text)
                 for row in browser.find_elements(By.CSS_SELECTOR, "#books tbody tr")]
        assert shown == expected, (shown, expected)
        browser.save_screenshot(os.path.join(SHOTS, "serve-library.png"))

        # The handheld starts from the library's saved state: read gets a copy of it.
        copy = os.path.join(scratch, "copy")
        shutil.copytree(library, copy)
        browser.get(address.split("?")[0] + "#reader")
        wait.until(lambda b: b.execute_script("return document.body.dataset.ready === '1'"))
        buttons = {b.get_attribute("data-key"): b
                   for b in browser.find_elements(By.CSS_SELECTOR, ".keypad button")}
        buttons["next"].click()
        buttons["select"].click()
        handheld = browser.find_element(By.ID, "handheld")
        handheld.send_keys(Keys.PAGE_DOWN)  # NEXT: a page down
        handheld.send_keys("3")
        handheld.send_keys(Keys.ARROW_UP)  # PREV: a page up
        buttons["5"].click()
        keys = "next select next 3 prev 5"
        wait.until(lambda b: b.execute_script("return document.body.dataset.keysPending === '0'"))
        pixels = browser.execute_script("""
            const data = document.getElementById('screen').getContext('2d')
                .getImageData(0, 0, 96, 92).data;
            const greys = [];
            for (let i = 0; i < data.length; i += 4) greys.push(data[i]);
            return greys;
        """)
        screenshot = os.path.join(scratch, "read.png")
        subprocess.run([VEXOBOOK, "read", "--library", copy, "--keys", keys, "--screenshot",
                        screenshot], check=True)
        expected_pixels = png_greys(screenshot)
        differing = sum(1 for a, b in zip(pixels, expected_pixels) if a != b)
        assert len(pixels) == 96 * 92 and differing == 0, f"{differing} pixels differ from read's"

        # A page of the second book, at scale 3, by the slider's number.
        browser.execute_script("""
            const select = document.getElementById('preview-book');
            select.value = '1';
            select.dispatchEvent(new Event('change'));
            const page = document.getElementById('preview-page');
            page.value = '3';
            page.dispatchEvent(new Event('change'));
        """)
        wait.until(lambda b: b.execute_script(
            "return document.getElementById('preview-image').dataset.shown === '1:3' && "
            "document.getElementById('preview-slider').value === '3'"))
        browser.save_screenshot(os.path.join(SHOTS, "serve-reader.png"))

        # Removing asks first.
        browser.get(address.split("?")[0] + "#library")
        wait.until(lambda b: b.execute_script("return document.body.dataset.ready === '1'"))
        browser.find_elements(By.CSS_SELECTOR, "#books button.danger")[1].click()
        dialog_text = browser.find_element(By.ID, "confirm-text").text
        assert dialog_text.startswith("Remove book 2"), dialog_text
        browser.find_element(By.ID, "confirm-yes").click()
        wait.until(lambda b: len(b.find_elements(By.CSS_SELECTOR, "#books tbody tr")) == 1)
        assert len(list_rows(library)) == 1
        print("the page listed 2 books as list does, its handheld showed read's "
              f"{96 * 92} pixels after '{keys}', and a book was removed")
    finally:
        if browser:
            browser.quit()
        server.terminate()
        server.wait(timeout=30)
        shutil.rmtree(scratch, ignore_errors=True)


if __name__ == "__main__":
    main()
