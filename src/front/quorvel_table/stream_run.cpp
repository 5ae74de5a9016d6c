/*
 * Runs the table tool over its input part by part, so that no more than one part and the distinct
 * pairs need be in memory. A first pass fills a pair counter, the results are computed once for
 * each pair, and a last pass looks up each item's pair and writes its row. Where the counter
 * outgrows its room, an external_pairs object takes over and later steps branch on whether it
 * exists. The order is fixed: sizes and status are checked before the output is opened, and the
 * replacements are committed after all writing has succeeded.
 */
#include "front/quorvel_table/stream_run.h"

#include <malloc.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <system_error>
#include <vector>

#include "front/quorvel_table/read_input.h"
#include "front/quorvel_table/run_summary.h"
#include "front/quorvel_table/shard_pairs.h"
#include "front/quorvel_table/stream_passes.h"
#include "front/quorvel_table/external_pairs.h"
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

// A fortieth of the bound, kept between 1 MiB and 32 MiB: bounds under 40 MiB still read parts of
// 1 MiB, and those over 1280 MiB stay at 32 MiB. Between these limits a part's memory at
// kPartFactor is 14/40, or 35%, of the bound.
size_t part_bytes_for(uint64_t bound) {
    const uint64_t part = bound / 40;
    return static_cast<size_t>(std::min<uint64_t>(std::max<uint64_t>(part, uint64_t{1} << 20), uint64_t{32} << 20));
}

// The reason given is errno as it stands on entry. A null path means no -o file was named, and the
// message then speaks of the table.
[[noreturn]] void write_failed(const char *path) {
    char text[MESSAGE_SIZE];
    if (path) die("-o %s: cannot write: %s", path, std::strerror(errno));
    die("%s", write_failed_text(text, sizeof text, "the table", errno));
}

