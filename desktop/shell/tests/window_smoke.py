#!/usr/bin/env python3
"""Smoke test of the real desktop window under Xvfb and a private session bus.

Skips (exit 77) when Xvfb, dbus-run-session, WebKitWebDriver or xwininfo is missing."""
import argparse
import contextlib
import json
import os
import signal
import sqlite3
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import desktop_harness as h  # noqa: E402

APP_ID = "com.halvorstane.trevamorix.desktop"

INVOKE = """const done = arguments[arguments.length - 1];
window.__TREVAMORIX__.invoke(arguments[0], arguments[1]).then(r => done({ok: r}), e => done({err: e}));"""


class Checks:
    def __init__(self):
        self.passed = 0
        self.failed = 0

    def expect(self, name, condition, detail=""):
        if condition:
            self.passed += 1
            print("ok   - " + name)
        else:
            self.failed += 1
            print("FAIL - %s %s" % (name, detail))

    def skip(self, name, reason):
        print("skip - %s (%s)" % (name, reason))


def check_setup_failure(checks, probe, display):
    root = h.temporary_root()
    env = h.fresh_environment(display, root)
    text = "This database was created by a newer Trevamorix version."
    run = subprocess.run([probe, text], env=env, capture_output=True, text=True, timeout=30)
    log_path = os.path.join(root, "state", APP_ID, "startup-error.log")
    log = open(log_path).read() if os.path.exists(log_path) else ""
    checks.expect("failed setup ends with status 101", run.returncode == 101, "status %s" % run.returncode)
    checks.expect("failed setup is logged in its entry form",
                  log.startswith("SystemTime { tv_sec: ") and
                  ("Failed to setup app: error encountered during setup hook: " + text + "\n\n") in log and
                  "}: panicked at " in log, repr(log))
    checks.expect("standard error names the log",
                  run.stderr.startswith("Trevamorix could not start.\n\npanicked at ") and
                  ("\n\nError log: " + log_path + "\n") in run.stderr, repr(run.stderr))

    root = h.temporary_root()
    env = h.fresh_environment(display, root)
    env.pop("XDG_STATE_HOME")
    run = subprocess.run([probe, text], env=env, capture_output=True, text=True, timeout=30)
    checks.expect("without a log directory nothing is written",
                  run.returncode == 101 and "Error log:" not in run.stderr and
                  not os.path.exists(os.path.join(root, "state")), repr(run.stderr))


def invoke(driver, command, args=None):
    return driver.run_async(INVOKE, command, args or {})


def check_window(checks, driver, env, args, root):
    page = "return [location.href, document.title, document.getElementById('root').childElementCount]"
    h.wait_for(lambda: driver.run(page)[2] > 0, 5)
    url, title, rendered = driver.run(page)
    checks.expect("page loads from the embedded files", url == "trevamorix://localhost/index.html" and
                  title == "Trevamorix Desktop by Halvorstane" and rendered > 0, str((url, title, rendered)))
    overview = h.wait_for(lambda: driver.run(
        "return [...document.querySelectorAll('h1')].map(h => h.textContent).join('|')"), 5)
    checks.expect("the page shows the overview", "Ready for your next project." in overview, repr(overview))
    checks.expect("window main is 1440x940", h.wait_for(lambda: h.window_geometry(env), 5) == (1440, 940),
                  str(h.window_geometry(env)))

    hints = subprocess.run(["xprop", "-name", h.WINDOW_TITLE, "WM_NORMAL_HINTS"], env=env, capture_output=True,
                           text=True).stdout
    checks.expect("window main cannot shrink below 1024x680", "minimum size: 1024 by 680" in hints, hints)
    checks.expect("version round-trips", invoke(driver, "app.version") == {"ok": "0.1.0"})
    checks.expect("unknown commands are refused",
                  invoke(driver, "nope") == {"err": "command nope not found"} and
                  invoke(driver, "window.title") == {"err": "command window.title not found"})
    refused = invoke(driver, "opener.open_url", {"url": "https://example.com/"})
    checks.expect("the opener refuses other addresses", "err" in refused and "not allowed" in refused["err"],
                  str(refused))

    info = invoke(driver, "command", {"request": {"type": "info"}})
    reply = info.get("ok") or {}
    database = os.path.join(root, "data", APP_ID, "trevamorix.sqlite")
    checks.expect("info round-trips", reply.get("version") == "0.1.0" and reply.get("native") is True and
                  reply.get("databasePath") == database and os.path.exists(database), str(info))

    task_id = check_job_page(checks, driver)
    check_grid_cells(checks, driver, task_id)
    check_typed_cell_kept_in_place(checks, driver)
    check_review_in_view(checks, driver)

    blocked = driver.run_async("""const done = arguments[arguments.length - 1];
const violations = [];
document.addEventListener('securitypolicyviolation', e => violations.push(e.violatedDirective));
const s = document.createElement('script');
s.textContent = 'window.__inlineRan = true';
document.head.appendChild(s);
setTimeout(() => done([window.__inlineRan === undefined, violations]), 100);""")
    checks.expect("an inline script is blocked by the policy",
                  blocked[0] and any(v.startswith("script-src") for v in blocked[1]), str(blocked))

    loads = driver.run_async("""const done = arguments[arguments.length - 1];
const load = href => new Promise(resolve => {
  const l = document.createElement('link'); l.rel = 'stylesheet'; l.href = href;
  l.onload = () => resolve('loaded'); l.onerror = () => resolve('failed');
  document.head.appendChild(l);
});
const own = document.querySelector('link[rel=stylesheet]');
Promise.all([load('/assets/missing-file.css'), own ? load(own.getAttribute('href')) : 'none']).then(done);""")
    checks.expect("a missing file fails to load while the page's own loads", loads == ["failed", "loaded"],
                  str(loads))

    order = driver.run("""const seen = [];
const channel = new window.__TREVAMORIX__.Channel(m => seen.push(m.n));
const deliver = window.__TREVAMORIX_HOST_EVENTS__.deliver;
deliver(channel.id, 2, {n: 2}); deliver(channel.id, 0, {n: 0}); deliver('other:1', 1, {n: 9}); deliver(channel.id, 1, {n: 1});
return [seen, JSON.stringify({onProgress: channel}) === JSON.stringify({onProgress: {__channel: channel.id}})];""")
    checks.expect("channel messages reach the page in order", order == [[0, 1, 2], True], str(order))

    opened = driver.run("return window.open('trevamorix://localhost/index.html') === null")
    driver.run("setTimeout(() => { location.href = 'https://example.com/'; }, 0); return true;")
    time.sleep(0.5)
    stayed = driver.run("return location.href")
    checks.expect("new windows are refused and navigation stays on the page",
                  opened and stayed == "trevamorix://localhost/index.html" and h.count_windows(env) == 1,
                  str((opened, stayed)))

    png = driver.screenshot()
    with open(args.screenshot, "wb") as out:
        out.write(png)
    checks.expect("a screenshot is taken", png.startswith(b"\x89PNG") and len(png) > 1000)


