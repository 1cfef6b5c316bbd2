#!/usr/bin/env python3
"""vortaq-get against curl and aria2c, downloading from nginx on loopback, plain and over
TLS; the desktop panel (vortaq-bench-panel, one panel shown offscreen) and the main window
(vortaq-bench-window) against vortaq-get; and the same 1 GiB again with every core kept busy
by a spinning process.

Run through bench/run, which installs the tools first. Python standard library only.
Every download is checked against the source's SHA-256; wall time is measured here,
CPU time and peak RSS come from /usr/bin/time -v. The targets are reported, not enforced:
the exit status is 0 when every download was complete and correct, 1 when one was not,
2 when the bench itself could not be set up.
"""

import argparse
import datetime
import hashlib
import os
import platform
import random
import re
import shutil
import signal
import socket
import statistics
import subprocess
import sys
import tempfile
import time

MIB = 1024 * 1024
REPO = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
TIME_BIN = "/usr/bin/time"
NGINX_BIN = "/usr/sbin/nginx"
OPENSSL_BIN = "/usr/bin/openssl"

# Targets, as fractions and bounds the table is judged by.
THROTTLED_MIN_FRACTION = 0.95
UNTHROTTLED_MAX_CURL_RATIO = 0.9
HTTPS_MAX_CURL_RATIO = 1.0
# vortaq-get's peak RSS on the plain 1 GiB (Qt's own start is about 11.5 MiB), and with every
# core busy; over TLS (OpenSSL's buffers and state come on top).
PEAK_RSS_LIMIT_MIB = 16
BUSY_PEAK_RSS_LIMIT_MIB = 18
HTTPS_PEAK_RSS_LIMIT_MIB = 64
PANEL_MAX_CPU_RATIO = 1.10  # the panel's CPU time against vortaq-get's on the same file
PANEL_MAX_REDRAWS_PER_S = 10
PACED_MAX_FAST_RATIO = 1.2  # one slow connection: wall against what the fast ones alone need
PACED_SPLITS = 4
# vortaq-get --limit-rate over the plain location: the rate that fetches the 64 MiB file in
# this many seconds, met within this fraction.
LIMITED_SECONDS = 10
LIMITED_MAX_DEVIATION = 0.05
PACED_SLOW_DIVISOR = 10     # the slow connection's pace is this fraction of the others'
# The main window beside vortaq-get: CPU at most this ratio, and a 10 ms timer on the
# window's event loop never later than this while the download runs.
WINDOW_MAX_CPU_RATIO = 1.10
WINDOW_MAX_DELAY_MS = 50
WINDOW_MAX_RSS_MIB = 40


class Interrupted(Exception):
    pass


class SetupError(Exception):
    pass


def on_signal(signum, _frame):
    raise Interrupted(signal.Signals(signum).name)


# ---- parameters ------------------------------------------------------------------------


def rate_bytes(text):
    """An nginx limit_rate value ("1m", "512k", "800000") in bytes per second."""
    m = re.fullmatch(r"(\d+)([kKmM]?)", text)
    if not m or int(m.group(1)) <= 0:
        raise argparse.ArgumentTypeError("a rate like 1m, 512k or 800000")
    scale = {"": 1, "k": 1024, "m": MIB}[m.group(2).lower()]
    return int(m.group(1)) * scale


def local_temp_base():
    """A temp folder on local disk: TMPDIR, else /tmp unless that is tmpfs, else /var/tmp."""
    if os.environ.get("TMPDIR"):
        return os.environ["TMPDIR"]
    try:
        with open("/proc/mounts") as mounts:
            for line in mounts:
                fields = line.split()
                if len(fields) > 2 and fields[1] == "/tmp" and fields[2] == "tmpfs":
                    return "/var/tmp"
    except OSError:
        pass
    return "/tmp"


def parse_args():
    p = argparse.ArgumentParser(
        prog="bench/run",
        description="vortaq-get against curl and aria2c on loopback nginx")
    p.add_argument("--binary", default=os.path.join(REPO, "build", "bin", "vortaq-get"),
                   help="vortaq-get to measure (default: build/bin/vortaq-get)")
    p.add_argument("--panel-binary",
                   default=os.path.join(REPO, "build", "bin", "vortaq-bench-panel"),
                   help="the panel driver (default: build/bin/vortaq-bench-panel)")
    p.add_argument("--quick", action="store_true",
                   help="skip the 1 GiB file; the unthrottled case uses the 64 MiB one")
    p.add_argument("--rate", default="1m", type=str,
                   help="nginx limit_rate per connection for the throttled case (default 1m)")
    p.add_argument("--paced-rate", default="4m", type=str,
                   help="limit_rate of the fast requests in the one-slow-connection case; "
                        "the request for the second quarter gets a tenth of it (default 4m)")
    p.add_argument("--repeat", type=int, default=1,
                   help="runs per tool and case, 1 to 9; the median is shown (default 1)")
    p.add_argument("--tmpdir", default=None,
                   help="where the temp folder goes (default: a local-disk temp folder)")
    p.add_argument("--window-binary",
                   default=os.path.join(REPO, "build", "bin", "vortaq-bench-window"),
                   help="the main window's driver (default: build/bin/vortaq-bench-window)")
    p.add_argument("--only", choices=["throttled", "paced", "limited", "unthrottled", "https",
                                      "panel", "window", "busy"],
                   default=None,
                   help="run one group of cases only")
    args = p.parse_args()
    args.rate_bytes = rate_bytes(args.rate)
    args.paced_rate_bytes = rate_bytes(args.paced_rate)
    if not 1 <= args.repeat <= 9:
        p.error("--repeat takes 1 to 9")
    args.binary = os.path.abspath(args.binary)
    args.panel_binary = os.path.abspath(args.panel_binary)
    args.window_binary = os.path.abspath(args.window_binary)
    return args


