#!/usr/bin/env python3
"""Start-up and memory of Tavro side by side with GNOME Web and Chromium.

Every program runs as a person starts it: its own process tree, its own
session bus, a profile folder of its own, on a private Xvfb display, inside a
network namespace with only the loopback device up (nothing any of them does
leaves this machine). The pages come from a server in this script on
127.0.0.1; a page tells it about its `load` event by fetching a beacon
address, so "exec -> load event" is the time from starting the program to
the beacon's arrival. "exec -> first window" is the time to the MapNotify of
the program's first top-level window (watched on the display's root window).
The programs take turns within every round, so that a busy machine slows all
of them alike.

  startup   small page named on the command line; a fresh profile, then the
            same profile again (warm: the second launch)
  memory    the heavy page in 1 and in 8 tabs, fresh profile; the PSS of the
            program's whole process tree (/proc/PID/smaps_rollup) once every
            tab has loaded and the tree has settled (4 s), and again once the
            tabs have been out of sight for a while (15 s): WebKit keeps the
            last frame of a page that left the screen for 10 s when it paints
            without compositing

Usage: bench/StartupPeers.py [--tavro NAME=PATH]... [--rounds N]
       [--memory-rounds N] [--no-peers] [--only startup|memory]
A plain PATH is named "Tavro". `make bench` runs it for build/tavro.
"""

import argparse
import ctypes
import ctypes.util
import http.server
import json
import os
import random
import select
import shutil
import signal
import statistics
import struct
import subprocess
import sys
import tempfile
import threading
import time
import urllib.parse
import zlib

NAMESPACE_MARK = "TAVRO_BENCH_IN_NAMESPACE"
WAIT_LIMIT = 60.0
SETTLE = 4.0
# The second reading of a memory run, counted from the same moment.
SETTLE_LATER = 15.0

# ---------------------------------------------------------------------------
# Pages


def png(width, height, seed):
    """An opaque PNG of noise: decoding it costs what a photo would."""
    rng = random.Random(seed)
    stride = width * 3
    pixels = rng.randbytes(stride * height)
    raw = b"".join(b"\x00" + pixels[y * stride:(y + 1) * stride] for y in range(height))

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)

    header = struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)
    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(raw, 6)) + chunk(b"IEND", b"")


BEACON_SCRIPT = """<script>
addEventListener('load', () => {
  const q = new URLSearchParams(location.search);
  fetch('/beacon?t=' + q.get('t') + '&i=' + (q.get('i') || '0'), { cache: 'no-store' });
});
</script>"""

SMALL_PAGE = ("<!doctype html><html><head><meta charset=utf-8><title>Small page</title>" + BEACON_SCRIPT +
              "</head><body><h1>Small page</h1><p>Served on 127.0.0.1 by the start-up benchmark.</p></body></html>")


