#!/usr/bin/env python3
"""A walk through Review in the real desktop window at 1280x800 and 1920x1080.

A cut list of 240 parts, of which P78, P81, P160 and P240 are of a material no stock has.
At each size: P5 deleted and P81 reviewed before the autosave has sent the deletion; P160
reviewed with a key typed while its smooth scroll is on its way; P240 reviewed from the
keyboard (Enter on its button) with a key typed at once; P78 reviewed and left alone. After
each step the walk prints what it found (the focused cell, its value, the page shown,
whether the cell is whole in its grid's box and the window, what is stored) and writes a
screenshot.

Not run by `make test`. Run by hand from the source tree after `make build`:
  python3 desktop/shell/tests/window_review_walk.py --build build [--out DIR]
Exit status: 0 when every step found what it should, 1 otherwise, 77 when a tool is missing."""
import argparse
import os
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import desktop_harness as h  # noqa: E402
import window_smoke as smoke  # noqa: E402

FLAGGED = (78, 81, 160, 240)
SIZES = ((1280, 800), (1920, 1080))

# The checkbox of a row, brought into view, as a point of the view.
ROW_CHECKBOX = """const box = document.querySelector('[aria-label="Select ' + arguments[0] + '"]');
if (!box) return null;
box.scrollIntoView({block: 'center'});
const r = box.getBoundingClientRect();
return [r.left + r.width / 2, r.top + r.height / 2];"""

DELETE_BUTTON = """const grid = document.querySelector('section[aria-label="Cut list"]');
const b = [...grid.querySelectorAll('button')].find(b => b.textContent.trim() === 'Delete');
const r = b.getBoundingClientRect();
return [r.left + r.width / 2, r.top + r.height / 2];"""

PAGER = """const grid = document.querySelector('section[aria-label="Cut list"]');
return grid.querySelector('.pager-text').textContent;"""

FOCUS_REVIEW_BUTTON = smoke.REVIEW_BUTTON.replace("return [r.left", "button.focus();\nreturn [r.left")


def stored_material(driver, task_id, row_id):
    reply = smoke.invoke(driver, "command", {"request": {"type": "rows_by_ids", "taskId": task_id, "ids": [row_id]}})
    rows = reply.get("ok") or []
    return rows[0]["data"].get("material") if rows else None


class Walk:
    def __init__(self, driver, out, size):
        self.driver = driver
        self.out = out
        self.size = size
        self.failed = 0

    def focused(self, label):
        return h.wait_for(lambda: (self.driver.run(smoke.FOCUSED_PLACE) or {}).get("label") == label, 10,
                          interval=0.01)

    def report(self, name, label, value, pager=None, task_id=None, row=None):
        time.sleep(1.5)
        place = self.driver.run(smoke.FOCUSED_PLACE) or {}
        shown_pager = self.driver.run(PAGER)
        kept = stored_material(self.driver, task_id, row) if task_id else None
        ok = (place.get("label") == label and place.get("seen") and place.get("value") == value and
              (pager is None or shown_pager == pager) and (task_id is None or kept == value))
        self.failed += 0 if ok else 1
        print("%s %dx%d %s: focused %r value %r, page %r, whole in view %s%s" % (
            "ok  " if ok else "FAIL", self.size[0], self.size[1], name, place.get("label"), place.get("value"),
            shown_pager, place.get("seen"), "" if task_id is None else ", stored %r" % kept))
        shot = os.path.join(self.out, "review-%dx%d-%s.png" % (self.size[0], self.size[1], name.replace(" ", "-")))
        with open(shot, "wb") as png:
            png.write(self.driver.screenshot())

    def run(self, task_id):
        driver = self.driver
        # A deletion above the row, then Review before the autosave (600 ms) has sent it.
        driver.click_at(*driver.run(ROW_CHECKBOX, "P5"))
        driver.click_at(*driver.run(DELETE_BUTTON))
        driver.click_at(*driver.run(smoke.REVIEW_BUTTON, "P81"))
        h.wait_for(lambda: driver.run(smoke.SAVE_STATUS) == "All changes saved", 10)
        if self.focused("Material of P81"):
            driver.press_keys("z")
        h.wait_for(lambda: driver.run(smoke.SAVE_STATUS) == "All changes saved", 10)
        self.report("P81 after P5 deleted", "Material of P81", "zalu", "1–80 of 239", task_id, "p81")

        # A key typed while the smooth scroll is on its way.
        driver.click_at(*driver.run(smoke.REVIEW_BUTTON, "P160"))
        if self.focused("Material of P160"):
            time.sleep(0.2)
            driver.press_keys("y")
        self.report("P160 key while scrolling", "Material of P160", "yalu", "81–160 of 239")

        # From the keyboard, and a key at once.
        driver.run(FOCUS_REVIEW_BUTTON, "P240")
        driver.press_keys("\ue007")
        if self.focused("Material of P240"):
            driver.press_keys("x")
        self.report("P240 by keyboard", "Material of P240", "xalu", "161–239 of 239")

        driver.click_at(*driver.run(smoke.REVIEW_BUTTON, "P78"))
        self.focused("Material of P78")
        self.report("P78 no key", "Material of P78", "alu", "1–80 of 239")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", default="build")
    parser.add_argument("--out", default="/tmp/trevamorix-review-walk")
    args = parser.parse_args()
    status = h.enter_session()
    if status is not None:
        return status
    os.makedirs(args.out, exist_ok=True)
    program = os.path.abspath(os.path.join(args.build, "bin", "trevamorix-desktop"))
    display = h.VirtualDisplay("2000x1200")
    failed = 0
    try:
        for size in SIZES:
            # A copy still ending from the size before would take this start over.
            h.wait_for(lambda: not smoke.running_copies(program), 15)
            env = h.fresh_environment(display.display, h.temporary_root())
            driver = h.WebDriver(env)
            try:
                driver.start(program)
                h.wait_for(lambda: driver.run(smoke.FRAME_SHOWN), 15)
                driver.resize(*size)
                _, task = smoke.seed_linear_task(driver, "Walk", "Review", smoke.flagged_parts(FLAGGED))
                smoke.open_task(driver, "Walk", "Review")
                h.wait_for(lambda: driver.run(smoke.REVIEW_BUTTON, "P81"), 15)
                time.sleep(0.5)
                walk = Walk(driver, args.out, size)
                walk.run((task.get("ok") or {}).get("id", ""))
                failed += walk.failed
            finally:
                driver.close()
            h.wait_for(lambda: h.count_windows(env) == 0, 10)
    finally:
        display.close()
    print("review walk: %d steps failed; screenshots in %s" % (failed, args.out))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
