#include "front/quorvel_table/stream_run.h"

#include <malloc.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "front/quorvel_table/read_input.h"
#include "front/quorvel_table/run_summary.h"
#include "front/quorvel_table/table_messages.h"
#include "front/quorvel_table/table_output.h"
#include "input/part_reader.h"
#include "input/spill_file.h"
#include "input/table_reader.h"
#include "text/messages.h"
#include "util/pair_counter.h"

namespace {

using quorvel::detail::pair_counter;

// What a part takes for each byte of its text (the text, its items and
// their results, its rows formatted: measured at about 10), and what a
// distinct pair takes (its slot in the hash at half load, its entry in
// the pair table, its results); what a run takes besides (threads, code,
// the writers' windows).
constexpr uint64_t kPartFactor = 14, kPairBytes = 160, kFixedBytes = uint64_t{32} << 20;

size_t part_bytes_for(uint64_t bound) {
    const uint64_t part = bound / 40;
    return static_cast<size_t>(std::min<uint64_t>(std::max<uint64_t>(part, uint64_t{1} << 20), uint64_t{32} << 20));
}

[[noreturn]] void write_failed(const char *path) {
    char text[MESSAGE_SIZE];
    if (path) die("-o %s: cannot write: %s", path, std::strerror(errno));
    die("%s", write_failed_text(text, sizeof text, "the table", errno));
}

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

// The results of a part's items, each its pair's.
void gather(const pair_counter &pairs, const quorvel::table_result &rows, const table &t,
            quorvel::table_result *r) {
    const size_t n = t.size();
    std::vector<size_t> at(n);
    for (size_t i = 0; i < n; i++) {
        at[i] = pairs.find(t.x[i], t.y[i]);
        if (at[i] == pair_counter::npos)
            die("%s:%llu: the pair x = %d, y = %d was not in the first reading: the input changed "
                "while it was read",
                shown_name(t.files[t.file[i]].c_str()), static_cast<unsigned long long>(t.line[i]),
                t.x[i], t.y[i]);
    }
    auto take = [&](const auto &from, auto *to_items) {
        to_items->resize(from.empty() ? 0 : n);
        if (!from.empty())
            for (size_t i = 0; i < n; i++) (*to_items)[i] = from[at[i]];
    };
    take(rows.p_lower, &r->p_lower);
    take(rows.p_upper, &r->p_upper);
    take(rows.p_two_sided, &r->p_two_sided);
    take(rows.q_value, &r->q_value);
    take(rows.log2_fold_change, &r->log2_fold_change);
    take(rows.log2_mean_cpm, &r->log2_mean_cpm);
    take(rows.log10_p, &r->log10_p);
    take(rows.lower, &r->lower);
    take(rows.upper, &r->upper);
    take(rows.calls, &r->calls);
    take(rows.flags, &r->flags);
}

}  // namespace