# A job, a linear task and one run of it through the page's own commands; answers the
# run's last progress message and its stored record.
RUN = """const done = arguments[arguments.length - 1];
const host = window.__TREVAMORIX__;
const request = r => host.invoke('command', {request: r});
(async () => {
  const job = await request({type: 'save_entity', entity: {id: '', kind: 'job', name: 'Frame', data: {}, updatedAt: ''}});
  const task = await request({type: 'create_task', jobId: job.id, name: 'Cut', kind: '1d', settings: {}});
  let last = null;
  let ended;
  const finished = new Promise(resolve => { ended = resolve; });
  const progress = new host.Channel(m => { last = m; if (m.phase !== 'running') ended(); });
  const run = await host.invoke('start_optimization', {taskId: task.id, revision: task.revision, onProgress: progress,
    input: {material: 'Steel', unit: 'mm', stock: [{id: 'S', label: 'Bar', length: 6000, quantity: 2}],
            cuts: [{id: 'A', label: 'Rail', length: 1000, quantity: 3}],
            options: {kerf: 3, trimStart: 0, trimEnd: 0, goal: 'minimize_waste', allowMixedStockLengths: true,
                      timeLimitMs: 500}}});
  await finished;
  const stored = await request({type: 'run', runId: run.id});
  done({last, status: stored.status, error: stored.error});
})().catch(e => done({err: String(e)}));"""


def check_run(checks, driver):
    """A run started through the real program's core finds the worker beside the
    program and ends with a stored result."""
    outcome = driver.run_async(RUN)
    last = outcome.get("last") or {}
    checks.expect("a run started from the page completes",
                  last.get("phase") == "complete" and outcome.get("status") == "completed" and
                  outcome.get("error") is None, str(outcome))


def check_inventory_page(checks, driver):
    """The inventory page, served from the embedded files, lists a lot received through the core."""
    lot = {"id": "", "name": "Smoke bar", "kind": "1d", "material": "steel", "grade": "S275", "profile": "flat",
           "length": 6000, "quantity": 12, "reserved": 0, "location": "Rack 1", "isRemnant": False}
    received = invoke(driver, "command", {"request": {"type": "receive_stock", "lot": lot, "reason": "Smoke test"}})
    driver.run("""[...document.querySelectorAll('nav button')].find(b => b.textContent.trim() === 'Inventory').click();
return true;""")
    row = h.wait_for(lambda: driver.run(
        "const r = document.querySelector('.lot-table tbody tr'); return r ? r.innerText : ''"), 10)
    heading = driver.run("return document.querySelector('h1') ? document.querySelector('h1').textContent : ''")
    checks.expect("the inventory page lists a received lot", "ok" in received and heading == "Inventory" and
                  "Smoke bar" in (row or "") and "S275 · flat" in (row or "") and "Rack 1" in (row or ""),
                  repr((received, heading, row)))


def check_job_page(checks, driver):
    """The record pages render from the embedded files: the Jobs list, then a job page with its tasks."""
    entity = {"id": "", "kind": "job", "name": "Frame A", "parentId": None, "customerId": None,
              "data": {"notes": "", "email": "", "phone": ""}, "updatedAt": ""}
    saved = invoke(driver, "command", {"request": {"type": "save_entity", "entity": entity}})
    job_id = (saved.get("ok") or {}).get("id", "")
    task = invoke(driver, "command", {"request": {"type": "create_task", "jobId": job_id, "name": "Posts",
                                                  "kind": "1d", "settings": {}}})
    checks.expect("a job with a task is stored", bool(job_id) and "ok" in task, str((saved, task)))
    driver.run("document.querySelector('nav button[title=\"Jobs\"]').click(); return true;")
    card = h.wait_for(lambda: driver.run(
        """const b = [...document.querySelectorAll('.entity-card .entity-main')]
  .find(e => e.querySelector('.entity-name').textContent === 'Frame A');
if (b) b.click(); return !!b;"""), 10)
    shown = h.wait_for(lambda: driver.run("""const page = document.querySelector('.job-page');
return page && page.querySelector('.task-name') && [page.querySelector('h1').textContent,
  [...page.querySelectorAll('.task-name')].map(t => t.textContent).join('|')];"""), 10)
    checks.expect("a job page renders with its tasks", card and shown == ["Frame A", "Posts"], str(shown))
    return (task.get("ok") or {}).get("id", "")


