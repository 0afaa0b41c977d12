"""Runs the commands that the README and the docs give, against this build.

Usage: docs_commands.py SOURCE_DIR BUILD_DIR PARTS FILE.md...

A fenced block is run when the line before it is a marker:

    <!-- doc-test -->          run it
    <!-- doc-test python -->   run it when the Python module is built
    <!-- doc-test serve -->    run it with gascalc-serve listening where the
                               block says 127.0.0.1:8080 (on a free port
                               instead, which the block's text is given)

PARTS names the parts this build has ("python serve", say); a block that
needs another one is skipped and said so. A block of language `console`
is a session: each `$ ` line is a command, and the lines after it, up to
the next command, are what it writes (its standard output, then its
standard error). A block of language `sh` is a script, run with
`set -euo pipefail`; a block of language `python` is run by /usr/bin/python3
with the module on its path. Each runs in a directory where `build` is this
build and every other entry of the source tree is at hand, with the built
programs on PATH, so that `./build/program/gascalc`, `examples/...` and a
bare `gascalc-batch` all mean this build's.

Fails when a block fails, or when no block at all was run.
"""
import os
import re
import signal
import socket
import subprocess
import sys
import tempfile
import time
import urllib.request

MARKER = re.compile(r"^<!-- doc-test(?: (\w+))? -->$")
FENCE = re.compile(r"^```(\w*)")
DOC_PORT = "127.0.0.1:8080"


def blocks(path):
    """(line number, language, needed part, text) of each marked block."""
    lines = open(path, encoding="utf-8").read().split("\n")
    found = []
    for i, line in enumerate(lines):
        m = MARKER.match(line)
        if not m:
            continue
        fence = FENCE.match(lines[i + 1]) if i + 1 < len(lines) else None
        if not fence:
            sys.exit(f"{path}:{i + 1}: a doc-test marker not followed by a fenced block")
        end = lines.index("```", i + 2)
        found.append((i + 2, fence.group(1), m.group(1), "\n".join(lines[i + 2:end]) + "\n"))
    return found


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


class Server:
    """gascalc-serve on a free loopback port, ended by SIGTERM."""

    def __init__(self, build):
        self.address = f"127.0.0.1:{free_port()}"
        self.process = subprocess.Popen(
            [os.path.join(build, "serve", "gascalc-serve"), "--listen", self.address, "--quiet",
             "--threads", "2"])
        for _ in range(100):
            try:
                urllib.request.urlopen(f"http://{self.address}/healthz", timeout=2).read()
                return
            except OSError:
                time.sleep(0.1)
        self.stop()
        sys.exit("gascalc-serve did not answer on " + self.address)

    def stop(self):
        self.process.send_signal(signal.SIGTERM)
        self.process.wait(timeout=30)


def run(command, where, env, stdin=None):
    return subprocess.run(["bash", "-c", command], cwd=where, env=env, input=stdin,
                          capture_output=True, timeout=120)


def check_session(text, where, env):
    """The commands of a console block and what each writes: a list of faults."""
    faults = []
    steps = []
    for line in text.rstrip("\n").split("\n"):
        if line.startswith("$ "):
            steps.append((line[2:], []))
        elif steps:
            steps[-1][1].append(line)
        else:
            faults.append(f"output before the first command: {line!r}")
    for command, expected in steps:
        r = run(command, where, env)
        got = (r.stdout + r.stderr).decode("utf-8", "replace")
        want = "".join(line + "\n" for line in expected)
        if got != want:
            faults.append(f"$ {command}\n  status {r.returncode}\n  expected:\n{want}  got:\n{got}")
    return faults


def main():
    source, build, parts = sys.argv[1], os.path.abspath(sys.argv[2]), sys.argv[3].split()
    files = sys.argv[4:]
    with tempfile.TemporaryDirectory(prefix="gascalc-docs.") as where:
        run_all(source, build, parts, files, where)


def run_all(source, build, parts, files, where):
    os.symlink(build, os.path.join(where, "build"))
    for entry in os.listdir(source):
        if not entry.startswith("build") and not entry.startswith("."):
            os.symlink(os.path.join(source, entry), os.path.join(where, entry))
    env = dict(os.environ)
    env["PATH"] = os.pathsep.join(
        [os.path.join(build, d) for d in ("program", "batch", "serve")] + [env["PATH"]])
    env["PYTHONDONTWRITEBYTECODE"] = "1"
    env["MPLBACKEND"] = "Agg"

    ran = skipped = 0
    failed = []
    for path in files:
        name = os.path.relpath(path, source)
        for line, language, part, text in blocks(path):
            place = f"{name}:{line}"
            if part and part not in parts:
                print(f"{place}: skipped, this build has no {part}")
                skipped += 1
                continue
            server = Server(build) if part == "serve" else None
            try:
                if server:
                    text = text.replace(DOC_PORT, server.address)
                if language == "console":
                    faults = check_session(text, where, env)
                elif language == "sh":
                    r = run("set -euo pipefail\n" + text, where, env)
                    faults = [] if r.returncode == 0 else [
                        f"status {r.returncode}\n{(r.stdout + r.stderr).decode('utf-8', 'replace')}"]
                elif language == "python":
                    python_env = dict(env, PYTHONPATH=os.path.join(build, "python"))
                    r = subprocess.run(["/usr/bin/python3", "-"], cwd=where, env=python_env,
                                       input=text.encode(), capture_output=True, timeout=120)
                    faults = [] if r.returncode == 0 else [
                        f"status {r.returncode}\n{(r.stdout + r.stderr).decode('utf-8', 'replace')}"]
                else:
                    faults = [f"a marked block of language {language!r}, which is not run"]
            finally:
                if server:
                    server.stop()
            ran += 1
            if faults:
                failed.append(place)
                print(f"{place}: FAILED")
                for f in faults:
                    print("  " + f.replace("\n", "\n  "))
            else:
                print(f"{place}: ok")
    print(f"{ran} blocks run, {skipped} skipped, {len(failed)} failed")
    if failed or ran == 0:
        sys.exit(1)


if __name__ == "__main__":
    main()
