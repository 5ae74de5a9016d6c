/*
 * Writes, reads, adds up and searches text files of distinct count pairs, and rebuilds the rows of
 * a table's items from them. Strictly ascending order by x, then y, is the rule that holds this
 * together: the reader refuses a file that breaks it, and the binary search relies on it. Results
 * are computed once per distinct pair and then copied to the items by index. For TMM a running sum
 * travels from run to run in a small file of its own. Output to a named file goes through a
 * replacement, which is finished only after the stream has closed without error.
 */
#include "front/quorvel_table/shard_pairs.h"

#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "front/quorvel_table/replacement_file.h"
#include "util/whole_number.h"

using quorvel::fields::read_digits;

namespace {

// The pair file's first two lines.
const char kFirstLine[] = "# quorvel-table pairs\n";
// read_pair_file compares both opening lines whole, line break included, so changing a byte of
// either makes pair files already written unreadable.
const char kHeader[] = "x\ty\tcount\n";

// The reason is taken from errno, so this has to be called straight after the call that failed,
// with nothing between that could change it. A null path means standard output.
[[noreturn]] void cannot_write(const char *option, const char *path) {
    die("%s %s: cannot write: %s", option, path ? path : "(standard output)", std::strerror(errno));
}

void write_pairs(FILE *out, const quorvel::pair_table &p, const char *option, const char *path) {
    if (std::fputs(kFirstLine, out) < 0 || std::fputs(kHeader, out) < 0) cannot_write(option, path);
    for (size_t i = 0; i < p.x.size(); i++)
        if (std::fprintf(out, "%" PRId32 "\t%" PRId32 "\t%" PRIu64 "\n", p.x[i], p.y[i], p.count[i]) < 0)
            cannot_write(option, path);
}

// Writes p to `path` (through a replacement) or to standard output.
void write_pair_table(const options &o, const char *option, const char *path, const quorvel::pair_table &p) {
    replacement *file = path ? begin_replacement(option, "pair file", path, o) : nullptr;
    FILE *out = file ? std::fopen(replacement_path(file), "w") : stdout;
    if (!out) cannot_write(option, path);
    write_pairs(out, p, option, path);
    // Buffered bytes may reach the disk only at this point, so a full disk can first show here;
    // the destination's name is therefore given afterwards. Standard output is flushed but left
    // open.
    if (file ? std::fclose(out) != 0 : std::fflush(out) != 0) cannot_write(option, path);
    if (file) finish_replacement(file);
}

// A field of digits, at most `limit`, from s on and ended by `end`; s
// moves past its end.
bool whole(const char *&s, char end, uint64_t limit, uint64_t *v) {
    // On failure s stays where it was. On success it stands at the next field: from "3\t7\t12\n",
    // a call with a tab as end gives 3 and leaves s at the 7.
    const char *stop = read_digits(s, s + std::strlen(s), limit, v);
    if (!stop || *stop != end) return false;
    s = stop + 1;
    return true;
}

// The pair table of a file -pairs-out or -pairs-sum wrote; a file that is
// not one ends the process.
quorvel::pair_table read_pair_file(const char *option, const char *path) {
    FILE *in = std::fopen(path, "r");
    if (!in) die("%s %s: cannot read: %s", option, path, std::strerror(errno));
    quorvel::pair_table p;
    // The longest valid row has two numbers of 10 digits, one of 20 and three separators, 43
    // characters in all, so a full buffer without a line break cannot be a valid row.
    char line[96];
    unsigned long long number = 0;
    auto refuse = [&](const char *what) {
        die("%s %s: line %llu: %s (not a pair file of quorvel-table -pairs-out or -pairs-sum)", option,
            path, number, what);
    };
    while (std::fgets(line, sizeof line, in)) {
        number++;
        // This also refuses a last line that was cut off before its line break.
        if (!std::strchr(line, '\n')) refuse("a line too long");
        if (number == 1) {
            if (std::strcmp(line, kFirstLine) != 0) refuse("not the first line of a pair file");
            continue;
        }
        if (number == 2) {
            if (std::strcmp(line, kHeader) != 0) refuse("not the header x, y, count");
            continue;
        }
        const char *s = line;
        uint64_t x = 0, y = 0, c = 0;  // refuse() never returns; set for compilers that cannot tell
        if (!whole(s, '\t', INT32_MAX, &x) || !whole(s, '\t', INT32_MAX, &y) || !whole(s, '\n', UINT64_MAX, &c))
            refuse("not three whole numbers x, y, count");
        const size_t n = p.x.size();
        // After the pair 3, 7 the rows 3, 8 and 4, 0 are accepted, while 3, 7 and 2, 9 are
        // refused. A repeated or misplaced pair would make pair_index miss entries or find only
        // one of two counts.
        if (c == 0 || (n > 0 && (static_cast<int64_t>(x) < p.x[n - 1] ||
                                 (static_cast<int64_t>(x) == p.x[n - 1] && static_cast<int64_t>(y) <= p.y[n - 1]))))
            refuse("not distinct pairs ascending by x, then y, with counts above 0");
        p.x.push_back(static_cast<int32_t>(x));
        p.y.push_back(static_cast<int32_t>(y));
        p.count.push_back(c);
    }
    // The error flag has to be read before fclose, after which the stream may no longer be used.
    const bool failed = std::ferror(in);
    std::fclose(in);
    if (failed) die("%s %s: cannot read: %s", option, path, std::strerror(errno));
    // Two lines are enough: a file with just its opening lines is a valid table without pairs.
    if (number < 2) refuse("the file ends before its header");
    return p;
}

const char kSumsLine[] = "# quorvel-table tmm sums\n";

quorvel::tmm_sums read_tmm_sums(const char *path) {
    FILE *in = std::fopen(path, "r");
    if (!in) die("-tmm-sums %s: cannot read: %s", path, std::strerror(errno));
    char first[64], line[128], end;
    quorvel::tmm_sums s;
    // The %c must receive the line break and the next read must hit the end of the file, so
    // trailing text on the line or a further line is refused. The && order means that end is
    // looked at only once sscanf has filled it.
    const bool ok = std::fgets(first, sizeof first, in) && std::strcmp(first, kSumsLine) == 0 &&
                    std::fgets(line, sizeof line, in) &&
                    std::sscanf(line, "%la\t%la%c", &s.sum, &s.weights, &end) == 3 && end == '\n' &&
                    std::fgetc(in) == EOF;
    std::fclose(in);
    if (!ok) die("-tmm-sums %s: not a file of sums from quorvel-table -tmm-sums-out", path);
    return s;
}

// The plan is returned even when *st is a refusal, because callers take n1 and n2 from it for the
// message; they must check *st before using it for anything else.
quorvel::tmm_plan plan_of(const quorvel::pair_table &pairs, const quorvel::table_options &to,
                          quorvel::status *st) {
    quorvel::tmm_plan plan;
    *st = quorvel::tmm_plan_of(pairs, to, &plan);
    return plan;
}

// Finds the first pair not below (x, y) and returns its index if it is equal, else p.x.size().
// Among (0, 1), (3, 7), (3, 9), a search for (3, 8) stops at index 2, sees y = 9 there and returns
// 3, the "absent" value.
size_t pair_index(const quorvel::pair_table &p, int32_t x, int32_t y) {
    size_t lo = 0, hi = p.x.size();
    while (lo < hi) {
        const size_t mid = lo + (hi - lo) / 2;
        if (p.x[mid] < x || (p.x[mid] == x && p.y[mid] < y))
            lo = mid + 1;
        else
            hi = mid;
    }
    return lo < p.x.size() && p.x[lo] == x && p.y[lo] == y ? lo : p.x.size();
}

}  // namespace