# Where the header cells and the rows of the cut list are in its table, with the tag and
# name of the element that has the focus; null until the grid shows its two rows marked by
# the stock validation (there is no stock).
GRID_LAYOUT = """const grid = document.querySelector('section[aria-label="Cut list"]');
if (!grid || grid.querySelectorAll('tbody tr.row-validation-warning').length < 2) return null;
const table = grid.querySelector('table').getBoundingClientRect();
const boxes = [...grid.querySelectorAll('thead th'), ...grid.querySelectorAll('tbody tr[data-row]')].map(e => {
  const r = e.getBoundingClientRect(); return [r.x - table.x, r.y - table.y, r.width, r.height]; });
const active = document.activeElement;
return {boxes, focused: [active.tagName, active.getAttribute('aria-label')]};"""

# The middle of the boundary after the second character of a cell's text, and the top of its line.
TEXT_POINT = """const text = document.querySelector('[aria-label="' + arguments[0] + '"]');
const range = document.createRange();
range.setStart(text.firstChild, 1); range.setEnd(text.firstChild, 2);
return [range.getBoundingClientRect().right + 1, text.getBoundingClientRect().top + 2];"""


def largest_move(before, after):
    if len(before) != len(after):
        return float("inf")
    return max(abs(a - b) for box_a, box_b in zip(before, after) for a, b in zip(box_a, box_b))


def open_task(driver, job_name, task_name):
    """Goes to the Jobs list, the job's page and from there to the task's workspace."""
    driver.run("document.querySelector('nav button[title=\"Jobs\"]').click(); return true;")
    h.wait_for(lambda: driver.run("""const b = [...document.querySelectorAll('.entity-card .entity-main')]
  .find(e => e.querySelector('.entity-name').textContent === arguments[0]);
if (b) b.click(); return !!b;""", job_name), 10)
    h.wait_for(lambda: driver.run("""const b = [...document.querySelectorAll('.task-main')]
  .find(e => e.querySelector('.task-name').textContent === arguments[0]);
if (b) b.click(); return !!b;""", task_name), 10)


def check_grid_cells(checks, driver, task_id):
    """WebKit draws controls otherwise than Chromium: in the real window too, a grid cell
    and the field it turns into take the same place, and a press above a cell's text puts
    the caret by the press."""
    rows = [{"id": "p%d" % n, "section": "parts", "position": n,
             "data": {"id": "p%d" % n, "label": label, "length": length, "quantity": "4", "priority": ""}}
            for n, (label, length) in enumerate([("Post", "1250"), ("Rail", "980")])]
    saved = invoke(driver, "command", {"request": {"type": "patch_rows", "taskId": task_id, "revision": 0,
                                                   "patch": {"upserts": rows, "deletes": [], "settings": None}}})
    open_task(driver, "Frame A", "Posts")
    rest = h.wait_for(lambda: driver.run(GRID_LAYOUT), 15)
    time.sleep(0.5)
    rest = driver.run(GRID_LAYOUT)
    if not rest:
        checks.expect("the task workspace shows its grid", False, str(saved))
        return
    moves = {}
    for label in ("Part name of Post", "Length (mm) of Post", "Quantity of Rail"):
        driver.run("document.querySelector('[aria-label=\"%s\"]').focus(); return true;" % label)
        entered = h.wait_for(lambda: (lambda shown: shown if shown and shown["focused"][0] == "INPUT" else None)(
            driver.run(GRID_LAYOUT)), 5)
        moves[label] = largest_move(rest["boxes"], entered["boxes"]) if entered else None
    checks.expect("grid cells keep their place when entered",
                  all(move is not None and move < 0.5 for move in moves.values()), str(moves))

    driver.run("document.activeElement.blur(); return true;")
    x, y = h.wait_for(lambda: driver.run(
        "const t = document.querySelector('[aria-label=\"Length (mm) of Post\"]'); return t.tagName === 'SPAN'"
        " ? true : null;") and driver.run(TEXT_POINT, "Length (mm) of Post"), 5)
    driver.click_at(x, y)
    caret = h.wait_for(lambda: driver.run(
        "const f = document.activeElement; return f.tagName === 'INPUT' ? [f.getAttribute('aria-label'),"
        " f.selectionStart, f.selectionEnd] : null;"), 5)
    checks.expect("a press above a cell's text puts the caret by the press", caret == ["Length (mm) of Post", 2, 2],
                  str(caret))


# Where the focused cell is in the view and in its grid's scroll box, and whether it is
# seen there whole.
FOCUSED_PLACE = """const active = document.activeElement;
const scroller = active && active.closest('.grid-scroll');
if (!scroller) return null;
const cell = active.getBoundingClientRect();
const box = scroller.getBoundingClientRect();
const head = scroller.querySelector('thead').getBoundingClientRect();
return {label: active.getAttribute('aria-label'), value: active.value, top: cell.top, inBox: cell.top - box.top,
        seen: cell.top >= head.bottom - 0.5 && cell.bottom <= box.bottom + 0.5 && cell.top >= 0 &&
              cell.bottom <= innerHeight + 0.5};"""

