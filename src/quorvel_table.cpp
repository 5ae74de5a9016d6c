// quorvel-table: the tail probabilities (and, with -sig, the interval
// bounds) of every item of a table counted in two libraries, in one run,
// spread over threads. The numbers are those quorvel prints for the same
// counts.
//
//   quorvel-table [-diff n1 n2] [-sig significance] [-threads N] [FILE ...]
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <charconv>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "format_g.h"
#include "interval_scan.h"
#include "parallel.h"
#include "qvalue.h"
#include "table_reader.h"
#include "tails.h"

namespace {

const char kUsage[] =
    "usage: quorvel-table [-diff n1 n2] [-sig significance] [-threads N] [FILE ...]\n";

// Ends the run with status 1 after one prefixed line on stderr. The newline is added here, so
// callers pass the message without one.
[[noreturn]] void die(const char *fmt, ...) {
    std::fputs("quorvel-table: ", stderr);
    va_list ap;
    va_start(ap, fmt);
    std::vfprintf(stderr, fmt, ap);
    va_end(ap);
    std::fputc('\n', stderr);
    std::exit(1);
}

// For mistakes on the command line: like die, but the usage line follows the message. The text fmt
// must hold exactly one %s, which word fills.
[[noreturn]] void bad_option(const char *fmt, const char *word) {
    std::fputs("quorvel-table: ", stderr);
    std::fprintf(stderr, fmt, word);
    std::fputc('\n', stderr);
    std::fputs(kUsage, stderr);
    std::exit(1);
}

// Accepts a word that is a decimal integer from end to end. The test of the first character
// refuses what strtoll would let through, leading blanks and a plus sign: " 5" and "+5" fail, "-5"
// passes. A lone "-" fails because strtoll stops on it, and an out-of-range number fails through
// ERANGE. *out is written only on success.
bool parse_int64(const char *s, long long *out) {
    if (*s == '\0') return false;
    errno = 0;
    char *stop;
    const long long v = std::strtoll(s, &stop, 10);
    if (errno == ERANGE || *stop != '\0' || !(*s == '-' || (*s >= '0' && *s <= '9')))
        return false;
    *out = v;
    return true;
}

// n1 and n2 count only when diff is set, and significance only when sig is. sig_word keeps the
// significance as typed, so that messages can quote it. threads = 0 means that -threads was not
// given.
struct options {
    bool diff = false;
    long long n1 = 0, n2 = 0;
    bool sig = false;
    double significance = 0;
    const char *sig_word = nullptr;
    int threads = 0;
    std::vector<const char *> files;
};

options parse_options(int argc, char **argv) {
    options o;
    for (int i = 1; i < argc; i++) {
        const char *w = argv[i];
        // The number of words after this one, checked before argv is read further: with argc = 4
        // and i = 1, left is 2, just enough for -diff.
        const int left = argc - i - 1;
        if (std::strcmp(w, "-diff") == 0) {
            if (left < 2) bad_option("%s needs two library sizes", w);
            if (!parse_int64(argv[i + 1], &o.n1))
                bad_option("-diff: \"%s\" is not a whole number", argv[i + 1]);
            if (!parse_int64(argv[i + 2], &o.n2))
                bad_option("-diff: \"%s\" is not a whole number", argv[i + 2]);
            o.diff = true;
            // Steps over both values, so a negative size is not taken for an option; main refuses
            // it later with its own message.
            i += 2;
        } else if (std::strcmp(w, "-sig") == 0) {
            if (left < 1) bad_option("%s needs a significance", w);
            char *stop;
            o.sig_word = argv[++i];
            o.significance = std::strtod(o.sig_word, &stop);
            // Checks only that the whole word is a number. Whether its value can serve as a
            // significance is left to scan_refusal in main, which needs the library ratio too.
            if (stop == o.sig_word || *stop != '\0')
                bad_option("-sig: \"%s\" is not a number", o.sig_word);
            o.sig = true;
        } else if (std::strcmp(w, "-threads") == 0) {
            long long n;
            if (left < 1) bad_option("%s needs a number of threads", w);
            if (!parse_int64(argv[++i], &n) || n < 1 || n > 1024)
                bad_option("-threads: \"%s\" is not a whole number from 1 to 1024", argv[i]);
            o.threads = static_cast<int>(n);
        } else if (w[0] == '-' && w[1] != '\0') {
            bad_option("unknown option \"%s\"", w);
        } else {
            o.files.push_back(w);
        }
    }
    if (o.files.empty()) o.files.push_back("-");
    if (o.threads == 0) {
        const long cores = sysconf(_SC_NPROCESSORS_ONLN);
        // sysconf gives -1 when it cannot tell, which max turns into one thread. The upper limit
        // is the one -threads has.
        o.threads = static_cast<int>(std::min(1024L, std::max(1L, cores)));
    }
    return o;
}

// Appends the rest of the stream to *data. A short read may mean the end or an error, so ferror
// decides the result.
bool read_all(FILE *f, std::vector<char> *data) {
    char buf[1 << 16];
    size_t got;
    while ((got = std::fread(buf, 1, sizeof buf, f)) > 0) data->insert(data->end(), buf, buf + got);
    return !std::ferror(f);
}

// Appends the items of all files to one table, in the order of the command line. The first file
// that cannot be opened, read or parsed ends the run, so main never works on part of the input.
void read_inputs(const options &o, table *t) {
    std::string error;
    for (const char *name : o.files) {
        const bool is_stdin = std::strcmp(name, "-") == 0;
        FILE *f = is_stdin ? stdin : std::fopen(name, "rb");
        if (!f) die("%s: cannot open: %s", name, std::strerror(errno));
        // A regular file is mapped, not copied; anything else is read.
        struct stat st;
        const char *text = nullptr;
        size_t size = 0;
        void *map = MAP_FAILED;
        std::vector<char> data;
        // An empty file must not reach mmap, which refuses a length of 0. Files that report size 0
        // but have content, as in /proc, are also read this way.
        if (fstat(fileno(f), &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0) {
            size = static_cast<size_t>(st.st_size);
            map = mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fileno(f), 0);
            text = static_cast<const char *>(map);
        }
        // Also taken when mmap itself fails on a regular file: text and size are then set anew
        // from the copy.
        if (map == MAP_FAILED) {
            const bool ok = read_all(f, &data);
            // Kept at once, before another call can change errno.
            const int read_errno = errno;
            if (!ok)
                die("%s: cannot read: %s", shown_name(name), std::strerror(read_errno));
            text = data.data();
            size = data.size();
        }
        const bool ok = read_table(name, text, size, *t, &error, o.threads);
        // read_table has copied the ids, counts and header text into the table, and the error into
        // a string, so nothing points into the mapping any more.
        if (map != MAP_FAILED) munmap(map, size);
        if (!is_stdin) std::fclose(f);
        if (!ok) die("%s", error.c_str());
    }
}

struct tails_of_item {
    double lower, upper;
};

// One interval scan per distinct count in library 1.
struct interval {
    int32_t x;
    scan_result r;
};

// "\t" and the number, as "%d" and "%g" write them.
void append_field(std::string &out, int32_t v) {
    // Room for the tab and the 11 characters of -2147483648. to_chars writes no terminator; the
    // length comes from the end pointer it returns.
    char buf[16];
    buf[0] = '\t';
    out.append(buf, static_cast<size_t>(std::to_chars(buf + 1, buf + sizeof buf, v).ptr - buf));
}
void append_field(std::string &out, double v) {
    char buf[40];
    buf[0] = '\t';
    out.append(buf, static_cast<size_t>(format_g(buf + 1, v) - buf));
}

const char *file_shown(const table &t, size_t i) { return shown_name(t.files[t.file[i]].c_str()); }

}  // namespace

