#!/usr/bin/env python3
"""A person's loads in Tavro side by side with GNOME Web and Chromium: an
address typed into the address field, and a link clicked on a page.

The programs run as bench/StartupPeers.py runs them (its docstring says how:
a network namespace with only the loopback device up, a private Xvfb display,
a fresh profile and session bus for every launch, pages served by this script
on 127.0.0.1, and 127.0.0.2 for a second site). Within every round the
programs take turns, so that a busy machine slows all of them alike.

Every launch starts the program with no address, waits for its window, and
then does what a person does, each step once the page before it has loaded
and the program has settled:

  typed, first page    Ctrl+L, the address, Return: the first page of the
                       window (Tavro opens it in a new tab, the peers in the
                       tab they start with)
  typed, over a page   the same over the page just loaded (the current tab)
  link, same site      a click on a link of that page to another page of the
                       same site
  link, other site     a click on a link to a page of another site (another
                       web process for the engines that keep one per site)
  typed, new tab       Ctrl+T, the address, Return

Each is timed from the Return's key press (the click's release) sent through
XTest to the page's `load` event, which the page tells the server by fetching
a beacon. The page also sends its own navigation timing, from which the table
below the first gives when the request reached the server and when the page's
DOMContentLoaded came, both counted from the Return or the click.

Usage: bench/PageLoadPeers.py [--tavro NAME=PATH]... [--rounds N]
       [--env NAME:VARIABLE=VALUE]... [--no-peers] [--keep FOLDER]
A plain PATH is named "Tavro"; none given: build/tavro.
"""

import argparse
import ctypes
import ctypes.util
import http.server
import os
import shutil
import subprocess
import sys
import tempfile
import threading
import time
import urllib.parse

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import StartupPeers as peers  # noqa: E402

WAIT_LIMIT = peers.WAIT_LIMIT
# How long a program is left alone after its window shows and after each
# load, so that the next step finds it idle as a person's would.
SETTLE = 1.5
# Between opening the address field and typing, and typing and Return: the
# peers fill their completion lists meanwhile.
FIELD_PAUSE = 0.5
SECOND_SITE = "127.0.0.2"

# Chromium's new tab leaves the keyboard on its page without a window
# manager; Ctrl+L gives it to the address field.
NEW_TAB_KEYS = {"Chromium": "ctrl+t ctrl+l"}

STEPS = ("typed, first page", "typed, over a page", "link, same site", "link, other site", "typed, new tab")

# ---------------------------------------------------------------------------
# Pages

TIMING_SCRIPT = """<script>
addEventListener('load', () => {
  const q = new URLSearchParams(location.search);
  const n = performance.getEntriesByType('navigation')[0];
  const at = (v) => (performance.timeOrigin + v).toFixed(1);
  const send = () => fetch('/beacon?t=' + q.get('t') + '&start=' + at(0) + '&request=' + at(n.requestStart) +
        '&response=' + at(n.responseEnd) + '&dcl=' + at(n.domContentLoadedEventStart) +
        '&load=' + at(n.loadEventStart) + (n.activationStart ? '&shown=' + at(n.activationStart) : ''),
        { cache: 'no-store' });
  // A page loaded ahead while the address was typed counts once shown.
  if (document.prerendering)
    document.addEventListener('prerenderingchange', send, { once: true });
  else
    send();
});
</script>"""


def page(title, link):
    # The link covers the whole page, so that a click anywhere in it follows.
    anchor = ""
    if link:
        anchor = ("<a id=next href='%s' style='position:fixed;inset:0;display:block;background:#eef'>"
                  "Next page</a>" % link)
    return ("<!doctype html><html><head><meta charset=utf-8><title>%s</title>%s</head>"
            "<body><h1>%s</h1><p>Served on 127.0.0.x by the page-load benchmark.</p>%s</body></html>"
            % (title, TIMING_SCRIPT, title, anchor)).encode()


