#!/usr/bin/env python3
"""Soak of the real desktop window: minutes of ordinary use through real X input.

Drives the program under Xvfb and a private session bus with the mouse and keyboard of
the X server (XTest, through trv_x_input); WebKitWebDriver stays attached only to read
the page (where things are, what they show). Each round:
  a job page, "Add linear cutting" with a typed name, a cut list and a stock length
  typed into the grid, Optimize, Approve for production with Reserve & approve, an
  export of the cutting plan through the real save dialog (left open for a while, as a
  person choosing a folder does), sometimes "Export job" too, then page hops among
  Production, Jobs, the job page, Inventory and Overview.
The pause in the save dialog matters: the engine drops the JavaScript context it keeps
for the page's calls after some seconds without calls, so the answer to the dialog comes
after a new one was made.

Not run by `make test` (it runs for minutes). Run by hand from the source tree, after
`make build` (which builds trv_x_input with the tests):
  python3 desktop/shell/tests/window_soak.py --build build --minutes 10
Options:
  --build DIR         the build directory (default build)
  --minutes M         how long to go on (default 10)
  --dialog-pause S    seconds the save dialog stays open before the name is typed (default 12)
  --program P         the program WebKitWebDriver starts (default BUILD/bin/trevamorix-desktop);
                      a wrapper script here runs it under valgrind or gdb, passing "$@" on
  --keep              keep the run's folder (exports, data, last.png: the window at the end)
Exit status: 0 when the program lived through the whole time, 1 when it ended (the window
gone), 2 when the page's web process ended or the round could not go on, 77 when a tool
is missing (Xvfb, dbus-run-session, WebKitWebDriver, xwininfo, xprop, trv_x_input)."""
import argparse
import json
import os
import shutil
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import desktop_harness as h  # noqa: E402

INVOKE = """const done = arguments[arguments.length - 1];
window.__TREVAMORIX__.invoke(arguments[0], arguments[1]).then(r => done({ok: r}), e => done({err: String(e)}));"""

# The cutting plan's export formats, as the choice lists them after "Export…".
EXPORT_FORMATS = [("pdf", "pdf"), ("labels", "pdf"), ("csv", "csv"), ("xlsx", "xlsx"), ("json", "json")]


class ProgramEnded(Exception):
    pass


class PageEnded(Exception):
    pass


class Window:
    """The program's window as a person sees and works it."""

    def __init__(self, driver, env, x_input, program_pid):
        self.driver = driver
        self.env = env
        self.x_input = x_input
        self.pid = program_pid

    def alive(self):
        try:
            with open("/proc/%d/stat" % self.pid) as stat:
                return stat.read().rsplit(")", 1)[1].split()[0] not in ("Z", "X")
        except OSError:
            return False

    def check_alive(self):
        if not self.alive():
            raise ProgramEnded("the program ended: its window is gone")

    def read(self, script, *args):
        self.check_alive()
        try:
            return self.driver.run(script, *args)
        except RuntimeError as error:
            self.check_alive()
            if "page crash or hang" in str(error):
                raise PageEnded("the page's web process ended or hung: " + str(error)[:200])
            raise

    def invoke(self, command, args):
        return self.driver.run_async(INVOKE, command, args)

    def send(self, *steps):
        self.check_alive()
        subprocess.run([self.x_input] + [str(step) for step in steps], env=self.env, check=True)

    def wait(self, script, timeout=15, what=None):
        found = h.wait_for(lambda: self.read(script), timeout, interval=0.2)
        if not found:
            raise RuntimeError("gave up waiting for " + (what or script[:120]))
        return found

    def click(self, element_script, what=None, until=None):
        """A real press and release on the middle of the element the script names. With
        `until`, pressed again (at most three times) while that condition stays false: the
        page may move under the pointer as it takes in what was typed before."""
        for _ in range(3):
            box = self.wait("const e = (%s); if (!e) return null; e.scrollIntoView({block: 'nearest'});"
                            " const r = e.getBoundingClientRect();"
                            " return r.width > 0 ? [r.x, r.y, r.width, r.height] : null;" % element_script, what=what)
            left, top = window_origin(self.env)
            self.send("click", int(left + box[0] + box[2] / 2), int(top + box[1] + box[3] / 2))
            if until is None or h.wait_for(lambda: self.read(until), 3, interval=0.2):
                return
        raise RuntimeError("pressing %s did nothing" % (what or element_script[:120]))

    def click_button(self, text, until=None):
        self.click("[...document.querySelectorAll('button')].find(b => b.textContent.trim() === %s && b.offsetParent"
                   " !== null && !b.disabled)" % json.dumps(text), text, until)

    def click_nav(self, title):
        self.click("document.querySelector('nav[aria-label=\"Workspace\"] button[title=\"%s\"]')" % title, title)
        self.wait("return [...document.querySelectorAll('h1')].some(h => h.textContent.trim() === %s)"
                  % json.dumps(title) if title != "Overview" else "return document.querySelector('h1') !== null",
                  what="the " + title + " page")


