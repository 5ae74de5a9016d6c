#!/usr/bin/env bash
# pip install --no-build-isolation ./python works offline: into a fresh
# virtual environment that sees Debian's numpy and pybind11, then the
# installed module gives quorvel's numbers.
# Usage: pip_install_test.sh PYTHON
set -euo pipefail
python=$1
root=$(cd "$(dirname "$0")/../.." && pwd)
env=$(mktemp -d)
trap 'rm -rf "$env" "$root/python/build" "$root"/python/*.egg-info' EXIT
"$python" -m venv --system-site-packages "$env"
"$env/bin/pip" install --quiet --no-build-isolation --no-index "$root/python"
cd "$env"
got=$("$env/bin/python" -c 'import quorvel; print("%g %g" % quorvel.tails(5, 12))')
# P(y <= 12 | 5) = 0.951874 and P(y >= 12 | 5) = 0.0717316 (expected_tails.py)
[ "$got" = "0.951874 0.0717316" ] || { echo "pip-installed quorvel printed: $got" >&2; exit 1; }
echo "pip install test: ok"
