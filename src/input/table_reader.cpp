#include "input/table_reader.h"

#include "input/count_field.h"
#include "util/parallel.h"

#include <quorvel/quorvel.hpp>

#include <algorithm>
#include <cstring>

using quorvel::detail::parallel_for;

namespace {

// A counting program's summary line (reads that no feature took), never
// an item; the second byte tells most identifiers apart without a call.
bool summary_line(const char *begin, const char *end) {
    const size_t n = static_cast<size_t>(end - begin);
    return n >= 2 && begin[1] == '_' && quorvel::is_summary_id(begin, n);
}

// Adds an identifier to the distinct ones seen (a few at most).
void add_distinct(std::vector<std::string> *seen, const char *begin, const char *end) {
    for (const std::string &s : *seen)
        if (s.size() == static_cast<size_t>(end - begin) && std::memcmp(s.data(), begin, s.size()) == 0)
            return;
    seen->emplace_back(begin, end);
}

// What keeps a field from the output: a tab would split its row, a CR
// end it early. Empty when nothing does.
std::string output_problem(const char *what, const field &f) {
    const size_t n = static_cast<size_t>(f.end - f.begin);
    if (std::memchr(f.begin, '\t', n))
        return std::string(what) + " \"" + shown_field(f.begin, f.end) +
               "\" holds a tab, which the output cannot carry";
    if (std::memchr(f.begin, '\r', n)) {
        std::string shown;
        for (const char *c = f.begin; c < f.end && shown.size() < 60; c++)
            shown += *c == '\r' ? std::string("\\r") : std::string(1, *c);
        return std::string(what) + " \"" + shown + (n > 60 ? "..." : "") +
               "\" holds a carriage return (CR), which the output cannot carry";
    }
    return "";
}

// The first content line at or after p: with `comments`, lines starting
// with "#" are skipped as well as blank ones.
text_line next_content(const char *p, const char *end, uint64_t number, bool comments) {
    for (line_cursor c{p, end}; c.next();) {
        ++number;
        if (!c.blank() && !(comments && c.comment())) return text_line{c.begin, c.stop, c.p, number};
    }
    return text_line{};
}

// featureCounts' .summary file, which counts reads by why they were or
// were not assigned: "Status" heads its first column, "Assigned" or an
// "Unassigned_" reason starts the next line.
bool featurecounts_summary(const text_line &first, const text_line &second) {
    auto starts = [](const text_line &l, const char *word) {
        const size_t n = std::strlen(word);
        return l.begin && static_cast<size_t>(l.stop - l.begin) > n && std::memcmp(l.begin, word, n) == 0;
    };
    return starts(first, "Status\t") && (starts(second, "Assigned\t") || starts(second, "Unassigned_"));
}

// Whether a "#" line before a file's first content line is an item: it
// splits into the layout's fields, numbers where the libraries' counts
// stand (a table without a header sorted by `sort` starts with Excel's
// "#N/A" rows; featureCounts' comment is one field).
bool reads_as_item(const char *begin, const char *stop, const layout &lay) {
    std::vector<field> fields;
    std::string scratch, what;
    if (!split_fields(begin, stop, lay.separator, &fields, &scratch, &what) ||
        static_cast<int>(fields.size()) != lay.fields)
        return false;
    for (const std::vector<int> &columns : lay.library)
        for (int i : columns) {
            const field &f = fields[static_cast<size_t>(i)];
            if (!looks_numeric(f.begin, f.end)) return false;
        }
    return true;
}

// Where the items of a file without a header start: at the first content
// line, or earlier at the "#" lines right before it that read as items.
text_line first_item(const char *data, const text_line &first, const layout &lay) {
    text_line from = first;
    uint64_t number = 0;
    for (line_cursor c{data, first.begin}; c.next();) {
        ++number;
        if (c.blank()) continue;
        if (!reads_as_item(c.begin, c.stop, lay))
            from = first;
        else if (from.begin == first.begin)
            from = text_line{c.begin, c.stop, c.p, number};
    }
    return from;
}

// One piece of a file, read straight into the table: its items go to the
// item places [item_begin, item_begin + its lines) and their texts to
// [text_begin, text_begin + its bytes) of id_text (kept_text alike), as
// many as the most it can hold; the pieces are moved together once all
// are read. Its lines are numbered from 1 within it. (Each is written by
// its own thread, on cache lines of its own.)
struct alignas(64) region {
    size_t item_begin = 0, item = 0;  // its first place, and the next
    size_t text_begin = 0, text = 0;
    size_t kept_begin = 0, kept = 0;
    uint64_t line_base = 0;           // the lines of the file before it
    uint64_t lines = 0;
    uint64_t summary_lines = 0;
    std::vector<std::string> summary_ids;  // the distinct ones, in order
    uint64_t bad_line = 0;  // 0: none
    std::string what;
};

// Reads the item lines of one layout.
class item_reader {
public:
    item_reader(table &t, const layout &lay, const read_options &o, uint32_t file, bool nul)
        : t_(t), lay_(lay), round_(o.round), one_count_(o.one_count), file_(file), nul_(nul),
          plain_(lay.separator == '\t' && lay.fields == 3 && lay.id == 0 && lay.keep.empty() &&
                 lay.library[0] == std::vector<int>{1} && lay.library[1] == std::vector<int>{2}) {}

