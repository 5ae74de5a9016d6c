"""Helpers the packaging tests share: the project's version, a copy of the
tree to build from (as conda-build and Galaxy work on a copy), and running
a command with its output shown where it fails."""
import os
import re
import shutil
import subprocess
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))


def project_version():
    with open(os.path.join(ROOT, "CMakeLists.txt")) as cmake:
        return re.search(r"project\(quorvel VERSION ([0-9.]+)", cmake.read()).group(1)


def copy_tree(dest):
    """The tree's files without build folders or git's, into dest."""
    def ignore(folder, names):
        return [n for n in names if n.startswith("build") or n in (".git", "__pycache__", "dist")]
    shutil.copytree(ROOT, dest, symlinks=True, ignore=ignore)
    return dest


def run(command, **kwargs):
    """Runs command (a list, or a string for the shell); on failure prints
    what it wrote and exits 1."""
    shell = isinstance(command, str)
    done = subprocess.run(command, shell=shell, capture_output=True, text=True,
                          executable="/bin/bash" if shell else None, **kwargs)
    if done.returncode != 0:
        print(f"failed ({done.returncode}): {command}\n{done.stdout}\n{done.stderr}", file=sys.stderr)
        sys.exit(1)
    return done.stdout


def skip(what):
    print(f"{what}: skipped", file=sys.stderr)
    print(f"{what}: skipped")
    sys.exit(0)