void check_shard_options(const options &o) {
    const int modes = (o.pairs_out != nullptr) + (o.pairs_in != nullptr) + o.pairs_sum;
    if (modes > 1) die("-pairs-out, -pairs and -pairs-sum: choose one of the three");
    if ((o.pairs_out || o.pairs_sum) && (o.plot || o.volcano))
        die("%s writes pairs, not a table: it draws no plot", o.pairs_out ? "-pairs-out" : "-pairs-sum");
    // -pairs-out names its own destination, whereas -pairs-sum writes to the one -o gives, so only
    // the former excludes -o.
    if (o.pairs_out && o.output) die("-pairs-out writes the pairs, not the table: -o is one too many");
    if (o.pairs_sum && o.files.empty()) die("-pairs-sum needs the pair files to add up");
    const bool tmm = o.norm == quorvel::normalisation::tmm;
    if ((o.tmm_sums_in || o.tmm_sums_out) && !(o.pairs_in && tmm))
        die("-tmm-sums and -tmm-sums-out apply to -pairs with -norm tmm only");
    // shard_table opens o.tmm_sums_in under TMM without testing it for null. A run with
    // -tmm-sums-out may lack it, since the first shard in the chain has no earlier sums to take.
    if (o.pairs_in && tmm && !o.tmm_sums_in && !o.tmm_sums_out)
        die("-pairs with -norm tmm: its weighted mean sums over the whole table's items in their "
            "order: give the sums over all shards with -tmm-sums (from -tmm-sums-out on each shard in turn)");
    if (o.tmm_sums_out && (o.output || o.plot || o.volcano))
        die("-tmm-sums-out writes the sums, not the table: -o and the plots are too many");
}

