// The page's single-item results: reads the page's fields, asks the public
// API for the tails, the two-sided p-value and the interval, and formats
// them as quorvel-table formats its columns. They are quorvel's own: the
// lower tail is quorvel's first line and the interval its result line
// (quorvel's iteration limit), except where quorvel's fraction does not
// converge (counts in the hundreds of thousands and more), where the
// library's default rule answers. Compiled to WebAssembly with
// quorvel-table (see web/build.sh); the page only shows what this returns.
//
// The result is text, one line a field, tab-separated:
//   error <field> <message>        a field that was refused (x, y, n1, n2, sig or result)
//   p_lower|p_upper|p_two_sided <%g>
//   interval <lower--upper, or *--upper>   (quorvel's result line: the
//            last significant counts)
//   not_significant <first> <last>     the counts of library 2 that are
//            not significant, lower + 1 to upper (0 where there is no lower)
//   chart <first k> <step> <P(y' = k | x) for k = first, first + step, ...>
//   mark <y>   and   shade <lower> <upper>
#ifdef __EMSCRIPTEN__
#include <emscripten.h>
#else
// Built natively only for its fuzz target (bench/fuzz_web_item.cpp).
#define EMSCRIPTEN_KEEPALIVE
#endif

#include <quorvel/quorvel.hpp>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "front/plot/ma_plot.h"
#include "text/format_g.h"
#include "util/whole_number.h"

using quorvel::fields::parse_field_integer;

