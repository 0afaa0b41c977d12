"""gascalc-serve against the attacks a hostile client on loopback tried: a
table of them, each on a server of its own, each asserting the statuses it
gets; meanwhile /healthz is probed every 10 ms and its 99th percentile
must stay under 50 ms, and the server's peak resident memory (VmHWM) under
its --max-memory plus a fixed overhead. Everything goes to 127.0.0.0/8;
every loop is bounded in count and time."""

import os
import re
import socket
import subprocess
import threading
import time

import pytest

SERVE = os.environ["GASCALC_SERVE_EXE"]
# Under the sanitizers every step is slower and memory is theirs to count.
SANITIZED = os.environ.get("GASCALC_SANITIZED") == "1"
PROBE_P99_MS = 250 if SANITIZED else 50
# What the server holds beyond its budget: its threads, the connections'
# buffers of the HTTP library (1 MiB each at most), the allocator's slack.
OVERHEAD = 96 << 20
MIB = 1 << 20


class Server:
    def __init__(self, args):
        self.proc = subprocess.Popen(
            [SERVE, "--listen", "127.0.0.1:0", "--quiet", *args],
            stderr=subprocess.PIPE, text=True)
        line = self.proc.stderr.readline()
        m = re.search(r"listening on http://127\.0\.0\.1:(\d+)/", line)
        assert m, line
        self.port = int(m.group(1))
        self.err = []
        threading.Thread(target=self._drain, daemon=True).start()

    def _drain(self):
        for line in self.proc.stderr:
            self.err.append(line)

    def rss(self, field="VmHWM"):
        """The peak (VmHWM) or present (VmRSS) resident memory."""
        with open("/proc/%d/status" % self.proc.pid) as f:
            return int(re.search(field + r":\s+(\d+) kB", f.read()).group(1)) * 1024

    def stop(self):
        self.proc.terminate()
        try:
            status = self.proc.wait(timeout=15)
        except subprocess.TimeoutExpired:
            self.proc.kill()
            self.proc.wait()
            status = None
        return status


def connect(port, source="127.0.0.1"):
    s = socket.socket()
    s.bind((source, 0))
    s.settimeout(60)
    s.connect(("127.0.0.1", port))
    return s


def status_of(s, deadline_s=60):
    """The status of the first response on `s`; 0 when closed without one."""
    s.settimeout(deadline_s)
    data = b""
    try:
        while b"\r\n" not in data:
            piece = s.recv(65536)
            if not piece:
                break
            data += piece
    except (socket.timeout, ConnectionResetError):
        pass
    m = re.match(rb"HTTP/1\.1 (\d{3}) ", data)
    return int(m.group(1)) if m else 0


def request(method, target, body=b"", kind="text/csv", extra=b""):
    head = b"%s %s HTTP/1.1\r\nHost: 127.0.0.1\r\n" % (method.encode(), target.encode())
    if body:
        head += b"Content-Type: %s\r\nContent-Length: %d\r\n" % (kind.encode(), len(body))
    return head + extra + b"\r\n" + body


def one(port, raw, source="127.0.0.1"):
    with connect(port, source) as s:
        s.sendall(raw)
        return status_of(s)


def at_once(port, raws, sources=None):
    """Sends each of `raws` on a connection of its own, all at once."""
    statuses = [None] * len(raws)

    def run(i):
        statuses[i] = one(port, raws[i], sources[i] if sources else "127.0.0.1")

    threads = [threading.Thread(target=run, args=(i,)) for i in range(len(raws))]
    for t in threads:
        t.start()
    for t in threads:
        t.join(120)
    return statuses


def wide_table(lines, fields=524000):
    row = b",".join([b"a"] * fields) + b"\n"
    return row * (lines + 1)