def heavy_page():
    """A long article page of the usual sort: a big DOM, many style rules,
    images, a sizeable script that builds more of the page on load."""
    words = ("lorem ipsum dolor sit amet consectetur adipiscing elit sed do eiusmod tempor incididunt ut labore "
             "et dolore magna aliqua enim ad minim veniam quis nostrud exercitation ullamco laboris nisi").split()
    rng = random.Random(15)
    css = ["body{font:16px/1.5 sans-serif;margin:0;background:#fafafa}",
           "header{position:sticky;top:0;background:linear-gradient(#fff,#eee);box-shadow:0 2px 6px rgba(0,0,0,.2);padding:8px}",
           "article{margin:16px auto;max-width:860px;background:#fff;border-radius:8px;box-shadow:0 1px 4px rgba(0,0,0,.15);padding:16px}",
           "img{width:100%;height:auto;border-radius:6px}"]
    for i in range(1500):
        css.append(".c%d{color:#%06x;margin-left:%dpx;border-left:%dpx solid #%06x}" %
                   (i, rng.randrange(1 << 24), i % 13, i % 4, rng.randrange(1 << 24)))
    body = ["<header><nav>" + "".join("<a href='#s%d'>Section %d</a> " % (i, i) for i in range(40)) + "</nav></header>"]
    for s in range(120):
        paragraphs = []
        for p in range(12):
            text = " ".join(rng.choice(words) for _ in range(60))
            paragraphs.append("<p class='c%d'>%s <a href='#s%d'>more</a></p>" % (rng.randrange(1500), text, s))
        image = "<img src='/image/%d.png' alt=''>" % (s % 8) if s % 15 == 0 else ""
        body.append("<article id='s%d'><h2>Section %d</h2>%s%s<table>%s</table></article>" %
                    (s, s, image, "".join(paragraphs),
                     "".join("<tr>" + "".join("<td>%d</td>" % (r * c) for c in range(8)) + "</tr>" for r in range(10))))
    # Data a page's framework would ship, and work done with it on load.
    data = json.dumps([{"id": i, "name": " ".join(rng.choice(words) for _ in range(6)), "score": rng.random()}
                       for i in range(12000)])
    script = ("<script>const DATA=" + data + ";"
              "addEventListener('DOMContentLoaded',()=>{const list=document.createElement('ol');"
              "for(const row of DATA.slice().sort((a,b)=>a.score-b.score).slice(0,3000)){"
              "const li=document.createElement('li');li.textContent=row.name+' '+row.score.toFixed(3);"
              "li.className='c'+(row.id%1500);list.appendChild(li);}document.body.appendChild(list);});</script>")
    return ("<!doctype html><html><head><meta charset=utf-8><title>Heavy page</title><style>" + "\n".join(css) +
            "</style>" + script + BEACON_SCRIPT + "</head><body>" + "".join(body) + "</body></html>")


class Pages:
    def __init__(self):
        self.small = SMALL_PAGE.encode()
        self.heavy = heavy_page().encode()
        self.images = [png(1280, 800, seed) for seed in range(8)]
        self.beacons = {}  # token -> {tab index: arrival (monotonic)}
        self.lock = threading.Lock()

    def beacon(self, token, index):
        with self.lock:
            self.beacons.setdefault(token, {}).setdefault(index, time.monotonic())

    def arrived(self, token):
        with self.lock:
            return dict(self.beacons.get(token, {}))


def serve(pages):
    class Handler(http.server.BaseHTTPRequestHandler):
        protocol_version = "HTTP/1.1"

        def log_message(self, *args):
            pass

        def send(self, body, kind, cache=True):
            self.send_response(200)
            self.send_header("Content-Type", kind)
            self.send_header("Content-Length", str(len(body)))
            self.send_header("Cache-Control", "max-age=3600" if cache else "no-store")
            self.end_headers()
            self.wfile.write(body)

        def do_GET(self):
            url = urllib.parse.urlsplit(self.path)
            query = urllib.parse.parse_qs(url.query)
            if url.path == "/beacon":
                pages.beacon(query.get("t", [""])[0], query.get("i", ["0"])[0])
                self.send(b"", "text/plain", cache=False)
            elif url.path == "/small":
                self.send(pages.small, "text/html; charset=utf-8", cache=False)
            elif url.path == "/heavy":
                self.send(pages.heavy, "text/html; charset=utf-8", cache=False)
            elif url.path.startswith("/image/"):
                self.send(pages.images[int(url.path[7:].split(".")[0]) % 8], "image/png")
            else:
                self.send_response(404)
                self.send_header("Content-Length", "0")
                self.end_headers()

    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    server.daemon_threads = True
    threading.Thread(target=server.serve_forever, daemon=True).start()
    return server.server_address[1]


# ---------------------------------------------------------------------------
# The display: top-level windows mapped on the root window.