// The results of a part's items, each its pair's.
void gather(const pair_counter &pairs, const quorvel::table_result &rows, const table &t,
            quorvel::table_result *r) {
    // The lookups are done once, and the indices then serve all the columns. An index from find is
    // used as a row of `rows`, so `rows` must have been computed from this counter's own table,
    // with no pair added since.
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
    // A column that was not computed is empty in `rows` and stays empty here, rather than being
    // indexed. The resize also matters because r is reused from part to part, and parts differ in
    // their number of items.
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

// fn(), its temporary files' failures told as such.
template <class Fn> void temporary_files(const std::string &folder, Fn fn) {
    // Only std::system_error is turned into a message about the folder; other exceptions pass
    // through to the caller.
    try {
        fn();
    } catch (const std::system_error &e) {
        die("a temporary file in %s: %s", folder.c_str(), std::strerror(e.code().value()));
    }
}

// -pairs-out read in parts: the pair file, from the counter or the runs on disk.
int write_pairs_streamed(const options &o, const memory_plan &plan, passes &input, uint64_t items,
                         pair_counter *counter, external_pairs *spilled) {
    pair_file_out out(o);
    uint64_t distinct = 0;
    if (spilled) {
        temporary_files(input.folder(), [&] {
            // The counter may still hold pairs added since the last spill. They must join the runs
            // before each_pair reads them, or the file would lack them.
            spilled->spill(counter);
            spilled->each_pair([&](int32_t x, int32_t y, uint64_t count) {
                out.add(x, y, count);
                distinct++;
            });
        });
    } else {
        quorvel::pair_table p;
        counter->to_table(&p.x, &p.y, &p.count);
        for (size_t i = 0; i < p.x.size(); i++) out.add(p.x[i], p.y[i], p.count[i]);
        distinct = p.x.size();
    }
    // A plan.need of 0 means that the table's size in memory could not be told, so it is reported
    // as unknown.
    std::fprintf(stderr,
                 "quorvel-table: read in 1 pass within %s of %s (the table in memory: %s): %llu item%s, "
                 "%llu distinct pair%s (x, y)%s; identifiers not checked for repeats\n",
                 plan.bound_text.c_str(), memory_text(plan.bound).c_str(),
                 plan.need ? ("about " + memory_text(plan.need)).c_str() : "size unknown",
                 static_cast<unsigned long long>(items), items == 1 ? "" : "s",
                 static_cast<unsigned long long>(distinct), distinct == 1 ? "" : "s",
                 spilled ? ", sorted on disk" : "");
    return out.finish(items, distinct);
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
    // With a bound of 1 GiB a part is 26843545 bytes, part_memory 409364062, and 664377762 bytes
    // are left: room for 4152361 pairs at 160 bytes. Under a bound of about 49 MiB the parts and
    // fixed costs take everything; the room is then 0, not a wrapped subtraction, and the first
    // part with items goes to disk.
    const uint64_t pair_room = plan.bound > part_memory ? plan.bound - part_memory : 0;
    passes input(o, part);

    // First pass: the pairs; where they pass their share of the bound,
    // to sorted runs on disk.
    table first;
    // This counter must live until the last pass, where gather looks the items' pairs up in it.
    pair_counter counter;
    uint64_t items = 0;
    std::unique_ptr<external_pairs> spilled;
    input.run(false, &first, [&](const table &t) {
        counter.add(t.x.data(), t.y.data(), t.size());
        items += t.size();
        // Tested after a whole part is added, so the counter can pass its room by the new pairs of
        // one part. Once made, `spilled` stays set, and the steps below take the disk branch even
        // if later parts add few pairs.
        if (counter.size() * kPairBytes > pair_room) {
            if (!spilled) spilled.reset(new external_pairs(input.folder(), pair_room, o.threads));
            temporary_files(input.folder(), [&] { spilled->spill(&counter); });
        }
    });
    if (items == 0) die("no items in %s", file_list(first).c_str());
    // The pair file needs no sizes and no second reading, so this leaves before both.
    if (o.pairs_out) return write_pairs_streamed(o, plan, input, items, &counter, spilled.get());

    const char *source = o.diff ? "from -diff" : "column totals";
    char text[MESSAGE_SIZE];
    // Two negative sizes are refused here, before the pairs' results are computed or the input is
    // read again.
    if (o.diff && o.n1 < 0 && o.n2 < 0)
        die("%s", refusal_text(text, sizeof text, quorvel::status::negative_size, o.n1, o.n2, source,
                               o.sig_word));
    // Counting and writing make two; the disk branch and TMM's summing pass each make it three.
    int passes_made = 2;
    quorvel::pair_table pairs;
    quorvel::table_result rows;
    quorvel::status st;
    uint64_t distinct, totals[2] = {0, 0};
    if (spilled) {
        temporary_files(input.folder(), [&] {
            // As for the pair file, the last counted pairs must reach the disk first. prepare is
            // handed the input as well, and fills `rows` with the sizes used in the messages
            // below.
            spilled->spill(&counter);
            st = spilled->prepare(plan, to, input, items, &rows);
        });
        passes_made = 3;
        distinct = spilled->distinct();
        totals[0] = spilled->totals()[0];
        totals[1] = spilled->totals()[1];
    } else {
        counter.to_table(&pairs.x, &pairs.y, &pairs.count);
        // The sizes; TMM's sum over the items in their order, in a pass of its own.
        quorvel::table_sizes sizes;
        if (to.norm == quorvel::normalisation::tmm) {
            quorvel::tmm_plan tmm;
            st = quorvel::tmm_plan_of(pairs, to, &tmm);
            // Copied before the status is looked at, so that a refusal below can show the sizes.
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
        rows.n1 = sizes.n1;
        rows.n2 = sizes.n2;
        if (st == quorvel::status::ok) st = quorvel::compute_pair_table(pairs, to, sizes, &rows);
        distinct = pairs.x.size();
        // Weighting by the count gives the totals over the items without reading them again: the
        // pair (3, 5) seen 4 times adds 12 and 20.
        for (size_t i = 0; i < pairs.x.size(); i++) {
            totals[0] += static_cast<uint64_t>(pairs.x[i]) * pairs.count[i];
            totals[1] += static_cast<uint64_t>(pairs.y[i]) * pairs.count[i];
        }
    }
    // A negative n1 here stands for a column total that did not fit, so it gets words of its own
    // instead of being shown as a size.
    if (st == quorvel::status::size_overflow && !o.diff && rows.n1 < 0)
        die("the column totals are too large for 64 bits");
    if (st != quorvel::status::ok)
        die("%s", refusal_text(text, sizeof text, st, rows.n1, rows.n2, source, o.sig_word));

    input_report report;
    report.warnings = input.warnings();
    report_reading(o, first, report);
    // Bytes the readers copied of the input itself, apart from the pairs sorted on disk. At 0 the
    // message leaves out the temporary copy.
    const uint64_t copied = input.spilled_bytes();
    std::fprintf(stderr,
                 "quorvel-table: read in %d passes within %s of %s (the table in memory: %s): %llu item%s, "
                 "%llu distinct pair%s (x, y)%s%s%s%s; identifiers not checked for repeats\n",
                 passes_made, plan.bound_text.c_str(), memory_text(plan.bound).c_str(),
                 plan.need ? ("about " + memory_text(plan.need)).c_str() : "size unknown",
                 static_cast<unsigned long long>(items), items == 1 ? "" : "s",
                 static_cast<unsigned long long>(distinct), distinct == 1 ? "" : "s",
                 spilled ? ", sorted on disk" : "", copied ? "; a temporary copy of " : "", copied ? memory_text(copied).c_str() : "",
                 copied ? (" in " + spill_folder(o.output)).c_str() : "");
    // With status::ok, refusal_text gives the line of sizes, not a refusal.
    std::fprintf(stderr, "quorvel-table: %s\n",
                 refusal_text(text, sizeof text, quorvel::status::ok, rows.n1, rows.n2, source, o.sig_word));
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
    // Counts the calls below, from 0. input.run makes no call for a part without items, so such
    // parts take no number.
    size_t part_at = 0;
    input.run(true, &t, [&](const table &p) {
        if (spilled)
            temporary_files(input.folder(), [&] { spilled->results(part_at++, p, &r); });
        else
            gather(counter, rows, p, &r);
        // The highest status of the parts is kept, so a later part without failures does not hide
        // an earlier one.
        status = std::max(status, report_items(p, r));
        // `written` is 0 only at the first call, since each call brings at least one item; the
        // header is thus written once.
        if (!write_table(out, p, r, columns, o.threads, 4096, written == 0)) write_failed(o.output);
        // Counted by item, not by pair: a pair called up that five items share adds 5.
        for (quorvel::change call : r.calls) {
            counts.up += call == quorvel::change::up;
            counts.down += call == quorvel::change::down;
        }
        written += p.size();
    });
    // gather stops at a pair it does not know; this also catches items lost or repeated whose
    // pairs were all known.
    if (written != items)
        die("%s: %llu items in the last reading, %llu in the first: the input changed while it was read",
            file_list(t).c_str(), static_cast<unsigned long long>(written),
            static_cast<unsigned long long>(items));
    // Closing can bring out a late write error, so it comes before the commit. Without a
    // replacement the stream stays open, already flushed by write_table.
    if (table_file && std::fclose(out) != 0) write_failed(o.output);
    counts.items = static_cast<size_t>(items);
    counts.left_out = rows.left_out;
    if (summary_file) {
        // Written to the replacement's own path, while the message names the path the user gave.
        FILE *f = std::fopen(replacement_path(summary_file), "w");
        if (!f || !write_multiqc_summary(f, o, rows, counts, source) || std::fclose(f) != 0)
            die("-summary %s: cannot write: %s", o.summary, std::strerror(errno));
    }
    // Both files are complete and closed by now; a failure above ends the process before either is
    // committed.
    commit_replacements();
    std::fprintf(stderr, "quorvel-table: %s\n", summary_text(o, rows, counts).c_str());
    // May be 1 although the table was committed: items with failed results are written with NA.
    return status;
}