    // Adds the items of [p, end) to r; false at the first bad line.
    bool read(const char *p, const char *end, region *r) {
        uint64_t line = 0;
        line_cursor c{p, end};
        for (;;) {
            const char *stop, *next;
            if (plain_ && !nul_ && scan_plain(c.p, end, &stop, &next)) {
                r->lines = ++line;
                if (!take_fields(c.p, stop, line, true, r)) {
                    r->bad_line = line;
                    return false;
                }
                c.p = next;
                continue;
            }
            if (!c.next()) break;
            r->lines = ++line;
            if (c.blank()) continue;
            if (!read_line(c.begin, c.stop, line, r)) {
                r->bad_line = line;
                return false;
            }
        }
        return true;
    }

private:
    bool fail(region *r, const std::string &what) {
        r->what = what;
        return false;
    }

    bool read_line(const char *begin, const char *stop, uint64_t line, region *r) {
        if (nul_ && std::memchr(begin, '\0', static_cast<size_t>(stop - begin)))
            return fail(r, NUL_MESSAGE);
        std::string what;
        const bool plain = plain_ && split_plain(begin, stop);
        if (!plain && !split_fields(begin, stop, lay_.separator, &fields_, &scratch_, &what))
            return fail(r, what);
        const int found = static_cast<int>(fields_.size());
        if (found != lay_.fields)
            return fail(r, has_lone_cr(begin, stop)
                               ? CR_IN_LINE_MESSAGE
                               : field_count_message(lay_.separator, lay_.fields, one_count_, found));
        return take_fields(begin, stop, line, plain, r);
    }

    // The most common line, "id<TAB>digits<TAB>digits" ending in LF, CRLF or
    // the text's end, its identifier not quoted, as one pass over its
    // bytes finds it: its fields in fields_, where it stops and where the
    // next line begins. false for any other line (and at the end), which
    // is then read as any line is.
    bool scan_plain(const char *p, const char *end, const char **stop, const char **next) {
        if (p >= end || *p == '"') return false;
        const char *c = p;
        while (c < end && *c != '\t' && *c != '\n') c++;
        if (c == end || *c != '\t') return false;
        const char *const tab1 = c++;
        while (c < end && *c >= '0' && *c <= '9') c++;
        if (c == tab1 + 1 || c == end || *c != '\t') return false;
        const char *const tab2 = c++;
        while (c < end && *c >= '0' && *c <= '9') c++;
        if (c == tab2 + 1) return false;
        if (c == end) {
            *next = end;
        } else if (*c == '\n') {
            *next = c + 1;
        } else if (*c == '\r' && c + 1 < end && c[1] == '\n') {
            *next = c + 2;
        } else {
            return false;
        }
        *stop = c;
        fields_.resize(3);
        fields_[0] = field{p, tab1};
        fields_[1] = field{tab1 + 1, tab2};
        fields_[2] = field{tab2 + 1, c};
        return true;
    }

