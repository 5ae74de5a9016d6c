#!/usr/bin/env bash
# Builds the page: quorvel's library, quorvel-table and the page's item
# functions compiled to WebAssembly with Debian's emscripten, then one
# self-contained HTML file (the WebAssembly embedded, no network).
# Installs emscripten where it is missing (Debian's packages; as root, or
# through sudo).
#
# Usage: web/build.sh [output folder, default web/dist]   -> FOLDER/quorvel.html
set -euo pipefail
web=$(cd "$(dirname "$0")" && pwd)
top=$(dirname "$web")
out=$(mkdir -p "${1:-$web/dist}" && cd "${1:-$web/dist}" && pwd)

# emcc's optimiser needs acorn, which Debian keeps in its node module folder.
export NODE_PATH=${NODE_PATH:+$NODE_PATH:}/usr/share/nodejs
if ! command -v em++ >/dev/null || [ ! -d /usr/share/nodejs/acorn ]; then
  . "$top/scripts/install_packages.sh"
  install_packages build.sh emscripten node-acorn
fi

# The sources: the library's list, quorvel-table with its readers, text and
# plot code (the plot's drawing is left out without cairo), and the page's own.
sources=()
while read -r line; do
  case $line in ''|'#'*) ;; *) sources+=("$top/$line") ;; esac
done < "$top/src/lib/sources.txt"
for f in "$top"/src/front/quorvel_table/*.cpp "$top"/src/input/*.cpp "$top"/src/text/*.cpp \
         "$top"/src/front/plot/*.cpp "$top"/src/front/web/*.cpp; do
  case " ${sources[*]} " in *" $f "*) ;; *) sources+=("$f") ;; esac
done

# Floating point as in the native build: no contraction, no fast math.
# -O3: a fifth faster than -O2 on a large table (V8, bench/web_table_benchmark.sh).
export QUORVEL_EM_FLAGS="-std=c++17 -O3 -DNDEBUG -Wall -Wextra -ffp-contract=off -fno-fast-math"
export QUORVEL_EM_INCLUDES="$top/include:$top/src"
mkdir -p "$out/obj"
objects=()
for f in "${sources[@]}"; do objects+=("$out/obj/$(echo "${f#"$top"/}" | tr / _).o"); done
for i in "${!sources[@]}"; do printf '%s\0%s\0' "${sources[$i]}" "${objects[$i]}"; done |
  xargs -0 -n2 -P"${JOBS:-4}" sh -c \
    'em++ $QUORVEL_EM_FLAGS -I"${QUORVEL_EM_INCLUDES%%:*}" -I"${QUORVEL_EM_INCLUDES#*:}" -c "$1" -o "$2"' sh

# A factory createQuorvel() per instance: the page keeps one for the item,
# the worker makes a fresh one for each table (main runs once).
em++ -O3 "${objects[@]}" -o "$out/quorvel.js" \
  -sMODULARIZE=1 -sEXPORT_NAME=createQuorvel -sSINGLE_FILE=1 -sENVIRONMENT=web,worker \
  -sALLOW_MEMORY_GROWTH=1 -sMAXIMUM_MEMORY=4GB -sEXIT_RUNTIME=1 -sINVOKE_RUN=0 -sFORCE_FILESYSTEM=1 \
  '-sEXPORTED_RUNTIME_METHODS=["callMain","FS","ccall"]' \
  '-sEXPORTED_FUNCTIONS=["_main","_malloc","_free","_quorvel_web_item","_quorvel_web_item_test","_quorvel_web_am","_quorvel_web_count_lines"]'

# The table's options beyond -sig and -diff, where quorvel-table has them.
options=()
if grep -q '"-fdr"' "$top"/src/front/quorvel_table/*.cpp && grep -q '"-norm"' "$top"/src/front/quorvel_table/*.cpp; then
  options=("$web/table_options.html")
fi
python3 "$web/assemble.py" "$web/page.html" "$web/style.css" "$out/quorvel.js" "$web/worker.js" \
  "$web/app.js" "$out/quorvel.html" "${options[@]}"
echo "build.sh: wrote $out/quorvel.html"