class MapWatcher:
    MAP_NOTIFY = 19
    SUBSTRUCTURE_NOTIFY_MASK = 1 << 19

    def __init__(self, display_name):
        self.x = ctypes.CDLL(ctypes.util.find_library("X11"))
        self.x.XOpenDisplay.restype = ctypes.c_void_p
        self.x.XOpenDisplay.argtypes = [ctypes.c_char_p]
        self.x.XDefaultRootWindow.restype = ctypes.c_ulong
        self.x.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
        self.x.XSelectInput.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_long]
        self.x.XNextEvent.argtypes = [ctypes.c_void_p, ctypes.c_void_p]
        self.x.XGetWindowAttributes.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_void_p]
        self.x.XFlush.argtypes = [ctypes.c_void_p]
        self.x.XGetGeometry.argtypes = [ctypes.c_void_p, ctypes.c_ulong] + [ctypes.c_void_p] * 7
        self.display_name = display_name
        self.display = self.x.XOpenDisplay(display_name.encode())
        if not self.display:
            raise RuntimeError("cannot open display " + display_name)
        self.x.XSelectInput(self.display, self.x.XDefaultRootWindow(self.display), self.SUBSTRUCTURE_NOTIFY_MASK)
        self.x.XFlush(self.display)
        self.x.XPending.argtypes = [ctypes.c_void_p]
        self.x.XConnectionNumber.argtypes = [ctypes.c_void_p]
        self.x.XCloseDisplay.argtypes = [ctypes.c_void_p]
        self.maps = []
        self.windows = {}  # time of a map -> the window mapped
        self.lock = threading.Lock()
        self.stopping = threading.Event()
        self.thread = threading.Thread(target=self.run, daemon=True)
        self.thread.start()

    def stop(self):
        # Before the display goes: Xlib ends the process when its server vanishes.
        self.stopping.set()
        self.thread.join()
        self.x.XCloseDisplay(self.display)

    def run(self):
        event = ctypes.create_string_buffer(192)
        attributes = ctypes.create_string_buffer(256)
        connection = self.x.XConnectionNumber(self.display)
        while not self.stopping.is_set():
            if not self.x.XPending(self.display):
                select.select([connection], [], [], 0.1)
                continue
            self.x.XNextEvent(self.display, event)
            when = time.monotonic()
            kind = struct.unpack_from("i", event, 0)[0]
            if kind != self.MAP_NOTIFY:
                continue
            window = struct.unpack_from("L", event, 40)[0]
            override_redirect = struct.unpack_from("i", event, 48)[0]
            if override_redirect:
                continue
            # Splash-sized helper windows are not the browser window.
            if self.x.XGetWindowAttributes(self.display, window, attributes):
                width, height = struct.unpack_from("ii", attributes, 8)
                if width < 200 or height < 200:
                    continue
            with self.lock:
                self.maps.append(when)
                self.windows[when] = window

    def first_after(self, start):
        with self.lock:
            later = [t for t in self.maps if t >= start]
        return min(later) if later else None

    def geometry_after(self, start):
        """Place and size (x, y, width, height) of the first window mapped
        since `start`, read now (a program may size its window after mapping
        it); none before it maps."""
        first = self.first_after(start)
        if first is None:
            return None
        with self.lock:
            window = self.windows[first]
        values = [ctypes.c_ulong()] + [ctypes.c_int(), ctypes.c_int()] + [ctypes.c_uint() for _ in range(4)]
        # A connection of its own: the watcher's belongs to its thread.
        display = self.x.XOpenDisplay(self.display_name.encode())
        try:
            if not self.x.XGetGeometry(display, window, *[ctypes.byref(v) for v in values]):
                return None
        finally:
            self.x.XCloseDisplay(display)
        return tuple(v.value for v in values[1:5])


# ---------------------------------------------------------------------------
# Process trees


def children_map():
    children = {}
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open("/proc/%s/stat" % entry) as f:
                stat = f.read()
        except OSError:
            continue
        ppid = int(stat[stat.rfind(")") + 2:].split()[1])
        children.setdefault(ppid, []).append(int(entry))
    return children


def tree(pid):
    children = children_map()
    found, todo = [], [pid]
    while todo:
        p = todo.pop()
        found.append(p)
        todo.extend(children.get(p, []))
    return found


def pss_kb(pid):
    try:
        with open("/proc/%d/smaps_rollup" % pid) as f:
            for line in f:
                if line.startswith("Pss:"):
                    return int(line.split()[1])
    except OSError:
        pass
    return 0


def comm(pid):
    try:
        with open("/proc/%d/comm" % pid) as f:
            return f.read().strip()
    except OSError:
        return "?"