    // A line split into fields_ (`plain`: at tabs, no field quoted) of the
    // layout's number: a summary line, or an item added.
    bool take_fields(const char *begin, const char *stop, uint64_t line, bool plain, region *r) {
        std::string what;
        const field &id = fields_[static_cast<size_t>(lay_.id)];
        if (summary_line(id.begin, id.end)) {
            r->summary_lines++;
            add_distinct(&r->summary_ids, id.begin, id.end);
            return true;
        }
        int32_t counts[2] = {0, 0};
        for (int l = 0; l < 2; l++)
            if (!sum_counts(lay_.library[l], &counts[l], begin, stop, r)) return false;
        // (A field split at tabs holds none.)
        if ((!plain || std::memchr(id.begin, '\r', static_cast<size_t>(id.end - id.begin))) &&
            !(what = output_problem("identifier", id)).empty())
            return fail(r, what);
        const size_t length = static_cast<size_t>(id.end - id.begin);
        if (length) std::memcpy(t_.id_text.data() + r->text, id.begin, length);
        r->text += length;
        const size_t i = r->item++;
        t_.id_end[i] = r->text;
        t_.x[i] = counts[0];
        t_.y[i] = counts[1];
        t_.line[i] = r->line_base + line;
        t_.file[i] = file_;
        return lay_.keep.empty() || keep_fields(i, r);
    }

    // The common line of a three-column table: two tabs, no field quoted
    // (a quote matters only where a field starts).
    bool split_plain(const char *begin, const char *stop) {
        const size_t length = static_cast<size_t>(stop - begin);
        const char *tab1 = static_cast<const char *>(std::memchr(begin, '\t', length));
        if (!tab1) return false;
        const char *tab2 = static_cast<const char *>(
            std::memchr(tab1 + 1, '\t', static_cast<size_t>(stop - tab1 - 1)));
        if (!tab2 || std::memchr(tab2 + 1, '\t', static_cast<size_t>(stop - tab2 - 1))) return false;
        if (*begin == '"' || tab1[1] == '"' || (tab2 + 1 < stop && tab2[1] == '"')) return false;
        fields_.resize(3);
        fields_[0] = field{begin, tab1};
        fields_[1] = field{tab1 + 1, tab2};
        fields_[2] = field{tab2 + 1, stop};
        return true;
    }

    bool sum_counts(const std::vector<int> &columns, int32_t *out, const char *begin,
                    const char *stop, region *r) {
        int64_t sum = 0;
        for (int i : columns) {
            const field &f = fields_[static_cast<size_t>(i)];
            int32_t v;
            const count_reading why = parse_count(f.begin, f.end, round_, &v);
            if (why != count_reading::ok)
                return fail(r, has_lone_cr(begin, stop)
                                   ? std::string(CR_IN_LINE_MESSAGE)
                                   : count_message(f.begin, f.end, name_of(i), why));
            sum += v;
        }
        if (sum > INT32_MAX) {
            std::string list;
            for (int i : columns) list += (list.empty() ? "" : " + ") + std::to_string(i + 1);
            return fail(r, "the counts of columns " + list + " sum to more than 2147483647");
        }
        *out = static_cast<int32_t>(sum);
        return true;
    }

    bool keep_fields(size_t i, region *r) {
        for (size_t k = 0; k < lay_.keep.size(); k++) {
            const field &f = fields_[static_cast<size_t>(lay_.keep[k])];
            const std::string what = output_problem("field", f);
            if (!what.empty()) return fail(r, what);
            if (k) t_.kept_text[r->kept++] = '\t';
            const size_t length = static_cast<size_t>(f.end - f.begin);
            if (length) std::memcpy(t_.kept_text.data() + r->kept, f.begin, length);
            r->kept += length;
        }
        t_.kept_end[i] = r->kept;
        return true;
    }

