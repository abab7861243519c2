"""Opens a report's page in headless Chromium with a window WIDTH pixels
wide and fails if the page scrolls sideways: a copy of it (in SCRATCH) with
a script at its end that records the document's scroll width and the
window's inner width, read back from the DOM Chromium dumps once the page
is laid out. Prints the two widths."""
import os
import re
import subprocess
import sys

page, width, scratch = sys.argv[1], int(sys.argv[2]), os.path.abspath(sys.argv[3])
os.makedirs(scratch, exist_ok=True)
with open(page, encoding="utf-8") as file:
    text = file.read()
probe = os.path.join(scratch, "probe-%d.html" % width)
with open(probe, "w", encoding="utf-8") as file:
    file.write(text + "<script>document.documentElement.setAttribute('data-widths', "
                      "document.documentElement.scrollWidth + ' ' + innerWidth)</script>\n")
dom = subprocess.run(["chromium", "--headless", "--no-sandbox", "--disable-gpu", "--hide-scrollbars",
                      "--user-data-dir=" + os.path.join(scratch, "chromium"), "--window-size=%d,900" % width,
                      "--dump-dom", "file://" + probe], capture_output=True, text=True, timeout=120, check=True).stdout
found = re.search(r'data-widths="([0-9]+) ([0-9]+)"', dom)
assert found, "no widths in the page Chromium dumped:\n" + dom[:2000]
scrolled, inner = int(found.group(1)), int(found.group(2))
print("scroll width %d px, window %d px" % (scrolled, inner))
assert inner == width, "the window is not %d px wide" % width
assert scrolled <= inner, "the page scrolls sideways"