# ---- files -----------------------------------------------------------------------------


def make_file(path, size, seed):
    """Deterministic bytes that never repeat a block, so a misplaced range changes the hash."""
    rng = random.Random(seed)
    digest = hashlib.sha256()
    with open(path, "wb") as f:
        left = size
        while left > 0:
            block = rng.randbytes(min(4 * MIB, left))
            digest.update(block)
            f.write(block)
            left -= len(block)
    return digest.hexdigest()


def sha256_of(path):
    digest = hashlib.sha256()
    with open(path, "rb") as f:
        while True:
            block = f.read(4 * MIB)
            if not block:
                break
            digest.update(block)
    return digest.hexdigest()


# ---- certificates ----------------------------------------------------------------------


def make_certificates(folder):
    """An authority and, signed by it, a certificate for 127.0.0.1 (P-256 keys, made with
    the openssl command): (authority file, certificate file, key file)."""
    os.makedirs(folder, exist_ok=True)
    ca_key, ca = os.path.join(folder, "ca.key"), os.path.join(folder, "ca.pem")
    key, csr = os.path.join(folder, "server.key"), os.path.join(folder, "server.csr")
    cert, ext = os.path.join(folder, "server.pem"), os.path.join(folder, "server.ext")
    with open(ext, "w") as f:
        f.write("basicConstraints=CA:FALSE\nsubjectAltName=IP:127.0.0.1,DNS:localhost\n")
    steps = [
        ["req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:P-256", "-nodes",
         "-keyout", ca_key, "-out", ca, "-days", "2", "-subj", "/CN=vortaq bench authority",
         "-addext", "basicConstraints=critical,CA:TRUE",
         "-addext", "keyUsage=critical,keyCertSign,cRLSign"],
        ["req", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:P-256", "-nodes",
         "-keyout", key, "-out", csr, "-subj", "/CN=127.0.0.1"],
        ["x509", "-req", "-in", csr, "-CA", ca, "-CAkey", ca_key, "-CAcreateserial",
         "-out", cert, "-days", "2", "-extfile", ext],
    ]
    for step in steps:
        out = subprocess.run([OPENSSL_BIN] + step, capture_output=True, text=True,
                             stdin=subprocess.DEVNULL, check=False)
        if out.returncode != 0:
            raise SetupError("openssl " + step[0] + " failed: " + out.stderr.strip())
    return ca, cert, key


# ---- nginx -----------------------------------------------------------------------------


def free_port():
    with socket.socket(socket.AF_INET, socket.SOCK_STREAM) as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