# The grid's box scrolled so P20's row is in its middle, and that box in the middle of the view.
MIDDLE_OF_BOX = """const cell = document.querySelector('[aria-label="Quantity of P20"]');
if (!cell) return null;
const box = cell.closest('.grid-scroll');
box.scrollIntoView({block: 'center'});
const row = cell.closest('tr');
box.scrollTop = row.offsetTop - (box.clientHeight - row.offsetHeight) / 2;
const r = cell.getBoundingClientRect();
return [r.left + 4, r.top + r.height / 2];"""

TWO_FRAMES = """const done = arguments[arguments.length - 1];
requestAnimationFrame(() => requestAnimationFrame(() => done(true)));"""


def seed_linear_task(driver, job_name, task_name, rows):
    """A new job with a linear task holding `rows`; answers the replies of both creations,
    for a check's detail when the workspace does not show them."""
    job = invoke(driver, "command", {"request": {"type": "save_entity", "entity": {
        "id": "", "kind": "job", "name": job_name, "parentId": None, "customerId": None,
        "data": {"notes": "", "email": "", "phone": ""}, "updatedAt": ""}}})
    task = invoke(driver, "command", {"request": {"type": "create_task", "jobId": (job.get("ok") or {}).get("id", ""),
                                                  "name": task_name, "kind": "1d", "settings": {}}})
    invoke(driver, "command", {"request": {"type": "patch_rows", "taskId": (task.get("ok") or {}).get("id", ""),
                                           "revision": 0, "patch": {"upserts": rows, "deletes": [], "settings": None}}})
    return job, task


def check_typed_cell_kept_in_place(checks, driver):
    """WebKit anchors scrolling otherwise than Chromium, if at all: in the real window too,
    the cell typed in keeps its place on the screen and in its grid's box when every row
    above it grows by its note and the attention panel comes above the grid."""
    # Quantity 1000 of P20 is more than the stock holds: every part gets its note.
    rows = [{"id": "p%d" % n, "section": "parts", "position": n,
             "data": {"id": "p%d" % n, "label": "P%d" % n, "length": str(100 + n), "quantity": "1", "priority": ""}}
            for n in range(1, 31)]
    rows.append({"id": "bar", "section": "stock", "position": 0,
                 "data": {"id": "bar", "label": "Bar", "length": "6000", "quantity": "10", "cost": ""}})
    job, task = seed_linear_task(driver, "Frame B", "Rails", rows)
    open_task(driver, "Frame B", "Rails")
    if not h.wait_for(lambda: driver.run(MIDDLE_OF_BOX), 15):
        checks.expect("the task workspace shows its parts", False, str((job, task)))
        return
    # The workspace settles (its stored rows are read again once it has opened) before the press.
    time.sleep(0.5)
    driver.click_at(*driver.run(MIDDLE_OF_BOX))
    before = h.wait_for(lambda: (lambda place: place if place and place["label"] == "Quantity of P20" else None)(
        driver.run(FOCUSED_PLACE)), 5)
    if not before:
        checks.expect("a press focuses the quantity of P20", False, str(driver.run(
            "return [document.activeElement.tagName, document.activeElement.getAttribute('aria-label')]")))
        return
    driver.press_keys("\ue010000")
    notes = h.wait_for(lambda: driver.run(
        "return document.querySelectorAll('section[aria-label=\"Cut list\"] .cell-issue').length >= 30"), 10)
    driver.run_async(TWO_FRAMES)
    after = driver.run(FOCUSED_PLACE)
    kept = (notes and after and after["label"] == "Quantity of P20" and after["seen"] and
            abs(after["top"] - before["top"]) < 1 and abs(after["inBox"] - before["inBox"]) < 1)
    checks.expect("the cell typed in keeps its place as notes grow the rows above it", kept, str((before, after)))


# Opens the list of issues and answers the middle of one part's "Review part", brought into view.
REVIEW_BUTTON = """const panel = document.querySelector('section[aria-label="Stock validation"]');
if (!panel) return null;
panel.querySelector('details').open = true;
const item = [...panel.querySelectorAll('li')].find(li => li.querySelector('strong').textContent.startsWith(arguments[0] + ' · '));
const button = item && [...item.querySelectorAll('button')].find(b => b.textContent.trim() === 'Review part');
if (!button) return null;
button.scrollIntoView({block: 'center'});
const r = button.getBoundingClientRect();
return [r.left + r.width / 2, r.top + r.height / 2];"""


def flagged_parts(flagged, count=240):
    """Parts P1…P`count` and an unlimited bar; the parts numbered in `flagged` are of a
    material no stock has, so each has an issue to review."""
    rows = [{"id": "p%d" % n, "section": "parts", "position": n,
             "data": dict({"id": "p%d" % n, "label": "P%d" % n, "length": str(100 + n), "quantity": "1",
                           "priority": ""}, **({"material": "alu"} if n in flagged else {}))}
            for n in range(1, count + 1)]
    rows.append({"id": "bar", "section": "stock", "position": 0,
                 "data": {"id": "bar", "label": "Bar", "length": "6000", "quantity": "", "cost": ""}})
    return rows


