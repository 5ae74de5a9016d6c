#include "front/quorvel_table/table_output.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "text/format_g.h"
#include "util/pair_cache.h"
#include "util/parallel.h"

using namespace quorvel;

using quorvel::detail::pair_cache;
using quorvel::detail::pair_key;
using quorvel::detail::parallel_for;

namespace {

// "\t" and the number, as "%d" and "%g" write them.
void append_field(std::string &out, int32_t v) {
    char buf[16];
    buf[0] = '\t';
    out.append(buf, static_cast<size_t>(std::to_chars(buf + 1, buf + sizeof buf, v).ptr - buf));
}
void append_field(std::string &out, double v) {
    char buf[40];
    buf[0] = '\t';
    out.append(buf, static_cast<size_t>(format_g(buf + 1, v) - buf));
}
// "\t" and the number as "%.10g" writes it.
void append_field_10(std::string &out, double v) {
    char buf[40];
    buf[0] = '\t';
    out.append(buf, static_cast<size_t>(format_g10(buf + 1, v) - buf));
}

// Everything of a row after the counts: a function of (x, y), since the
// tails, the two-sided p, its q-value (ties share theirs, and whether an
// item is left out depends on x + y), the interval and the log ratios
// depend on nothing else.
void append_results(std::string &out, const table_result &r, output_columns columns, size_t i) {
    if (r.flags[i] & tails_failed) {
        out += "\tNA\tNA\tNA\tNA";
    } else {
        append_field(out, r.p_lower[i]);
        append_field(out, r.p_upper[i]);
        append_field(out, r.p_two_sided[i]);
        if (r.flags[i] & left_out)
            out += "\tNA";
        else
            append_field(out, r.q_value[i]);
    }
    if (columns.bounds) {
        for (int32_t bound : {r.lower[i], r.upper[i]}) {
            if (bound < 0)
                out += "\tNA";
            else
                append_field(out, bound);
        }
    }
    if (columns.change) {
        static const char *const kChange[] = {"\tNA", "\tnone", "\tup", "\tdown"};
        out += kChange[static_cast<int>(r.calls[i])];
    }
    append_field(out, r.log2_fold_change[i]);
    append_field(out, r.log2_mean_cpm[i]);
    if (r.flags[i] & tails_failed)
        out += "\tNA";
    else
        append_field_10(out, r.log10_p[i]);
    out += '\n';
}

// Formatting is most of a run's work: each thread keeps the formatted
// results of the pairs it saw last.
struct formatted {
    static constexpr size_t TEXT = 200;  // longer results are not kept
    uint8_t length;
    char text[TEXT];
};

struct row_cache {
    pair_cache<formatted, 11> cache;
    std::string scratch;

    void append(std::string &out, const table &t, const table_result &r, output_columns columns,
                size_t i) {
        const uint64_t key = pair_key(t.x[i], t.y[i]);
        auto &slot = cache.slot(key);
        formatted &e = slot.value;
        if (slot.key != key) {
            scratch.clear();
            append_results(scratch, r, columns, i);
            if (scratch.size() > formatted::TEXT) {
                out += scratch;
                return;
            }
            slot.key = key;
            e.length = static_cast<uint8_t>(scratch.size());
            std::memcpy(e.text, scratch.data(), scratch.size());
        }
        out.append(e.text, e.length);
    }
};

void append_row(std::string &out, const table &t, const table_result &r, output_columns columns,
                size_t i, row_cache &cache) {
    size_t len;
    const char *id = t.id(i, &len);
    out.append(id, len);
    if (!t.kept_names.empty()) {
        const char *kept = t.kept(i, &len);
        out += '\t';
        out.append(kept, len);
    }
    append_field(out, t.x[i]);
    append_field(out, t.y[i]);
    cache.append(out, t, r, columns, i);
}

bool write_all(FILE *f, const std::string &s) {
    return std::fwrite(s.data(), 1, s.size(), f) == s.size();
}

}  // namespace

// Formats in batches, every thread its own slice, and writes them in order.
bool write_table(FILE *f, const table &t, const table_result &r, output_columns columns,
                 int threads) {
    std::string header = "id";
    for (const std::string &name : t.kept_names) header += "\t" + name;
    header += "\tx\ty\tp_lower\tp_upper\tp_two_sided\tq_value";
    if (columns.bounds) header += "\tlower\tupper";
    if (columns.change) header += "\tchange";
    header += "\tlog2_fold_change\tlog2_mean_cpm\tlog10_p\n";
    const size_t n = t.size(), batch = 1 << 16;
    // Pieces of at least 256 rows: more threads than that would only cost
    // their start and their memory.
    std::vector<std::string> slices(std::min<size_t>(static_cast<size_t>(threads), batch / 256));
    std::vector<row_cache> caches(slices.size());
    for (size_t start = 0; start < n; start += batch) {
        const size_t count = std::min(batch, n - start);
        const size_t pieces = std::min<size_t>(slices.size(), (count + 255) / 256);
        parallel_for(pieces, static_cast<int>(pieces), [&](size_t first, size_t end) {
            for (size_t k = first; k < end; k++) {
                // A string of the thread's own: neighbours in slices share cache lines.
                std::string out;
                out.swap(slices[k]);
                out.clear();
                const size_t b = start + count * k / pieces, e = start + count * (k + 1) / pieces;
                for (size_t i = b; i < e; i++) append_row(out, t, r, columns, i, caches[k]);
                out.swap(slices[k]);
            }
        });
        // The header goes out with the first rows: a run that fails while
        // they are formatted (out of memory) writes nothing.
        if (start == 0 && !write_all(f, header)) return false;
        for (size_t k = 0; k < pieces; k++)
            if (!write_all(f, slices[k])) return false;
    }
    if (n == 0 && !write_all(f, header)) return false;
    return std::fflush(f) == 0 && !std::ferror(f);
}

