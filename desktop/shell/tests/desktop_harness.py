"""Runs the real desktop program under a private X server and session bus and drives
its window through WebKitWebDriver. Used by the window smoke test and the start-up
benchmark."""
import atexit
import base64
import json
import os
import shutil
import socket
import subprocess
import sys
import tempfile
import time
import urllib.error
import urllib.request

SKIP = 77
WINDOW_TITLE = "Trevamorix by Halvorstane"


def missing_tools():
    return [tool for tool in ("Xvfb", "dbus-run-session", "WebKitWebDriver", "xwininfo", "xprop") if shutil.which(tool) is None]


def reexec_under_session_bus(argv):
    """Runs this script again inside dbus-run-session unless it already is. The services the
    bus starts (accessibility, settings) keep their files under a home of the run's own."""
    if os.environ.get("TRV_HARNESS_BUS") == "1":
        return None
    root = tempfile.mkdtemp(prefix="trv-bus-")
    try:
        env = dict(os.environ, TRV_HARNESS_BUS="1", **home_variables(root))
        return subprocess.call(["dbus-run-session", "--"] + argv, env=env)
    finally:
        shutil.rmtree(root, ignore_errors=True)


def enter_session(extra_missing=()):
    """None once this script runs inside a session bus with every tool it needs; otherwise
    the exit status to end with: SKIP when a tool is missing, else the re-run's status."""
    missing = missing_tools() + list(extra_missing)
    if missing:
        print("skipped: missing " + ", ".join(missing))
        return SKIP
    return reexec_under_session_bus([sys.executable] + sys.argv)


def home_variables(root):
    """HOME and the XDG folders under `root`, so nothing is written to the user's home."""
    return {
        "HOME": os.path.join(root, "home"),
        "XDG_DATA_HOME": os.path.join(root, "data"),
        "XDG_STATE_HOME": os.path.join(root, "state"),
        "XDG_CACHE_HOME": os.path.join(root, "cache"),
        "XDG_CONFIG_HOME": os.path.join(root, "config"),
    }


class VirtualDisplay:
    def __init__(self, screen="1600x1000"):
        read_end, write_end = os.pipe()
        self.process = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_end), "-screen", "0", screen + "x24", "-nolisten", "tcp"],
            pass_fds=(write_end,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write_end)
        number = b""
        with os.fdopen(read_end, "rb") as pipe:
            while not number.endswith(b"\n"):
                chunk = pipe.read(1)
                if not chunk:
                    break
                number += chunk
        if not number.strip():
            self.process.kill()
            raise RuntimeError("Xvfb did not start")
        self.display = ":" + number.decode().strip()

    def close(self):
        self.process.terminate()
        self.process.wait(timeout=10)


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