class Nginx:
    def __init__(self, base, root, rate, tls=None, paced_rate=0, slow_from=0):
        self.base = base
        self.root = root
        self.rate = rate
        self.tls = tls  # (certificate, key): also serve over TLS on tls_port
        # /paced/: every request at paced_rate, except the one whose range starts at
        # slow_from, which gets a tenth: a server slow on one connection.
        self.paced_rate = paced_rate
        self.slow_from = slow_from
        self.proc = None
        self.port = 0
        self.tls_port = 0
        self.access_log = os.path.join(base, "logs", "access.log")

    def config(self):
        d = self.base
        temps = "".join(f"  {t}_temp_path {d}/temp/{t};\n"
                        for t in ("client_body", "proxy", "fastcgi", "uwsgi", "scgi"))
        return (
            "daemon off;\nmaster_process off;\nworker_processes 1;\n"
            f"pid {d}/logs/nginx.pid;\n"
            f"error_log {d}/logs/error.log warn;\n"
            "events { worker_connections 256; }\n"
            "http {\n"
            "  log_format bench '$status $body_bytes_sent \"$http_range\" \"$http_user_agent\"';\n"
            f"  access_log {self.access_log} bench;\n"
            f"{temps}"
            "  default_type application/octet-stream;\n"
            "  sendfile on;\n"
            "  map $http_range $paced_rate {\n"
            f"    \"~^bytes={self.slow_from}-\" {self.paced_rate // PACED_SLOW_DIVISOR};\n"
            f"    default {self.paced_rate};\n"
            "  }\n"
            "  server {\n"
            f"    listen 127.0.0.1:{self.port};\n"
            f"    root {self.root};\n"
            f"    location /slow/ {{ alias {self.root}/; limit_rate {self.rate}; }}\n"
            f"    location /paced/ {{ alias {self.root}/; limit_rate $paced_rate; }}\n"
            "  }\n"
            + (""
               if self.tls is None else
               "  server {\n"
               f"    listen 127.0.0.1:{self.tls_port} ssl;\n"
               f"    ssl_certificate {self.tls[0]};\n"
               f"    ssl_certificate_key {self.tls[1]};\n"
               f"    root {self.root};\n"
               "  }\n")
            + "}\n")

    def start(self):
        os.makedirs(os.path.join(self.base, "logs"), exist_ok=True)
        os.makedirs(os.path.join(self.base, "temp"), exist_ok=True)
        # A port found free can be taken before nginx binds it: a few tries.
        for _attempt in range(5):
            self.port = free_port()
            self.tls_port = free_port() if self.tls is not None else 0
            conf = os.path.join(self.base, "nginx.conf")
            with open(conf, "w") as f:
                f.write(self.config())
            startup = open(os.path.join(self.base, "logs", "startup.log"), "wb")
            self.proc = subprocess.Popen(
                [NGINX_BIN, "-p", self.base + "/", "-e", os.path.join(self.base, "logs",
                                                                       "error.log"),
                 "-c", conf],
                stdout=startup, stderr=subprocess.STDOUT, stdin=subprocess.DEVNULL,
                start_new_session=True)
            startup.close()
            # Ready once every port accepts a connection: at most 100 tries over about 10 s.
            ports = [p for p in (self.port, self.tls_port) if p]
            for _probe in range(100):
                if self.proc.poll() is not None:
                    break
                try:
                    for port in ports:
                        with socket.create_connection(("127.0.0.1", port), timeout=0.2):
                            pass
                    return
                except OSError:
                    time.sleep(0.1)
            self.stop()
        raise SetupError("nginx did not come up: " + self.logs())

    def logs(self):
        text = ""
        for name in ("startup.log", "error.log"):
            try:
                with open(os.path.join(self.base, "logs", name), errors="replace") as f:
                    text += f.read()
            except OSError:
                pass
        return text.strip()

    def stop(self):
        if self.proc is None or self.proc.poll() is not None:
            self.proc = None
            return
        self.proc.terminate()
        try:
            self.proc.wait(timeout=5)
        except subprocess.TimeoutExpired:
            self.proc.kill()
            self.proc.wait(timeout=5)
        self.proc = None

    def url(self, path, tls=False):
        if tls:
            return f"https://127.0.0.1:{self.tls_port}{path}"
        return f"http://127.0.0.1:{self.port}{path}"

    def log_size(self):
        try:
            return os.path.getsize(self.access_log)
        except OSError:
            return 0

    def requests_since(self, offset):
        """The GET replies nginx logged after offset: (count, bytes sent)."""
        try:
            with open(self.access_log, "rb") as f:
                f.seek(offset)
                lines = f.read().decode(errors="replace").splitlines()
        except OSError:
            return 0, 0
        count = sent = 0
        for line in lines:
            fields = line.split(" ", 2)
            if len(fields) >= 2 and fields[1].isdigit():
                count += 1
                sent += int(fields[1])
        return count, sent


# ---- measured runs ---------------------------------------------------------------------


class Child:
    """The one measured process group, so that Ctrl-C or a time-out can end it."""
    proc = None

    @classmethod
    def end(cls):
        proc = cls.proc
        if proc is None or proc.poll() is not None:
            return
        for sig, wait in ((signal.SIGTERM, 5), (signal.SIGKILL, 5)):
            try:
                os.killpg(proc.pid, sig)
            except ProcessLookupError:
                return
            try:
                proc.wait(timeout=wait)
                return
            except subprocess.TimeoutExpired:
                continue


class Spinners:
    """One process per core that does nothing but count, at normal priority: a machine whose
    every core is busy, for the busy case."""

    def __init__(self):
        self.procs = []

    def start(self, count):
        self.stop()
        for _ in range(count):
            self.procs.append(subprocess.Popen(
                [sys.executable, "-c", "while True: pass"], stdin=subprocess.DEVNULL,
                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, start_new_session=True))

    def stop(self):
        for proc in self.procs:
            if proc.poll() is None:
                proc.kill()
        for proc in self.procs:
            try:
                proc.wait(timeout=5)
            except subprocess.TimeoutExpired:
                pass
        self.procs = []


def clean_env():
    env = dict(os.environ)
    for name in list(env):
        if name.lower() in ("http_proxy", "https_proxy", "all_proxy", "no_proxy", "ftp_proxy"):
            del env[name]
    env["LC_ALL"] = "C"
    return env


def parse_time_v(path):
    values = {}
    with open(path, errors="replace") as f:
        for line in f:
            key, _, value = line.strip().rpartition(": ")
            values[key] = value
    try:
        cpu = float(values["User time (seconds)"]) + float(values["System time (seconds)"])
        rss_kib = int(values["Maximum resident set size (kbytes)"])
    except (KeyError, ValueError):
        return None, None
    return cpu, rss_kib / 1024.0


def run_measured(cmd, log_path, timeout):
    """Runs cmd under /usr/bin/time -v: (exit code, wall s, cpu s, peak RSS MiB, timed out)."""
    tfile = log_path + ".time"
    with open(log_path, "wb") as log:
        os.sync()  # the previous run's dirty pages are not this run's cost
        start = time.monotonic()
        Child.proc = subprocess.Popen([TIME_BIN, "-v", "-o", tfile, "--"] + cmd,
                                      stdout=log, stderr=subprocess.STDOUT,
                                      stdin=subprocess.DEVNULL, env=clean_env(),
                                      start_new_session=True)
        timed_out = False
        try:
            code = Child.proc.wait(timeout=timeout)
        except subprocess.TimeoutExpired:
            timed_out = True
            Child.end()
            code = Child.proc.returncode
        wall = time.monotonic() - start
        Child.proc = None
    cpu, rss = (None, None)
    if os.path.exists(tfile):
        cpu, rss = parse_time_v(tfile)
    return code, wall, cpu, rss, timed_out