    std::string name_of(int i) const {
        return lay_.names.empty() ? std::string() : lay_.names[static_cast<size_t>(i)];
    }

    table &t_;  // written only at the region's own places
    const layout &lay_;
    const bool round_, one_count_;
    const uint32_t file_;
    const bool nul_;    // the text holds a NUL byte somewhere
    const bool plain_;  // the three-column table
    std::vector<field> fields_;
    std::string scratch_;
};

// The notes on a file's first content line and on its columns.
file_notes notes_of(const text_line &first, const layout &lay) {
    file_notes n;
    n.has_first = true;
    n.first_is_header = lay.header;
    n.first_line = first.number;
    std::vector<field> fields;
    std::string scratch, what;
    if (split_fields(first.begin, first.stop, lay.separator, &fields, &scratch, &what))
        for (size_t i = 0; i < fields.size(); i++)
            n.first_text += (i ? "\t" : "") + std::string(fields[i].begin, fields[i].end);
    n.chosen = lay.chosen;
    for (int l = 0; l < 2; l++)
        for (int i : lay.library[l]) n.library[l].push_back(i + 1);
    n.names = lay.names;
    return n;
}

// The item line the notice shows: the first whose identifier is not a
// summary line's (STAR's four stand first), within a few lines.
text_line first_shown_item(const text_line &items, const char *end, const layout &lay) {
    text_line line = items;
    std::vector<field> fields;
    std::string scratch, what;
    for (int k = 0; k < 16 && line.begin; k++) {
        if (!split_fields(line.begin, line.stop, lay.separator, &fields, &scratch, &what) ||
            static_cast<int>(fields.size()) <= lay.id)
            return items;
        const field &id = fields[static_cast<size_t>(lay.id)];
        if (!summary_line(id.begin, id.end)) return line;
        line = next_content(line.next, end, line.number, false);
    }
    return items;
}

// The names of the kept columns in the output's header.
std::vector<std::string> kept_names(const layout &lay) {
    std::vector<std::string> names;
    for (int i : lay.keep)
        names.push_back(lay.names.empty() || lay.names[static_cast<size_t>(i)].empty()
                            ? "column_" + std::to_string(i + 1)
                            : lay.names[static_cast<size_t>(i)]);
    return names;
}

// Pieces of [start, end) that end with a line, one a thread for large
// texts.
std::vector<const char *> cut_pieces(const char *start, const char *end, int threads) {
    std::vector<const char *> cut{start};
    const size_t span = static_cast<size_t>(end - start);
    const size_t pieces = span < (1u << 20) ? 1 : static_cast<size_t>(std::max(1, threads));
    for (size_t k = 1; k < pieces; k++) {
        const char *c = std::max(cut.back(), start + span * k / pieces);
        const char *eol = static_cast<const char *>(std::memchr(c, '\n', static_cast<size_t>(end - c)));
        if (!eol) break;
        cut.push_back(eol + 1);
    }
    cut.push_back(end);
    return cut;
}

// Moves the pieces' items and texts together, in file order, and cuts
// the table's arrays to what they hold. Each piece's text ends are first
// made to count from where its text goes.
void join_pieces(const std::vector<region> &regions, bool kept, table &t, int threads) {
    std::vector<size_t> item_to(regions.size() + 1), text_to(regions.size() + 1),
        kept_to(regions.size() + 1);
    item_to[0] = regions[0].item_begin;
    text_to[0] = regions[0].text_begin;
    kept_to[0] = regions[0].kept_begin;
    for (size_t k = 0; k < regions.size(); k++) {
        const region &r = regions[k];
        item_to[k + 1] = item_to[k] + (r.item - r.item_begin);
        text_to[k + 1] = text_to[k] + (r.text - r.text_begin);
        kept_to[k + 1] = kept_to[k] + (r.kept - r.kept_begin);
    }
    parallel_for(regions.size(), std::min(threads, static_cast<int>(regions.size())), [&](size_t b, size_t e) {
        for (size_t k = b; k < e; k++) {
            const region &r = regions[k];
            for (size_t i = r.item_begin; i < r.item; i++) t.id_end[i] -= r.text_begin - text_to[k];
            if (kept)
                for (size_t i = r.item_begin; i < r.item; i++) t.kept_end[i] -= r.kept_begin - kept_to[k];
        }
    });
    // Each piece moves down, never past the one before it.
    auto move = [](auto &a, size_t from, size_t to, size_t n) {
        if (from != to && n) std::memmove(a.data() + to, a.data() + from, n * sizeof a[0]);
    };
    for (size_t k = 0; k < regions.size(); k++) {
        const region &r = regions[k];
        const size_t n = r.item - r.item_begin;
        move(t.id_text, r.text_begin, text_to[k], r.text - r.text_begin);
        move(t.id_end, r.item_begin, item_to[k], n);
        move(t.x, r.item_begin, item_to[k], n);
        move(t.y, r.item_begin, item_to[k], n);
        move(t.line, r.item_begin, item_to[k], n);
        move(t.file, r.item_begin, item_to[k], n);
        if (kept) {
            move(t.kept_text, r.kept_begin, kept_to[k], r.kept - r.kept_begin);
            move(t.kept_end, r.item_begin, item_to[k], n);
        }
    }
    t.resize(item_to.back(), text_to.back(), kept_to.back());
}

// The end of the last whole line of [data, data + size), or 0.
size_t last_line_end(const char *data, size_t size) {
    const void *nl = size ? memrchr(data, '\n', size) : nullptr;
    return nl ? static_cast<size_t>(static_cast<const char *>(nl) - data) + 1 : 0;
}

// Where a file's items start, and how its lines read, from its first lines.
struct file_start {
    layout lay;
    size_t start = 0;        // the first item line's offset
    uint64_t line_base = 0;  // the lines before it
};

// The file's layout from [data, end), which holds its first lines (or all
// of it); false with *line and *what on a bad start, true with nothing to
// read (start->lay unset) for a file without content.
bool read_start(const char *data, size_t size, table &t, const read_options &o, file_start *s,
                bool *content, uint64_t *line, std::string *what) {
    *content = false;
    const char *const base = data;
    skip_byte_order_mark(&data, &size);
    if (size == 0) return true;  // (data may be null then)
    const char *end = data + size;
    const char *first_end = static_cast<const char *>(std::memchr(data, '\n', size));
    if (has_lone_cr(data, first_end ? first_end + 1 : end)) {
        *line = 0;
        *what = CR_ONLY_MESSAGE;
        return false;
    }

    // The layout, from the first two content lines: lines starting with "#"
    // after the first one are items.
    const text_line first = next_content(data, end, 0, true);
    if (!first.begin) return true;
    *line = first.number;
    if (std::memchr(first.begin, '\0', static_cast<size_t>(first.stop - first.begin))) {
        *what = NUL_MESSAGE;
        return false;
    }
    const text_line second = next_content(first.next, end, first.number, false);
    if (featurecounts_summary(first, second)) {
        *what = "this is featureCounts' summary (Status, Assigned, Unassigned_... "
                "lines: reads, not items), not its counts; give the counts "
                "table alone (counts.txt, not counts.txt.summary)";
        return false;
    }
    layout &lay = s->lay;
    if (!decide_layout(first, second, o, &lay, what)) return false;
    // Comments stand before the header only: without one, the "#" lines
    // right before the first content line that read as items are items.
    const text_line items = lay.header ? first : first_item(data, first, lay);
    t.notes.back() = notes_of(lay.header ? first : first_shown_item(items, end, lay), lay);
    if (!lay.keep.empty() && t.kept_names.empty()) t.kept_names = kept_names(lay);
    s->start = static_cast<size_t>((lay.header ? first.next : items.begin) - base);
    s->line_base = lay.header ? first.number : items.number - 1;
    *content = true;
    return true;
}

// Whether [data, data + size) holds enough of a file's first lines for
// read_start() to read them as it reads the whole file: they stand within
// the lines it ends, the first content line and the 18 after it.
bool start_is_there(const char *data, size_t size) {
    size_t rest = last_line_end(data, size);
    if (rest == 0) return false;
    const char *end = data + rest;
    skip_byte_order_mark(&data, &rest);
    text_line line = next_content(data, end, 0, true);
    for (int k = 0; k < 18 && line.begin; k++) line = next_content(line.next, end, line.number, false);
    return line.begin != nullptr;
}

// The item lines [start, end) of a file read so far, added to t on up to
// `threads` threads, numbered on from *lines (moved past them); false
// with *line (0: none) and *what at the first bad one.
bool read_items(const char *start, const char *end, const file_start &s, table &t, int threads,
                const read_options &o, uint32_t file_index, uint64_t *lines, uint64_t *line,
                std::string *what) {
    const layout &lay = s.lay;
    // Lines with a NUL byte are refused; the tool's input has none (it is
    // refused as it is read), so lines are searched only where there is one.
    const bool nul = std::memchr(start, '\0', static_cast<size_t>(end - start)) != nullptr;
    const std::vector<const char *> cut = cut_pieces(start, end, threads);
    std::vector<region> regions(cut.size() - 1);
    parallel_for(regions.size(), static_cast<int>(regions.size()), [&](size_t b, size_t e) {
        for (size_t k = b; k < e; k++)
            regions[k].lines = static_cast<uint64_t>(std::count(cut[k], cut[k + 1], '\n')) +
                               (cut[k + 1] > cut[k] && cut[k + 1][-1] != '\n');
    });
    // Each piece's room: an item a line, texts no longer than its own.
    const bool kept = !lay.keep.empty();
    const size_t items0 = t.size(), text0 = t.id_text.size(), kept0 = t.kept_text.size();
    size_t places = items0;
    for (size_t k = 0; k < regions.size(); k++) {
        region &r = regions[k];
        const size_t bytes = static_cast<size_t>(cut[k] - start);
        r.item_begin = r.item = places;
        r.text_begin = r.text = text0 + bytes;
        r.kept_begin = r.kept = kept0 + bytes;
        r.line_base = *lines;
        places += r.lines;
        *lines += r.lines;
    }
    const size_t bytes = static_cast<size_t>(end - start);
    t.resize(places, text0 + bytes, kept0 + bytes);
    std::vector<char> ok(regions.size());
    parallel_for(regions.size(), static_cast<int>(regions.size()), [&](size_t b, size_t e) {
        for (size_t k = b; k < e; k++) {
            item_reader reader(t, lay, o, file_index, nul);
            ok[k] = reader.read(cut[k], cut[k + 1], &regions[k]);
        }
    });

    // The first bad line in file order; else the pieces join.
    for (size_t k = 0; k < regions.size(); k++) {
        const region &r = regions[k];
        if (!ok[k]) {
            *line = r.line_base + r.bad_line;
            *what = r.what;
            return false;
        }
        t.notes.back().summary_lines += r.summary_lines;
        for (const std::string &id : r.summary_ids)
            add_distinct(&t.notes.back().summary_ids, id.data(), id.data() + id.size());
    }
    join_pieces(regions, kept, t, threads);
    return true;
}

}  // namespace

