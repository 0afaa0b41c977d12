"""What the server's Python tests share: one gascalc-serve for a module."""

import os
import re
import subprocess
import threading

import pytest

SERVE = os.environ.get("GASCALC_SERVE_EXE", "build/serve/gascalc-serve")


@pytest.fixture(scope="module")
def server():
    """The base URL of a gascalc-serve on a free loopback port, stopped after
    the module, which must end it with status 0."""
    proc = subprocess.Popen([SERVE, "--listen", "127.0.0.1:0", "--quiet"],
                            stderr=subprocess.PIPE, text=True)
    match = re.search(r"listening on (http://127\.0\.0\.1:\d+)/", proc.stderr.readline())
    assert match
    threading.Thread(target=proc.stderr.read, daemon=True).start()
    yield match.group(1)
    proc.terminate()
    assert proc.wait(timeout=10) == 0
