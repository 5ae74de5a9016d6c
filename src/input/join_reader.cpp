#include "input/join_reader.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace {

struct count_row {
    std::string id;
    int32_t count;
    uint32_t line;
};

bool read_counts(const join_input &in, char separator, bool may_have_header,
                 std::vector<count_row> *rows, size_t *summary, header_line *header,
                 std::string *error) {
    rows->clear();
    *summary = 0;
    if (in.size == 0) return true;  // (data may be null then)
    const char *p = in.data, *end = in.data + in.size;
    if (in.size >= 3 && std::memcmp(p, "\xEF\xBB\xBF", 3) == 0) p += 3;
    const std::string name = shown_name(in.name);
    if (cr_only_line_ends(p, static_cast<size_t>(end - p))) {
        *error = name + ": " + CR_ONLY_MESSAGE;
        return false;
    }
    std::vector<field> fields;
    std::string scratch, what;
    uint64_t line = 0;
    bool first = may_have_header;
    std::unordered_map<std::string_view, uint32_t> seen;
    auto fail = [&](const std::string &text) {
        *error = name + ":" + std::to_string(line) + ": " + text;
        return false;
    };
    for (line_cursor c{p, end}; c.next();) {
        line++;
        if (!c.content()) continue;
        const char *begin = c.begin, *stop = c.stop;
        if (line > UINT32_MAX) return fail("more than 4294967295 lines");
        if (std::memchr(begin, '\0', static_cast<size_t>(stop - begin)))
            return fail("a NUL byte in the line");
        if (!split_fields(begin, stop, separator, &fields, &scratch, &what)) return fail(what);
        if (fields.size() != 2) {
            char text[96];
            std::snprintf(text, sizeof text, "expected 2 %s fields (identifier, count), found %d",
                          separator == ',' ? "comma-separated" : "tab-separated",
                          static_cast<int>(fields.size()));
            return fail(text);
        }
        const field &id = fields[0], &count = fields[1];
        int32_t v;
        if (!parse_count_field(count.begin, count.end, &v)) {
            // A header's count field is not a number at all; "-5", "1e3"
            // or "2147483648" on the first line are bad counts.
            if (first && !looks_numeric(count.begin, count.end)) {
                first = false;
                header->line = static_cast<uint32_t>(line);
                header->text = std::string(id.begin, id.end) + "\t" + std::string(count.begin, count.end);
                continue;
            }
            return fail("count \"" + std::string(count.begin, count.end) +
                        "\" is not a whole number from 0 to 2147483647");
        }
        first = false;
        if (std::memchr(id.begin, '\t', static_cast<size_t>(id.end - id.begin)))
            return fail("identifier \"" + std::string(id.begin, id.end) +
                        "\" holds a tab, which the output cannot carry");
        if (std::memchr(id.begin, '\r', static_cast<size_t>(id.end - id.begin)))
            return fail(cr_in_identifier(id.begin, id.end));
        if (id.end - id.begin >= 2 && id.begin[0] == '_' && id.begin[1] == '_') {
            ++*summary;
            continue;
        }
        rows->push_back(count_row{std::string(id.begin, id.end), v, static_cast<uint32_t>(line)});
    }
    // Identifiers are looked up by view: the rows no longer move.
    for (const count_row &r : *rows) {
        const auto at = seen.emplace(r.id, r.line);
        if (!at.second) {
            line = r.line;
            return fail("identifier \"" + r.id + "\" appears twice (first on line " +
                        std::to_string(at.first->second) + ")");
        }
    }
    return true;
}

}  // namespace

bool join_tables(const join_input files[2], char separator, bool may_have_header,
                 bool missing_zero, table &t, size_t summary_lines[2], std::string *error) {
    std::vector<count_row> rows[2];
    header_line headers[2] = {};
    for (int i = 0; i < 2; i++)
        if (!read_counts(files[i], separator, may_have_header, &rows[i], &summary_lines[i],
                         &headers[i], error))
            return false;
    const uint32_t file0 = static_cast<uint32_t>(t.files.size());
    t.files.push_back(files[0].name);
    t.files.push_back(files[1].name);
    for (uint32_t i = 0; i < 2; i++)
        if (headers[i].line) t.headers.push_back(header_line{file0 + i, headers[i].line, headers[i].text});
    std::unordered_map<std::string_view, size_t> second;
    second.reserve(rows[1].size());
    for (size_t j = 0; j < rows[1].size(); j++) second.emplace(rows[1][j].id, j);
    std::vector<char> paired(rows[1].size(), 0);
    auto add = [&](const std::string &id, int32_t x, int32_t y, uint32_t line, uint32_t file) {
        t.add(id.data(), id.size(), x, y, line, file);
    };
    auto missing = [&](int in, const count_row &r) {
        *error = std::string(shown_name(files[in].name)) + ": no line for \"" + r.id + "\" (" +
                 shown_name(files[1 - in].name) + ":" + std::to_string(r.line) +
                 "); -join-missing zero counts it as 0";
        return false;
    };
    for (const count_row &r : rows[0]) {
        const auto at = second.find(r.id);
        if (at == second.end()) {
            if (!missing_zero) return missing(1, r);
            add(r.id, r.count, 0, r.line, file0);
        } else {
            paired[at->second] = 1;
            add(r.id, r.count, rows[1][at->second].count, r.line, file0);
        }
    }
    for (size_t j = 0; j < rows[1].size(); j++) {
        if (paired[j]) continue;
        if (!missing_zero) return missing(0, rows[1][j]);
        add(rows[1][j].id, 0, rows[1][j].count, rows[1][j].line, file0 + 1);
    }
    return true;
}
