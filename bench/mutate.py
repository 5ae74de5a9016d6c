#!/usr/bin/env python3
"""Mutation testing: how many single faults in the code does the suite notice?

Copies a revision of the repository into a work folder, builds it once and
checks that the suite passes there; then, for each mutant of a list, makes
its one change, rebuilds (incrementally), runs the suite under a time limit
and undoes the change. A mutant the suite fails on is killed; one it passes
on survives. Mutants that do not build are reported and not counted.

    bench/mutate.py [--rev REV] [--work DIR] [--jobs 4] [--timeout SECONDS]
                    [--only NAME,...] [--tests REGEX] [--exclude REGEX] [MUTANTS]

MUTANTS (default bench/mutants.txt) holds blocks of

    == name: path/to/file.cpp [#n]
    - text as it stands in the file
    + text that replaces it

The "-" text must occur in the file (exactly once, or at least n times with
"#n", which picks the n-th occurrence); in either text "\\n" stands for a
line break and "\\\\" for a backslash. Long: minutes per mutant. It runs from the command line only;
neither CI nor the test suite runs it.
"""
import argparse
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))

# python_pip_install, r_package and web_page_build build the same sources
# a second time (through pip, R CMD INSTALL, emscripten), and web_page
# needs the last: a minute or more per mutant. Left out, they can only make
# the score lower than the whole suite's, never higher.
EXCLUDED_TESTS = "^(python_pip_install|r_package|web_page_build|web_page)$"


def unescaped(text):
    """\\n a line break, \\\\ a backslash; any other backslash as it stands."""
    return re.sub(r"\\\\|\\n", lambda m: "\n" if m.group(0) == "\\n" else "\\", text)


def read_mutants(path):
    mutants, current = [], None
    header = re.compile(r"^== (\S+): (\S+)(?: #(\d+))?\s*$")
    for number, line in enumerate(open(path, encoding="utf-8"), 1):
        line = line.rstrip("\n")
        if not line.strip() or line.startswith("#"):
            continue
        m = header.match(line)
        if m:
            current = {"name": m.group(1), "file": m.group(2),
                       "nth": int(m.group(3) or 0), "old": None, "new": None}
            mutants.append(current)
        elif current and line.startswith("- ") and current["old"] is None:
            current["old"] = unescaped(line[2:])
        elif current and line.startswith("+ ") and current["new"] is None:
            current["new"] = unescaped(line[2:])
        elif current and line == "+" and current["new"] is None:
            current["new"] = ""
        else:
            sys.exit("%s:%d: not a mutant line: %s" % (path, number, line))
    for m in mutants:
        if m["old"] is None or m["new"] is None:
            sys.exit("%s: mutant %s needs a - line and a + line" % (path, m["name"]))
    names = [m["name"] for m in mutants]
    if len(set(names)) != len(names):
        sys.exit("%s: two mutants share a name" % path)
    return mutants


def mutated(text, m):
    """The file's text with the mutant's change, or None if it does not apply."""
    count = text.count(m["old"])
    if (m["nth"] == 0 and count != 1) or count < m["nth"]:
        return None
    at = -1
    for _ in range(max(1, m["nth"])):
        at = text.find(m["old"], at + 1)
    return text[:at] + m["new"] + text[at + len(m["old"]):]


def run(cmd, log, timeout, cwd=None):
    """Runs cmd with its output appended to log; its exit status, or None
    after the time limit."""
    with open(log, "ab") as out:
        out.write(("$ " + " ".join(cmd) + "\n").encode())
        out.flush()
        p = subprocess.Popen(cmd, cwd=cwd, stdout=out, stderr=subprocess.STDOUT,
                             start_new_session=True)
        try:
            return p.wait(timeout=timeout)
        except subprocess.TimeoutExpired:
            os.killpg(p.pid, 9)
            p.wait()
            return None