def check_review_in_view(checks, driver):
    """WebKit brings a caret put in a field into view by the shortest scroll when it next lays
    out the page, and so does a key typed at once: either stops the smooth scroll to the
    middle on its way. In the real window at 1280x800 too, a reviewed cell near the end of
    its page ends up whole in its grid's box and in the window, with the key typed in it."""
    # Each row reviewed, and how long after its focus a key is typed: while the smooth scroll is on its way.
    reviews = [(78, 0.3), (160, 0.1), (240, 0.2), (78, None)]
    size = driver.resize(1280, 800)
    try:
        job, task = seed_linear_task(driver, "Frame C", "Posts", flagged_parts({n for n, _ in reviews}))
        open_task(driver, "Frame C", "Posts")
        if not h.wait_for(lambda: driver.run(REVIEW_BUTTON, "P78"), 15):
            checks.expect("the task workspace lists the issue of P78", False, str((job, task)))
            return
        time.sleep(0.5)
        typed = {}
        for n, after in reviews:
            label = "Material of P%d" % n
            driver.click_at(*driver.run(REVIEW_BUTTON, "P%d" % n))
            focused = h.wait_for(lambda: (driver.run(FOCUSED_PLACE) or {}).get("label") == label, 5, interval=0.01)
            if after is not None and focused:
                time.sleep(after)
                driver.press_keys("x")
                typed[n] = typed.get(n, "") + "x"
            # Still so once every scroll has ended.
            time.sleep(1.5)
            place = driver.run(FOCUSED_PLACE)
            checks.expect("reviewed P%d, %s, is whole in its grid's box and the window" %
                          (n, "a key typed %.1f s after its focus" % after if after is not None else "no key typed"),
                          place is not None and place["label"] == label and place["seen"] and
                          place["value"] == typed.get(n, "") + "alu", str((n, place)))
    finally:
        driver.resize(*size)


def check_second_start(checks, env, program):
    started = time.monotonic()
    run = subprocess.run([program], env=env, capture_output=True, text=True, timeout=30)
    took = time.monotonic() - started
    checks.expect("a second start hands over and exits 0 within 5 s", run.returncode == 0 and took < 5,
                  "status %s after %.1f s" % (run.returncode, took))
    time.sleep(0.3)
    checks.expect("no second window appears", h.count_windows(env) == 1, str(h.count_windows(env)))


def check_second_start_without_session_bus(checks, env, program, root):
    """Without a session bus a second start cannot hand over; it must not take the data
    directory from the running program."""
    lonely = dict(env, DBUS_SESSION_BUS_ADDRESS="unix:path=" + os.path.join(root, "no-bus"))
    try:
        run = subprocess.run([program], env=lonely, capture_output=True, text=True, timeout=30)
        status, stderr = run.returncode, run.stderr
    except subprocess.TimeoutExpired:
        status, stderr = "still running", ""
    directory = os.path.join(root, "data", APP_ID)
    checks.expect("a second start without a session bus refuses the data directory in use",
                  status == 101 and ("Trevamorix is already running with the data directory " + directory) in stderr,
                  "status %s, %r" % (status, stderr[-400:]))
    h.wait_for(lambda: h.count_windows(env) == 1, 5)


def check_close_through_page(checks, driver, env, send_close):
    """The page's frame takes the close request over: it vetoes the platform's own
    closing, saves what is pending (nothing here) and destroys the window itself."""
    driver.run_async("""const done = arguments[arguments.length - 1];
window.__closeRequests = 0;
window.__TREVAMORIX__.listen('close-requested', () => { window.__closeRequests += 1; }).then(() => done(true));""")
    subprocess.run([send_close, h.WINDOW_TITLE], env=env, check=True)
    closed = h.wait_for(lambda: h.count_windows(env) == 0, 10)
    checks.expect("the page takes a close request over and closes the window itself", closed,
                  "%d windows" % h.count_windows(env))


def check_close_after_web_process_died(checks, driver, env, send_close):
    """The window still closes when the page's web process has died after the page
    took over close requests."""
    h.wait_for(lambda: driver.run("return document.querySelector('.app') !== null"), 10)
    web = [pid for pid in h.descendants(driver.process.pid) if h.process_name(pid).startswith("WebKitWebProces")]
    if not web:
        checks.skip("close after the web process died", "no web process found")
        return
    for pid in web:
        os.kill(pid, signal.SIGKILL)
    time.sleep(0.5)
    subprocess.run([send_close, h.WINDOW_TITLE], env=env)
    closed = h.wait_for(lambda: h.count_windows(env) == 0, 10)
    checks.expect("the window closes after its web process died", closed, "%d windows" % h.count_windows(env))


def check_storage_and_close(checks, driver, program, env, send_close):
    kept = driver.run_async("""const done = arguments[arguments.length - 1];
const open = indexedDB.open('smoke', 1);
open.onupgradeneeded = () => open.result.createObjectStore('s');
open.onsuccess = () => {
  const get = open.result.transaction('s').objectStore('s').get('k');
  get.onsuccess = () => done(String(get.result));
};
open.onerror = () => done('error');""")
    checks.expect("web storage survives a restart", kept == "kept", kept)


def write_storage(driver):
    return driver.run_async("""const done = arguments[arguments.length - 1];
const open = indexedDB.open('smoke', 1);
open.onupgradeneeded = () => open.result.createObjectStore('s');
open.onsuccess = () => {
  const tx = open.result.transaction('s', 'readwrite');
  tx.objectStore('s').put('kept', 'k');
  tx.oncomplete = () => done('written');
};
open.onerror = () => done('error');""")


def running_copies(program):
    """Process ids running `program`, read from /proc."""
    found = []
    for entry in os.listdir("/proc"):
        try:
            if entry.isdigit() and os.readlink("/proc/%s/exe" % entry) == os.path.realpath(program):
                found.append(int(entry))
        except OSError:
            continue
    return found