namespace {

std::string result;

bool blank(const char *s) {
    while (*s == ' ' || *s == '\t') s++;
    return *s == '\0';
}

// A number as strtod reads it, spaces around it allowed.
bool parse_field_number(const char *text, double *out) {
    char *stop;
    while (*text == ' ') text++;
    *out = std::strtod(text, &stop);
    while (*stop == ' ') stop++;
    return stop != text && *stop == '\0';
}

void refuse(const char *field, const std::string &message) {
    result += "error\t";
    result += field;
    result += '\t';
    result += message;
    result += '\n';
}

void put_g(const char *key, double v) {
    char buf[40];
    result += key;
    result += '\t';
    result.append(buf, static_cast<size_t>(format_g(buf, v) - buf));
    result += '\n';
}

// Where a refusal of the library belongs on the page.
const char *field_of(quorvel::status st) {
    switch (st) {
    case quorvel::status::bad_count: return "x";
    case quorvel::status::negative_size:
    case quorvel::status::size_overflow:
    case quorvel::status::empty_library_1: return "n1";
    case quorvel::status::empty_library_2: return "n2";
    case quorvel::status::bad_significance:
    case quorvel::status::tiny_significance: return "sig";
    default: return "result";
    }
}

// P(y' = k | x) as the difference of two neighbouring tails, taken on the
// side where the tails are small, so that the difference loses little.
double point(int32_t x, int32_t k, int64_t n1, int64_t n2) {
    const quorvel::tails_result t = quorvel::tails(x, k, n1, n2);
    if (t.st != quorvel::status::ok) return 0;
    if (t.lower < 0.5) {
        if (k == 0) return t.lower;
        const quorvel::tails_result before = quorvel::tails(x, k - 1, n1, n2);
        return before.st == quorvel::status::ok ? t.lower - before.lower : 0;
    }
    if (k == INT32_MAX) return t.upper;
    const quorvel::tails_result after = quorvel::tails(x, k + 1, n1, n2);
    return after.st == quorvel::status::ok ? t.upper - after.upper : 0;
}

// The counts the chart shows, [*low, *high]: the bulk of y' (its 0.1%
// interval), the interval shown and y (unless far out), with a margin;
// false where the bulk has no interval.
bool chart_range(int32_t x, long long y, const quorvel::interval_result *shown, int64_t n1,
                 int64_t n2, int most, long long *low_out, long long *high_out) {
    const quorvel::interval_result bulk = quorvel::interval(x, 1e-3, n1, n2);
    if (bulk.st != quorvel::status::ok) return false;
    long long low = bulk.lower + 1, high = bulk.upper;
    if (shown) {
        low = std::min<long long>(low, shown->lower + 1);
        if (shown->upper >= 0) high = std::max<long long>(high, shown->upper);
    }
    // y far out (the range with it more than three times as wide, and
    // wider than `most`) is left outside; the page points to it
    if (y >= 0) {
        const long long with_low = std::min(low, y), with_high = std::max(high, y);
        if (with_high - with_low < std::max<long long>(most, 3 * (high - low + 1))) {
            low = with_low;
            high = with_high;
        }
    }
    const long long margin = (high - low) / 8 + 2;
    *low_out = std::max(0LL, low - margin);
    *high_out = std::min<long long>(INT32_MAX, high + margin);
    return true;
}

// The chart of the counts from chart_range: every count, or every step-th
// where there are more than `most`; y's mark and the interval's shade.
void chart(int32_t x, long long y, const quorvel::interval_result *shown, int64_t n1, int64_t n2,
           int most) {
    long long low, high;
    if (!chart_range(x, y, shown, n1, n2, most, &low, &high) || most < 1) return;
    const long long step = (high - low) / most + 1;
    result += "chart\t";
    result += std::to_string(low);
    result += '\t';
    result += std::to_string(step);
    for (long long k = low; k <= high; k += step) {
        char buf[40];
        result += '\t';
        result.append(buf, static_cast<size_t>(
                               format_g(buf, point(x, static_cast<int32_t>(k), n1, n2)) - buf));
    }
    result += '\n';
    if (y >= 0) result += "mark\t" + std::to_string(y) + '\n';
    if (shown)
        result += "shade\t" + std::to_string(shown->lower + 1) + '\t' +
                  std::to_string(shown->upper) + '\n';
}

// The page's fields, read: each refused field gets its message.
struct item_fields {
    long long x = 0, y = -1, n1 = 1, n2 = 1;
    double sig = 0;
    bool want_tails = false, want_interval = false;
};

bool read_fields(const char *x_text, const char *y_text, const char *n1_text, const char *n2_text,
                 const char *sig_text, item_fields *f) {
    f->want_tails = !blank(y_text);
    f->want_interval = !blank(sig_text);
    bool ok = true;
    if (!parse_field_integer(x_text, INT32_MIN, INT32_MAX, &f->x)) {
        refuse("x", "not a whole number from 0 to 2147483647");
        ok = false;
    }
    if (f->want_tails && !parse_field_integer(y_text, INT32_MIN, INT32_MAX, &f->y)) {
        refuse("y", "not a whole number from 0 to 2147483647");
        ok = false;
    }
    if (!blank(n1_text) || !blank(n2_text)) {
        if (!parse_field_integer(n1_text, INT64_MIN, INT64_MAX, &f->n1)) {
            refuse("n1", "not a whole number");
            ok = false;
        }
        if (!parse_field_integer(n2_text, INT64_MIN, INT64_MAX, &f->n2)) {
            refuse("n2", "not a whole number");
            ok = false;
        }
    }
    if (f->want_interval && !parse_field_number(sig_text, &f->sig)) {
        refuse("sig", "not a number");
        ok = false;
    }
    if (!ok) return false;
    if (f->want_tails && f->y < 0) {
        refuse("y", quorvel::message(quorvel::status::bad_count, f->n1, f->n2, "", 0));
        return false;
    }
    return true;
}

// The item through the public API: quorvel's own rule first (its iteration
// limit), so that the results are those of quorvel and quorvel-table
// -classic; where that fraction does not converge, quorvel-table's default
// rule, which converges for every count, answers for the tails or the
// interval that failed. *tails and *bounds point to the result that answers
// each.
struct item_results {
    quorvel::table_result classic, extended;
    const quorvel::table_result *tails = nullptr, *bounds = nullptr;
};

quorvel::status compute_item(const item_fields &f, const quorvel::test_spec &test, item_results *r) {
    const int32_t x32 = static_cast<int32_t>(f.x);
    const int32_t y_or_0 = f.want_tails ? static_cast<int32_t>(f.y) : 0;
    quorvel::table_options options;
    options.n1 = f.n1;
    options.n2 = f.n2;
    options.interval = f.want_interval;
    options.significance = f.sig;
    // A conditional test has no classic rule: its own tails answer.
    options.test = test;
    options.rule = test.kind == quorvel::test_kind::predictive ? quorvel::iterations::classic
                                                                : quorvel::iterations::extended;
    quorvel::status st = quorvel::compute_table(&x32, &y_or_0, 1, options, &r->classic);
    const uint8_t failed = st == quorvel::status::ok ? r->classic.flags[0] & (quorvel::tails_failed |
                                                                              quorvel::interval_failed)
                                                     : 0;
    if (failed) {
        options.rule = quorvel::iterations::extended;
        st = quorvel::compute_table(&x32, &y_or_0, 1, options, &r->extended);
    }
    r->tails = failed & quorvel::tails_failed ? &r->extended : &r->classic;
    r->bounds = failed & quorvel::interval_failed ? &r->extended : &r->classic;
    return st;
}

void put_tails(const item_fields &f, const quorvel::table_result &t) {
    if (t.flags[0] & quorvel::tails_failed) {
        refuse("result", quorvel::message(quorvel::status::no_convergence, f.n1, f.n2, "", f.sig));
        return;
    }
    put_g("p_lower", t.p_lower[0]);
    put_g("p_upper", t.p_upper[0]);
    put_g("p_two_sided", t.p_two_sided[0]);
}

// The interval as quorvel's result line and as the counts that are not
// significant; returns it (upper -1: none shown).
quorvel::interval_result put_interval(const item_fields &f, const quorvel::table_result &b) {
    quorvel::interval_result shown{-1, -1, quorvel::status::ok};
    if (b.flags[0] & quorvel::interval_failed) {
        refuse("result", quorvel::message(quorvel::status::no_convergence, f.n1, f.n2, "", f.sig));
    } else if (b.flags[0] & quorvel::upper_bound_missing) {
        refuse("result", quorvel::message(quorvel::status::no_upper_bound, f.n1, f.n2, "", f.sig));
    } else {
        shown.lower = b.lower[0];
        shown.upper = b.upper[0];
        result += "interval\t" + (shown.lower < 0 ? std::string("*") : std::to_string(shown.lower)) +
                  "--" + std::to_string(shown.upper) + '\n';
        result += "not_significant\t" + std::to_string(int64_t{shown.lower} + 1) + '\t' +
                  std::to_string(shown.upper) + '\n';
    }
    return shown;
}

// The item's results at a test (the body of both entries below): its
// fields read, its results computed, then written.
const char *item(const char *x_text, const char *y_text, const char *n1_text,
                 const char *n2_text, const char *sig_text, int chart_points,
                 const quorvel::test_spec &test) {
    result.clear();
    item_fields f;
    if (!read_fields(x_text, y_text, n1_text, n2_text, sig_text, &f)) return result.c_str();
    item_results r;
    const quorvel::status st = compute_item(f, test, &r);
    if (st != quorvel::status::ok) {
        refuse(field_of(st), quorvel::message(st, f.n1, f.n2, "the page's fields", f.sig));
        return result.c_str();
    }
    if (f.want_tails) put_tails(f, *r.tails);
    const quorvel::interval_result shown =
        f.want_interval ? put_interval(f, *r.bounds) : quorvel::interval_result{-1, -1, quorvel::status::ok};
    if (f.x >= 0)
        chart(static_cast<int32_t>(f.x), f.want_tails ? f.y : -1, shown.upper >= 0 ? &shown : nullptr, f.n1,
              f.n2, chart_points);
    return result.c_str();
}

// The test fields: test_text "predictive" or "binomial", and a dispersion
// (blank: none; a number: the negative-binomial test at it, 0 the binomial
// one); false with the field refused.
bool read_test(const char *test_text, const char *dispersion_text, quorvel::test_spec *test) {
    if (std::strcmp(test_text, "binomial") == 0) {
        test->kind = quorvel::test_kind::binomial;
    } else if (std::strcmp(test_text, "predictive") != 0) {
        refuse("test", "not predictive or binomial");
        return false;
    }
    if (blank(dispersion_text)) return true;
    quorvel::test_kind kind;
    test->kind = quorvel::test_kind::negative_binomial;
    if (!parse_field_number(dispersion_text, &test->dispersion) ||
        quorvel::check_test(*test, &kind) != quorvel::status::ok) {
        refuse("dispersion", quorvel::message(quorvel::status::bad_dispersion, 0, 0, "", 0));
        return false;
    }
    return true;
}

}  // namespace