class WebDriver:
    """The few WebDriver commands the tests use. With a `target` (the address of a running
    program's remote inspector) sessions attach to that program instead of starting one."""

    def __init__(self, env, target=None):
        self.port = free_port()
        argv = ["WebKitWebDriver", "--port=%d" % self.port] + (["--target=" + target] if target else [])
        self.process = subprocess.Popen(argv, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.base = "http://127.0.0.1:%d" % self.port
        deadline = time.monotonic() + 15
        while True:
            try:
                self.request("GET", "/status")
                break
            except (urllib.error.URLError, ConnectionError):
                if time.monotonic() > deadline:
                    raise RuntimeError("WebKitWebDriver did not start")
                time.sleep(0.05)
        self.session = None

    def request(self, method, path, body=None, timeout=60):
        data = None if body is None else json.dumps(body).encode()
        req = urllib.request.Request(self.base + path, data=data, method=method,
                                     headers={"Content-Type": "application/json"})
        try:
            with urllib.request.urlopen(req, timeout=timeout) as response:
                return json.loads(response.read() or b"null").get("value")
        except urllib.error.HTTPError as error:
            raise RuntimeError("%s %s: %s" % (method, path, error.read().decode(errors="replace")))

    def start(self, binary):
        caps = {"capabilities": {"alwaysMatch": {"webkitgtk:browserOptions": {"binary": binary, "args": ["--automation"]}}}}
        self.session = self.request("POST", "/session", caps)["sessionId"]

    def attach(self, timeout=30):
        """A new session on the program of the `target`, once its inspector answers."""
        deadline = time.monotonic() + timeout
        while True:
            try:
                self.session = self.request("POST", "/session", {"capabilities": {"alwaysMatch": {}}})["sessionId"]
                return
            except (RuntimeError, OSError):
                if time.monotonic() > deadline:
                    raise
                time.sleep(0.1)

    def stop(self):
        if self.session:
            try:
                self.request("DELETE", "/session/" + self.session, timeout=60)
            except Exception:
                pass
            self.session = None

    def run(self, script, *args):
        return self.request("POST", "/session/%s/execute/sync" % self.session, {"script": script, "args": list(args)})

    def run_async(self, script, *args):
        return self.request("POST", "/session/%s/execute/async" % self.session, {"script": script, "args": list(args)})

    def click_at(self, x, y):
        """A press and release of the left mouse button at a point of the page's view."""
        pointer = {"type": "pointer", "id": "mouse", "parameters": {"pointerType": "mouse"}, "actions": [
            {"type": "pointerMove", "duration": 0, "x": int(round(x)), "y": int(round(y)), "origin": "viewport"},
            {"type": "pointerDown", "button": 0},
            {"type": "pointerUp", "button": 0}]}
        self.request("POST", "/session/%s/actions" % self.session, {"actions": [pointer]})
        self.request("DELETE", "/session/%s/actions" % self.session)

    def press_keys(self, keys):
        """Each character of `keys` pressed and released in turn (WebDriver key codes for the
        special keys, such as "\\ue010" for End)."""
        actions = []
        for key in keys:
            actions += [{"type": "keyDown", "value": key}, {"type": "keyUp", "value": key}]
        keyboard = {"type": "key", "id": "keyboard", "actions": actions}
        self.request("POST", "/session/%s/actions" % self.session, {"actions": [keyboard]})
        self.request("DELETE", "/session/%s/actions" % self.session)

    def resize(self, width, height):
        """Sizes the window; answers the size it had, as (width, height)."""
        before = self.request("GET", "/session/%s/window/rect" % self.session)
        self.request("POST", "/session/%s/window/rect" % self.session, {"width": width, "height": height})
        return before["width"], before["height"]

    def screenshot(self):
        return base64.b64decode(self.request("GET", "/session/%s/screenshot" % self.session))

    def close(self):
        self.stop()
        self.process.terminate()
        self.process.wait(timeout=10)


def wait_for(condition, timeout, interval=0.05):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        value = condition()
        if value:
            return value
        time.sleep(interval)
    return condition()


def window_geometry(env):
    """(width, height) of the window titled like window "main", or None."""
    result = subprocess.run(["xwininfo", "-name", WINDOW_TITLE], env=env, capture_output=True, text=True)
    if result.returncode != 0:
        return None
    size = {}
    for line in result.stdout.splitlines():
        line = line.strip()
        if line.startswith("Width:") or line.startswith("Height:"):
            key, value = line.split(":")
            size[key] = int(value)
    return size.get("Width"), size.get("Height")


def count_windows(env, title=WINDOW_TITLE):
    result = subprocess.run(["xwininfo", "-root", "-tree"], env=env, capture_output=True, text=True)
    return result.stdout.count('"%s"' % title)


def fresh_environment(display, root):
    env = dict(os.environ)
    # A home of the run's own as well: WebKit and GTK write caches and settings under it.
    env.update(home_variables(root))
    env.update({"DISPLAY": display, "NO_AT_BRIDGE": "1"})
    env.pop("LOCALAPPDATA", None)
    env.pop("WAYLAND_DISPLAY", None)
    return env


_roots = []


def temporary_root():
    root = tempfile.mkdtemp(prefix="trv-window-")
    _roots.append(root)
    return root


@atexit.register
def _remove_roots():
    for root in _roots:
        shutil.rmtree(root, ignore_errors=True)


def descendants(pid):
    """Process ids below `pid`, read from /proc."""
    children = {}
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open("/proc/%s/stat" % entry) as stat:
                parent = int(stat.read().rsplit(")", 1)[1].split()[1])
        except (OSError, IndexError, ValueError):
            continue
        children.setdefault(parent, []).append(int(entry))
    found, pending = [], [pid]
    while pending:
        for child in children.get(pending.pop(), []):
            found.append(child)
            pending.append(child)
    return found


def running(pid):
    """Whether `pid` runs: a process that has ended but is not reaped yet does not."""
    try:
        with open("/proc/%d/stat" % pid) as stat:
            return stat.read().rsplit(")", 1)[1].split()[0] != "Z"
    except (OSError, IndexError):
        return False


class AttachedProgram:
    """The desktop program started by the test with its remote inspector on a port of its
    own, and WebKitWebDriver attached to it (--target).

    WebKitWebDriver deletes its session when the page's web process ends ("session
    deleted because of page crash or hang"), and a session it starts itself launches the
    program anew, which only hands over to the running copy. Attached, a new session
    reaches the same window and the page it has loaded again."""

    def __init__(self, program, env):
        self.env = env
        inspector = "127.0.0.1:%d" % free_port()
        self.process = subprocess.Popen([program, "--automation"], env=dict(env, WEBKIT_INSPECTOR_SERVER=inspector),
                                        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.driver = None
        try:
            self.driver = WebDriver(env, target=inspector)
            self.driver.attach()
        except BaseException:
            self.close()
            raise

    def web_processes(self):
        return [pid for pid in descendants(self.process.pid)
                if process_name(pid).startswith("WebKitWebProces") and running(pid)]

    def end_web_processes(self, signal_number):
        """Ends the page's web processes with a signal and waits until they have ended;
        answers their ids."""
        ended = self.web_processes()
        for pid in ended:
            os.kill(pid, signal_number)
        wait_for(lambda: not any(running(pid) for pid in ended), 10)
        return ended

    def reattach(self, ready_script, timeout=30):
        """A session in place of the one the end of the web process deleted; True once
        `ready_script` answers true in the page, False at `timeout`. The driver refuses a
        new session until the old one is deleted, and may hear of the end only after a new
        one was made, which it then deletes too: the session is made again."""
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            self.driver.stop()
            try:
                self.driver.attach(timeout=max(0.0, deadline - time.monotonic()))
            except (RuntimeError, OSError):
                return False
            while time.monotonic() < deadline:
                try:
                    if self.driver.run(ready_script):
                        return True
                except RuntimeError as error:
                    if "invalid session id" in str(error):
                        break
                time.sleep(0.1)
        return False

    def wait(self, timeout):
        """The program's exit status, or None while it still runs after `timeout` seconds."""
        try:
            return self.process.wait(timeout=timeout)
        except subprocess.TimeoutExpired:
            return None

    def close(self):
        if self.driver is not None:
            self.driver.close()
        if self.process.poll() is None:
            self.process.terminate()
            if self.wait(10) is None:
                self.process.kill()
                self.process.wait()


def process_name(pid):
    try:
        with open("/proc/%d/comm" % pid) as comm:
            return comm.read().strip()
    except OSError:
        return ""
