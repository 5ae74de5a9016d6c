#include "front/quorvel_table/group_input.h"

#include <cstring>
#include <new>

#include "input/input_bytes.h"
#include "front/quorvel_table/read_input.h"

bool group_list(const char *text, std::vector<std::string> *libraries) {
    libraries->clear();
    for (const char *p = text;;) {
        const char *next = std::strchr(p, ',');
        libraries->emplace_back(p, next ? static_cast<size_t>(next - p) : std::strlen(p));
        if (libraries->back().empty()) return false;
        if (!next) return true;
        p = next + 1;
    }
}

namespace {

read_options read_options_for(const options &o, const char *name, const std::string &a,
                              const std::string &b) {
    read_options ro = read_options_of(o, name);
    ro.count_columns[0] = a;
    ro.count_columns[1] = b;
    return ro;
}

std::string label_of(const file_notes &n, int l) {
    const std::vector<int> &c = n.library[l];
    std::string text;
    for (int k : c) {
        text += (text.empty() ? "" : " + ") + std::to_string(k);
        if (!n.names.empty()) text += ", " + n.names[static_cast<size_t>(k - 1)];
    }
    return (c.size() > 1 ? "columns " : "column ") + text;
}

}  // namespace

void read_group_table(const options &o, group_table *g) {
    std::vector<std::string> names;
    for (int k = 0; k < 2; k++)
        for (const std::string &n : o.groups[k]) {
            names.push_back(n);
            g->group.push_back(k);
        }
    const size_t m = names.size();
    g->counts.assign(m, {});
    g->label.assign(m, "");
    g->column.assign(m, 0);
    const char *name = o.files[0];
    input_bytes in;
    std::string error;
    try {
        if (!in.load(name, o.threads, &error)) die("%s", error.c_str());
        // Libraries two at a time: (0, 1), (2, 3), ..., the last of an odd
        // number with the first.
        for (size_t first = 0; first < m; first += 2) {
            const size_t second = first + 1 < m ? first + 1 : 0;
            if (names[first] == names[second])
                die("-groups: \"%s\" is named twice", names[first].c_str());
            table t;
            if (!read_table(name, in.text(), in.size(), t, &error, o.threads,
                            read_options_for(o, name, names[first], names[second])))
                die("%s", error.c_str());
            const file_notes &n = t.notes.back();
            for (int l = 0; l < 2; l++) {
                const size_t j = l == 0 ? first : second;
                g->label[j] = label_of(n, l);
                g->column[j] = n.library[l].size() == 1 ? n.library[l][0] : 0;
                const int32_t *c = l == 0 ? t.x.data() : t.y.data();
                g->counts[j].assign(c, c + t.size());
            }
            if (first == 0) g->items = std::move(t);
        }
    } catch (const std::bad_alloc &) {
        die("%s: out of memory reading it", shown_name(o.files[0]));
    }
    for (size_t a = 0; a < m; a++)
        for (size_t b = a + 1; b < m; b++)
            if (g->column[a] != 0 && g->column[a] == g->column[b])
                die("-groups: %s is %s", g->label[a].c_str(),
                    g->group[a] == g->group[b] ? "named twice in one group" : "in both groups");
}