// Refusals come first and end the run before any output on stdout. Items that fail later do not
// stop the table: they are printed with NA, and the exit status becomes 1.
int main(int argc, char **argv) {
    const options o = parse_options(argc, argv);
    table t;
    read_inputs(o, &t);
    const size_t n = t.size();

    long long n1 = o.n1, n2 = o.n2;
    if (!o.diff) {
        n1 = n2 = 0;
        // The sums are 64 bits wide: a count is at most 2147483647, so even 4294967296 items could
        // not overflow them.
        for (size_t i = 0; i < n; i++) {
            n1 += t.x[i];
            n2 += t.y[i];
        }
    }
    const char *source = o.diff ? "from -diff" : "column totals";
    if (n1 < 0 || n2 < 0)
        die("library sizes n1 = %lld, n2 = %lld (%s): a size is negative", n1, n2, source);
    long long total;
    // Neither size is negative here, so the sum can overflow only upwards, as with
    // 9223372036854775807 and 1.
    if (__builtin_add_overflow(n1, n2, &total))
        die("library sizes n1 = %lld, n2 = %lld (%s): their sum is too large", n1, n2, source);
    // Without -diff this also catches an input with no items, whose column totals are both 0. With
    // -diff such an input passes and gives a table of just the header.
    if (total == 0) die("library sizes n1 = %lld, n2 = %lld (%s): both are 0", n1, n2, source);
    const double p = library_ratio(n1, n2);
    // Without -sig the switch goes straight to default. The cases need no break because die does
    // not return.
    switch (o.sig ? scan_refusal(o.significance, p) : SCAN_OK) {
    case SCAN_BAD_SIGNIFICANCE:
        die("-sig %s: the significance must be a number greater than 0", o.sig_word);
    case SCAN_TINY_SIGNIFICANCE:
        die("-sig %s: the significance is too small: half of it is 0", o.sig_word);
    case SCAN_EMPTY_LIBRARY:
        die("library sizes n1 = %lld, n2 = %lld (%s): library 1 is empty, so no count is "
            "significant at -sig %s",
            n1, n2, source, o.sig_word);
    default:
        break;
    }
    // Goes to stderr, so that stdout holds nothing but the table.
    std::fprintf(stderr, "quorvel-table: library sizes n1 = %lld, n2 = %lld (%s)\n", n1, n2,
                 source);

    // The tails of every item, and its two-sided p-value.
    std::vector<tails_of_item> tails(n);
    std::vector<double> two_sided(n), q(n, 0);
    // Plain bools rather than std::vector<bool>: that packs its elements into shared words, so
    // threads setting neighbouring items would race, and bh_qvalues needs a const bool pointer.
    std::unique_ptr<bool[]> has(new bool[n ? n : 1]);  // converged: has a p-value
    std::atomic<size_t> problems{0};
    parallel_for(n, o.threads, [&](size_t b, size_t e) {
        // Counted per slice and added once at its end, so the threads do not contend for the
        // atomic at each item.
        size_t failed = 0;
        for (size_t i = b; i < e; i++) {
            const beta_result L = lower_tail(t.x[i], t.y[i], p);
            const beta_result U = upper_tail(t.x[i], t.y[i], p);
            tails[i] = {L.value, U.value};
            has[i] = L.status == BETA_OK && U.status == BETA_OK;
            // Both tails include y itself, so they overlap and the smaller one can exceed one
            // half: tails of 0.7 and 0.6 give 1.2, cut to 1.
            two_sided[i] = std::min(1.0, 2.0 * std::min(L.value, U.value));
            failed += !has[i];
        }
        problems += failed;
    });

    // The interval of every distinct x.
    std::vector<interval> intervals;
    if (o.sig) {
        // A copy, because sorting t.x itself would part the counts from their rows. unique drops
        // only neighbouring duplicates and so relies on the sort.
        std::vector<int32_t> xs(t.x);
        parallel_sort(xs, o.threads);
        xs.erase(std::unique(xs.begin(), xs.end()), xs.end());
        intervals.resize(xs.size());
        // Scans differ widely in cost: hand them out one at a time.
        std::vector<std::thread> pool;
        std::atomic<size_t> next{0};
        const size_t workers = std::min<size_t>(static_cast<size_t>(o.threads), xs.size());
        for (size_t w = 0; w < workers; w++)
            pool.emplace_back([&] {
                // The atomic next++ gives each index to one worker, and a worker stops when its
                // index is past the end. intervals already has its full size, so the workers write
                // to separate elements and nothing is moved.
                for (size_t j; (j = next++) < xs.size();)
                    intervals[j] = {xs[j], interval_scan(xs[j], o.significance, p)};
            });
        for (std::thread &th : pool) th.join();
        for (const interval &v : intervals) problems += v.r.status != SCAN_OK;
    }
    // Binary search, which works because xs is ascending and intervals[j] belongs to xs[j]. Call
    // it only with -sig and an x from the table: the result is dereferenced without a check that
    // it was found.
    auto interval_of = [&](int32_t x) -> const scan_result & {
        return std::lower_bound(intervals.begin(), intervals.end(), x,
                                [](const interval &a, int32_t v) { return a.x < v; })
            ->r;
    };

    // Items without a p-value are left out of the correction and keep q = 0, which is never
    // printed: their row shows NA.
    bh_qvalues(two_sided.data(), has.get(), n, q.data(), o.threads);

    // Warnings, in input order, before the table.
    int status = 0;
    // problems serves only to skip this loop when nothing failed. It is not the number of
    // warnings: a failed scan counts once per distinct x, but is reported for each item with that
    // x, and one item can get two warnings.
    for (size_t i = 0; problems > 0 && i < n; i++) {
        if (!has[i]) {
            std::fprintf(stderr,
                         "quorvel-table: %s:%u: the continued fraction does not converge for "
                         "x = %d, y = %d; its probabilities are NA\n",
                         file_shown(t, i), t.line[i], t.x[i], t.y[i]);
            status = 1;
        }
        if (o.sig) {
            const scan_result &r = interval_of(t.x[i]);
            if (r.status == SCAN_BETA_FAILED) {
                std::fprintf(stderr,
                             "quorvel-table: %s:%u: the continued fraction does not converge in "
                             "the interval scan for x = %d; its bounds are NA\n",
                             file_shown(t, i), t.line[i], t.x[i]);
                status = 1;
            } else if (r.status == SCAN_NO_UPPER_BOUND) {
                std::fprintf(stderr,
                             "quorvel-table: %s:%u: no upper bound up to 2147483647 for "
                             "x = %d; its bounds are NA\n",
                             file_shown(t, i), t.line[i], t.x[i]);
                status = 1;
            }
        }
    }

    std::string header = "id\tx\ty\tp_lower\tp_upper\tp_two_sided\tq_value";
    if (o.sig) header += "\tlower\tupper\tchange";
    header += '\n';
    std::fwrite(header.data(), 1, header.size(), stdout);

    // Format in batches, every thread its own slice, and write them in order.
    const size_t batch = 1 << 16;
    std::vector<std::string> slices(static_cast<size_t>(o.threads));
    for (size_t start = 0; start < n; start += batch) {
        const size_t count = std::min(batch, n - start);
        // No more pieces than items; count is at least 1 here, so the divisions by pieces below
        // are valid.
        const size_t pieces = std::min<size_t>(slices.size(), count);
        parallel_for(pieces, static_cast<int>(pieces), [&](size_t first, size_t end) {
            for (size_t k = first; k < end; k++) {
                // A string of the thread's own: neighbours in slices share cache lines.
                std::string out;
                out.swap(slices[k]);
                out.clear();
                // Neighbouring pieces share their boundary, so no item is lost or doubled: 10
                // items in 3 pieces give 0-3, 3-6 and 6-10, ends excluded.
                const size_t b = start + count * k / pieces, e = start + count * (k + 1) / pieces;
                for (size_t i = b; i < e; i++) {
                    size_t len;
                    const char *id = t.id(i, &len);
                    out.append(id, len);
                    append_field(out, t.x[i]);
                    append_field(out, t.y[i]);
                    if (has[i]) {
                        append_field(out, tails[i].lower);
                        append_field(out, tails[i].upper);
                        append_field(out, two_sided[i]);
                        append_field(out, q[i]);
                    } else
                        out += "\tNA\tNA\tNA\tNA";
                    if (o.sig) {
                        const scan_result &r = interval_of(t.x[i]);
                        if (r.status != SCAN_OK) {
                            out += "\tNA\tNA\tNA";
                        } else {
                            // A negative lower means that there is no lower bound. It is printed
                            // as NA and the item cannot be "down", but the upper bound still
                            // stands.
                            if (r.lower < 0)
                                out += "\tNA";
                            else
                                append_field(out, r.lower);
                            append_field(out, r.upper);
                            out += r.lower >= 0 && t.y[i] <= r.lower ? "\tdown"
                                   : t.y[i] >= r.upper              ? "\tup"
                                                                    : "\tnone";
                        }
                    }
                    out += '\n';
                }
                // Hands the text back for writing, along with its buffer for the next batch.
                out.swap(slices[k]);
            }
        });
        // Runs after all pieces are done and in the order of k, which keeps the rows in input
        // order.
        for (size_t k = 0; k < pieces; k++) std::fwrite(slices[k].data(), 1, slices[k].size(), stdout);
    }
    // The results of the fwrite calls are not looked at; the stream's error flag remembers a
    // failure, and fflush brings out one still waiting in the buffer.
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) die("cannot write the table: %s", std::strerror(errno));
    return status;
}
