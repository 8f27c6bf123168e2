#!/usr/bin/python3
# The built program on a private X server with an accessibility bus, driven by clicks and keys,
# against the virtual scanner: a first start on an empty account, a double click on Extract
# during a download of 500 barcodes, the log and the controls during the wait, Find Barcodes,
# Set Time with Enter after a wait, a silent scanner, and the names a screen reader hears.
#   dbus-run-session -- real-window.py SCANLET CS1504_SIM
import os
import re
import shutil
import signal
import sqlite3
import subprocess
import sys
import tempfile
import time

import pyatspi

scanlet_binary, sim_binary = sys.argv[1:3]
work = tempfile.mkdtemp(prefix="scanlet-real-window-")
children = []
failures = []


def check(condition, what):
    print(("ok:   " if condition else "FAIL: ") + what, flush=True)
    if not condition:
        failures.append(what)


def start(args, **kwargs):
    process = subprocess.Popen(args, **kwargs)
    children.append(process)
    return process


def stop_all():
    for process in reversed(children):
        if process.poll() is None:
            process.send_signal(signal.SIGTERM)
            try:
                process.wait(5)
            except subprocess.TimeoutExpired:
                process.kill()


def wait_for(condition, seconds, step=0.05):
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        value = condition()
        if value:
            return value
        time.sleep(step)
    return condition()


class Scanner:
    """The virtual scanner: its device path and its state file."""

    def __init__(self, name, *args):
        self.state_file = os.path.join(work, name + ".state")
        # It runs until its standard input closes.
        self.process = start([sim_binary, "--state", self.state_file, *args], stdin=subprocess.PIPE,
                             stdout=subprocess.PIPE, text=True)
        self.device = self.process.stdout.readline().strip()

    def state(self):
        values = {}
        try:
            with open(self.state_file, encoding="latin-1") as f:
                for line in f:
                    key, _, value = line.rstrip("\n").partition(" ")
                    if key != "barcode" and not key.startswith("#"):
                        values[key] = value
        except FileNotFoundError:
            pass
        return values


def xdotool(*args):
    return subprocess.run(["xdotool", *args], capture_output=True, text=True, timeout=30).stdout.strip()


def find_app():
    for app in pyatspi.Registry.getDesktop(0):
        if app is not None and app.name == "scanlet":
            return app
    return None


def find(root, predicate):
    return pyatspi.findDescendant(root, predicate, breadth_first=True)


_logs = {}


def log_text(app):
    if app not in _logs:
        _logs[app] = find(app, lambda a: a.name == "Log").queryText()
    text = _logs[app]
    return text.getText(0, text.characterCount)


def sensitive(accessible):
    return accessible.getState().contains(pyatspi.STATE_SENSITIVE)


def rows(database):
    with sqlite3.connect(database) as db:
        return db.execute("SELECT COUNT(*) FROM output").fetchone()[0]