def tool_commands(args, tool, splits, url, out_dir, name, data_dir, ca=None, limit=None):
    """The command of a run; ca: the authority file each tool is told to trust; limit:
    vortaq-get's --limit-rate in bytes a second."""
    out = os.path.join(out_dir, name)
    if tool == "vortaq-get":
        trust = ["--ca-certificate", ca] if ca else []
        limited = ["--limit-rate", str(limit)] if limit else []
        return ([args.binary, "-q", "-s", str(splits), "-d", data_dir] + trust + limited
                + ["-o", out, url]), out
    if tool == "vortaq-panel":
        return [args.panel_binary, "-s", str(splits), "-d", data_dir, "-o", out, url], out
    if tool == "vortaq-window":
        return [args.window_binary, "-s", str(splits), "-d", data_dir, "-o", out, url], out
    if tool == "curl":
        trust = ["--cacert", ca] if ca else []
        return ["curl", "-q", "-sS", "--fail"] + trust + ["-o", out, url], out
    if tool == "aria2c":
        trust = [f"--ca-certificate={ca}"] if ca else []
        return ["aria2c", "--no-conf=true", "-q", f"-x{splits}", f"-s{splits}", "-k1M",
                "--allow-overwrite=true", "--auto-file-renaming=false",
                "--file-allocation=none"] + trust + ["-d", out_dir, "-o", name, url], out
    raise ValueError(tool)


