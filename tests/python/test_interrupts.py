"""Masked arrays, Ctrl-C, and threads or memory that cannot be had.

A masked element is masked in the results of tails and interval (the others
as without the mask); table refuses masked items. Ctrl-C ends a long call
within a moment: each call below, run on one thread, takes tens of seconds
on a desktop machine, and SIGINT one second in must end it well before."""
import os
import signal
import subprocess
import sys
import time

import numpy as np
import pytest

import quorvel


def test_masks_are_honoured_by_tails_and_interval():
    x = np.ma.masked_array([5, 10, 3], mask=[False, True, False])
    lower, upper = quorvel.tails(x, 12, 1, 1)
    assert lower.mask.tolist() == [False, True, False]
    plain = quorvel.tails(np.array([5, 3]), 12, 1, 1)
    assert lower.compressed().tolist() == plain[0].tolist()
    assert upper.compressed().tolist() == plain[1].tolist()
    # a masked element that is not a count is not looked at
    y = np.ma.masked_array([12, -7], mask=[False, True])
    assert quorvel.tails(5, y, 1, 1)[0].mask.tolist() == [False, True]
    lo, up = quorvel.interval(x, 0.05, 1, 1)
    assert lo.mask.tolist() == [False, True, False] and lo[0] == quorvel.interval(5, 0.05, 1, 1)[0]
    # masked sizes and significances too, whatever lies under the mask
    n2 = np.ma.masked_array([1, 0, 3], mask=[False, True, False])
    lower, upper = quorvel.tails(5, 12, 1, n2)
    assert lower.mask.tolist() == [False, True, False]
    assert lower.compressed().tolist() == quorvel.tails(5, 12, 1, [1, 3])[0].tolist()
    sig = np.ma.masked_array([0.05, 0.0, 0.01], mask=[False, True, False])
    lo, up = quorvel.interval(10, sig, 1, n2)
    assert lo.mask.tolist() == [False, True, False]
    assert lo.compressed().tolist() == quorvel.interval(10, [0.05, 0.01], 1, [1, 3])[0].tolist()
    with pytest.raises(ValueError, match=r"x is masked \(the first masked item: x\[1\]\)"):
        quorvel.table(x, [1, 2, 3])
    # nothing masked: as a plain array
    assert quorvel.table(np.ma.masked_array([5, 3]), [1, 2])["p_lower"].tolist() == \
        quorvel.table([5, 3], [1, 2])["p_lower"].tolist()


# (The tails of a count take about 0.2 us by default whatever the counts,
# so five million of them end within a second or two; the 500-iteration
# fraction of classic=True takes microseconds near the centre of counts
# around 10^5, where it still converges: 3,000,000 distinct pairs of them.)
CALLS = {
    "tails": "x = np.tile(np.arange(10**5, 4 * 10**5), 10)\n    "
             "quorvel.tails(x, x + np.repeat(np.arange(10), 3 * 10**5), 1, 1, threads=1, classic=True)",
    "interval": "quorvel.interval(np.arange(10**6, 2 * 10**6), 0.05, 1, 1, threads=1)",
    "table": "quorvel.table(np.arange(10**6, 3 * 10**6), np.arange(10**6, 3 * 10**6), "
             "significance=0.05, threads=1)",
}


@pytest.mark.parametrize("call", sorted(CALLS))
def test_ctrl_c_ends_a_long_call(call):
    # time.monotonic() is the system's monotonic clock, the same in both
    # processes: the child says when KeyboardInterrupt reached it.
    code = ("import sys, time, numpy as np, quorvel\n"
            "print('ready', flush=True)\n"
            "try:\n    %s\n    print('finished')\n"
            "except KeyboardInterrupt:\n    print('interrupted', time.monotonic())\n" % CALLS[call])
    child = subprocess.Popen([sys.executable, "-c", code], stdout=subprocess.PIPE, text=True,
                             env=os.environ)
    assert child.stdout.readline() == "ready\n"
    time.sleep(1)
    sent = time.monotonic()
    child.send_signal(signal.SIGINT)
    out, _ = child.communicate(timeout=120)
    assert out.split()[0] == "interrupted"
    took = float(out.split()[1]) - sent
    # (pieces of work take about 50 ms; the margin is for a busy machine)
    assert took < 0.5, "%s took %.3f s to raise KeyboardInterrupt after SIGINT" % (call, took)


# Under an address-space limit a few MiB above what the process uses, no
# thread stack (8 MiB each) can be had: every call still gives the results
# of one thread (those of this process, without a limit), on the calling
# thread. A limit below what the results need raises MemoryError.
LIMITED = """
import hashlib, resource, numpy as np, quorvel
rng = np.random.default_rng(1)
x = rng.poisson(10 ** rng.uniform(0, 5, 5000)); y = rng.poisson(x * 1.2)
def digest(threads):
    t = quorvel.table(x, y, significance=0.01, threads=threads)
    results = [t[k] for k in sorted(t)] + list(quorvel.tails(x, y, 3, 4, threads=threads)) + \\
        list(quorvel.interval(x, 0.01, 3, 4, threads=threads))
    h = hashlib.sha256()
    for a in results:
        h.update(np.ascontiguousarray(a))
    return h.hexdigest()
big = np.arange(2 * 10 ** 7) % 1000
if __name__ == "__main__":
    used = int(open("/proc/self/statm").read().split()[0]) * 4096
    resource.setrlimit(resource.RLIMIT_AS, (used + 6 * 2 ** 20,) * 2)
    print(digest(64))
    for call in (lambda: quorvel.table(big, big), lambda: quorvel.tails(big, big, 1, 1)):
        try:
            call()
            print("no error")
        except MemoryError as e:
            print("MemoryError")
"""


def test_threads_and_memory_that_cannot_be_had():
    out = subprocess.run([sys.executable, "-c", LIMITED], capture_output=True, text=True,
                         env=os.environ, timeout=300)
    here = {}
    exec(LIMITED, here)
    assert out.stdout.split() == [here["digest"](1), "MemoryError", "MemoryError"], out.stderr
