#!/usr/bin/env python3
"""Mutation testing of the R package: how many single faults in r/ do its
testthat tests notice?

Copies r/ of a revision into a work folder with the library's sources
copied in, installs it once into a library there and checks that the
tests pass; then, for each mutant of a list whose file lies under r/, makes
its one change, installs again (R recompiles only what changed), runs the
tests and undoes the change. The list is in bench/mutate.py's format; its
mutants of other files are left to mutate.py (whose suite leaves out the R
package's check, a minute or more a mutant).

    bench/r_mutate.py [--rev REV] [--work DIR] [--only NAME,...] MUTANTS

Long: a minute or so per mutant. Neither CI nor the test suite runs it.
"""
import argparse
import os
import shutil
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from mutate import ROOT, mutated, read_mutants, run  # noqa: E402

TESTS = ("library(testthat); library(quorvel); "
         "test_dir('.', package = 'quorvel', load_package = 'installed', "
         "stop_on_failure = TRUE, reporter = 'summary')")


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    ap.add_argument("mutants")
    ap.add_argument("--rev", default="HEAD", help="the revision to mutate (default HEAD)")
    ap.add_argument("--work", help="work folder (default: a new temporary one, kept)")
    ap.add_argument("--only", help="comma-separated names of the mutants to run")
    a = ap.parse_args()
    mutants = [m for m in read_mutants(a.mutants) if m["file"].startswith("r/")]
    if a.only:
        wanted = set(a.only.split(","))
        mutants = [m for m in mutants if m["name"] in wanted]

    work = a.work or tempfile.mkdtemp(prefix="quorvel-r-mutate-")
    tree, lib, log = (os.path.join(work, d) for d in ("tree", "library", "log"))
    for d in (tree, lib):
        if os.path.exists(d):
            shutil.rmtree(d)
        os.makedirs(d)
    archive = subprocess.run(["git", "-C", ROOT, "archive", a.rev], check=True,
                             stdout=subprocess.PIPE).stdout
    subprocess.run(["tar", "-x", "-C", tree], input=archive, check=True)
    package = os.path.join(tree, "r")
    # The library's sources copied in once; without tools/src the package's
    # configure keeps them (and the objects compiled from them).
    subprocess.run(["sh", os.path.join(package, "tools", "copy-core.sh"), package], check=True)
    for link in ("src", "include"):
        os.remove(os.path.join(package, "tools", link))
    env = dict(os.environ, R_LIBS=lib, MAKEFLAGS="-j4")
    os.environ.update(env)
    install = ["R", "CMD", "INSTALL", "--no-test-load", "-l", lib, package]
    tests = ["Rscript", "-e", TESTS]
    test_dir = os.path.join(package, "tests", "testthat")
    print("r_mutate.py: %d mutants of %s in %s (log: %s)" % (len(mutants), a.rev, work, log),
          flush=True)
    if run(install, log, 3600) != 0 or run(tests, log, 900, cwd=test_dir) != 0:
        sys.exit("r_mutate.py: the unmutated package does not install or pass (see %s)" % log)

    killed = 0
    for i, m in enumerate(mutants, 1):
        path = os.path.join(tree, m["file"])
        original = open(path).read()
        text = mutated(original, m)
        if text is None:
            sys.exit("r_mutate.py: mutant %s does not apply to %s" % (m["name"], m["file"]))
        start = time.time()
        with open(path, "w") as f:
            f.write(text)
        try:
            with open(log, "a") as f:
                f.write("\n==== mutant %s\n" % m["name"])
            if run(install, log, 3600) != 0:
                outcome = "does not build"
            elif run(tests, log, 900, cwd=test_dir) == 0:
                outcome = "SURVIVED"
            else:
                outcome = "killed"
                killed += 1
        finally:
            with open(path, "w") as f:
                f.write(original)
        print("[%d/%d] %-40s %s (%.0f s)" % (i, len(mutants), m["name"], outcome,
                                             time.time() - start), flush=True)
    print("r_mutate.py: %d of %d killed" % (killed, len(mutants)))


if __name__ == "__main__":
    main()
