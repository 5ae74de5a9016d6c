#include "table_reader.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

bool is_blank(const char *begin, const char *end) {
    for (const char *c = begin; c < end; c++)
        if (*c != ' ' && *c != '\t') return false;
    return true;
}

// Anything strtod reads in full: a header's column names are not numbers,
// while "-5" or "2.5" are numbers, just not counts.
bool looks_numeric(const char *begin, const char *end) {
    if (begin == end || end - begin > 200) return false;
    char buf[256];
    std::memcpy(buf, begin, static_cast<size_t>(end - begin));
    buf[end - begin] = '\0';
    char *stop;
    std::strtod(buf, &stop);
    return stop != buf && *stop == '\0';
}

std::string field_text(const char *begin, const char *end) {
    std::string s(begin, static_cast<size_t>(end - begin > 60 ? 60 : end - begin));
    if (end - begin > 60) s += "...";
    return s;
}

}  // namespace

bool parse_count_field(const char *begin, const char *end, int32_t *out) {
    if (begin == end || end - begin > 10) return false;
    int64_t v = 0;
    for (const char *c = begin; c < end; c++) {
        if (*c < '0' || *c > '9') return false;
        v = v * 10 + (*c - '0');
    }
    if (v > INT32_MAX) return false;
    *out = static_cast<int32_t>(v);
    return true;
}

bool read_table(const char *name, const char *data, size_t size, table &t, std::string *error) {
    const uint32_t file_index = static_cast<uint32_t>(t.files.size());
    t.files.push_back(name);
    const char *shown = std::strcmp(name, "-") == 0 ? "standard input" : name;
    auto fail = [&](uint64_t line, const std::string &what) {
        char head[64];
        std::snprintf(head, sizeof head, ":%llu: ", static_cast<unsigned long long>(line));
        *error = std::string(shown) + head + what;
        return false;
    };

    bool first = true;  // the next content line may be a header
    uint64_t line = 0;
    const char *p = data, *end = data + size;
    while (p < end) {
        const char *eol = static_cast<const char *>(std::memchr(p, '\n', static_cast<size_t>(end - p)));
        const char *next = eol ? eol + 1 : end;
        const char *stop = eol ? eol : end;
        if (stop > p && stop[-1] == '\r') stop--;
        line++;
        if (line > UINT32_MAX) return fail(line, "too many lines");
        const char *begin = p;
        p = next;
        if (is_blank(begin, stop) || *begin == '#') continue;
        if (std::memchr(begin, '\0', static_cast<size_t>(stop - begin)))
            return fail(line, "a NUL byte in the line");

        const char *tab1 = static_cast<const char *>(std::memchr(begin, '\t', static_cast<size_t>(stop - begin)));
        const char *tab2 = tab1 ? static_cast<const char *>(std::memchr(tab1 + 1, '\t', static_cast<size_t>(stop - tab1 - 1))) : nullptr;
        const char *tab3 = tab2 ? static_cast<const char *>(std::memchr(tab2 + 1, '\t', static_cast<size_t>(stop - tab2 - 1))) : nullptr;
        if (!tab2 || tab3) {
            int fields = 1;
            for (const char *c = begin; c < stop; c++) fields += *c == '\t';
            char what[96];
            std::snprintf(what, sizeof what, "expected 3 tab-separated fields, found %d", fields);
            return fail(line, what);
        }
        const char *xb = tab1 + 1, *xe = tab2, *yb = tab2 + 1, *ye = stop;
        const bool was_first = first;
        first = false;
        if (was_first && !looks_numeric(xb, xe) && !looks_numeric(yb, ye)) continue;  // header
        int32_t x, y;
        if (!parse_count_field(xb, xe, &x))
            return fail(line, "count \"" + field_text(xb, xe) +
                                  "\" is not a whole number from 0 to 2147483647");
        if (!parse_count_field(yb, ye, &y))
            return fail(line, "count \"" + field_text(yb, ye) +
                                  "\" is not a whole number from 0 to 2147483647");
        t.id_text.insert(t.id_text.end(), begin, tab1);
        t.id_end.push_back(t.id_text.size());
        t.x.push_back(x);
        t.y.push_back(y);
        t.line.push_back(static_cast<uint32_t>(line));
        t.file.push_back(file_index);
    }
    return true;
}