def rows_table(size):
    row = b"5,300,0.7,1,1\n"
    return b"p,t,den,co2,n2\n" + row * (size // len(row))


# The attacks: each is given its request, made before the probes start (so
# that making it holds up no probe), and returns the statuses it got.

def sent_alone(port, raw):
    return [one(port, raw)]


THREE = ["127.0.0.1", "127.0.0.2", "127.0.0.3"]


def sent_thrice_at_once(port, raw):
    return at_once(port, [raw] * 3, THREE)


def one_client_holds_the_budget(port, raw):
    # Four connections announce 64 MiB and send all but 100 bytes, then a
    # byte a second; another address's POST is served meanwhile, and the
    # four are closed once --timeout (2 s) brings too little.
    holders = []
    for _ in range(4):
        s = connect(port)
        try:
            s.sendall(raw[:-100])
        except OSError:
            pass
        holders.append(s)
    time.sleep(0.5)
    other = one(port, request("POST", "/api/v1/table", rows_table(MIB)), "127.0.0.2")
    ended = []
    for i in range(8):
        for s in holders:
            try:
                s.sendall(raw[-100 + i:-99 + i])
            except OSError:
                pass
        time.sleep(1)
    for s in holders:
        ended.append(status_of(s, 5))
        s.close()
    return [other] + ended


SMUGGLED = b"GET /healthz HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n"


def every_answer(port, raw):
    """The statuses of every response on one connection."""
    with connect(port) as s:
        s.sendall(raw)
        s.settimeout(5)
        data = b""
        try:
            while True:
                piece = s.recv(65536)
                if not piece:
                    break
                data += piece
        except socket.timeout:
            pass
    return [int(m) for m in re.findall(rb"HTTP/1\.1 (\d{3}) ", data)]


def each_alone(port, raws):
    return [one(port, raw) for raw in raws]


def gone_mid_body(port, raw):
    with connect(port) as s:
        s.sendall(raw[:-1400])
        s.shutdown(socket.SHUT_WR)
        start = time.monotonic()
        status = status_of(s, 5)
        took = time.monotonic() - start
    assert took < 1.0, "a client gone mid-body was noticed after %.2f s" % took
    return [status]


ATTACKS = [
    # name, the server's options, the request, the attack, the statuses it may get
    ("layout of 8 MiB", ["--max-memory", "256M"],
     lambda: request("POST", "/api/v1/table/layout", wide_table(8)), sent_alone, {503}),
    ("layout of 30 MiB", ["--max-memory", "256M"],
     lambda: request("POST", "/api/v1/table/layout", wide_table(30)), sent_alone, {503}),
    ("three layouts at once", ["--max-memory", "256M", "--max-memory-per-client", "0"],
     lambda: request("POST", "/api/v1/table/layout", wide_table(8)), sent_thrice_at_once,
     {503, 400}),
    ("summary=yes thrice", ["--max-memory", "256M", "--max-memory-per-client", "0"],
     lambda: request("POST", "/api/v1/table?summary=yes", rows_table(40 * MIB)),
     sent_thrice_at_once, {200, 503}),
    ("a header of 524,000 fields", ["--max-memory", "256M"],
     lambda: request("POST", "/api/v1/table", wide_table(0)), sent_alone, {503, 400}),
    ("one client holds the budget",
     ["--max-memory", "256M", "--timeout", "2", "--max-per-client", "0"],
     lambda: request("POST", "/api/v1/table", rows_table(64 * MIB - 200)),
     one_client_holds_the_budget, {200, 503, 0}),
    ("Content-Length with a space", [],
     lambda: (b"POST /api/v1/table HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length : %d\r\n\r\n"
              % len(SMUGGLED)) + SMUGGLED, every_answer, {400}),
    ("obs-fold", [],
     lambda: (b"POST /api/v1/table HTTP/1.1\r\nHost: 127.0.0.1\r\nX-A: 1\r\n"
              b" Content-Length: %d\r\n\r\n" % len(SMUGGLED)) + SMUGGLED, every_answer, {400}),
    ("long queries", [],
     lambda: [request("GET", t) for t in ["/api/v1/evaluate?" + "&" * 20000,
                                           "/api/v1/evaluate?" + "a=1&" * 20000,
                                           "/api/v1/evaluate?p=" + "5" * 20000]],
     each_alone, {400, 414}),
    ("gone mid-body", ["--timeout", "30"],
     lambda: request("POST", "/api/v1/table", rows_table(MIB + 1400)), gone_mid_body, {0}),
]


@pytest.mark.parametrize("name,args,make,attack,allowed", ATTACKS, ids=[a[0] for a in ATTACKS])
def test_attack(name, args, make, attack, allowed):
    raw = make()
    server = Server(args)
    budget = 256 * MIB
    if "--max-memory" in args:
        size = args[args.index("--max-memory") + 1]
        budget = int(size[:-1]) * MIB
    else:
        budget = 1024 * MIB
    took = []
    stop = threading.Event()

    def probe():
        while not stop.is_set() and len(took) < 20000:
            start = time.monotonic()
            status = one(server.port, request("GET", "/healthz"))
            took.append((time.monotonic() - start) * 1000)
            assert status == 200
            time.sleep(0.01)

    prober = threading.Thread(target=probe)
    prober.start()
    try:
        # A quick attack is made again, so that the probes see it: for a
        # second at least, at most 200 times.
        statuses = []
        start = time.monotonic()
        for _ in range(200):
            statuses += attack(server.port, raw)
            if time.monotonic() - start > 1:
                break
            time.sleep(0.02)
    finally:
        stop.set()
        prober.join(30)
    peak = server.rss()
    time.sleep(0.3)
    after = server.rss("VmRSS")
    assert server.stop() == 0, "".join(server.err)
    assert statuses and set(statuses) <= allowed, (name, statuses)
    if name == "one client holds the budget":
        assert statuses[0] == 200, "another address was refused: %s" % statuses
        assert 200 not in statuses[1:], statuses
    if attack is every_answer:
        assert statuses == [400] * len(statuses), "the smuggled request was answered"
    took.sort()
    assert len(took) >= 5, "too few probes"
    p99 = took[min(len(took) - 1, int(len(took) * 0.99))]
    assert p99 < PROBE_P99_MS, "%s: /healthz p99 %.1f ms over %d probes" % (name, p99, len(took))
    if not SANITIZED:
        assert peak < budget + OVERHEAD, "%s: peak RSS %d MiB, budget %d MiB" % (
            name, peak >> 20, budget >> 20)
        # And what the attack held goes back to the system.
        assert after < OVERHEAD, "%s: RSS %d MiB after it" % (name, after >> 20)
    print("%s: statuses %s, peak RSS %d MiB, %d MiB after, /healthz p99 %.1f ms (%d probes)" % (
        name, statuses[:8], peak >> 20, after >> 20, p99, len(took)))
