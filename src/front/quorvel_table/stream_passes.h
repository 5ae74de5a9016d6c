// The passes of a run in parts over its input files: each file opened
// once and read once a pass, in parts of bounded size.
#ifndef QUORVEL_TABLE_STREAM_PASSES_H
#define QUORVEL_TABLE_STREAM_PASSES_H

#include <memory>
#include <string>
#include <vector>

#include "front/quorvel_table/options.h"
#include "front/quorvel_table/read_input.h"
#include "front/quorvel_table/table_messages.h"
#include "input/part_reader.h"
#include "input/spill_file.h"
#include "input/table_reader.h"
#include "text/messages.h"

// The input files, each opened once and read once a pass.
class passes {
public:
    passes(const options &o, size_t part_bytes) : o_(o), part_bytes_(part_bytes), folder_(spill_folder(o.output)) {
        for (size_t f = 0; f < o.files.size(); f++) readers_.emplace_back(new part_reader);
    }

    // Calls each(t) for every part of every file in order, t holding the
    // part's items (and the files' notes so far); with `again`, the files
    // are read from their start once more.
    template <class Each> void run(bool again, table *t, Each each) {
        read_options earlier;  // the first header's names and place
        for (size_t f = 0; f < readers_.size(); f++) {
            const char *name = o_.files[f];
            part_reader &in = *readers_[f];
            std::string error;
            // Each file opened as the first pass comes to it: standard input
            // named twice is read from where the first reading left it.
            if (!again && !in.open(name, part_bytes_, folder_, &error)) die("%s", error.c_str());
            if (again && !in.rewind(&error)) die("%s", error.c_str());
            read_options ro = read_options_of(o_, name);
            ro.earlier_header = earlier.earlier_header;
            ro.earlier_place = earlier.earlier_place;
            file_position at;
            for (bool first = true;; first = false) {
                const char *data;
                size_t size;
                if (!in.next(&data, &size, at.lines, &error)) die("%s", error.c_str());
                if (size == 0 && !first) break;
                t->clear_items();
                if (!read_table_part(name, data, size, *t, &error, o_.threads, ro, &at))
                    die("%s", error.c_str());
                if (first) {
                    const file_notes &n = t->notes.back();
                    if (earlier.earlier_header.empty() && n.first_is_header && !n.names.empty()) {
                        earlier.earlier_header = n.names;
                        earlier.earlier_place = std::string(shown_name(name)) + ":" + std::to_string(n.first_line);
                    }
                }
                if (t->size()) each(*t);
                if (size == 0) break;
            }
        }
    }

    std::vector<std::string> warnings() const {
        std::vector<std::string> w;
        for (const auto &r : readers_)
            if (!r->warning().empty()) w.push_back(r->warning());
        return w;
    }
    const std::string &folder() const { return folder_; }
    uint64_t spilled_bytes() const {
        uint64_t b = 0;
        for (const auto &r : readers_) b += r->spilled_bytes();
        return b;
    }

private:
    const options &o_;
    const size_t part_bytes_;
    const std::string folder_;
    std::vector<std::unique_ptr<part_reader>> readers_;
};

#endif
