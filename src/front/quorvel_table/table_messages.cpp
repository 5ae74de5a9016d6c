#include "front/quorvel_table/table_messages.h"

#include <cstdio>

#include "input/input_bytes.h"
#include "text/messages.h"

using quorvel::status;

const char *refusal_text(char *buf, size_t size, status st, int64_t n1, int64_t n2,
                         const char *sizes_source, const char *sig_word) {
    char sizes[128];
    std::snprintf(sizes, sizeof sizes, "library sizes n1 = %lld, n2 = %lld (%s)",
                  static_cast<long long>(n1), static_cast<long long>(n2), sizes_source);
    switch (st) {
    case status::negative_size:
        std::snprintf(buf, size, "%s: a size is negative", sizes);
        break;
    case status::size_overflow:
        std::snprintf(buf, size, "%s: their sum is too large", sizes);
        break;
    case status::empty_library_1:
    case status::empty_library_2:
        empty_library_text(buf, size, sizes, st == status::empty_library_1 ? 1 : 2, nullptr);
        break;
    case status::bad_significance:
        bad_significance_text(buf, size, sig_word, true);
        break;
    case status::tiny_significance:
        tiny_significance_text(buf, size, sig_word);
        break;
    case status::ok:
        std::snprintf(buf, size, "%s", sizes);
        break;
    default:
        std::snprintf(buf, size, "%s",
                      quorvel::message(st, n1, n2, sizes_source, 0).c_str());
        break;
    }
    return buf;
}

namespace {

const char *file_shown(const table &t, size_t i) { return shown_name(t.files[t.file[i]].c_str()); }

}  // namespace

int report_items(const table &t, const quorvel::table_result &r) {
    int exit_status = 0;
    for (size_t i = 0; i < t.size(); i++) {
        const uint8_t f = r.flags[i];
        if (!f) continue;
        if (f & quorvel::tails_failed) {
            std::fprintf(stderr,
                         "quorvel-table: %s:%u: the continued fraction does not converge for "
                         "x = %d, y = %d; its probabilities are NA\n",
                         file_shown(t, i), t.line[i], t.x[i], t.y[i]);
            exit_status = 1;
        }
        if (f & quorvel::interval_failed) {
            std::fprintf(stderr,
                         "quorvel-table: %s:%u: the continued fraction does not converge in "
                         "the interval scan for x = %d; its bounds are NA\n",
                         file_shown(t, i), t.line[i], t.x[i]);
            exit_status = 1;
        }
        if (f & quorvel::upper_bound_missing)
            std::fprintf(stderr,
                         "quorvel-table: %s:%u: no upper bound up to 2147483647 for x = %d; "
                         "its upper bound is NA\n",
                         file_shown(t, i), t.line[i], t.x[i]);
    }
    return exit_status;
}