bool read_table(const char *name, const char *data, size_t size, table &t, std::string *error,
                int threads, const read_options &o) {
    whole_text text(data, size);
    return read_table(name, text, t, error, threads, o);
}

bool read_table(const char *name, text_source &text, table &t, std::string *error, int threads,
                const read_options &o) {
    const uint32_t file_index = static_cast<uint32_t>(t.files.size());
    t.files.push_back(name);
    t.notes.emplace_back();
    const size_t items0 = t.size(), text0 = t.id_text.size(), kept0 = t.kept_text.size();
    const bool had_kept_names = !t.kept_names.empty();
    uint64_t line = 0;
    std::string what;
    auto fail = [&] {
        t.resize(items0, text0, kept0);
        *error = std::string(shown_name(name)) + (line ? ":" + std::to_string(line) : "") + ": " + what;
        return false;
    };
    // The text written again from its start: read again, whole.
    auto again = [&](const text_source::view &v) {
        t.resize(items0, text0, kept0);
        t.files.pop_back();
        t.notes.pop_back();
        if (!had_kept_names) t.kept_names.clear();
        whole_text whole(v.data, v.size);
        return read_table(name, whole, t, error, threads, o);
    };
    // A text cut short by a fault its owner names.
    auto broken = [&] {
        line = 0;
        what = "the text ends early";
        return fail();
    };
    text_source::view v = text.wait_beyond(0);
    while (!v.whole && !start_is_there(v.data, v.size)) v = text.wait_beyond(v.size);
    if (v.replaced) return again(v);
    if (v.broken) return broken();
    file_start s;
    bool content = false;
    if (!read_start(v.data, v.whole ? v.size : last_line_end(v.data, v.size), t, o, &s, &content, &line,
                    &what))
        return fail();
    if (!content) return true;  // (only a whole text: one with a start has content)
    // The items a round at a time, each round the lines there.
    const size_t kRound = size_t{8} << 20;
    size_t at = s.start;
    uint64_t lines = s.line_base;
    for (;;) {
        const size_t end = v.whole ? v.size : std::max(at, last_line_end(v.data, v.size));
        if (end > at || (v.whole && at == s.start)) {
            if (!read_items(v.data + at, v.data + end, s, t, threads, o, file_index, &lines, &line, &what))
                return fail();
            at = end;
        }
        if (v.whole) return true;
        v = text.wait_beyond(std::max(v.size, at + kRound));
        if (v.replaced) return again(v);
        if (v.broken) return broken();
    }
}