int write_pairs_file(const options &o, const table &t) {
    quorvel::pair_table p;
    const quorvel::status st = quorvel::count_pairs(t.x.data(), t.y.data(), t.size(), &p);
    // Reported as the exception a failed allocation in a standard container would raise, so
    // callers have one case to handle.
    if (st == quorvel::status::out_of_memory) throw std::bad_alloc();
    write_pair_table(o, "-pairs-out", o.pairs_out, p);
    std::fprintf(stderr, "quorvel-table: %zu items, %zu distinct pairs (x, y) written to %s\n", t.size(),
                 p.x.size(), o.pairs_out);
    return 0;
}

// file_ must stay declared before out_ in the class, because members are initialised in that order
// and out_ is opened from file_. The options are held by reference and must outlive this object.
pair_file_out::pair_file_out(const options &o)
    : o_(o), file_(o.pairs_out ? begin_replacement("-pairs-out", "pair file", o.pairs_out, o) : nullptr),
      out_(file_ ? std::fopen(replacement_path(file_), "w") : stdout) {
    if (!out_) cannot_write("-pairs-out", o.pairs_out);
    if (std::fputs(kFirstLine, out_) < 0 || std::fputs(kHeader, out_) < 0) cannot_write("-pairs-out", o.pairs_out);
}

// Order and count are not checked here: a pair out of order, repeated or with count 0 produces a
// file that read_pair_file refuses.
void pair_file_out::add(int32_t x, int32_t y, uint64_t count) {
    if (std::fprintf(out_, "%" PRId32 "\t%" PRId32 "\t%" PRIu64 "\n", x, y, count) < 0)
        cannot_write("-pairs-out", o_.pairs_out);
}

// Closes the stream when writing to a file, so it is called once, after the last add. Both numbers
// serve the message only.
int pair_file_out::finish(uint64_t items, uint64_t distinct) {
    if (file_ ? std::fclose(out_) != 0 : std::fflush(out_) != 0) cannot_write("-pairs-out", o_.pairs_out);
    if (file_) finish_replacement(file_);
    std::fprintf(stderr, "quorvel-table: %" PRIu64 " items, %" PRIu64 " distinct pairs (x, y) written to %s\n",
                 items, distinct, o_.pairs_out);
    return 0;
}

int sum_pairs_files(const options &o) {
    // Starts empty and takes in one file at a time, so only the running total and the current file
    // are held in memory.
    quorvel::pair_table total;
    for (const char *path : o.files) {
        const quorvel::status st = quorvel::add_pairs(&total, read_pair_file("-pairs-sum", path));
        if (st == quorvel::status::size_overflow) die("-pairs-sum %s: a count passes 2^64 - 1", path);
        if (st == quorvel::status::out_of_memory) throw std::bad_alloc();
    }
    write_pair_table(o, "-o", o.output, total);
    uint64_t items = 0;
    for (uint64_t c : total.count) items += c;
    std::fprintf(stderr, "quorvel-table: %zu pair files: %" PRIu64 " items, %zu distinct pairs (x, y)\n",
                 o.files.size(), items, total.x.size());
    return 0;
}

