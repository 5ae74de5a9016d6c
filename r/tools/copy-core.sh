#!/bin/sh
# Copies the library into the package, so that the package installs on its
# own: the sources listed in src/lib/sources.txt as src/core_<path>.cpp (R
# compiles every .cpp of src/), the private headers they include under
# src/core/, and the public header under src/core/include/. It reads them
# through the links tools/src and tools/include (to the tree's src/ and
# include/), which `R CMD build` copies as the files they point to, so it
# works in the tree and in R CMD build's copy of the package alike. Run from
# anywhere; it replaces earlier copies.
#
# Usage: r/tools/copy-core.sh [package folder, default r]
set -eu
tools=$(cd "$(dirname "$0")" && pwd)
dest=$(cd "${1:-$tools/..}" && pwd)/src
[ -f "$tools/src/lib/sources.txt" ] ||
  { echo "copy-core.sh: no $tools/src/lib/sources.txt (tools/src links to the tree's src/)" >&2; exit 1; }
rm -rf "$dest/core"
# (objects too: they were compiled against the headers being replaced)
rm -f "$dest"/core_*.cpp "$dest"/*.o "$dest"/*.so
mkdir -p "$dest/core/include/quorvel"
cp "$tools/include/quorvel/quorvel.hpp" "$dest/core/include/quorvel/"
# The generated header of the version, from CMakeLists.txt's project() (the
# one place it is set; tools/CMakeLists.txt and tools/cmake link to the tree's).
version=$(sed -n 's/^project(quorvel VERSION \([0-9.]*\).*/\1/p' "$tools/CMakeLists.txt")
[ -n "$version" ] || { echo "copy-core.sh: no project(quorvel VERSION ...) in $tools/CMakeLists.txt" >&2; exit 1; }
sed "s/@PROJECT_VERSION@/$version/" "$tools/cmake/version.hpp.in" > "$dest/core/include/quorvel/version.hpp"

# The private headers a file includes, as paths under src/, and theirs.
copy_headers() {
  sed -n 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*"\([^"]*\)".*/\1/p' "$1" |
  while read -r header; do
    [ -f "$dest/core/$header" ] && continue
    [ -f "$tools/src/$header" ] || { echo "copy-core.sh: $1 includes $header, not under src/" >&2; exit 1; }
    mkdir -p "$dest/core/$(dirname "$header")"
    cp "$tools/src/$header" "$dest/core/$header"
    copy_headers "$tools/src/$header"
  done
}

grep -v '^[[:space:]]*#' "$tools/src/lib/sources.txt" | grep -v '^[[:space:]]*$' |
while read -r source; do
  flat=core_$(printf '%s' "${source#src/}" | tr '/' '_')
  cp "$tools/$source" "$dest/$flat"
  copy_headers "$tools/$source"
done
