// libFuzzer target: -join's reader on two arbitrary files (the input split
// at its first 0xff byte; the first byte chooses the options). It must never
// crash, and what it accepts must be well formed: identifiers that appear
// once, without a tab, CR or line end, found in one of the two files (where
// nothing is quoted), counts
// from 0 to 2^31 - 1, and (without missing as zero) the same identifiers in
// both files; a refusal names a file (or -join-missing zero's rule).
// Built and run by bench/fuzz.sh (briefly in CI).
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "input/join_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size < 1) return 0;
    read_options o;
    o.separator = data[0] & 1 ? ',' : '\t';
    o.header = data[0] & 2 ? header_rule::never : header_rule::guess;
    o.round = data[0] & 8;
    join_rules rules;
    rules.missing_zero = data[0] & 4;
    rules.strip_version = data[0] & 16;
    const bool missing_zero = rules.missing_zero;
    const char *text = reinterpret_cast<const char *>(data + 1);
    const size_t n = size - 1;
    const char *cut = static_cast<const char *>(std::memchr(text, '\xff', n));
    const size_t first = cut ? static_cast<size_t>(cut - text) : n;
    const std::vector<join_input> files = {{"a.txt", text, first, o},
                                           {"b.txt", cut ? cut + 1 : text + n, cut ? n - first - 1 : 0, o}};
    joined_rows rows;
    std::string error;
    if (!join_files(files, rules, &rows, &error)) {
        if (error.compare(0, 5, "a.txt") != 0 && error.compare(0, 5, "b.txt") != 0 &&
            error.compare(0, 18, "-join-missing zero") != 0)
            std::abort();
        return 0;
    }
    table t;
    add_joined_pair(rows, t);
    std::set<std::string> ids;
    bool only_one = false;
    for (size_t i = 0; i < t.size(); i++) {
        size_t length;
        const char *id = t.id(i, &length);
        const std::string s(id, length);
        if (s.find_first_of("\t\r\n") != std::string::npos || !ids.insert(s).second) std::abort();
        if (t.x[i] < 0 || t.y[i] < 0) std::abort();
        // (Quoted fields are unquoted: their text need not stand as it is.)
        bool found = length == 0 || std::memchr(text, '"', n) != nullptr;
        for (const join_input &f : files)
            for (size_t at = 0; !found && f.size >= length && at + length <= f.size; at++)
                found = std::memcmp(f.data + at, id, length) == 0;
        if (!found) std::abort();
        only_one = only_one || t.file[i] == t.files.size() - 1;
    }
    if (only_one && !missing_zero) std::abort();
    return 0;
}