extern "C" {

// The fields as typed; y and sig may be blank (no tails, no interval), n1
// and n2 blank together mean libraries of equal size. Returns the result
// text, valid until the next call.
EMSCRIPTEN_KEEPALIVE const char *quorvel_web_item(const char *x_text, const char *y_text,
                                                  const char *n1_text, const char *n2_text,
                                                  const char *sig_text, int chart_points) {
    return item(x_text, y_text, n1_text, n2_text, sig_text, chart_points, quorvel::test_spec{});
}

// The same at a test: test_text "predictive" or "binomial", and a
// dispersion (blank: none; a number: the negative-binomial test at it, 0
// the binomial one), refused as the field "test" or "dispersion". The
// chart stays the predictive point probabilities of y given x.
EMSCRIPTEN_KEEPALIVE const char *quorvel_web_item_test(const char *x_text, const char *y_text,
                                                       const char *n1_text, const char *n2_text,
                                                       const char *sig_text, int chart_points,
                                                       const char *test_text,
                                                       const char *dispersion_text) {
    result.clear();
    quorvel::test_spec test;
    if (!read_test(test_text, dispersion_text, &test)) return result.c_str();
    return item(x_text, y_text, n1_text, n2_text, sig_text, chart_points, test);
}
}

// The MA plot's coordinates of an item, as quorvel-table -plot places it:
// at the sizes in use (size1 and size2, which -norm makes fractional).
extern "C" EMSCRIPTEN_KEEPALIVE void quorvel_web_am(int32_t x, int32_t y, double size1,
                                                    double size2, double *a_and_m) {
    item_am(x, y, size1, size2, &a_and_m[0], &a_and_m[1]);
}

// The library's version, as its public header states it.
extern "C" EMSCRIPTEN_KEEPALIVE const char *quorvel_web_version() { return QUORVEL_VERSION; }

// The line ends in n bytes of the module's memory: the worker counts the
// rows of quorvel-table's output as they are written, far faster here than
// in JavaScript.
extern "C" EMSCRIPTEN_KEEPALIVE size_t quorvel_web_count_lines(const char *p, size_t n) {
    size_t lines = 0;
    for (const char *end = p + n; (p = static_cast<const char *>(std::memchr(p, '\n', static_cast<size_t>(end - p)))); p++)
        lines++;
    return lines;
}