bool read_table_part(const char *name, const char *data, size_t size, table &t, std::string *error,
                     int threads, const read_options &o, file_position *at) {
    uint64_t line = 0;
    std::string what;
    auto fail = [&] {
        *error = std::string(shown_name(name)) + (line ? ":" + std::to_string(line) : "") + ": " + what;
        return false;
    };
    file_start s;
    if (!at->begun) {
        at->begun = true;
        t.files.push_back(name);
        t.notes.emplace_back();
        bool content = false;
        if (!read_start(data, size, t, o, &s, &content, &line, &what)) return fail();
        if (!content) {
            at->lines = static_cast<uint64_t>(std::count(data, data + size, '\n'));
            return true;
        }
        at->started = true;
        at->lay = s.lay;
        at->lines = s.line_base;
        data += s.start;
        size -= s.start;
    } else if (size == 0) {
        return true;
    } else if (!at->started) {
        what = "its start was read without its first item";
        return fail();
    }
    s.lay = at->lay;
    if (!read_items(data, data + size, s, t, threads, o, static_cast<uint32_t>(t.files.size() - 1),
                    &at->lines, &line, &what))
        return fail();
    return true;
}

std::string file_list(const table &t) {
    std::string s;
    for (const std::string &f : t.files) {
        if (!s.empty()) s += ", ";
        s += shown_name(f.c_str());
    }
    return s;
}

void column_totals(const table &t, uint64_t totals[2]) {
    totals[0] = totals[1] = 0;
    for (size_t i = 0; i < t.size(); i++) {
        totals[0] += static_cast<uint64_t>(t.x[i]);
        totals[1] += static_cast<uint64_t>(t.y[i]);
    }
}