def tree_pss(pid):
    parts = {}
    for p in tree(pid):
        kb = pss_kb(p)
        if kb:
            parts.setdefault(comm(p), []).append(kb)
    return sum(sum(v) for v in parts.values()), parts


# ---------------------------------------------------------------------------
# Programs


class Program:
    def __init__(self, name, argv_for, env_for=None):
        self.name = name
        self.argv_for = argv_for
        self.env_for = env_for or (lambda profile: {})
        self.extra_env = {}


def tavro_program(name, path):
    def env_for(profile):
        return {"XDG_CONFIG_HOME": os.path.join(profile, "config"), "XDG_DATA_HOME": os.path.join(profile, "data"),
                "XDG_CACHE_HOME": os.path.join(profile, "cache")}
    return Program(name, lambda profile, urls: [path] + urls, env_for)


def prepare_tavro_profile(profile):
    # Launching asks for the weekly filter-list update, which would fetch the
    # published lists: these were updated just now (the fetch would fail in
    # the namespace anyway, at a cost that is not start-up's). The first-run
    # setup is marked done, as the peers greet a fresh profile with none.
    config = os.path.join(profile, "config", "tavro")
    os.makedirs(config, exist_ok=True)
    now = time.strftime("%Y-%m-%dT%H:%M:%SZ", time.gmtime())
    with open(os.path.join(config, "com.tavro.browser.json"), "w") as f:
        json.dump({"filterListsUpdatedAt": now, "mac.setupPending": False}, f)


def peers():
    root = os.geteuid() == 0
    web = Program("GNOME Web", lambda profile, urls: ["epiphany-browser"] + urls)
    chromium_flags = ["--no-first-run", "--no-default-browser-check", "--password-store=basic",
                      "--disable-background-networking", "--disable-component-update"]
    if root:
        chromium_flags.append("--no-sandbox")
    chromium = Program("Chromium", lambda profile, urls: ["chromium", "--user-data-dir=" + os.path.join(profile, "chromium")]
                       + chromium_flags + urls)
    found = []
    for program, binary in ((web, "epiphany-browser"), (chromium, "chromium")):
        if shutil.which(binary):
            found.append(program)
        else:
            print("note: %s is not installed (scripts/install-deps --bench); left out" % binary, file=sys.stderr)
    return found


