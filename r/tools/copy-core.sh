#!/bin/sh
# Copies the library into the package, so that `R CMD build r` makes a
# tarball that installs on its own: the sources listed in src/lib/sources.txt
# as src/core_<path>.cpp (R compiles every .cpp of src/), the private
# headers they include under src/core/, and the public header under
# src/core/include/. Run from anywhere; it replaces earlier copies.
#
# Usage: r/tools/copy-core.sh [package folder, default r]
set -eu
top=$(cd "$(dirname "$0")/../.." && pwd)
dest=$(cd "${1:-$top/r}" && pwd)/src
rm -rf "$dest/core"
# (objects too: they were compiled against the headers being replaced)
rm -f "$dest"/core_*.cpp "$dest"/*.o "$dest"/*.so
mkdir -p "$dest/core/include/quorvel"
cp "$top/include/quorvel/quorvel.hpp" "$dest/core/include/quorvel/"

# The private headers a file includes, as paths under src/, and theirs.
copy_headers() {
  sed -n 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*"\([^"]*\)".*/\1/p' "$1" |
  while read -r header; do
    [ -f "$dest/core/$header" ] && continue
    [ -f "$top/src/$header" ] || { echo "copy-core.sh: $1 includes $header, not under src/" >&2; exit 1; }
    mkdir -p "$dest/core/$(dirname "$header")"
    cp "$top/src/$header" "$dest/core/$header"
    copy_headers "$top/src/$header"
  done
}

grep -v '^[[:space:]]*#' "$top/src/lib/sources.txt" | grep -v '^[[:space:]]*$' |
while read -r source; do
  flat=core_$(printf '%s' "${source#src/}" | tr '/' '_')
  cp "$top/$source" "$dest/$flat"
  copy_headers "$top/$source"
done