try:
    display_pipe = os.pipe()
    start(["Xvfb", "-displayfd", str(display_pipe[1]), "-screen", "0", "1024x768x24", "-nolisten", "tcp"],
          pass_fds=[display_pipe[1]], stderr=subprocess.DEVNULL)
    os.close(display_pipe[1])
    display = os.read(display_pipe[0], 16).decode().strip()
    os.environ["DISPLAY"] = ":" + display
    start(["/usr/libexec/at-spi-bus-launcher", "--launch-immediately"], stderr=subprocess.DEVNULL)
    time.sleep(0.5)

    full = Scanner("full", "--generate", "500", "--baud", "38400")
    silent = Scanner("silent", "--generate", "3", "--fault", "silence:any")
    data = os.path.join(work, "data")
    environment = dict(os.environ, XDG_DATA_HOME=data, XDG_CONFIG_HOME=os.path.join(work, "config"),
                       QT_QPA_PLATFORM="xcb", QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1",
                       SCANLET_COM1=full.device, SCANLET_COM2=silent.device)
    app_process = start([scanlet_binary], env=environment, cwd=work)

    window = xdotool("search", "--sync", "--onlyvisible", "--name", "^Scanlet - CS1504 Bar Code Extraction Software$")
    check(xdotool("search", "--class", "^scanlet$") != "", "the window's class is scanlet, as StartupWMClass says")
    app = wait_for(find_app, 10)
    check(app is not None, "the window is on the accessibility bus")
    # An error box carries the same caption: the main window is the one with the log.
    check(find(app, lambda a: a.name == "Log") is not None, "the main window appears on an empty account")
    database = os.path.join(data, "scanlet", "output.db")
    check(os.path.exists(database) and "Created the barcode table" in log_text(app),
          "the first start created the table and said so")

    status_bar = find(app, lambda a: a.getRole() == pyatspi.ROLE_STATUS_BAR)
    panels = [status_bar.getChildAtIndex(i) for i in range(status_bar.childCount)]
    check(len(panels) == 5, "the status bar has five panels")

    # Names a screen reader hears.
    for name in ["Log", "Barcodes", "Comm Port", "First", "Prior", "Next", "Last", "Insert", "Delete", "Edit",
                 "Post", "Cancel", "Refresh"]:
        check(find(app, lambda a, n=name: a.name == n) is not None, "an accessible named " + name)
    check(find(app, lambda a: a.name == "Comm Port" and a.getRole() == pyatspi.ROLE_COMBO_BOX) is not None,
          "the port box itself is named Comm Port")

    geometry = dict(line.split("=") for line in xdotool("getwindowgeometry", "--shell", window).splitlines())
    menu_height = int(geometry["HEIGHT"]) - 435

    def click(x, y, repeat=1):
        xdotool("mousemove", "--window", window, str(x), str(menu_height + y), "click", "--repeat", str(repeat),
                "--delay", "120", "1")

    # Tab leaves the log (it used to type a tab into it) for the next control in the tab order.
    export_button = find(app, lambda a: a.name == "Export Barcodes")
    click(16 + 96, 104 + 70)  # into the log
    xdotool("key", "Tab")
    check(wait_for(lambda: export_button.getState().contains(pyatspi.STATE_FOCUSED), 3) and "\t" not in log_text(app),
          "Tab moves from the log to Export Barcodes")

    click(104 + 37, 72 + 12)  # Open
    wait_for(lambda: "COM1 Opened" in log_text(app), 5)

    # A double click on Extract during a 500-barcode download stores 500 rows, not 1,000.
    extract = find(app, lambda a: a.name == "Extract Barcodes from CS1504")
    started = time.monotonic()
    click(16 + 96, 256 + 12, repeat=2)
    during = wait_for(lambda: "Attempting UpLoad" in log_text(app) and not sensitive(extract), 2)
    check(during and rows(database) == 0, "the log shows Attempting UpLoad and Extract is greyed while it waits")
    progress = wait_for(lambda: re.fullmatch(r"[1-9]\d* barcodes?", panels[4].name or ""), 4, step=0.01)
    check(progress is not None, "the last status panel counts the barcodes received")
    # A screen reader's questions are answered during the download, each round trip at once:
    # a walk over the window's tree takes many (it took half a second at 9600 baud, and a screen
    # reader's hundreds of questions waited for the end of the download).
    asked = time.monotonic()
    lines_during = log_text(app).splitlines()
    panel_during = panels[4].name
    walked = find(app, lambda a: a.getRole() == pyatspi.ROLE_STATUS_BAR) is not None
    answered_in = time.monotonic() - asked
    check(answered_in < 0.3 and walked and lines_during[-1:] == ["Attempting UpLoad"] and panel_during,
          "during the download the log, the progress panel and the tree are read in %.2f s" % answered_in)
    wait_for(lambda: "Upload Response 500" in log_text(app) and sensitive(extract), 20)
    elapsed = time.monotonic() - started
    time.sleep(1.5)  # a second download, had the click been kept, would have begun by now
    check(rows(database) == 500, "500 rows after a double click on Extract (%d)" % rows(database))
    check(full.state().get("commands") == "2", "one wake-up and one upload reached the scanner")
    print("      download and storing of 500 barcodes at 38400 baud: %.1f s" % elapsed)
    check(wait_for(lambda: panels[0].name == "500 rows", 3), "the row count shows 500 rows")
    check(panels[4].name == "", "the progress panel is cleared at the end")

    # Find Barcodes as a screen reader meets it: its menu item, its controls by name, a search and
    # its count. (Ctrl+F is the unit test's: a key sent to a window that loses the focus on its
    # press repeats there.)
    find(app, lambda a: a.name == "Find Barcodes..." and a.getRole() == pyatspi.ROLE_MENU_ITEM).queryAction().doAction(0)
    search = wait_for(lambda: find(app, lambda a: a.name == "Search" and a.getRole() == pyatspi.ROLE_TEXT), 10)
    check(search is not None, "Browse > Find Barcodes... opens the window with its Search box")
    for name, role, kind in [("Type", pyatspi.ROLE_COMBO_BOX, "combo box"), ("From", pyatspi.ROLE_TEXT, "text"),
                             ("To", pyatspi.ROLE_TEXT, "text"), ("Duplicates only", pyatspi.ROLE_CHECK_BOX, "check box"),
                             ("Matches", pyatspi.ROLE_TEXT, "text")]:
        check(find(app, lambda a, n=name, r=role: a.name == n and a.getRole() == r) is not None,
              "Find Barcodes has a %s named %s" % (kind, name))
    with sqlite3.connect(database) as db:
        prefix = db.execute('SELECT "Barcode number" FROM output ORDER BY rowid LIMIT 1').fetchone()[0][:6]
        expected = db.execute('SELECT COUNT(*) FROM output WHERE instr("Barcode number", ?)', (prefix,)).fetchone()[0]
    find_window = xdotool("search", "--sync", "--onlyvisible", "--name", "^Find Barcodes$").split()[0]
    xdotool("windowfocus", "--sync", find_window)
    xdotool("type", "--delay", "20", prefix)
    matches = find(app, lambda a: a.name == "Matches").queryText()
    count = "1 row" if expected == 1 else "%d rows" % expected
    shown = wait_for(lambda: matches.getText(0, matches.characterCount) == count, 5)
    typed = search.queryText()
    check(shown, "Matches says %s for %s (it says %s; Search holds %s)" % (
        count, prefix, matches.getText(0, matches.characterCount), typed.getText(0, typed.characterCount)))
    find(app, lambda a: a.name == "Close" and a.getRole() == pyatspi.ROLE_PUSH_BUTTON).queryAction().doAction(0)
    wait_for(lambda: xdotool("search", "--onlyvisible", "--name", "^Find Barcodes$") == "", 5)

    # Set Time after a wait: Enter presses OK and the scanner gets the time of the press, as the
    # dialog's clock ran meanwhile (it once sent the moment it opened, seconds slow).
    full_clock_before = full.state().get("clock-sets", "0")
    click(128 + 40, 320 + 12)
    dialog = xdotool("search", "--sync", "--onlyvisible", "--name", "^Set 1504 Time$")
    time.sleep(3.0)
    pressed_at = time.time()
    xdotool("key", "--window", dialog, "Return")
    wait_for(lambda: "Set Time Response 0" in log_text(app), 10)
    clock = full.state().get("clock", "")
    sent = time.mktime(time.strptime(clock, "%Y-%m-%dT%H:%M:%S")) if clock else 0
    check(full.state().get("clock-sets") != full_clock_before and abs(sent - pressed_at) <= 1.5,
          "Enter set the scanner's clock to the moment of the press, 3 s after the dialog opened (%s)" % clock)

    # A silent scanner: the window answers while it waits, and the log says why it failed.
    # A loaded machine may lose the focus click before the keys: try the switch again, and say so
    # if it never happens, rather than go on against the full scanner.
    for _ in range(3):
        click(16 + 30, 72 + 10)
        time.sleep(0.3)
        xdotool("key", "ctrl+a")
        xdotool("type", "COM2")
        click(104 + 37, 72 + 12)  # Open
        if wait_for(lambda: "COM2 Opened" in log_text(app), 5):
            break
    check("COM2 Opened" in log_text(app), "the port box switches to COM2, the silent scanner")
    click(16 + 96, 256 + 12)
    time.sleep(1.0)
    asked = time.monotonic()
    text_during = log_text(app)
    answered_in = time.monotonic() - asked
    check(answered_in < 1.0 and text_during.rstrip().endswith("Attempting UpLoad"),
          "during a silent wait the window answers in %.2f s and shows Attempting UpLoad" % answered_in)
    wait_for(lambda: "Upload Response -8" in log_text(app), 30)
    lines = log_text(app).splitlines()
    check("Upload Response -8" in lines and lines[-1].startswith("    ") and "did not answer" in lines[-1],
          "a silent scanner's failure is logged with its reason: " + (lines[-1] if lines else ""))
except Exception as error:  # a scenario that cannot go on fails the test, with what broke
    check(False, "the scenario went on (%s: %s)" % (type(error).__name__, error))
finally:
    stop_all()
    shutil.rmtree(work, ignore_errors=True)

print("%d checks failed" % len(failures) if failures else "every check passed")
sys.exit(1 if failures else 0)