class Bus:
    def __init__(self):
        self.process = subprocess.Popen(["dbus-daemon", "--session", "--nofork", "--print-address=1"],
                                        stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        self.address = self.process.stdout.readline().strip()

    def stop(self):
        self.process.terminate()
        try:
            self.process.wait(10)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()


class Launcher:
    def __init__(self, display, port, pages, watcher, log_folder):
        self.display = display
        self.port = port
        self.pages = pages
        self.watcher = watcher
        self.log_folder = log_folder
        self.count = 0

    def base_env(self, profile):
        home = os.path.join(profile, "home")
        runtime = os.path.join(profile, "run")
        for folder in (home, runtime):
            os.makedirs(folder, mode=0o700, exist_ok=True)
        env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "DISPLAY": self.display, "HOME": home,
               "XDG_RUNTIME_DIR": runtime, "LANG": "C.UTF-8", "USER": os.environ.get("USER", "bench"),
               "XDG_CONFIG_HOME": os.path.join(home, ".config"), "XDG_DATA_HOME": os.path.join(home, ".local/share"),
               "XDG_CACHE_HOME": os.path.join(home, ".cache")}
        for passed in ("GSK_RENDERER", "GDK_DEBUG", "WEBKIT_DISABLE_COMPOSITING_MODE", "WEBKIT_FORCE_COMPOSITING_MODE",
                       "WEBKIT_DISABLE_DMABUF_RENDERER", "WEBKIT_WEB_RENDER_DEVICE_FILE", "LIBGL_ALWAYS_SOFTWARE",
                       "TAVRO_LOG_STARTUP"):
            if passed in os.environ:
                env[passed] = os.environ[passed]
        return env

    def next_tab(self):
        env = dict(os.environ, DISPLAY=self.display)
        # Without a window manager the keyboard goes to the window under the pointer.
        subprocess.run(["xdotool", "mousemove", "600", "400", "key", "ctrl+Tab"], env=env,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

    def launch(self, program, profile, page, tabs, measure_pss):
        """Runs the program once; gives a dict of what was seen."""
        self.count += 1
        token = "%d-%d" % (os.getpid(), self.count)
        urls = ["http://127.0.0.1:%d/%s?t=%s&i=%d" % (self.port, page, token, i) for i in range(tabs)]
        env = self.base_env(profile)
        env.update(program.env_for(profile))
        env.update(program.extra_env)
        bus = Bus()
        env["DBUS_SESSION_BUS_ADDRESS"] = bus.address
        log = open(os.path.join(self.log_folder, "%03d-%s.log" % (self.count, program.name.replace(" ", ""))), "w")
        result = {"window": None, "load": None, "loaded": 0, "pss": None, "parts": None, "pss_later": None,
                  "parts_later": None}
        start = time.monotonic()
        process = subprocess.Popen(program.argv_for(profile, urls), env=env, stdout=log, stderr=log,
                                   stdin=subprocess.DEVNULL, start_new_session=True)
        try:
            deadline = start + WAIT_LIMIT
            switches, switched_at = 0, 0.0
            while time.monotonic() < deadline and process.poll() is None:
                arrived = self.pages.arrived(token)
                if result["window"] is None:
                    shown = self.watcher.first_after(start)
                    if shown is not None:
                        result["window"] = shown - start
                if len(arrived) >= tabs and result["window"] is not None:
                    break
                # A program that loads a tab only once it is looked at sees
                # every tab in turn: Ctrl+Tab once the tab shown has loaded.
                now = time.monotonic()
                if tabs > 1 and arrived and (len(arrived) > switches or now - switched_at > 5):
                    self.next_tab()
                    switches, switched_at = switches + 1, now
                time.sleep(0.002)
            arrived = self.pages.arrived(token)
            result["loaded"] = len(arrived)
            if arrived:
                # The first tab to load: a program may show the last one named first.
                result["load"] = min(arrived.values()) - start
            if measure_pss and process.poll() is None:
                time.sleep(SETTLE)
                result["pss"], result["parts"] = tree_pss(process.pid)
                time.sleep(SETTLE_LATER - SETTLE)
                if process.poll() is None:
                    result["pss_later"], result["parts_later"] = tree_pss(process.pid)
        finally:
            stop(process)
            bus.stop()
            log.close()
        return result


def stop(process):
    members = tree(process.pid)
    if process.poll() is None:
        process.send_signal(signal.SIGTERM)
        try:
            process.wait(20)
        except subprocess.TimeoutExpired:
            pass
    # Whatever of the tree is left (helpers that outlive their parent).
    for pid in members + [process.pid]:
        try:
            os.kill(pid, signal.SIGKILL)
        except OSError:
            pass
    try:
        os.killpg(process.pid, signal.SIGKILL)
    except OSError:
        pass
    process.wait()


# ---------------------------------------------------------------------------
# Runs and tables


def milliseconds(values):
    values = [v for v in values if v is not None]
    if not values:
        return "-", None
    median = statistics.median(values) * 1000
    return "%.0f ms (%d)" % (median, len(values)), median


def megabytes(values):
    values = [v for v in values if v is not None]
    if not values:
        return "-", None
    median = statistics.median(values) / 1024
    return "%.0f MB" % median, median


def table(title, rows, programs, reference_names):
    """rows: [(label, {program: (text, number)})]"""
    header = "| %s | %s |" % (title, " | ".join(p.name for p in programs))
    ratios = []
    tavros = [p for p in programs if p.name not in reference_names]
    references = [p for p in programs if p.name in reference_names]
    for t in tavros:
        for r in references:
            ratios.append((t, r))
    if ratios:
        header = header[:-1] + "| " + " | ".join("%s / %s" % (t.name, r.name) for t, r in ratios) + " |"
    lines = [header, "|" + "---|" * (1 + len(programs) + len(ratios))]
    for label, cells in rows:
        line = "| %s | %s |" % (label, " | ".join(cells[p.name][0] for p in programs))
        if ratios:
            parts = []
            for t, r in ratios:
                a, b = cells[t.name][1], cells[r.name][1]
                parts.append("%.2f" % (a / b) if a is not None and b else "-")
            line = line[:-1] + "| " + " | ".join(parts) + " |"
        lines.append(line)
    return "\n".join(lines)


def fresh_profile(scratch, program):
    profile = tempfile.mkdtemp(prefix="profile-", dir=scratch)
    if program.name.startswith("Tavro"):
        prepare_tavro_profile(profile)
    return profile


def startup_runs(launcher, programs, rounds, scratch):
    seen = {p.name: {"fresh": [], "warm": []} for p in programs}
    for round_number in range(rounds):
        order = programs[round_number % len(programs):] + programs[:round_number % len(programs)]
        for program in order:
            profile = fresh_profile(scratch, program)
            for kind in ("fresh", "warm"):
                result = launcher.launch(program, profile, "small", 1, False)
                seen[program.name][kind].append(result)
                print("startup %d %-10s %-5s window %s load %s" % (round_number, program.name, kind,
                      fmt(result["window"]), fmt(result["load"])), file=sys.stderr, flush=True)
            shutil.rmtree(profile, ignore_errors=True)
    rows = []
    for kind in ("fresh", "warm"):
        for field, label in (("window", "exec → first window"), ("load", "exec → load event")):
            rows.append(("%s, small page, %s profile" % (label, kind),
                         {name: milliseconds([r[field] for r in runs[kind]]) for name, runs in seen.items()}))
    return rows, seen


def memory_runs(launcher, programs, rounds, scratch):
    seen = {p.name: {1: [], 8: []} for p in programs}
    for round_number in range(rounds):
        order = programs[round_number % len(programs):] + programs[:round_number % len(programs)]
        for tabs in (1, 8):
            for program in order:
                profile = fresh_profile(scratch, program)
                result = launcher.launch(program, profile, "heavy", tabs, True)
                shutil.rmtree(profile, ignore_errors=True)
                seen[program.name][tabs].append(result)
                print("memory %d %-10s %d tabs: loaded %d, load %s, PSS %s kB %s; %.0f s: %s kB %s" % (
                    round_number, program.name, tabs, result["loaded"], fmt(result["load"]), result["pss"],
                    summary(result["parts"]), SETTLE_LATER, result["pss_later"], summary(result["parts_later"])),
                    file=sys.stderr, flush=True)
    rows = [("exec → load event, heavy page", {n: milliseconds([r["load"] for r in s[1]]) for n, s in seen.items()})]
    for field, after in (("pss", SETTLE), ("pss_later", SETTLE_LATER)):
        for tabs in (1, 8):
            # A tree whose tabs did not all load in time is not comparable.
            rows.append(("PSS, %d heavy tab%s, %.0f s after loading" % (tabs, "s" if tabs > 1 else "", after),
                         {n: megabytes([r[field] for r in s[tabs] if r["loaded"] >= tabs]) for n, s in seen.items()}))
    return rows, seen


def breakdown(seen, programs, field="parts", after=SETTLE):
    lines = ["| process (median PSS, heavy page, %.0f s after loading) | " % after
             + " | ".join(p.name for p in programs) + " |",
             "|---|" + "---|" * len(programs)]
    for tabs in (1, 8):
        kinds = {}
        for program in programs:
            for r in seen[program.name][tabs]:
                for name, values in (r[field] or {}).items():
                    kinds.setdefault(name, {}).setdefault(program.name, []).append((sum(values), len(values)))
        for name in sorted(kinds):
            cells = []
            for program in programs:
                values = kinds[name].get(program.name)
                if not values:
                    cells.append("")
                    continue
                total = statistics.median(v[0] for v in values) / 1024
                count = max(v[1] for v in values)
                cells.append("%.0f MB" % total + (" (%d)" % count if count > 1 else ""))
            lines.append("| %d tab%s: %s | %s |" % (tabs, "s" if tabs > 1 else "", name, " | ".join(cells)))
    return "\n".join(lines)


def fmt(seconds):
    return "-" if seconds is None else "%.0f ms" % (seconds * 1000)


def summary(parts):
    if not parts:
        return ""
    return " ".join("%s=%d" % (k, sum(v) // 1024) for k, v in sorted(parts.items()))


# ---------------------------------------------------------------------------


def enter_namespace(script=__file__):
    """Runs `script` again in a network namespace with only `lo` up."""
    if os.environ.get(NAMESPACE_MARK):
        subprocess.run(["ip", "link", "set", "lo", "up"], check=True)
        signal.signal(signal.SIGINT, signal.default_int_handler)
        signal.signal(signal.SIGTERM, lambda number, frame: sys.exit(1))
        return
    unshare = ["unshare", "--net"]
    if os.geteuid() != 0:
        unshare += ["--map-root-user"]
    env = dict(os.environ, **{NAMESPACE_MARK: "1"})
    inner = subprocess.Popen(unshare + [sys.executable, os.path.abspath(script)] + sys.argv[1:], env=env)
    # Stopping the benchmark stops the run inside, which takes its programs down.
    for stopping in (signal.SIGINT, signal.SIGTERM):
        signal.signal(stopping, lambda number, frame: inner.send_signal(number))
    sys.exit(inner.wait())


def start_display():
    read, write = os.pipe()
    xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(write), "-screen", "0", "1600x1000x24", "-nolisten", "tcp"],
                            pass_fds=(write,), stdin=subprocess.DEVNULL,
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    os.close(write)
    number = b""
    while not number.endswith(b"\n"):
        chunk = os.read(read, 16)
        if not chunk:
            raise RuntimeError("Xvfb did not start")
        number += chunk
    os.close(read)
    return xvfb, ":" + number.decode().strip()


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--tavro", action="append", default=[], help="NAME=PATH or PATH of a tavro program")
    parser.add_argument("--rounds", type=int, default=9)
    parser.add_argument("--memory-rounds", type=int, default=3)
    parser.add_argument("--env", action="append", default=[],
                        help="NAME:VARIABLE=VALUE, set for the tavro program called NAME only")
    parser.add_argument("--no-peers", action="store_true")
    parser.add_argument("--only", choices=("startup", "memory"))
    parser.add_argument("--keep", help="folder for the programs' output")
    args = parser.parse_args()
    enter_namespace()

    programs = []
    for given in args.tavro or ["build/tavro"]:
        name, _, path = given.rpartition("=")
        programs.append(tavro_program(name or "Tavro", os.path.abspath(path)))
    for given in args.env:
        name, _, assignment = given.partition(":")
        variable, _, value = assignment.partition("=")
        for program in programs:
            if program.name == name:
                program.extra_env[variable] = value
    if not args.no_peers:
        programs += peers()
    reference_names = {"GNOME Web", "Chromium"}

    scratch = tempfile.mkdtemp(prefix="tavro-startup-peers-")
    logs = args.keep or os.path.join(scratch, "logs")
    os.makedirs(logs, exist_ok=True)
    xvfb, display = start_display()
    watcher = None
    try:
        pages = Pages()
        port = serve(pages)
        watcher = MapWatcher(display)
        launcher = Launcher(display, port, pages, watcher, logs)
        out = []
        if args.only in (None, "startup"):
            rows, _ = startup_runs(launcher, programs, args.rounds, scratch)
            out.append(table("start-up (median, runs)", rows, programs, reference_names))
        if args.only in (None, "memory"):
            rows, seen = memory_runs(launcher, programs, args.memory_rounds, scratch)
            out.append(table("heavy page (median)", rows, programs, reference_names))
            out.append(breakdown(seen, programs))
            out.append(breakdown(seen, programs, "parts_later", SETTLE_LATER))
        print("\n\n".join(out))
    finally:
        if watcher:
            watcher.stop()
        xvfb.terminate()
        xvfb.wait()
        if not args.keep:
            shutil.rmtree(scratch, ignore_errors=True)


if __name__ == "__main__":
    main()