class Result:
    def __init__(self, case, tool, label):
        self.case = case
        self.tool = tool
        self.label = label
        self.walls = []
        self.cpus = []
        self.rsss = []
        self.conns = []
        self.redraws = []  # the panel driver's (redraws, paint events, download seconds)
        self.delays = []  # the window driver's worst timer delays (ranges arriving, join), ms
        self.ok = True
        self.problems = []

    @property
    def wall(self):
        return statistics.median(self.walls) if self.walls else None

    @property
    def cpu(self):
        values = [c for c in self.cpus if c is not None]
        return statistics.median(values) if values else None

    @property
    def redraw_rate(self):
        """Median redraws per second of download, with the redraws and paints of that run."""
        if not self.redraws:
            return None
        runs = sorted(self.redraws, key=lambda r: r[0] / r[2] if r[2] > 0 else 0)
        redraws, paints, seconds = runs[len(runs) // 2]
        return (redraws / seconds if seconds > 0 else None), redraws, paints, seconds

    @property
    def rss(self):
        values = [r for r in self.rsss if r is not None]
        return max(values) if values else None


def run_one(args, nginx, work, case, tool, splits, label, run_index):
    path = case["path"]
    tls = case.get("tls", False)
    cmd, out = tool_commands(args, tool, splits, nginx.url(path, tls), work["out"],
                             case["file"], work["data"], work["ca"] if tls else None,
                             case.get("limit"))
    os.makedirs(work["out"], exist_ok=True)
    log_path = os.path.join(work["logs"], f"{case['key']}-{label}-{run_index}.log")
    offset = nginx.log_size()
    code, wall, cpu, rss, timed_out = run_measured(cmd, log_path, case["timeout"])
    count, _sent = nginx.requests_since(offset)
    problems = []
    if timed_out:
        problems.append(f"timed out after {case['timeout']} s")
    elif code != 0:
        problems.append(f"exit status {code}")
    if not timed_out:
        if not os.path.exists(out):
            problems.append("no output file")
        else:
            size = os.path.getsize(out)
            if size != case["size"]:
                problems.append(f"size {size}, not {case['size']}")
            elif sha256_of(out) != case["sha256"]:
                problems.append("SHA-256 differs from the source")
    if problems:
        try:
            with open(log_path, errors="replace") as f:
                tail = f.read()[-600:].strip()
        except OSError:
            tail = ""
        if tail:
            problems.append("output: " + tail.replace("\n", " | "))
    figures = None  # what the drivers print of themselves
    if tool == "vortaq-panel" and not problems:
        figures = panel_redraws(log_path)
        if figures is None:
            problems.append("no redraw count in its output")
    if tool == "vortaq-window" and not problems:
        figures = window_delays(log_path)
        if figures is None:
            problems.append("no delay figures in its output")
    leftovers = sorted(n for n in os.listdir(work["out"]) if n != case["file"])
    # Start every run from an empty folder and leave the disk as it was.
    shutil.rmtree(work["out"], ignore_errors=True)
    shutil.rmtree(work["data"], ignore_errors=True)
    return wall, cpu, rss, count, problems, leftovers, figures


def driver_figures(log_path, pattern):
    """The match of pattern in what a driver printed, or None."""
    try:
        with open(log_path, errors="replace") as f:
            return re.search(pattern, f.read())
    except OSError:
        return None


def window_delays(log_path):
    """The window driver's line: "worst_delay_ms=N worst_join_delay_ms=M"."""
    m = driver_figures(log_path, r"worst_delay_ms=(\d+) worst_join_delay_ms=(\d+)")
    return (int(m.group(1)), int(m.group(2))) if m else None


def panel_redraws(log_path):
    """The driver's last line: "redraws N paints M seconds S"."""
    m = driver_figures(log_path, r"redraws (\d+) paints (\d+) seconds ([\d.]+)")
    if not m:
        return None
    return int(m.group(1)), int(m.group(2)), float(m.group(3))


def warm_up(nginx, work, case):
    """One unmeasured download of the case's file over the plain location, written to disk
    and removed: the first measured run should not pay for a cold cache or file system."""
    os.makedirs(work["out"], exist_ok=True)
    out = os.path.join(work["out"], "warm-up.bin")
    try:
        subprocess.run(["curl", "-q", "-sS", "--fail", "-o", out,
                        nginx.url("/" + case["file"])],
                       env=clean_env(), stdin=subprocess.DEVNULL, timeout=300, check=False)
    except subprocess.TimeoutExpired:
        pass
    shutil.rmtree(work["out"], ignore_errors=True)


# ---- report ----------------------------------------------------------------------------


def fmt(value, pattern, none="-"):
    return none if value is None else format(value, pattern)


def print_table(results, rate):
    header = (f"{'case':<22} {'tool':<26} {'wall s':>8} {'MiB/s':>8} {'of cap':>7} "
              f"{'cpu s':>7} {'RSS MiB':>8} {'GETs':>5}  check")
    print(header)
    print("-" * len(header))
    for r in results:
        size_mib = r.case["size"] / MIB
        mibs = size_mib / r.wall if r.wall else None
        frac = None
        if r.case["throttled"] and r.wall:
            frac = r.case["size"] / r.wall / (r.splits * rate)
        conns = "/".join(str(c) for c in sorted(set(r.conns))) if r.conns else "-"
        print(f"{r.case['title']:<22} {r.label:<26} {fmt(r.wall, '8.2f'):>8} "
              f"{fmt(mibs, '8.1f'):>8} {fmt(frac, '7.3f'):>7} {fmt(r.cpu, '7.2f'):>7} "
              f"{fmt(r.rss, '8.1f'):>8} {conns:>5}  {'ok' if r.ok else 'FAILED'}")
    for r in results:
        if r.redraw_rate is not None and r.redraw_rate[0] is not None:
            rate, redraws, paints, seconds = r.redraw_rate
            print(f"{r.case['title']:<22} {r.label:<26} {redraws} redraws, {paints} paint "
                  f"events in {seconds:.2f} s of download: {rate:.1f} redraws/s")


def judge(results, rate, paced_rate):
    """The target lines: (text, passed or None when it could not be judged)."""
    by = {(r.case["key"], r.key): r for r in results}
    lines = []

    def verdict(ok):
        return "PASS" if ok else "MISS"

    for n in (4, 6):
        v = by.get(("throttled", f"vortaq-s{n}"))
        a = by.get(("throttled", f"aria2c-x{n}"))
        if v is None or a is None:
            continue
        if v.ok and v.wall:
            frac = v.case["size"] / v.wall / (n * rate)
            lines.append((f"throttled -s {n}: vortaq-get at {frac:.3f} of {n} x "
                          f"{rate / MIB:g} MiB/s (target >= {THROTTLED_MIN_FRACTION})",
                          frac >= THROTTLED_MIN_FRACTION))
        if v.ok and a.ok and v.wall and a.wall:
            ratio = v.wall / a.wall
            lines.append((f"throttled -s {n}: wall vortaq-get/aria2c = {ratio:.3f} "
                          f"(target <= 1.000)", ratio <= 1.0))
    v = by.get(("paced", "vortaq-s4"))
    a = by.get(("paced", "aria2c-x4"))
    if v is not None and v.ok and v.wall:
        # What the three fast connections alone need for the whole file.
        fast_alone = v.case["size"] / ((PACED_SPLITS - 1) * paced_rate)
        ratio = v.wall / fast_alone
        lines.append((f"one slow connection: vortaq-get at {ratio:.3f} x the "
                      f"{fast_alone:.2f} s the fast connections alone need "
                      f"(target <= {PACED_MAX_FAST_RATIO})", ratio <= PACED_MAX_FAST_RATIO))
        if a is not None and a.ok and a.wall:
            lines.append((f"one slow connection: wall vortaq-get/aria2c = "
                          f"{v.wall / a.wall:.3f} (no target)", None))
    for key, limit, rss_limit in (
            ("unthrottled", UNTHROTTLED_MAX_CURL_RATIO, PEAK_RSS_LIMIT_MIB),
            ("https", HTTPS_MAX_CURL_RATIO, HTTPS_PEAK_RSS_LIMIT_MIB),
            ("busy", None, BUSY_PEAK_RSS_LIMIT_MIB)):
        lines += judge_against_curl(by, key, limit, rss_limit)
    v = by.get(("panel", "vortaq-s4"))
    p = by.get(("panel", "panel-s4"))
    if v is not None and p is not None and v.ok and p.ok:
        title = p.case["title"]
        if v.cpu and p.cpu is not None:
            ratio = p.cpu / v.cpu
            lines.append((f"{title}: cpu panel/vortaq-get = {ratio:.3f} "
                          f"(target <= {PANEL_MAX_CPU_RATIO:.2f})", ratio <= PANEL_MAX_CPU_RATIO))
        if v.wall and p.wall:
            lines.append((f"{title}: wall panel/vortaq-get = {p.wall / v.wall:.3f} "
                          "(no target)", None))
        if p.redraw_rate is not None and p.redraw_rate[0] is not None:
            rate = p.redraw_rate[0]
            lines.append((f"{title}: panel redraws {rate:.1f}/s "
                          f"(target <= {PANEL_MAX_REDRAWS_PER_S})", rate <= PANEL_MAX_REDRAWS_PER_S))
    lines += judge_window(by, "window")
    lines += judge_window(by, "busy")
    v = by.get(("limited", "vortaq-s4"))
    if v is not None and v.ok and v.wall:
        # Process start and the join included: what the user waits for.
        frac = v.case["size"] / v.wall / v.case["limit"]
        lines.append((f"{v.case['title']}: vortaq-get at {frac:.3f} of --limit-rate "
                      f"{v.case['limit']} over {v.wall:.2f} s (target within "
                      f"{LIMITED_MAX_DEVIATION:.0%}); peak RSS {fmt(v.rss, '.1f')} MiB",
                      abs(frac - 1) <= LIMITED_MAX_DEVIATION))
    print()
    for text, passed in lines:
        mark = "    " if passed is None else verdict(passed)
        print(f"{mark}  {text}")


def judge_against_curl(by, key, limit, rss_limit):
    """The lines of a case of one file fetched by vortaq-get -s 4, curl and aria2c -x4; limit:
    the most wall time against curl's (None: no target)."""
    lines = []
    v = by.get((key, "vortaq-s4"))
    c = by.get((key, "curl"))
    a = by.get((key, "aria2c-x4"))
    if v is not None and v.ok:
        title = v.case["title"]
        if c is not None and c.ok and v.wall and c.wall:
            ratio = v.wall / c.wall
            if limit is None:
                lines.append((f"{title}: wall vortaq-get/curl = {ratio:.3f} (no target)", None))
            else:
                lines.append((f"{title}: wall vortaq-get/curl = {ratio:.3f} "
                              f"(target <= {limit})", ratio <= limit))
            if v.cpu is not None and c.cpu:
                lines.append((f"{title}: cpu vortaq-get/curl = {v.cpu / c.cpu:.2f} "
                              "(no target)", None))
        if a is not None and a.ok and v.wall and a.wall:
            lines.append((f"{title}: wall vortaq-get/aria2c = {v.wall / a.wall:.3f} "
                          "(no target)", None))
            if v.cpu is not None and a.cpu:
                lines.append((f"{title}: cpu vortaq-get/aria2c = {v.cpu / a.cpu:.2f} "
                              "(no target)", None))
        if v.rss is not None:
            lines.append((f"{title}: vortaq-get peak RSS {v.rss:.1f} MiB, the largest of "
                          f"{len(v.rsss)} run(s) (target <= {rss_limit})", v.rss <= rss_limit))
        if c is not None and c.ok and c.rss is not None:
            lines.append((f"{title}: curl peak RSS {c.rss:.1f} MiB (no target)", None))
    return lines


def judge_window(by, key):
    """The main window's lines in a case: its CPU against vortaq-get's (each round's pair, the
    median shown), its event loop's delays in every run, its peak RSS."""
    w = by.get((key, "window-s4"))
    v = by.get((key, "vortaq-s4"))
    lines = []
    if w is None or not w.ok:
        return lines
    title = w.case["title"]
    if v is not None and v.ok and w.cpu is not None and v.cpu:
        # Judged on the medians; each round's pair is shown beside them, as two processes
        # side by side on a shared machine differ by more than the target from round to round.
        pairs = [wc / vc for wc, vc in zip(w.cpus, v.cpus) if wc is not None and vc]
        within = sum(1 for r in pairs if r <= WINDOW_MAX_CPU_RATIO)
        ratio = w.cpu / v.cpu
        lines.append((f"{title}: cpu window/vortaq-get = {ratio:.3f} (target <= "
                      f"{WINDOW_MAX_CPU_RATIO:.2f}; within in {within} of {len(pairs)} rounds: "
                      + " ".join(f"{r:.2f}" for r in pairs) + ")",
                      ratio <= WINDOW_MAX_CPU_RATIO))
    if v is not None and v.ok and w.wall and v.wall:
        lines.append((f"{title}: wall window/vortaq-get = {w.wall / v.wall:.3f} (no target)",
                      None))
    if w.delays:
        for index, what in ((0, "while ranges arrive"), (1, "while the engine joins the parts")):
            worst = [d[index] for d in w.delays]
            within = sum(1 for d in worst if d <= WINDOW_MAX_DELAY_MS)
            lines.append((f"{title}: worst delay of a 10 ms timer {what} {max(worst)} ms, "
                          f"within in {within} of {len(worst)} runs: "
                          + " ".join(str(d) for d in worst)
                          + f" (target <= {WINDOW_MAX_DELAY_MS} in every run)",
                          within == len(worst)))
    if w.rss is not None:
        lines.append((f"{title}: window peak RSS {w.rss:.1f} MiB "
                      f"(target <= {WINDOW_MAX_RSS_MIB})", w.rss <= WINDOW_MAX_RSS_MIB))
    return lines


def machine_line():
    mem_kib = 0
    try:
        with open("/proc/meminfo") as f:
            for line in f:
                if line.startswith("MemTotal:"):
                    mem_kib = int(line.split()[1])
    except OSError:
        pass
    cpu = ""
    try:
        with open("/proc/cpuinfo") as f:
            for line in f:
                if line.startswith("model name"):
                    cpu = line.split(":", 1)[1].strip()
                    break
    except OSError:
        pass
    return (f"{datetime.date.today().isoformat()}  {platform.node()}  nproc {os.cpu_count()}  "
            f"memory {mem_kib / 1024 / 1024:.1f} GiB  {cpu}")


def tool_versions(binary):
    versions = []
    for cmd in (["curl", "--version"], ["aria2c", "--version"], [NGINX_BIN, "-v"]):
        try:
            out = subprocess.run(cmd, capture_output=True, text=True, timeout=10)
            text = (out.stdout or out.stderr).splitlines()
            versions.append(text[0].split(" (")[0] if text else cmd[0])
        except (OSError, subprocess.TimeoutExpired):
            versions.append(cmd[0] + " ?")
    return f"{binary}; " + "; ".join(v.replace("nginx version: ", "") for v in versions)


# ---- main ------------------------------------------------------------------------------


def main():
    args = parse_args()
    tools = [("vortaq-get", args.binary), ("time", TIME_BIN), ("nginx", NGINX_BIN),
             ("openssl", OPENSSL_BIN)]
    if args.only in (None, "panel"):
        tools.append(("vortaq-bench-panel", args.panel_binary))
    if args.only in (None, "window", "busy"):
        tools.append(("vortaq-bench-window", args.window_binary))
    for name, path in tools:
        if not os.access(path, os.X_OK):
            print(f"bench: {name} is missing: {path}", file=sys.stderr)
            return 2
    for tool in ("curl", "aria2c"):
        if shutil.which(tool) is None:
            print(f"bench: {tool} is missing (bench/run installs it)", file=sys.stderr)
            return 2

    signal.signal(signal.SIGINT, on_signal)
    signal.signal(signal.SIGTERM, on_signal)
    signal.signal(signal.SIGHUP, on_signal)

    base = args.tmpdir or local_temp_base()
    tmp = None
    nginx = None
    spinners = Spinners()
    try:
        tmp = tempfile.mkdtemp(prefix="vortaq-bench-", dir=base)
        root = os.path.join(tmp, "htdocs")
        work = {"out": os.path.join(tmp, "out"), "data": os.path.join(tmp, "vortaq-data"),
                "logs": os.path.join(tmp, "logs", "runs"), "ca": None}
        for d in (root, work["logs"]):
            os.makedirs(d)

        print(machine_line())
        print(tool_versions(args.binary))
        print(f"temp folder {tmp}; throttle {args.rate} per connection; paced "
              f"{args.paced_rate}, one request at a tenth; "
              f"{args.repeat} run(s) per tool, median shown")

        files = {"64M": 64 * MIB}
        if not args.quick and args.only not in ("throttled", "paced", "limited"):
            files["1G"] = 1024 * MIB
        tls = None
        if args.only in (None, "https"):
            work["ca"], certificate, key = make_certificates(os.path.join(tmp, "tls"))
            tls = (certificate, key)
        sums = {}
        for key, size in files.items():
            t0 = time.monotonic()
            sums[key] = make_file(os.path.join(root, f"file{key}.bin"), size,
                                  f"vortaq-bench-{key}")
            print(f"made file{key}.bin ({size // MIB} MiB) in {time.monotonic() - t0:.1f} s")

        # Four splits of the 64 MiB file: the second starts at a quarter of it, with either
        # tool (aria2c -s4 cuts the same quarters).
        nginx = Nginx(tmp, root, args.rate, tls, args.paced_rate_bytes,
                      files["64M"] // PACED_SPLITS)
        nginx.start()
        print(f"nginx on 127.0.0.1:{nginx.port}"
              + (f", TLS on 127.0.0.1:{nginx.tls_port}" if tls else ""))
        print()

        big = "1G" if "1G" in files else "64M"
        cases = []
        if args.only in (None, "throttled"):
            size = files["64M"]
            # A throttled run should take about size / (splits x rate); allow plenty over
            # the single-connection time, so a build that runs one split still finishes.
            cases.append({
                "key": "throttled", "title": "throttled 64 MiB", "throttled": True,
                "file": "file64M.bin", "path": "/slow/file64M.bin", "size": size,
                "sha256": sums["64M"],
                "timeout": int(size / args.rate_bytes * 2.5) + 30,
                "runs": [("vortaq-get", 4, "vortaq-s4", "vortaq-get -s 4"),
                         ("aria2c", 4, "aria2c-x4", "aria2c -x4 -s4 -k1M"),
                         ("vortaq-get", 6, "vortaq-s6", "vortaq-get -s 6"),
                         ("aria2c", 6, "aria2c-x6", "aria2c -x6 -s6 -k1M")]})
        if args.only in (None, "paced"):
            size = files["64M"]
            slow = args.paced_rate_bytes // PACED_SLOW_DIVISOR
            cases.append({
                "key": "paced", "title": "one slow 64 MiB", "throttled": False,
                "file": "file64M.bin", "path": "/paced/file64M.bin", "size": size,
                "sha256": sums["64M"],
                # Long enough for a build that leaves the slow quarter to its connection.
                "timeout": int(size / PACED_SPLITS / slow * 1.5) + 30,
                "runs": [("vortaq-get", PACED_SPLITS, "vortaq-s4", "vortaq-get -s 4"),
                         ("aria2c", PACED_SPLITS, "aria2c-x4", "aria2c -x4 -s4 -k1M")]})

        if args.only in (None, "limited"):
            size = files["64M"]
            cases.append({
                "key": "limited", "title": "limited 64 MiB", "throttled": False,
                "file": "file64M.bin", "path": "/file64M.bin", "size": size,
                "sha256": sums["64M"], "limit": size // LIMITED_SECONDS,
                "timeout": LIMITED_SECONDS * 3 + 30,
                "runs": [("vortaq-get", 4, "vortaq-s4", "vortaq-get -s 4 --limit-rate")]})

        def unthrottled_case(key, runs):
            """A case on the big file over the plain location."""
            size = files[big]
            return {
                "key": key, "title": f"{key} {size // MIB} MiB"
                if size < 1024 * MIB else f"{key} 1 GiB", "throttled": False,
                "file": f"file{big}.bin", "path": f"/file{big}.bin", "size": size,
                "sha256": sums[big], "timeout": 300, "runs": runs}

        if args.only in (None, "unthrottled"):
            cases.append(unthrottled_case("unthrottled", [
                ("vortaq-get", 4, "vortaq-s4", "vortaq-get -s 4"),
                ("curl", 1, "curl", "curl -o"),
                ("aria2c", 4, "aria2c-x4", "aria2c -x4 -s4 -k1M")]))
        if args.only in (None, "panel"):
            cases.append(unthrottled_case("panel", [
                ("vortaq-get", 4, "vortaq-s4", "vortaq-get -s 4"),
                ("vortaq-panel", 4, "panel-s4", "vortaq-bench-panel -s 4")]))
        if args.only in (None, "window"):
            cases.append(unthrottled_case("window", [
                ("vortaq-get", 4, "vortaq-s4", "vortaq-get -s 4"),
                ("vortaq-window", 4, "window-s4", "vortaq-bench-window -s 4")]))
        if args.only in (None, "busy"):
            # The same file while every core is kept busy.
            busy = unthrottled_case("busy", [
                ("vortaq-get", 4, "vortaq-s4", "vortaq-get -s 4"),
                ("curl", 1, "curl", "curl -o"),
                ("vortaq-window", 4, "window-s4", "vortaq-bench-window -s 4")])
            busy["busy"] = True
            cases.append(busy)

        if args.only in (None, "https"):
            size = files[big]
            cases.append({
                "key": "https", "title": f"https {size // MIB} MiB"
                if size < 1024 * MIB else "https 1 GiB", "throttled": False, "tls": True,
                "file": f"file{big}.bin", "path": f"/file{big}.bin", "size": size,
                "sha256": sums[big], "timeout": 300,
                "runs": [("vortaq-get", 4, "vortaq-s4", "vortaq-get -s 4"),
                         ("curl", 1, "curl", "curl -o"),
                         ("aria2c", 4, "aria2c-x4", "aria2c -x4 -s4 -k1M")]})

        results = []
        failed = False
        for case in cases:
            # What else the machine was doing as the case began.
            load1, load5, _ = os.getloadavg()
            print(f"{case['title']}: load average {load1:.1f} (1 min), {load5:.1f} (5 min) "
                  "before it began", flush=True)
            if case.get("busy"):
                spinners.start(os.cpu_count() or 1)
                print(f"  {len(spinners.procs)} spinning processes, one per core", flush=True)
            warm_up(nginx, work, case)
            rows = []
            for tool, splits, key, label in case["runs"]:
                r = Result(case, tool, label)
                r.key = key
                r.splits = splits
                rows.append(r)
            # Round by round, so that a drift of the machine falls on every tool alike.
            for run_index in range(args.repeat):
                for r in rows:
                    print(f"  {case['title']}: {r.label} (run {run_index + 1}) ...", end="",
                          flush=True)
                    wall, cpu, rss, count, problems, leftovers, figures = run_one(
                        args, nginx, work, case, r.tool, r.splits, r.key, run_index)
                    print(f" {wall:.2f} s, {count} GET(s)"
                          + (f", left behind: {' '.join(leftovers)}" if leftovers else "")
                          + ("" if not problems else "  FAILED: " + "; ".join(problems)))
                    if problems:
                        r.ok = False
                        failed = True
                        r.problems += problems
                    else:
                        r.walls.append(wall)
                        r.cpus.append(cpu)
                        r.rsss.append(rss)
                        if figures is not None:
                            (r.delays if r.tool == "vortaq-window" else r.redraws).append(figures)
                    r.conns.append(count)
            results += rows
            spinners.stop()

        print()
        print_table(results, args.rate_bytes)
        judge(results, args.rate_bytes, args.paced_rate_bytes)
        print()
        if failed:
            print("bench: some download failed or was wrong (see FAILED above)")
            return 1
        print("bench: every download matched its source's SHA-256")
        return 0
    except Interrupted as why:
        print(f"\nbench: interrupted ({why}); cleaning up", file=sys.stderr)
        return 130
    except SetupError as why:
        print(f"bench: {why}", file=sys.stderr)
        return 2
    finally:
        # Cleaning up must not be cut short by a second Ctrl-C.
        signal.signal(signal.SIGINT, signal.SIG_IGN)
        signal.signal(signal.SIGTERM, signal.SIG_IGN)
        Child.end()
        spinners.stop()
        if nginx is not None:
            nginx.stop()
        if tmp is not None:
            shutil.rmtree(tmp, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