int run_streaming(const options &o, const memory_plan &plan, const quorvel::table_options &to,
                  replacement *table_file, replacement *summary_file) {
    // Each thread's own malloc arena reserves 64 MB of address space, which
    // an address-space limit (ulimit -v) counts: a few arenas for all.
#ifdef M_ARENA_MAX
    mallopt(M_ARENA_MAX, 2);
#endif
    const size_t part = part_bytes_for(plan.bound);
    const uint64_t part_memory = kPartFactor * part + kFixedBytes;
    const uint64_t pair_room = plan.bound > part_memory ? plan.bound - part_memory : 0;
    passes input(o, part);

    // First pass: the pairs.
    table first;
    pair_counter counter;
    uint64_t items = 0;
    input.run(false, &first, [&](const table &t) {
        counter.add(t.x.data(), t.y.data(), t.size());
        items += t.size();
        if (counter.size() * kPairBytes > pair_room)
            die("%zu distinct pairs (x, y) by %s:%llu need more memory than %s (%s) leaves them "
                "(about %llu bytes a pair): give more with -memory SIZE",
                counter.size(), shown_name(t.files[t.file[t.size() - 1]].c_str()),
                static_cast<unsigned long long>(t.line[t.size() - 1]), plan.bound_text.c_str(),
                memory_text(plan.bound).c_str(), static_cast<unsigned long long>(kPairBytes));
    });
    if (items == 0) die("no items in %s", file_list(first).c_str());
    quorvel::pair_table pairs;
    counter.to_table(&pairs.x, &pairs.y, &pairs.count);

    const char *source = o.diff ? "from -diff" : "column totals";
    char text[MESSAGE_SIZE];
    if (o.diff && o.n1 < 0 && o.n2 < 0)
        die("%s", refusal_text(text, sizeof text, quorvel::status::negative_size, o.n1, o.n2, source,
                               o.sig_word));
    // The sizes; TMM's sum over the items in their order, in a pass of its own.
    int passes_made = 2;
    quorvel::table_sizes sizes;
    quorvel::status st;
    if (to.norm == quorvel::normalisation::tmm) {
        quorvel::tmm_plan tmm;
        st = quorvel::tmm_plan_of(pairs, to, &tmm);
        sizes.n1 = tmm.n1;
        sizes.n2 = tmm.n2;
        if (st == quorvel::status::ok) {
            quorvel::tmm_sums sums;
            table t;
            input.run(true, &t, [&](const table &p) { quorvel::tmm_add(tmm, p.x.data(), p.y.data(), p.size(), &sums); });
            sizes = quorvel::tmm_sizes(tmm, sums);
            passes_made = 3;
        }
    } else {
        st = quorvel::pair_sizes(pairs, to, &sizes);
    }
    quorvel::table_result rows;
    rows.n1 = sizes.n1;
    rows.n2 = sizes.n2;
    if (st == quorvel::status::ok) st = quorvel::compute_pair_table(pairs, to, sizes, &rows);
    if (st == quorvel::status::size_overflow && !o.diff && rows.n1 < 0)
        die("the column totals are too large for 64 bits");
    if (st != quorvel::status::ok)
        die("%s", refusal_text(text, sizeof text, st, rows.n1, rows.n2, source, o.sig_word));

    input_report report;
    report.warnings = input.warnings();
    report_reading(o, first, report);
    const uint64_t spilled = input.spilled_bytes();
    std::fprintf(stderr,
                 "quorvel-table: read in %d passes within %s of %s (the table in memory: %s): %llu item%s, "
                 "%zu distinct pair%s (x, y)%s%s%s; identifiers not checked for repeats\n",
                 passes_made, plan.bound_text.c_str(), memory_text(plan.bound).c_str(),
                 plan.need ? ("about " + memory_text(plan.need)).c_str() : "size unknown",
                 static_cast<unsigned long long>(items), items == 1 ? "" : "s", pairs.x.size(),
                 pairs.x.size() == 1 ? "" : "s",
                 spilled ? "; a temporary copy of " : "", spilled ? memory_text(spilled).c_str() : "",
                 spilled ? (" in " + spill_folder(o.output)).c_str() : "");
    std::fprintf(stderr, "quorvel-table: %s\n",
                 refusal_text(text, sizeof text, quorvel::status::ok, rows.n1, rows.n2, source, o.sig_word));
    uint64_t totals[2] = {0, 0};
    for (size_t i = 0; i < pairs.x.size(); i++) {
        totals[0] += static_cast<uint64_t>(pairs.x[i]) * pairs.count[i];
        totals[1] += static_cast<uint64_t>(pairs.y[i]) * pairs.count[i];
    }
    report_size_totals(o, totals);
    report_effective_sizes(o, rows);
    report_test(o);

    // Last pass: the rows.
    output_columns columns;
    columns.bounds = o.sig;
    columns.change = o.sig || o.fdr_word;
    FILE *out = open_table_output(o, table_file);
    if (!out) write_failed(o.output);
    int status = 0;
    run_counts counts;
    uint64_t written = 0;
    table t;
    quorvel::table_result r;
    input.run(true, &t, [&](const table &p) {
        gather(counter, rows, p, &r);
        status = std::max(status, report_items(p, r));
        if (!write_table(out, p, r, columns, o.threads, 4096, written == 0)) write_failed(o.output);
        for (quorvel::change call : r.calls) {
            counts.up += call == quorvel::change::up;
            counts.down += call == quorvel::change::down;
        }
        written += p.size();
    });
    if (written != items)
        die("%s: %llu items in the last reading, %llu in the first: the input changed while it was read",
            file_list(t).c_str(), static_cast<unsigned long long>(written),
            static_cast<unsigned long long>(items));
    if (table_file && std::fclose(out) != 0) write_failed(o.output);
    counts.items = static_cast<size_t>(items);
    counts.left_out = rows.left_out;
    if (summary_file) {
        FILE *f = std::fopen(replacement_path(summary_file), "w");
        if (!f || !write_multiqc_summary(f, o, rows, counts, source) || std::fclose(f) != 0)
            die("-summary %s: cannot write: %s", o.summary, std::strerror(errno));
    }
    commit_replacements();
    std::fprintf(stderr, "quorvel-table: %s\n", summary_text(o, rows, counts).c_str());
    return status;
}
