// libFuzzer target: the page's single item (src/front/web/item_web.cpp,
// built natively) on fuzzed field texts. It must never crash or hit
// undefined behaviour, and its result text must be well formed:
//   - lines "key<TAB>...", each ended, with keys the page knows;
//   - a refused field (x, y, n1, n2, sig, test, dispersion) or a refusal of
//     the whole item comes alone, never beside numbers;
//   - otherwise each result asked for (tails where y is given, the interval
//     where sig is given) is there exactly once: as numbers, or as a refusal
//     "result";
//   - p-values within [0, 1], the interval's bounds ordered and matching the
//     counts that are not significant and the shading, the chart's values
//     finite and not below zero (beyond rounding), at most the points asked for.
// Built and run by bench/fuzz.sh (briefly in CI).
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

extern "C" const char *quorvel_web_item(const char *x_text, const char *y_text, const char *n1_text,
                                        const char *n2_text, const char *sig_text, int chart_points);
extern "C" const char *quorvel_web_item_test(const char *x_text, const char *y_text,
                                             const char *n1_text, const char *n2_text,
                                             const char *sig_text, int chart_points,
                                             const char *test_text, const char *dispersion_text);

namespace {

[[noreturn]] void fail() { std::abort(); }

bool blank(const std::string &s) {
    for (char c : s)
        if (c != ' ' && c != '\t') return false;
    return true;
}

std::vector<std::string> split(const std::string &line) {
    std::vector<std::string> parts;
    size_t start = 0;
    for (;;) {
        const size_t tab = line.find('\t', start);
        parts.push_back(line.substr(start, tab == std::string::npos ? std::string::npos : tab - start));
        if (tab == std::string::npos) return parts;
        start = tab + 1;
    }
}

// A whole decimal number, all of the text.
long long whole(const std::string &s) {
    if (s.empty()) fail();
    char *stop;
    const long long v = std::strtoll(s.c_str(), &stop, 10);
    if (*stop != '\0') fail();
    return v;
}

// A number as format_g writes it, all of the text.
double number(const std::string &s) {
    if (s.empty()) fail();
    char *stop;
    const double v = std::strtod(s.c_str(), &stop);
    if (*stop != '\0') fail();
    return v;
}

bool known_field(const std::string &f) {
    static const char *const fields[] = {"x", "y", "n1", "n2", "sig", "result", "test", "dispersion"};
    for (const char *k : fields)
        if (f == k) return true;
    return false;
}

void check(const char *text, bool want_tails, bool want_interval, int chart_points) {
    const std::string all(text);
    if (!all.empty() && all.back() != '\n') fail();
    std::vector<std::vector<std::string>> lines;
    for (size_t start = 0; start < all.size();) {
        const size_t end = all.find('\n', start);
        lines.push_back(split(all.substr(start, end - start)));
        start = end + 1;
    }
    int result_refusals = 0, p_lines = 0, intervals = 0, charts = 0;
    bool field_refused = false;
    long long lower = -2, upper = -2;
    for (size_t i = 0; i < lines.size(); i++) {
        const std::vector<std::string> &l = lines[i];
        const std::string &key = l[0];
        if (key == "error") {
            if (l.size() != 3 || !known_field(l[1]) || l[2].empty()) fail();
            if (l[1] == "result") result_refusals++;
            else field_refused = true;
        } else if (key == "p_lower" || key == "p_upper" || key == "p_two_sided") {
            if (l.size() != 2) fail();
            const double p = number(l[1]);
            if (!(p >= 0 && p <= 1)) fail();
            p_lines++;
        } else if (key == "interval") {
            if (l.size() != 2) fail();
            const size_t dash = l[1].find("--");
            if (dash == std::string::npos) fail();
            const std::string first = l[1].substr(0, dash);
            lower = first == "*" ? -1 : whole(first);
            upper = whole(l[1].substr(dash + 2));
            if (lower < -1 || (first != "*" && lower < 0) || upper < 0 || upper <= lower) fail();
            intervals++;
        } else if (key == "not_significant") {
            if (l.size() != 3 || intervals != 1 || whole(l[1]) != lower + 1 || whole(l[2]) != upper)
                fail();
        } else if (key == "chart") {
            if (l.size() < 4 || charts++) fail();
            if (whole(l[1]) < 0 || whole(l[2]) < 1) fail();
            if (static_cast<long long>(l.size()) - 3 > chart_points + 1) fail();
            for (size_t k = 3; k < l.size(); k++) {
                const double v = number(l[k]);
                if (!std::isfinite(v) || v < -1e-12 || v > 1) fail();
            }
        } else if (key == "mark") {
            if (l.size() != 2 || !want_tails || whole(l[1]) < 0) fail();
        } else if (key == "shade") {
            if (l.size() != 3 || intervals != 1 || whole(l[1]) != lower + 1 || whole(l[2]) != upper)
                fail();
        } else {
            fail();
        }
    }
    if (p_lines != 0 && p_lines != 3) fail();
    const bool numbers = p_lines + intervals + charts > 0;
    // A refused field, or the item refused as a whole: that line alone.
    if (field_refused && numbers) fail();
    if (field_refused || (lines.size() == 1 && lines[0][0] == "error")) return;
    if (p_lines && !want_tails) fail();
    if (intervals && !want_interval) fail();
    if (result_refusals + p_lines / 3 + intervals != int{want_tails} + int{want_interval}) fail();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size == 0) return 0;
    // The first byte: which entry, the test, and how many chart points;
    // the rest: the fields, one a line (x, y, n1, n2, sig, dispersion).
    const uint8_t mode = data[0];
    std::vector<std::string> fields(6);
    size_t f = 0;
    for (size_t i = 1; i < size && f < fields.size(); i++) {
        if (data[i] == '\n') f++;
        else fields[f] += static_cast<char>(data[i] ? data[i] : ' ');
    }
    const int chart_points = (mode >> 3) % 33;
    const bool want_tails = !blank(fields[1]), want_interval = !blank(fields[4]);
    const char *text;
    if (mode % 8 < 2) {
        text = quorvel_web_item(fields[0].c_str(), fields[1].c_str(), fields[2].c_str(),
                                fields[3].c_str(), fields[4].c_str(), chart_points);
    } else {
        // predictive (a dispersion: the negative-binomial test), binomial, or a
        // word the entry does not know
        const char *test = mode % 8 < 5 ? "predictive" : mode % 8 < 7 ? "binomial" : "poisson";
        text = quorvel_web_item_test(fields[0].c_str(), fields[1].c_str(), fields[2].c_str(),
                                     fields[3].c_str(), fields[4].c_str(), chart_points, test,
                                     fields[5].c_str());
        if (mode % 8 == 7) {
            if (std::strcmp(text, "error\ttest\tnot predictive or binomial\n") != 0) fail();
            return 0;
        }
    }
    check(text, want_tails, want_interval, chart_points);
    return 0;
}