def failed_tests(log):
    """The tests ctest listed as failed at the end of the log."""
    text = open(log, errors="replace").read()
    at = text.rfind("The following tests FAILED:")
    if at < 0:
        return []
    names = []
    for line in text[at:].splitlines()[1:]:
        m = re.match(r"\s+\d+ - (\S+)", line)
        if not m:
            break
        names.append(m.group(1))
    return names


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    ap.add_argument("mutants", nargs="?", default=os.path.join(ROOT, "bench", "mutants.txt"))
    ap.add_argument("--rev", default="HEAD", help="the revision to mutate (default HEAD)")
    ap.add_argument("--work", help="work folder (default: a new temporary one, kept)")
    ap.add_argument("--jobs", type=int, default=4, help="build and test jobs (default 4)")
    ap.add_argument("--timeout", type=int, default=600,
                    help="seconds for the suite on one mutant (default 600)")
    ap.add_argument("--test-timeout", type=int, default=120,
                    help="seconds for one test (default 120)")
    ap.add_argument("--only", help="comma-separated names of the mutants to run")
    ap.add_argument("--tests", help="run only the tests matching this regular expression "
                                    "(to see which tests notice a mutant)")
    ap.add_argument("--exclude", help="also leave out the tests matching this regular expression "
                                      "(slow ones that cannot notice the list's mutants)")
    a = ap.parse_args()

    mutants = read_mutants(a.mutants)
    if a.only:
        wanted = set(a.only.split(","))
        unknown = wanted - {m["name"] for m in mutants}
        if unknown:
            sys.exit("mutate.py: no mutants named " + ", ".join(sorted(unknown)))
        mutants = [m for m in mutants if m["name"] in wanted]

    work = a.work or tempfile.mkdtemp(prefix="quorvel-mutate-")
    src, build, log = os.path.join(work, "src"), os.path.join(work, "build"), os.path.join(work, "log")
    if os.path.exists(src):
        shutil.rmtree(src)
    os.makedirs(src)
    archive = subprocess.run(["git", "-C", ROOT, "archive", a.rev], check=True,
                             stdout=subprocess.PIPE).stdout
    subprocess.run(["tar", "-x", "-C", src], input=archive, check=True)
    print("mutate.py: %d mutants of %s in %s (log: %s)" % (len(mutants), a.rev, work, log),
          flush=True)

    for m in mutants:
        path = os.path.join(src, m["file"])
        if not os.path.exists(path) or mutated(open(path).read(), m) is None:
            sys.exit("mutate.py: mutant %s does not apply to %s" % (m["name"], m["file"]))

    build_cmd = ["cmake", "--build", build, "-j%d" % a.jobs]
    test_cmd = ["ctest", "--test-dir", build, "-j%d" % a.jobs, "--timeout", str(a.test_timeout),
                "--stop-on-failure", "-E",
                EXCLUDED_TESTS + ("|" + a.exclude if a.exclude else "")]
    if a.tests:
        test_cmd += ["-R", a.tests]
    if run(["cmake", "-S", src, "-B", build, "-DCMAKE_BUILD_TYPE=Release",
            "-DQUORVEL_PYTHON=ON"], log, 600) != 0 or run(build_cmd, log, 3600) != 0:
        sys.exit("mutate.py: the unmutated tree does not build (see %s)" % log)
    start = time.time()
    if run(test_cmd, log, a.timeout) != 0:
        sys.exit("mutate.py: the suite fails on the unmutated tree (see %s)" % log)
    print("mutate.py: the unmutated suite passes in %.0f s" % (time.time() - start), flush=True)

    killed, survived, stillborn = [], [], []
    for i, m in enumerate(mutants, 1):
        path = os.path.join(src, m["file"])
        original = open(path).read()
        with open(path, "w") as f:
            f.write(mutated(original, m))
        start = time.time()
        try:
            with open(log, "a") as f:
                f.write("\n==== mutant %s\n" % m["name"])
            if run(build_cmd, log, 1800) != 0:
                outcome = "does not build"
                stillborn.append(m)
            else:
                status = run(test_cmd, log, a.timeout)
                if status == 0:
                    outcome = "SURVIVED"
                    survived.append(m)
                elif status is None:
                    outcome = "killed (time limit)"
                    killed.append(m)
                else:
                    outcome = "killed by " + (", ".join(failed_tests(log)) or "the suite")
                    killed.append(m)
        finally:
            with open(path, "w") as f:
                f.write(original)
        print("[%d/%d] %-40s %s (%.0f s)" % (i, len(mutants), m["name"], outcome,
                                             time.time() - start), flush=True)
    # Leave the build matching the sources.
    run(build_cmd, log, 3600)

    print()
    print("survivors (%d):" % len(survived))
    for m in survived:
        print("  %-40s %s" % (m["name"], m["file"]))
    if stillborn:
        print("not built (not counted): " + ", ".join(m["name"] for m in stillborn))
    counted = len(killed) + len(survived)
    if counted:
        print("score: %d of %d killed (%.0f%%)" % (len(killed), counted, 100.0 * len(killed) / counted))
    return 0


if __name__ == "__main__":
    sys.exit(main())
