/*
 * Puts the library's statuses, the items with incomplete results and the chosen test into words.
 * refusal_text fills the caller's buffer, while the report functions write straight to standard
 * error. Only report_items affects the exit status, by what it returns.
 */
#include "front/quorvel_table/table_messages.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "input/input_bytes.h"
#include "text/messages.h"

using quorvel::status;

// Returns buf itself, so that a call can stand as an argument of a print. The text is cut to fit
// `size`.
const char *refusal_text(char *buf, size_t size, status st, int64_t n1, int64_t n2,
                         const char *sizes_source, const char *sig_word) {
    // Held in a named string because `sizes` points into it until the message is formatted.
    const std::string text = quorvel::sizes_text(n1, n2, sizes_source);
    const char *sizes = text.c_str();
    switch (st) {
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
    // The other statuses take the library's own message, copied since its string ends with the
    // statement.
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
    // Gathered and written in pieces: standard error is unbuffered, and a
    // table may warn for every one of millions of items.
    std::string pending;
    char line[4400];  // a path's longest and the words
    auto put = [&](int length) {
        if (length <= 0) return;
        // snprintf returns the length the full text would have had, not what it stored. A message
        // of 5000 bytes is thus clipped to the 4399 in `line`, without its line end.
        pending.append(line, std::min(static_cast<size_t>(length), sizeof line - 1));
        // Written out from 65536 bytes on, so `pending` stays under 70000 bytes however many items
        // warn.
        if (pending.size() >= (size_t{1} << 16)) {
            std::fwrite(pending.data(), 1, pending.size(), stderr);
            pending.clear();
        }
    };
    int exit_status = 0;
    for (size_t i = 0; i < t.size(); i++) {
        const uint8_t f = r.flags[i];
        // One item can set several flags and then gets a line for each. A flag not tested below,
        // such as left_out, prints nothing.
        if (!f) continue;
        if (f & quorvel::tails_failed) {
            put(std::snprintf(line, sizeof line,
                              "quorvel-table: %s:%llu: the continued fraction does not converge for "
                              "x = %d, y = %d; its probabilities are NA\n",
                              file_shown(t, i), static_cast<unsigned long long>(t.line[i]), t.x[i], t.y[i]));
            exit_status = 1;
        }
        if (f & quorvel::interval_failed) {
            put(std::snprintf(line, sizeof line,
                              "quorvel-table: %s:%llu: the continued fraction does not converge in "
                              "the interval scan for x = %d; its bounds are NA\n",
                              file_shown(t, i), static_cast<unsigned long long>(t.line[i]), t.x[i]));
            exit_status = 1;
        }
        // Unlike the two failures above, a missing upper bound leaves the exit status as it is.
        if (f & quorvel::upper_bound_missing)
            put(std::snprintf(line, sizeof line,
                              "quorvel-table: %s:%llu: no upper bound up to 2147483647 for x = %d; "
                              "its upper bound is NA\n",
                              file_shown(t, i), static_cast<unsigned long long>(t.line[i]), t.x[i]));
    }
    // Writes the remainder that did not reach the threshold.
    std::fwrite(pending.data(), 1, pending.size(), stderr);
    return exit_status;
}

// "effective sizes size1 = 120.9, size2 = 148.1 (-norm tmm)", when they are not n1 and n2.
void report_effective_sizes(const options &o, const quorvel::table_result &r) {
    if (o.norm == quorvel::normalisation::total) return;
    std::fprintf(stderr, "quorvel-table: effective sizes size1 = %.10g, size2 = %.10g (-norm %s)\n",
                 r.size1, r.size2, o.norm_word);
}

// "test negative binomial at dispersion 0.1 (-dispersion 0.1)", for a test
// that is not the default.
void report_test(const options &o) {
    if (o.test.kind == quorvel::test_kind::predictive) return;
    // A dispersion of 0 is reported as the binomial test, whichever option asked for it. Without a
    // dispersion_word neither -bcv nor -dispersion was given, so -test binomial is named.
    if (o.test.kind == quorvel::test_kind::binomial || o.test.dispersion == 0) {
        std::fprintf(stderr, "quorvel-table: test binomial, conditional on x + y (%s)\n",
                     o.dispersion_word ? (o.bcv ? "-bcv 0" : "-dispersion 0") : "-test binomial");
        return;
    }
    // The BCV is the square root of the dispersion: 0.16 is shown with BCV 0.4. dispersion_word
    // holds the word of whichever of the two options was given, and o.bcv tells which.
    std::fprintf(stderr,
                 "quorvel-table: test negative binomial, conditional on x + y, at dispersion %.10g "
                 "(BCV %.6g; %s %s)\n",
                 o.test.dispersion, std::sqrt(o.test.dispersion), o.bcv ? "-bcv" : "-dispersion",
                 o.dispersion_word);
}