int write_tmm_sums(const options &o, const table &t) {
    const quorvel::pair_table pairs = read_pair_file("-pairs", o.pairs_in);
    quorvel::table_options to;
    to.norm = o.norm;
    // Without -diff, n1 and n2 keep their defaults and the error message below speaks of column
    // totals.
    if (o.diff) {
        to.n1 = o.n1;
        to.n2 = o.n2;
    }
    quorvel::status st;
    const quorvel::tmm_plan plan = plan_of(pairs, to, &st);
    if (st != quorvel::status::ok)
        die("-pairs %s: %s", o.pairs_in,
            quorvel::message(st, plan.n1, plan.n2, o.diff ? "from -diff" : "column totals", 0).c_str());
    // Floating-point addition depends on order, so this shard's items are added on top of the
    // earlier shards' sums, not summed apart and joined later. The earlier sums are read before
    // the output is begun.
    quorvel::tmm_sums sums = o.tmm_sums_in ? read_tmm_sums(o.tmm_sums_in) : quorvel::tmm_sums{};
    quorvel::tmm_add(plan, t.x.data(), t.y.data(), t.size(), &sums);
    replacement *file = begin_replacement("-tmm-sums-out", "sums", o.tmm_sums_out, o);
    FILE *out = std::fopen(replacement_path(file), "w");
    // %a writes a double in hexadecimal without rounding, and read_tmm_sums reads it back with
    // %la, so passing the sums from run to run loses no bits. kSumsLine already ends in a line
    // break.
    if (!out || std::fprintf(out, "%s%a\t%a\n", kSumsLine, sums.sum, sums.weights) < 0 || std::fclose(out) != 0)
        cannot_write("-tmm-sums-out", o.tmm_sums_out);
    finish_replacement(file);
    std::fprintf(stderr, "quorvel-table: TMM's sums after %zu items written to %s\n", t.size(), o.tmm_sums_out);
    return 0;
}

quorvel::status shard_table(const options &o, const table &t, const quorvel::table_options &to,
                            quorvel::table_result *r) {
    const quorvel::pair_table pairs = read_pair_file("-pairs", o.pairs_in);
    const size_t n = t.size();
    // at[i] is the index of item i's pair in the pair table; items with equal counts share an
    // index.
    std::vector<size_t> at(n);
    for (size_t i = 0; i < n; i++) {
        at[i] = pair_index(pairs, t.x[i], t.y[i]);
        if (at[i] == pairs.x.size())
        {
            // The id is printed by its length, not up to a terminating zero; the precision
            // argument of %.*s has to be an int.
            size_t length;
            const char *id = t.id(i, &length);
            die("-pairs %s: the pair x = %d, y = %d of item \"%.*s\" is not in it: the pair file is not "
                "of a table this input is part of",
                o.pairs_in, t.x[i], t.y[i], static_cast<int>(length), id);
        }
    }
    quorvel::table_sizes sizes;
    quorvel::status st;
    if (to.norm == quorvel::normalisation::tmm) {
        const quorvel::tmm_plan plan = plan_of(pairs, to, &st);
        sizes.n1 = plan.n1;
        sizes.n2 = plan.n2;
        if (st == quorvel::status::ok) sizes = quorvel::tmm_sizes(plan, read_tmm_sums(o.tmm_sums_in));
    } else {
        st = quorvel::pair_sizes(pairs, to, &sizes);
    }
    // Set before the status is tested, since the caller needs both numbers to word a refusal.
    r->n1 = sizes.n1;
    r->n2 = sizes.n2;
    if (st != quorvel::status::ok) return st;
    quorvel::table_result rows;
    // Works on the distinct pairs of the whole table, not on this shard's items, which is why the
    // q-values take the other shards into account.
    st = quorvel::compute_pair_table(pairs, to, sizes, &rows);
    if (st != quorvel::status::ok) return st;
    r->size1 = rows.size1;
    r->size2 = rows.size2;
    // Spreads a column from pairs to items: if items 0 and 4 both have at = 2, both receive
    // from[2]. A column the library left empty stays empty, which matters for calls, as the
    // summary reads an empty one as a run without calls.
    auto gather = [&](const auto &from, auto *to_items) {
        to_items->resize(from.empty() ? 0 : n);
        if (!from.empty())
            for (size_t i = 0; i < n; i++) (*to_items)[i] = from[at[i]];
    };
    gather(rows.p_lower, &r->p_lower);
    gather(rows.p_upper, &r->p_upper);
    gather(rows.p_two_sided, &r->p_two_sided);
    gather(rows.q_value, &r->q_value);
    gather(rows.log2_fold_change, &r->log2_fold_change);
    gather(rows.log2_mean_cpm, &r->log2_mean_cpm);
    gather(rows.log10_p, &r->log10_p);
    gather(rows.lower, &r->lower);
    gather(rows.upper, &r->upper);
    gather(rows.calls, &r->calls);
    gather(rows.flags, &r->flags);
    // Counted from the spread flags, once per item: two items of this shard sharing a left-out
    // pair count as two, and items of other shards not at all.
    r->left_out = 0;
    for (uint8_t f : r->flags) r->left_out += (f & quorvel::left_out) != 0;
    return quorvel::status::ok;
}