def check_plain_close(checks, program, env, send_close):
    # A program whose window is gone may still be ending and hold the session bus name
    # and the data directory; a start then would hand over or be refused.
    h.wait_for(lambda: not running_copies(program), 15)
    process = subprocess.Popen([program], env=env, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
    shown = h.wait_for(lambda: h.count_windows(env) == 1, 10)
    time.sleep(0.5)
    subprocess.run([send_close, h.WINDOW_TITLE], env=env)
    try:
        _, stderr = process.communicate(timeout=10)
        status = process.returncode
    except subprocess.TimeoutExpired:
        process.kill()
        _, stderr = process.communicate()
        status = "still running"
    checks.expect("a close request closes the window and the program exits 0", shown and status == 0,
                  "shown %s, status %s, %r" % (shown, status, stderr[-600:]))


# ---- The page's web process ends under the window ------------------------------------
# The window loads its page again and, at the third end within a minute, shows a message
# instead. Each check runs its own copy of the program, attached to by WebDriver (the
# driver deletes its session when the web process ends). SIGKILL and SIGABRT end the web
# process as a crash does; a SIGSEGV sent from outside is swallowed by the engine's own
# fault handler and ends nothing.

MESSAGE_TITLE = "Trevamorix"
FRAME_SHOWN = "return document.querySelector('.app') !== null"
PAGE_HEADINGS = "return [...document.querySelectorAll('h1')].map(h => h.textContent)"
NAV_BUTTON_POINT = """const b = document.querySelector('nav button[title="' + arguments[0] + '"]');
if (!b) return null;
const r = b.getBoundingClientRect();
return [r.left + r.width / 2, r.top + r.height / 2];"""
SAVE_STATUS = "const s = document.querySelector('[aria-label=\"Save status\"]'); return s && s.textContent;"
CELL_TEXT = """const c = document.querySelector('[aria-label="' + arguments[0] + '"]');
return c && (c.tagName === 'INPUT' ? c.value : c.textContent);"""
FOCUS_CELL = """const c = document.querySelector('[aria-label="' + arguments[0] + '"]');
if (c) c.focus();
const f = document.activeElement;
return f.tagName === 'INPUT' && f.getAttribute('aria-label') === arguments[0];"""

# The page saves a task's edits 600 ms after the last one. Its timers of that length are
# held here (they run with nothing to do), so an edit still waits when the web process
# is ended or the window closed, however long the test takes to get there.
AUTOSAVE_MS = 600
HOLD_AUTOSAVE = """const held = arguments[0];
const plain = window.setTimeout;
window.setTimeout = (callback, delay, ...rest) => plain(delay === held ? () => {} : callback, delay, ...rest);
return true;"""

# The rows of a task's draft in the page's recovery store, or null.
RECOVERY_ROWS = """const done = arguments[arguments.length - 1];
const taskId = arguments[0];
const open = indexedDB.open('trevamorix-edit-recovery');
open.onupgradeneeded = () => open.transaction.abort();
open.onerror = () => done(null);
open.onsuccess = () => {
  const db = open.result;
  if (!db.objectStoreNames.contains('drafts')) { db.close(); done(null); return; }
  const get = db.transaction('drafts').objectStore('drafts').get(taskId);
  get.onsuccess = () => { db.close(); done(get.result ? get.result.rows : null); };
  get.onerror = () => { db.close(); done(null); };
};"""

# Every text the save status shows from now on, in order.
RECORD_SAVE_STATUSES = """window.__saveStatuses = [];
new MutationObserver(() => {
  const s = document.querySelector('[aria-label="Save status"]');
  const seen = window.__saveStatuses;
  if (s && seen[seen.length - 1] !== s.textContent) seen.push(s.textContent);
}).observe(document.body, {subtree: true, childList: true, characterData: true});
return true;"""


def answered(driver, script, *args):
    """The script's value, or None while the page cannot answer (it is loading again)."""
    try:
        return driver.run(script, *args)
    except RuntimeError:
        return None


def three_rows_task():
    rows = [{"id": "p%d" % n, "section": "parts", "position": n,
             "data": {"id": "p%d" % n, "label": "P%d" % n, "length": str(100 + n), "quantity": "1", "priority": ""}}
            for n in range(1, 4)]
    rows.append({"id": "bar", "section": "stock", "position": 0,
                 "data": {"id": "bar", "label": "Bar", "length": "6000", "quantity": "10", "cost": ""}})
    return rows


def stored_quantity(driver, task_id, row_id):
    stored = invoke(driver, "command", {"request": {"type": "rows_by_ids", "taskId": task_id, "ids": [row_id]}})
    rows = stored.get("ok") or []
    return rows[0]["data"].get("quantity") if rows else None


def recovered_quantity(driver, task_id, row_id):
    for stored_id, row in driver.run_async(RECOVERY_ROWS, task_id) or []:
        if stored_id == row_id and row:
            return row["data"].get("quantity")
    return None


def type_at_end_of_cell(driver, label, text):
    """Puts the caret at the end of a cell's field and types `text`; False when the cell
    took no focus."""
    if not h.wait_for(lambda: driver.run(FOCUS_CELL, label), 5):
        return False
    driver.press_keys("\ue010" + text)
    return True


def open_task_afresh(driver, job_name, task_name):
    """Opens the task from the overview: a Jobs list already on show lists no job made since."""
    driver.run("document.querySelector('nav button[title=\"Overview\"]').click(); return true;")
    h.wait_for(lambda: "Jobs" not in driver.run(PAGE_HEADINGS), 5)
    open_task(driver, job_name, task_name)


def start_attached(program, display):
    # Another copy still ending would take this start over through the session bus.
    h.wait_for(lambda: not running_copies(program), 15)
    return h.AttachedProgram(program, h.fresh_environment(display, h.temporary_root()))


def page_loaded_again(app, ended):
    """Whether the page shows its frame again, in a web process other than the ended ones."""
    return bool(h.wait_for(lambda: set(app.web_processes()) - set(ended), 30)) and app.reattach(FRAME_SHOWN)


def check_page_back_after_web_process_ended(checks, app):
    """A killed web process: the window shows its page again, where a press and a command
    work as after a start."""
    driver = app.driver
    h.wait_for(lambda: answered(driver, FRAME_SHOWN), 30)
    ended = app.end_web_processes(signal.SIGKILL)
    back = bool(ended) and page_loaded_again(app, ended)
    checks.expect("after its web process is killed the window loads its page again", back,
                  str((ended, app.web_processes())))
    if not back:
        return
    point = h.wait_for(lambda: driver.run(NAV_BUTTON_POINT, "Jobs"), 5)
    if point:
        driver.click_at(*point)
    jobs = h.wait_for(lambda: "Jobs" in driver.run(PAGE_HEADINGS), 5)
    version = invoke(driver, "app.version")
    checks.expect("in the page loaded again a press and a command round-trip", point and jobs and
                  version == {"ok": "0.1.0"}, str((point, driver.run(PAGE_HEADINGS), version)))


def check_edit_recovered_after_web_process_ended(checks, app):
    """An edit of a task typed before the web process ends, and not saved yet, is brought
    back from the page's recovery store when the task is opened again, then saved."""
    driver = app.driver
    job, task = seed_linear_task(driver, "Frame D", "Beams", three_rows_task())
    task_id = (task.get("ok") or {}).get("id", "")
    open_task_afresh(driver, "Frame D", "Beams")
    if not h.wait_for(lambda: driver.run(CELL_TEXT, "Quantity of P2") == "1" and
                      driver.run(SAVE_STATUS) == "All changes saved", 15):
        checks.expect("the task workspace shows its parts", False, str((job, task)))
        return
    driver.run(HOLD_AUTOSAVE, AUTOSAVE_MS)
    typed = type_at_end_of_cell(driver, "Quantity of P2", "7")
    kept = h.wait_for(lambda: recovered_quantity(driver, task_id, "p2") == "17", 5)
    pending = (driver.run(SAVE_STATUS), stored_quantity(driver, task_id, "p2"))
    if not (typed and kept and pending == ("Unsaved changes", "1")):
        checks.expect("an edit waits in the recovery store, not saved yet", False, str((typed, kept, pending)))
        return

    ended = app.end_web_processes(signal.SIGABRT)
    if not (ended and page_loaded_again(app, ended)):
        checks.expect("the page is loaded again after its web process ended", False, str(ended))
        return
    driver.run(RECORD_SAVE_STATUSES)
    open_task_afresh(driver, "Frame D", "Beams")
    shown = h.wait_for(lambda: driver.run(CELL_TEXT, "Quantity of P2") == "17", 15)
    statuses = h.wait_for(lambda: (lambda seen: seen if seen and seen[-1] == "All changes saved" else None)(
        driver.run("return window.__saveStatuses")), 10) or driver.run("return window.__saveStatuses") or []
    checks.expect("an edit typed before the web process ended comes back as recovered",
                  shown and "Recovered unsaved edits" in statuses, str((driver.run(CELL_TEXT, "Quantity of P2"),
                                                                         statuses)))
    saved = h.wait_for(lambda: stored_quantity(driver, task_id, "p2") == "17", 10)
    checks.expect("the recovered edit is then saved",
                  saved and "Recovered unsaved edits" in statuses[:-1] and statuses[-1] == "All changes saved",
                  str((stored_quantity(driver, task_id, "p2"), statuses)))


def check_close_through_page_after_reload(checks, app, send_close):
    """After a reload the page takes the close request over again: the close saves the
    edit still waiting, then the page closes the window."""
    driver = app.driver
    open_task_afresh(driver, "Frame D", "Beams")
    if not h.wait_for(lambda: driver.run(SAVE_STATUS) == "All changes saved", 15):
        checks.expect("the task workspace opens with its edits saved", False, str(driver.run(SAVE_STATUS)))
        return
    driver.run(HOLD_AUTOSAVE, AUTOSAVE_MS)
    typed = type_at_end_of_cell(driver, "Quantity of P3", "5")
    waiting = h.wait_for(lambda: driver.run(SAVE_STATUS) == "Unsaved changes", 5)
    subprocess.run([send_close, h.WINDOW_TITLE], env=app.env)
    closed = h.wait_for(lambda: h.count_windows(app.env) == 0, 10)
    status = app.wait(10)
    checks.expect("after a reload a close goes through the page, which saves the waiting edit first",
                  typed and waiting and closed and status == 0 and stored_after_exit(app.env, "p3") == "15",
                  str((typed, waiting, closed, status, stored_after_exit(app.env, "p3"))))


def stored_after_exit(env, row_id):
    """A row's stored quantity, read from the database file of a program that has ended."""
    database = os.path.join(env["XDG_DATA_HOME"], APP_ID, "trevamorix.sqlite")
    try:
        with contextlib.closing(sqlite3.connect("file:%s?mode=ro" % database, uri=True)) as db:
            found = db.execute("SELECT data FROM task_rows WHERE id = ?", (row_id,)).fetchone()
    except sqlite3.Error:
        return None
    return json.loads(found[0]).get("quantity") if found else None


def check_reloads_and_close_after_web_process_ended(checks, program, display, send_close):
    app = start_attached(program, display)
    try:
        check_page_back_after_web_process_ended(checks, app)
        check_edit_recovered_after_web_process_ended(checks, app)
        check_close_through_page_after_reload(checks, app, send_close)
    finally:
        app.close()


def window_id(env, title):
    result = subprocess.run(["xwininfo", "-name", title], env=env, capture_output=True, text=True)
    for line in result.stdout.splitlines():
        if "Window id:" in line:
            return int(line.split("Window id:")[1].split()[0], 16)
    return None


def check_gives_up_after_repeated_web_process_ends(checks, program, display, send_close):
    """Web processes ending one after another: the second end still reloads the page, the
    third within a minute shows a message on the window and starts no web process; the
    window still closes."""
    app = start_attached(program, display)
    try:
        reloads = []
        for _ in range(2):
            h.wait_for(lambda: answered(app.driver, FRAME_SHOWN), 30)
            ended = app.end_web_processes(signal.SIGKILL)
            reloads.append(bool(ended) and page_loaded_again(app, ended))
        checks.expect("a second end in a row still loads the page again", reloads == [True, True], str(reloads))

        ended = app.end_web_processes(signal.SIGABRT)
        shown = h.wait_for(lambda: h.count_windows(app.env, MESSAGE_TITLE) == 1, 10)
        restarted = h.wait_for(lambda: app.web_processes(), 3)
        checks.expect("the third end within a minute shows a message and loads the page no more",
                      ended and shown and not restarted, str((ended, shown, restarted)))
        props = subprocess.run(["xprop", "-name", MESSAGE_TITLE, "WM_TRANSIENT_FOR"], env=app.env,
                               capture_output=True, text=True).stdout
        main_window = window_id(app.env, h.WINDOW_TITLE)
        checks.expect("the message stands on window main", main_window is not None and
                      ("window id # 0x%x" % main_window) in props, "%s %r" % (main_window, props))

        # The message asks the user to close the window: that close is not held back by it.
        subprocess.run([send_close, h.WINDOW_TITLE], env=app.env)
        closed = h.wait_for(lambda: h.count_windows(app.env) == 0, 10)
        status = app.wait(10)
        checks.expect("with the message shown the window closes, the message with it, and the program exits 0",
                      closed and h.count_windows(app.env, MESSAGE_TITLE) == 0 and status == 0, str((closed, status)))
    finally:
        app.close()


def check_small_screen(checks, program, send_close):
    """On a screen smaller than the window's size and without a window manager to fit it,
    the window opens at the screen's size, so none of it lies off screen."""
    display = h.VirtualDisplay("1280x800")
    try:
        env = h.fresh_environment(display.display, h.temporary_root())
        process = subprocess.Popen([program], env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        try:
            fits = h.wait_for(lambda: h.window_geometry(env) == (1280, 800), 10)
            checks.expect("on a 1280x800 screen window main opens at 1280x800", fits, str(h.window_geometry(env)))
            subprocess.run([send_close, h.WINDOW_TITLE], env=env)
            process.wait(timeout=10)
        finally:
            if process.poll() is None:
                process.kill()
                process.wait()
    finally:
        display.close()


def check_newer_database(checks, program, display):
    root = h.temporary_root()
    env = h.fresh_environment(display, root)
    data = os.path.join(root, "data", APP_ID)
    os.makedirs(data)
    with sqlite3.connect(os.path.join(data, "trevamorix.sqlite")) as db:
        db.execute("PRAGMA application_id=1414682200")
        db.execute("PRAGMA user_version=5")
    run = subprocess.run([program], env=env, capture_output=True, text=True, timeout=30)
    log_path = os.path.join(root, "state", APP_ID, "startup-error.log")
    log = open(log_path).read() if os.path.exists(log_path) else ""
    checks.expect("a newer database ends start-up with 101 and a log entry", run.returncode == 101 and
                  "error encountered during setup hook: This database was created by a newer Trevamorix version."
                  in log, "status %s, log %r" % (run.returncode, log))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--program", required=True)
    parser.add_argument("--send-close", required=True)
    parser.add_argument("--setup-failure-probe", required=True)
    parser.add_argument("--screenshot", required=True)
    args = parser.parse_args()

    status = h.enter_session()
    if status is not None:
        return status

    checks = Checks()
    display = h.VirtualDisplay()
    try:
        check_setup_failure(checks, args.setup_failure_probe, display.display)

        root = h.temporary_root()
        env = h.fresh_environment(display.display, root)
        driver = h.WebDriver(env)
        try:
            driver.start(args.program)
            check_window(checks, driver, env, args, root)
            check_run(checks, driver)
            check_inventory_page(checks, driver)
            check_second_start(checks, env, args.program)
            check_second_start_without_session_bus(checks, env, args.program, root)
            write_storage(driver)
            check_close_through_page(checks, driver, env, args.send_close)
            driver.stop()
            h.wait_for(lambda: h.count_windows(env) == 0, 10)
            driver.start(args.program)
            check_storage_and_close(checks, driver, args.program, env, args.send_close)
            check_close_after_web_process_died(checks, driver, env, args.send_close)
            driver.stop()
        finally:
            driver.close()
        h.wait_for(lambda: h.count_windows(env) == 0, 10)
        check_plain_close(checks, args.program, env, args.send_close)
        check_reloads_and_close_after_web_process_ended(checks, args.program, display.display, args.send_close)
        check_gives_up_after_repeated_web_process_ends(checks, args.program, display.display, args.send_close)
        check_small_screen(checks, args.program, args.send_close)

        check_newer_database(checks, args.program, display.display)
    finally:
        display.close()

    print("window smoke: %d checks passed, %d failed" % (checks.passed, checks.failed))
    return 1 if checks.failed else 0


if __name__ == "__main__":
    sys.exit(main())