class Pages:
    def __init__(self):
        self.lock = threading.Lock()
        self.requests = {}  # token -> arrival of the page's request (monotonic)
        self.beacons = {}  # token -> (arrival (monotonic), the page's timing (epoch ms))
        # Epoch milliseconds to monotonic seconds: the page's timing is in
        # the former.
        self.epoch_offset = time.time() - time.monotonic()

    def requested(self, token):
        with self.lock:
            self.requests.setdefault(token, time.monotonic())

    def beacon(self, token, timing):
        with self.lock:
            self.beacons.setdefault(token, (time.monotonic(), timing))

    def loaded(self, token):
        with self.lock:
            return self.beacons.get(token)

    def request_of(self, token):
        with self.lock:
            return self.requests.get(token)

    def monotonic(self, epoch_ms):
        return epoch_ms / 1000 - self.epoch_offset


def serve(pages, host, port=0):
    class Handler(http.server.BaseHTTPRequestHandler):
        protocol_version = "HTTP/1.1"

        def log_message(self, *args):
            pass

        def send(self, body, kind):
            self.send_response(200)
            self.send_header("Content-Type", kind)
            self.send_header("Content-Length", str(len(body)))
            self.send_header("Cache-Control", "no-store")
            self.end_headers()
            self.wfile.write(body)

        def do_GET(self):
            url = urllib.parse.urlsplit(self.path)
            query = urllib.parse.parse_qs(url.query)
            token = query.get("t", [""])[0]
            if url.path == "/beacon":
                timing = {k: float(v[0]) for k, v in query.items() if k != "t"}
                pages.beacon(token, timing)
                self.send(b"", "text/plain")
            elif url.path == "/page":
                pages.requested(token)
                self.send(page(query.get("title", ["Page"])[0], query.get("next", [""])[0]), "text/html; charset=utf-8")
            else:
                self.send_response(404)
                self.send_header("Content-Length", "0")
                self.end_headers()

    server = http.server.ThreadingHTTPServer((host, port), Handler)
    server.daemon_threads = True
    threading.Thread(target=server.serve_forever, daemon=True).start()
    return server.server_address[1]


# ---------------------------------------------------------------------------
# Input: the timed key press and click go through XTest, so that the moment
# they reach the display is known; typing goes through xdotool.


class Input:
    def __init__(self, display_name):
        self.display_name = display_name
        self.x = ctypes.CDLL(ctypes.util.find_library("X11"))
        self.xtst = ctypes.CDLL(ctypes.util.find_library("Xtst"))
        self.x.XOpenDisplay.restype = ctypes.c_void_p
        self.x.XOpenDisplay.argtypes = [ctypes.c_char_p]
        self.x.XStringToKeysym.restype = ctypes.c_ulong
        self.x.XStringToKeysym.argtypes = [ctypes.c_char_p]
        self.x.XKeysymToKeycode.restype = ctypes.c_ubyte
        self.x.XKeysymToKeycode.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
        self.x.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
        self.x.XCloseDisplay.argtypes = [ctypes.c_void_p]
        self.xtst.XTestFakeKeyEvent.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_int, ctypes.c_ulong]
        self.xtst.XTestFakeButtonEvent.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_int, ctypes.c_ulong]
        self.display = self.x.XOpenDisplay(display_name.encode())
        if not self.display:
            raise RuntimeError("cannot open display " + display_name)

    def close(self):
        self.x.XCloseDisplay(self.display)

    def xdotool(self, *arguments):
        subprocess.run(["xdotool"] + list(arguments), env=dict(os.environ, DISPLAY=self.display_name),
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=WAIT_LIMIT)

    def press_return(self):
        """Presses and releases Return; gives when the press reached the display."""
        code = self.x.XKeysymToKeycode(self.display, self.x.XStringToKeysym(b"Return"))
        self.xtst.XTestFakeKeyEvent(self.display, code, 1, 0)
        self.x.XSync(self.display, 0)
        pressed = time.monotonic()
        self.xtst.XTestFakeKeyEvent(self.display, code, 0, 0)
        self.x.XSync(self.display, 0)
        return pressed

    def click(self):
        """Clicks where the pointer is; gives when the release reached the display."""
        self.xtst.XTestFakeButtonEvent(self.display, 1, 1, 0)
        self.x.XSync(self.display, 0)
        time.sleep(0.03)
        self.xtst.XTestFakeButtonEvent(self.display, 1, 0, 0)
        self.x.XSync(self.display, 0)
        return time.monotonic()


