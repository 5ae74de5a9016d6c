#!/usr/bin/env bash
# Fuzzes a target with libFuzzer under AddressSanitizer and
# UndefinedBehaviorSanitizer (clang).
#
# Usage: bench/fuzz.sh [target] [seconds]
#   interval_scan  the fast scan against the step-by-step scan (default)
#   table_reader   the table reader on arbitrary bytes
#   gunzip         gzip and bgzip files, whole or damaged
#   join_reader    -join's two files
#   web_item       the page's single item, on fuzzed field texts
#   web_table      the page's table: quorvel-table's main, built as the page
#                  builds it, on a fuzzed file with the page's command lines
set -euo pipefail
cd "$(dirname "$0")/.."
target=${1:-interval_scan}
seconds=${2:-300}
mapfile -t library < <(grep -v '^#' src/lib/sources.txt)
readers=(src/input/table_reader.cpp src/input/table_layout.cpp src/input/text_lines.cpp
         src/input/count_field.cpp "${library[@]}")
case "$target" in
  interval_scan) sources=("${library[@]}") ;;
  table_reader) sources=("${readers[@]}") ;;
  gunzip)
    sources=(src/input/decompress.cpp src/input/inflate_pipe.cpp src/input/line_guard.cpp src/input/text_lines.cpp
             -DQUORVEL_HAVE_ZLIB -lz)
    if [ -f /usr/include/libdeflate.h ]; then sources+=(-DQUORVEL_HAVE_LIBDEFLATE -ldeflate); fi
    if [ -f /usr/include/isa-l/igzip_lib.h ]; then sources+=(-DQUORVEL_HAVE_ISAL -lisal); fi ;;
  join_reader) sources=(src/input/join_reader.cpp src/input/repeats.cpp "${readers[@]}") ;;
  web_item) sources=(src/front/web/item_web.cpp src/front/plot/*.cpp src/text/messages.cpp "${library[@]}") ;;
  web_table)
    # main renamed, its exit taken back by the target (see the target)
    sources=(-Dmain=quorvel_table_main -Wl,--wrap=exit src/front/quorvel_table/*.cpp src/input/*.cpp
             src/text/*.cpp src/front/plot/*.cpp "${library[@]}") ;;
  *) echo "fuzz.sh: unknown target $target" >&2; exit 2 ;;
esac
out=build-fuzz
mkdir -p "$out/corpus-$target" "$out/include/quorvel"
# The version's generated header, from CMakeLists.txt's project() as the CMake build writes it.
version=$(sed -n 's/^project(quorvel VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
[ -n "$version" ] || { echo "fuzz.sh: no project(quorvel VERSION ...) in CMakeLists.txt" >&2; exit 1; }
sed "s/@PROJECT_VERSION@/$version/" cmake/version.hpp.in > "$out/include/quorvel/version.hpp"
clang++ -std=c++17 -O1 -g -ffp-contract=off -fsanitize=fuzzer,address,undefined \
  -fno-sanitize-recover=all -pthread -Isrc -Iinclude -I"$out/include" "bench/fuzz_$target.cpp" "${sources[@]}" -o "$out/fuzz_$target"
# Seeds, where the target has them, start the corpus.
seeds=()
if [ -d "bench/fuzz_seeds/$target" ]; then seeds=("bench/fuzz_seeds/$target"); fi
"$out/fuzz_$target" -max_total_time="$seconds" -print_final_stats=1 -artifact_prefix="$out/" "$out/corpus-$target" "${seeds[@]}"
