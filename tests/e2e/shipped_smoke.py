"""Smoke test of the shipped binary, which allows no WebDriver: it is driven through the desktop's
accessibility interface (AT-SPI) instead, as assistive technology would. It starts, its window shows
the page, and the bridge answers google_drive_status: the Drive dialog shows the back end's message
about the client identifier given in the environment.

    python3 shipped_smoke.py <quillmere binary> <output folder>

Needs a display and a session bus (CTest runs it under dbus-run-session inside xvfb-run); exits 77
(skipped) without a display. Screenshots: <output>/NN-step.png (ImageMagick's import).
"""

import os
import shutil
import subprocess
import sys
import time

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi, Gio, GLib  # noqa: E402

BAD_CLIENT_ID = "not-a-client-id"
# What google_drive_status answers for that identifier; the page shows it in the Drive dialog.
STATUS_MESSAGE = "QUILLMERE_GOOGLE_CLIENT_ID is not a valid Google Desktop OAuth client ID"
# What the dialog shows until the status has arrived.
NO_STATUS_YET = "Add the desktop OAuth client ID at build time, then restart Quillmere to enable sign-in."


def wait_for(what, probe, timeout=30.0):
    """Polls `probe` until it returns something truthy; fails after `timeout` seconds."""
    deadline = time.monotonic() + timeout
    while True:
        value = probe()
        if value:
            return value
        if time.monotonic() > deadline:
            raise AssertionError(f"timed out waiting for {what}")
        time.sleep(0.1)


def describe(node):
    """The role, accessible name and text of one node; None for a node that has gone away."""
    try:
        text = ""
        if "Text" in node.get_interfaces():
            text = Atspi.Text.get_text(node, 0, Atspi.Text.get_character_count(node))
        return node.get_role_name(), node.get_name() or "", text or ""
    except GLib.Error:
        return None


def nodes(root, depth=0):
    """Every node under `root`, depth first, with its description."""
    described = describe(root)
    if described is None or depth > 80:
        return
    yield root, described
    for index in range(root.get_child_count()):
        child = root.get_child_at_index(index)
        if child is not None:
            yield from nodes(child, depth + 1)


def find(root, role, name=None, contains=None):
    for node, (node_role, node_name, text) in nodes(root):
        if node_role != role:
            continue
        if name is not None and node_name != name:
            continue
        if contains is not None and contains not in node_name and contains not in text:
            continue
        return node
    return None


def texts(root):
    return [part for _, (_, name, text) in nodes(root) for part in (name, text) if part]


def session_a11y_bus():
    """Starts the session's accessibility bus (if needed) and returns its address."""
    bus = Gio.bus_get_sync(Gio.BusType.SESSION, None)
    reply = bus.call_sync("org.a11y.Bus", "/org/a11y/bus", "org.a11y.Bus", "GetAddress", None,
                          GLib.VariantType.new("(s)"), Gio.DBusCallFlags.NONE, 10000, None)
    return reply.unpack()[0]


def application(pid):
    desktop = Atspi.get_desktop(0)
    for index in range(desktop.get_child_count()):
        app = desktop.get_child_at_index(index)
        try:
            if app is not None and app.get_process_id() == pid:
                app.clear_cache()
                return app
        except GLib.Error:
            continue
    return None


class Shots:
    """Screenshots of the window's area of the screen, taken once the picture has settled."""

    def __init__(self, out_dir):
        self.out_dir = out_dir
        self.count = 0
        self.frame = None

    def capture(self, path):
        command = ["import", "-window", "root"]
        if self.frame is not None:
            box = Atspi.Component.get_extents(self.frame, Atspi.CoordType.SCREEN)
            command += ["-crop", f"{box.width}x{box.height}+{box.x}+{box.y}", "+repage"]
        subprocess.run(command + [path], check=True)
        with open(path, "rb") as picture:
            return picture.read()

    def take(self, name):
        self.count += 1
        path = os.path.join(self.out_dir, f"{self.count:02d}-{name}.png")
        # Entrance animations end within a second: wait (up to 5 s) for two equal pictures in a row.
        previous = None
        deadline = time.monotonic() + 5.0
        while time.monotonic() < deadline:
            current = self.capture(path)
            if current == previous:
                break
            previous = current
        return path


def main():
    if len(sys.argv) != 3:
        print("usage: shipped_smoke.py <quillmere binary> <output folder>", file=sys.stderr)
        return 2
    if not os.environ.get("DISPLAY"):
        print("no DISPLAY: run under xvfb-run", file=sys.stderr)
        return 77
    binary, out_dir = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
    scratch = os.path.join(out_dir, "scratch")
    shutil.rmtree(scratch, ignore_errors=True)
    os.makedirs(os.path.join(scratch, "data"))
    env = dict(os.environ, HOME=scratch, XDG_DATA_HOME=os.path.join(scratch, "data"),
               QUILLMERE_GOOGLE_CLIENT_ID=BAD_CLIENT_ID)
    shots = Shots(out_dir)
    # The accessibility bus of this session, named explicitly to the program and to this script:
    # otherwise both may take the address another session left on the shared X display.
    env["AT_SPI_BUS_ADDRESS"] = os.environ["AT_SPI_BUS_ADDRESS"] = session_a11y_bus()
    program = subprocess.Popen([binary], env=env)
    try:
        # Every probe starts from a fresh view of the tree: what the bus cached may be stale.
        def fresh():
            return wait_for("the application on the accessibility bus", lambda: application(program.pid))

        frame = wait_for("the window", lambda: find(fresh(), "frame", name="Quillmere"))
        shots.frame = frame
        wait_for("the page", lambda: find(fresh(), "heading", name="1.5 GB ready to review"))
        frame = find(fresh(), "frame", name="Quillmere")
        page = find(frame, "document web")
        assert page is not None and page.get_name().startswith("Quillmere"), "the page's title"
        shots.take("shipped-overview")
        print("ok   the window shows the page")

        drive_row = find(frame, "push button", contains="Google Drive Previewing")
        assert drive_row is not None, "the Drive row of the Overview"
        Atspi.Action.do_action(drive_row, 0)
        wait_for("the Drive dialog", lambda: find(fresh(), "dialog", name="Google Drive connection"))

        def dialog_texts():
            shown = find(fresh(), "dialog", name="Google Drive connection")
            return texts(shown) if shown is not None else []

        shown = wait_for("the status message in the Drive dialog",
                         lambda: (lambda t: t if STATUS_MESSAGE in t else None)(dialog_texts()))
        assert "Developer setup required" in shown, shown
        assert NO_STATUS_YET not in shown, shown
        shots.take("shipped-drive-status")
        print("ok   the bridge answers google_drive_status")
        assert program.poll() is None, "the program is still running"
    except AssertionError as error:
        print(f"FAIL shipped smoke test: {error}")
        found = application(program.pid)
        if found is not None:
            print("accessibility tree:")
            for node, (role, name, text) in nodes(found):
                print(f"  {role}: {name[:60]!r} {text[:60]!r}")
        try:
            print(f"screenshot of the failure: {shots.take('failure')}")
        except (subprocess.CalledProcessError, OSError):
            pass
        return 1
    finally:
        program.terminate()
        program.wait()
    print("shipped smoke test passed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
