#!/usr/bin/env bash
# The Python package installs offline, two ways, each into a fresh virtual
# environment that sees Debian's numpy and pybind11:
#  - pip install --no-build-isolation on the source tree, which it leaves as
#    it was;
#  - python -m build --sdist --no-isolation, the sdist copied to another
#    folder and installed from there: it must carry every source it needs.
# Each installed module gives quorvel's numbers and the project's version,
# and its metadata names the licence, Python and numpy. Everything it writes
# is in a temporary folder.
# Usage: pip_install_test.sh PYTHON VERSION
set -euo pipefail
python=$1
version=$2
root=$(cd "$(dirname "$0")/../.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export TMPDIR=$work/tmp PIP_NO_CACHE_DIR=1 PIP_DISABLE_PIP_VERSION_CHECK=1
mkdir "$TMPDIR"
fail() { echo "pip install test: $*" >&2; exit 1; }
tree() { (cd "$root" && find . -path './build*' -prune -o -path ./.git -prune -o -print | sort); }

# check ENV: the module in ENV imports from its site-packages and computes.
check() {
  local got want meta
  got=$(cd "$work" && "$1/bin/python" -c \
    'import quorvel; print(quorvel.__file__); print(quorvel.__version__); print("%g %g" % quorvel.tails(5, 12, 1, 1))')
  # P(y <= 12 | 5) = 0.951874 and P(y >= 12 | 5) = 0.0717316 at equal sizes (expected_tails.py)
  want=$(printf '%s\n' "$1"/lib/python3*/site-packages/quorvel/__init__.py "$version" "0.951874 0.0717316")
  [ "$got" = "$want" ] || fail "$2: the installed quorvel printed: $got"
  for f in py.typed __init__.pyi; do
    [ -f "$1"/lib/python3*/site-packages/quorvel/$f ] || fail "$2 left out $f"
  done
  meta=$(cat "$1"/lib/python3*/site-packages/quorvel-"$version".dist-info/METADATA)
  for line in "License: MIT" "Requires-Python: >=3.8" "Requires-Dist: numpy" "Provides-Extra: pandas"; do
    grep -q "^$line" <<<"$meta" || fail "$2: the metadata has no '$line'"
  done
  [ -f "$1"/lib/python3*/site-packages/quorvel-"$version".dist-info/LICENSE ] || fail "$2: no LICENSE in the metadata"
}

before=$(tree)
"$python" -m venv --system-site-packages "$work/tree"
"$work/tree/bin/pip" install --quiet --no-build-isolation --no-index "$root"
after=$(tree)
[ "$before" = "$after" ] || fail "pip install wrote into the source tree: $(diff <(echo "$before") <(echo "$after"))"
check "$work/tree" "pip install of the tree"

if (cd / && "$python" -c 'import build.env') 2>/dev/null; then
  "$python" -m build --sdist --no-isolation --outdir "$work/dist" "$root" >/dev/null 2>&1 ||
    fail "python -m build --sdist failed"
  [ "$before" = "$(tree)" ] || fail "the sdist build wrote into the source tree: $(diff <(echo "$before") <(tree))"
  mkdir "$work/elsewhere"
  tar -xzf "$work/dist/quorvel-$version.tar.gz" -C "$work/elsewhere"
  "$python" -m venv --system-site-packages "$work/sdist"
  "$work/sdist/bin/pip" install --quiet --no-build-isolation --no-index "$work/elsewhere/quorvel-$version"
  check "$work/sdist" "the sdist"
else
  echo "pip install test: python3-build is missing: the sdist is not checked"
fi
echo "pip install test: ok"