# ---------------------------------------------------------------------------
# A launch


class Session:
    def __init__(self, display, ports, pages, watcher, log_folder):
        self.display = display
        self.ports = ports  # host -> port
        self.pages = pages
        self.watcher = watcher
        self.log_folder = log_folder
        self.launcher = peers.Launcher(display, ports["127.0.0.1"], pages, watcher, log_folder)
        self.input = Input(display)
        self.count = 0

    def address(self, host, token, title, link=""):
        query = {"t": token, "title": title}
        if link:
            query["next"] = link
        return "http://%s:%d/page?%s" % (host, self.ports[host], urllib.parse.urlencode(query))

    def wait_loaded(self, token, since):
        deadline = since + WAIT_LIMIT
        while time.monotonic() < deadline:
            loaded = self.pages.loaded(token)
            if loaded:
                return loaded
            time.sleep(0.002)
        return None

    def measure(self, token, since):
        """The step's times from `since`, or Nones when the page never loaded."""
        loaded = self.wait_loaded(token, since)
        if not loaded:
            return {"load": None, "request": None, "dcl": None}
        arrival, timing = loaded
        request = self.pages.request_of(token)
        result = {"load": arrival - since, "request": None if request is None else request - since,
                  "dcl": self.pages.monotonic(timing["dcl"]) - since if "dcl" in timing else None}
        return result

    def type_address(self, keys, address):
        self.input.xdotool("mousemove", str(self.pointer[0]), str(self.pointer[1]), "key", "--delay", "200",
                           *keys.split())
        time.sleep(FIELD_PAUSE)
        self.input.xdotool("type", "--delay", "8", address)
        time.sleep(FIELD_PAUSE)
        return self.input.press_return()

    def run(self, program, profile):
        self.count += 1
        base = "%d-%d" % (os.getpid(), self.count)
        token = {step: "%s-%d" % (base, i) for i, step in enumerate(STEPS)}
        # The pages of one launch: each link leads to the next step's page.
        other = self.address(SECOND_SITE, token["link, other site"], "Other site")
        same = self.address("127.0.0.1", token["link, same site"], "Same site", other)
        over = self.address("127.0.0.1", token["typed, over a page"], "Typed over a page", same)
        first = self.address("127.0.0.1", token["typed, first page"], "Typed first")
        new_tab = self.address("127.0.0.1", token["typed, new tab"], "Typed in a new tab")

        env = self.launcher.base_env(profile)
        env.update(program.env_for(profile))
        env.update(program.extra_env)
        bus = peers.Bus()
        env["DBUS_SESSION_BUS_ADDRESS"] = bus.address
        log = open(os.path.join(self.log_folder, "%03d-%s.log" % (self.count, program.name.replace(" ", ""))), "w")
        seen = {}
        start = time.monotonic()
        process = subprocess.Popen(program.argv_for(profile, []), env=env, stdout=log, stderr=log,
                                   stdin=subprocess.DEVNULL, start_new_session=True)
        try:
            window = None
            while time.monotonic() < start + WAIT_LIMIT and process.poll() is None:
                window = self.watcher.geometry_after(start)
                if window:
                    break
                time.sleep(0.01)
            if not window:
                return seen
            x, y, width, height = window
            # In the page pane of every program: right of Tavro's sidebar,
            # below the peers' tool bars.
            self.pointer = (x + int(width * 0.7), y + int(height * 0.6))
            time.sleep(SETTLE)

            def step(name, action):
                if process.poll() is not None:
                    return
                since = action()
                seen[name] = self.measure(token[name], since)
                print("%-10s %-20s load %s request %s DOMContentLoaded %s" % (
                    program.name, name, peers.fmt(seen[name]["load"]), peers.fmt(seen[name]["request"]),
                    peers.fmt(seen[name]["dcl"])), file=sys.stderr, flush=True)
                time.sleep(SETTLE)

            def click():
                # The pointer rests on the link first, as a person's would.
                self.input.xdotool("mousemove", str(self.pointer[0] + 1), str(self.pointer[1]))
                self.input.xdotool("mousemove", str(self.pointer[0]), str(self.pointer[1]))
                time.sleep(0.2)
                return self.input.click()

            step("typed, first page", lambda: self.type_address("ctrl+l", first))
            step("typed, over a page", lambda: self.type_address("ctrl+l", over))
            step("link, same site", click)
            step("link, other site", click)
            step("typed, new tab", lambda: self.type_address(NEW_TAB_KEYS.get(program.name, "ctrl+t"), new_tab))
        finally:
            peers.stop(process)
            bus.stop()
            log.close()
        return seen


