#!/usr/bin/env bash
# pip install --no-build-isolation ./python works offline: into a fresh
# virtual environment that sees Debian's numpy and pybind11, building out
# of the source tree (nothing appears in python/), then the installed module
# gives quorvel's numbers. Everything it writes is in a temporary folder.
# Usage: pip_install_test.sh PYTHON
set -euo pipefail
python=$1
root=$(cd "$(dirname "$0")/../.." && pwd)
env=$(mktemp -d)
trap 'rm -rf "$env"' EXIT
export TMPDIR=$env/tmp PIP_NO_CACHE_DIR=1 PIP_DISABLE_PIP_VERSION_CHECK=1
mkdir "$TMPDIR"
before=$(find "$root/python" | sort)
"$python" -m venv --system-site-packages "$env/venv"
"$env/venv/bin/pip" install --quiet --no-build-isolation --no-index "$root/python"
after=$(find "$root/python" | sort)
[ "$before" = "$after" ] || {
  echo "pip install wrote into the source tree:" >&2
  diff <(echo "$before") <(echo "$after") >&2
  exit 1
}
cd "$env"
got=$("$env/venv/bin/python" -c 'import quorvel; print(quorvel.__file__); print("%g %g" % quorvel.tails(5, 12, 1, 1))')
# P(y <= 12 | 5) = 0.951874 and P(y >= 12 | 5) = 0.0717316 at equal sizes (expected_tails.py)
want=$(printf '%s\n' "$env"/venv/lib/python3*/site-packages/quorvel/__init__.py "0.951874 0.0717316")
[ "$got" = "$want" ] || { echo "pip-installed quorvel printed: $got" >&2; exit 1; }
for f in py.typed __init__.pyi; do
  [ -f "$env"/venv/lib/python3*/site-packages/quorvel/$f ] || { echo "pip install left out $f" >&2; exit 1; }
done
echo "pip install test: ok"