def window_origin(env):
    result = subprocess.run(["xwininfo", "-name", h.WINDOW_TITLE], env=env, capture_output=True, text=True)
    place = {}
    for line in result.stdout.splitlines():
        key, _, value = line.strip().partition(":")
        if key in ("Absolute upper-left X", "Absolute upper-left Y"):
            place[key[-1]] = int(value)
    return place.get("X", 0), place.get("Y", 0)


def save_dialog_shown(env):
    tree = subprocess.run(["xwininfo", "-root", "-tree"], env=env, capture_output=True, text=True).stdout
    return '"Save File"' in tree


def program_pid(driver_pid):
    """The program WebKitWebDriver started: the descendant whose name is the program's."""
    for pid in h.descendants(driver_pid):
        name = h.process_name(pid)
        if name.startswith("trevamorix-desk") or name == "memcheck-amd64-":
            return pid
    return None


class Soak:
    def __init__(self, window, exports, dialog_pause, log):
        self.w = window
        self.exports = exports
        self.dialog_pause = dialog_pause
        self.log = log
        self.round = 0
        self.exported = 0
        self.hops = 0

    def seed(self):
        """One job and a lot of stock: what the rounds work on (received through the page's
        own commands; the rounds themselves use the mouse and keyboard only)."""
        job = self.w.invoke("command", {"request": {"type": "save_entity", "entity": {
            "id": "", "kind": "job", "name": "Soak frame", "parentId": None, "customerId": None,
            "data": {"notes": "", "email": "", "phone": ""}, "updatedAt": ""}}})
        lot = self.w.invoke("command", {"request": {"type": "receive_stock", "reason": "Soak", "lot": {
            "id": "", "name": "Soak bar", "kind": "1d", "material": "steel", "grade": "", "profile": "",
            "length": 6000, "quantity": 100000, "reserved": 0, "location": "Rack 1", "isRemnant": False}}})
        if "ok" not in job or "ok" not in lot:
            raise RuntimeError("seeding failed: %s %s" % (job, lot))

    def open_job(self):
        self.w.click_nav("Jobs")
        self.w.click("[...document.querySelectorAll('.entity-card .entity-main')].find(e =>"
                     " e.querySelector('.entity-name').textContent === 'Soak frame')", "the job's card")
        self.w.wait("const p = document.querySelector('.job-page'); return p && p.querySelector('h1').textContent"
                    " === 'Soak frame'", what="the job page")

    def type_row(self, section, label, first, second):
        """A new row through the section's Add row, then two cells typed, Tab after each."""
        cells = ("[...document.querySelectorAll('section[aria-label=\"%s\"] [aria-label^=\"%s\"]')]"
                 % (section, label))
        before = self.w.read("return %s.length" % cells)
        self.w.click("[...document.querySelectorAll('section[aria-label=\"%s\"] button')].find(b =>"
                     " b.textContent.trim() === 'Add row' && !b.disabled)" % section, section + " Add row",
                     until="return %s.length > %d" % (cells, before))
        cell = self.w.read("const all = %s; return all[all.length - 1].getAttribute('aria-label')" % cells)
        # The rows settle first: a new row's messages appear above the grid a moment later.
        time.sleep(1.2)
        self.w.click("document.querySelector('[aria-label=\"%s\"]')" % cell, cell,
                     until="return document.activeElement.getAttribute('aria-label') === %s" % json.dumps(cell))
        self.w.send("type", first, "key", "Tab", "type", second, "key", "Tab")

    def new_task(self):
        name = "Soak %d" % self.round
        self.w.click("document.querySelector('.add-task-button')", "Add linear cutting",
                     until="return document.querySelector('dialog[open] input') === document.activeElement")
        self.w.send("key", "ctrl+a", "type", name, "key", "Return")
        self.w.wait("const h = document.querySelector('h1'); return h && h.textContent === %s" % json.dumps(name),
                    what="the task workspace")
        for row in range(3):
            self.type_row("Cut list", "Length (mm) of ", str(700 + 150 * ((self.round + row) % 9)), str(2 + row))
        self.type_row("Stock lengths", "Length (mm) of ", "6000", "50")
        self.w.wait("return document.body.innerText.includes('All changes saved')", what="the typed rows saved")
        self.log("round %d: typed a cut list of 3 parts and one stock length" % self.round)

    def optimize_and_approve(self):
        self.w.click("[...document.querySelectorAll('button')].find(b => b.textContent.includes('Optimize')"
                     " && b.textContent.includes('Create') && !b.disabled)", "Optimize")
        self.w.wait("return [...document.querySelectorAll('button')].some(b => b.textContent.trim() ==="
                    " 'Approve for production' && !b.disabled)", timeout=60, what="a finished run")
        self.w.click_button("Approve for production", until="return document.querySelector('dialog[open]') !== null")
        self.w.wait("return [...document.querySelectorAll('button')].some(b => b.textContent.trim() ==="
                    " 'Reserve & approve' && !b.disabled)", what="the approval dialog with every stock mapped")
        self.w.click_button("Reserve & approve")
        self.w.wait("return document.querySelector('[aria-label=\"Approved work\"]') !== null", timeout=30,
                    what="the approved task")
        self.log("round %d: optimized and approved" % self.round)

    def through_save_dialog(self, name):
        if not h.wait_for(lambda: save_dialog_shown(self.w.env), 15):
            raise RuntimeError("no save dialog for " + name)
        time.sleep(self.dialog_pause)
        self.w.send("key", "ctrl+a", "type", name, "key", "Return")
        path = os.path.join(self.exports, name)
        if not h.wait_for(lambda: os.path.exists(path) and os.path.getsize(path) > 0, 60, interval=0.2):
            raise RuntimeError("the export did not write " + name)
        self.exported += 1
        self.log("round %d: exported %s through the save dialog (open %.0f s)" % (self.round, name, self.dialog_pause))

    def export_plan(self):
        choice, extension = EXPORT_FORMATS[self.round % len(EXPORT_FORMATS)]
        self.w.click("[...document.querySelectorAll('button')].find(b => /^2\\s*Results/.test(b.textContent.trim()))",
                     "the Results stage")
        self.w.click("document.querySelector('select[aria-label=\"Export cutting plan\"]')", "Export cutting plan")
        time.sleep(0.8)
        # The choice's list is a menu of the toolkit: Down to the format, Enter.
        self.w.send(*(["key", "Down"] * (1 + EXPORT_FORMATS.index((choice, extension)))), "key", "Return")
        self.through_save_dialog("soak-%d-%s.%s" % (self.round, choice, extension))

    def export_job(self):
        self.open_job()
        self.w.click_button("Export job")
        self.through_save_dialog("soak-%d-job.json" % self.round)

    def hop(self):
        for title in ("Production", "Jobs", "Inventory", "Overview"):
            self.w.click_nav(title)
            time.sleep(0.7)
            self.hops += 1
        self.open_job()
        self.w.click("[...document.querySelectorAll('.task-main')].find(e => e.querySelector('.task-name')"
                     ".textContent === 'Soak %d')" % self.round, "the round's task")
        self.w.wait("const h = document.querySelector('h1'); return h && h.textContent === 'Soak %d'" % self.round,
                    what="the task reopened")
        self.w.click_nav("Production")
        self.hops += 3
        self.log("round %d: page hops (Production, Jobs, Inventory, Overview, job, task, Production)" % self.round)

    def one_round(self):
        self.round += 1
        self.open_job()
        self.new_task()
        self.optimize_and_approve()
        self.export_plan()
        self.hop()
        if self.round % 3 == 0:
            self.export_job()
            self.hop()


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--build", default="build")
    parser.add_argument("--program")
    parser.add_argument("--minutes", type=float, default=10)
    parser.add_argument("--dialog-pause", type=float, default=12)
    parser.add_argument("--keep", action="store_true")
    args = parser.parse_args()

    build = os.path.abspath(args.build)
    program = os.path.abspath(args.program) if args.program else os.path.join(build, "bin", "trevamorix-desktop")
    x_input = os.path.join(build, "desktop", "shell", "trv_x_input")
    status = h.enter_session([] if os.access(x_input, os.X_OK) else [x_input])
    if status is not None:
        return status

    started = time.monotonic()

    def log(text):
        print("%7.1f s  %s" % (time.monotonic() - started, text), flush=True)

    root = tempfile.mkdtemp(prefix="trv-soak-")
    exports = os.path.join(root, "exports")
    os.makedirs(exports)
    display = h.VirtualDisplay("1920x1080")
    outcome = 0
    soak = None
    try:
        env = h.fresh_environment(display.display, root)
        # The save dialog opens in the folder the program was started in.
        os.chdir(exports)
        driver = h.WebDriver(env)
        try:
            driver.start(program)
            pid = h.wait_for(lambda: program_pid(driver.process.pid), 30)
            if pid is None:
                raise PageEnded("the program's process was not found")
            window = Window(driver, env, x_input, pid)
            window.wait("return document.querySelector('nav[aria-label=\"Workspace\"]') !== null", timeout=60,
                        what="the page")
            soak = Soak(window, exports, args.dialog_pause, log)
            soak.seed()
            log("program %d started; soaking for %.1f minutes" % (pid, args.minutes))
            failed_in_a_row = 0
            while time.monotonic() - started < args.minutes * 60:
                try:
                    soak.one_round()
                    failed_in_a_row = 0
                except (ProgramEnded, PageEnded):
                    raise
                except (RuntimeError, subprocess.CalledProcessError) as error:
                    window.check_alive()
                    log("round %d could not go on (%s); starting the next" % (soak.round, error))
                    failed_in_a_row += 1
                    if failed_in_a_row == 3:
                        raise PageEnded("three rounds in a row could not go on")
                    window.send("key", "Escape")
            log("the program lived through %d rounds: %d exports, %d page hops"
                % (soak.round, soak.exported, soak.hops))
        except ProgramEnded as ended:
            log("FAIL: %s in round %d (the kernel log, dmesg, names the faulting address)"
                % (ended, soak.round if soak else 0))
            outcome = 1
        except PageEnded as ended:
            log("STOPPED: %s" % ended)
            outcome = 2
        finally:
            try:
                with open(os.path.join(root, "last.png"), "wb") as out:
                    out.write(driver.screenshot())
            except Exception:
                pass
            driver.close()
    finally:
        display.close()
        if args.keep:
            print("the run's folder: " + root)
        else:
            shutil.rmtree(root, ignore_errors=True)
    return outcome


if __name__ == "__main__":
    sys.exit(main())