# ---------------------------------------------------------------------------


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--tavro", action="append", default=[], help="NAME=PATH or PATH of a tavro program")
    parser.add_argument("--rounds", type=int, default=5)
    parser.add_argument("--env", action="append", default=[],
                        help="NAME:VARIABLE=VALUE, set for the tavro program called NAME only")
    parser.add_argument("--no-peers", action="store_true")
    parser.add_argument("--keep", help="folder for the programs' output")
    args = parser.parse_args()
    peers.enter_namespace(__file__)

    programs = []
    for given in args.tavro or ["build/tavro"]:
        name, _, path = given.rpartition("=")
        programs.append(peers.tavro_program(name or "Tavro", os.path.abspath(path)))
    for given in args.env:
        name, _, assignment = given.partition(":")
        variable, _, value = assignment.partition("=")
        for program in programs:
            if program.name == name:
                program.extra_env[variable] = value
    if not args.no_peers:
        programs += peers.peers()
    reference_names = {"GNOME Web", "Chromium"}

    scratch = tempfile.mkdtemp(prefix="tavro-page-load-peers-")
    logs = args.keep or os.path.join(scratch, "logs")
    os.makedirs(logs, exist_ok=True)
    xvfb, display = peers.start_display()
    watcher = None
    session = None
    try:
        pages = Pages()
        ports = {"127.0.0.1": serve(pages, "127.0.0.1")}
        ports[SECOND_SITE] = serve(pages, SECOND_SITE)
        watcher = peers.MapWatcher(display)
        session = Session(display, ports, pages, watcher, logs)
        seen = {p.name: {step: [] for step in STEPS} for p in programs}
        load_before = os.getloadavg()
        for round_number in range(args.rounds):
            order = programs[round_number % len(programs):] + programs[:round_number % len(programs)]
            for program in order:
                profile = peers.fresh_profile(scratch, program)
                for step, result in session.run(program, profile).items():
                    seen[program.name][step].append(result)
                shutil.rmtree(profile, ignore_errors=True)
        out = []
        for field, title in (("load", "Return or click → load event (median, runs)"),
                             ("request", "→ request at the server"), ("dcl", "→ DOMContentLoaded")):
            rows = [(step, {name: peers.milliseconds([r[field] for r in runs[step]]) for name, runs in seen.items()})
                    for step in STEPS]
            out.append(peers.table(title, rows, programs, reference_names))
        spread = ["| Return or click → load event (min–max) | " + " | ".join(p.name for p in programs) + " |",
                  "|---|" + "---|" * len(programs)]
        for step in STEPS:
            cells = []
            for program in programs:
                values = [r["load"] * 1000 for r in seen[program.name][step] if r["load"] is not None]
                cells.append("%.0f–%.0f" % (min(values), max(values)) if values else "-")
            spread.append("| %s | %s |" % (step, " | ".join(cells)))
        out.append("\n".join(spread))
        load_after = os.getloadavg()
        out.append("Load average (1, 5, 15 min): %.2f %.2f %.2f before, %.2f %.2f %.2f after; %d processors"
                   % (load_before + load_after + (os.cpu_count(),)))
        print("\n\n".join(out))
    finally:
        if session:
            session.input.close()
        if watcher:
            watcher.stop()
        xvfb.terminate()
        xvfb.wait()
        if not args.keep:
            shutil.rmtree(scratch, ignore_errors=True)


if __name__ == "__main__":
    main()
