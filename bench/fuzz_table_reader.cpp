// libFuzzer target: the table reader on arbitrary bytes. It must never
// crash or read out of bounds, and what it accepts must be well formed:
// every item has an identifier, counts from 0 to 2^31 - 1 and a line
// number within the input; on rejection the message names the line.
// Built and run by bench/fuzz.sh (briefly in CI).
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "input/table_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    table t;
    std::string error;
    // The first byte chooses how the rest is read: the three-column table,
    // CSV, or a matrix with columns chosen by number or by name, summed or
    // kept, a forced header, rounding, spaces.
    read_options o;
    if (size > 0) {
        switch (data[0] % 8) {
        case 1: o.separator = ','; break;
        case 2: o.count_columns[0] = "2"; o.count_columns[1] = "3"; break;
        case 3: o.count_columns[0] = "a"; o.count_columns[1] = "b"; o.id_column = "2"; break;
        case 4: o.header = header_rule::never; break;
        case 5: o.count_columns[0] = "2+b"; o.count_columns[1] = "3"; o.keep = {"4", "c"}; break;
        case 6: o.header = header_rule::always; o.round = true; break;
        case 7: o.separator = ' '; o.count_columns[0] = "x.bam"; o.count_columns[1] = "2"; break;
        default: break;
        }
        if (data[0] & 8) o.round = true;
        data++;
        size--;
    }
    const char *text = reinterpret_cast<const char *>(data);
    const bool ok = read_table("fuzz.tsv", text, size, t, &error, 1, o);
    if (!ok && error.compare(0, 9, "fuzz.tsv:") != 0) std::abort();
    size_t lines = 1;
    for (size_t i = 0; i < size; i++) lines += text[i] == '\n';
    const size_t n = t.size();
    if (t.y.size() != n || t.id_end.size() != n || t.line.size() != n || t.file.size() != n)
        std::abort();
    if (!t.kept_names.empty() && t.kept_end.size() != n) std::abort();
    uint64_t previous_end = 0;
    uint32_t previous_line = 0;
    for (size_t i = 0; i < n; i++) {
        if (t.x[i] < 0 || t.y[i] < 0) std::abort();
        if (t.line[i] <= previous_line || t.line[i] > lines) std::abort();
        if (t.id_end[i] < previous_end || t.id_end[i] > t.id_text.size()) std::abort();
        size_t len;
        const char *id = t.id(i, &len);
        if (len > 0 && (std::memchr(id, '\t', len) || std::memchr(id, '\n', len))) std::abort();
        previous_end = t.id_end[i];
        previous_line = t.line[i];
    }
    return 0;
}
