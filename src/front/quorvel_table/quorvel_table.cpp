// quorvel-table: the tail probabilities (and, with -sig, the interval
// bounds and calls) of every item of a table counted in two libraries, in
// one run, spread over threads. This file parses the options, reads the
// input, reports, writes and has the plot drawn; table_stats computes.
//
//   quorvel-table [options] [FILE ... | -join FILE1 FILE2]   (see -h)
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "front/plot/ma_plot.h"
#include "front/quorvel_table/table_output.h"
#include "lib/scan/interval_scan.h"
#include "text/messages.h"
#include "input/input_bytes.h"
#include "input/join_reader.h"
#include "util/parallel.h"
#include "input/table_reader.h"
#include "lib/stats/table_stats.h"

namespace {

const char kUsage[] =
    "usage: quorvel-table [-diff n1 n2] [-sig significance] [-threads N] [-no-header] "
    "[-classic]\n"
    "                     [-columns A,B] [-id C] [-csv] [FILE ... | -join FILE1 FILE2 "
    "[-join-missing zero]]\n"
    "                     [-plot FILE.png|FILE.svg|FILE.pdf]\n";

const char kHelp[] =
    "Tail probabilities of every item of a table counted in two libraries.\n"
    "\n"
    "  -diff n1 n2     library sizes (default: the column totals)\n"
    "  -sig s          add the interval columns at significance s (0 < s < 1)\n"
    "  -threads N      threads to use, 1 to 1024 (default: the number of cores)\n"
    "  -no-header      read the first line of each file as an item, not a header\n"
    "  -classic        quorvel's iteration limit: NA where quorvel fails\n"
    "  -columns A,B    the two libraries' columns of a count matrix, by header name or\n"
    "                  by number (from 1); -id C the identifier column (default: the first)\n"
    "  -csv            comma-separated input (also chosen by a .csv or .csv.gz name)\n"
    "  -join F1 F2     one count file per library (htseq-count): rows paired by identifier\n"
    "  -join-missing zero  an identifier in only one of them counts 0 in the other\n"
    "  -plot FILE      also draw the MA plot into FILE (.png, .svg or .pdf)\n"
    "  -h, --help      this help\n"
    "\n"
    "Input: FILEs in order, standard input when none is given or a FILE is \"-\".\n"
    "One item per line: identifier, count in library 1 (x), count in library 2 (y),\n"
    "separated by tabs; or a count matrix with -columns (featureCounts, R's\n"
    "write.table and write.csv); gzip is recognised by its content. Blank lines and\n"
    "lines starting with # are skipped; the first other line of a file is a header\n"
    "when neither count is a number, and is reported on standard error.\n"
    "\n"
    "Output columns, tab-separated:\n"
    "  id x y         the item\n"
    "  p_lower        P(y' <= y | x)\n"
    "  p_upper        P(y' >= y | x)\n"
    "  p_two_sided    min(1, 2 min(p_lower, p_upper))\n"
    "  q_value        Benjamini-Hochberg over all items\n"
    "  lower upper    with -sig: counts y from lower + 1 to upper are not significant\n"
    "                 (NA: no lower bound, or no upper bound up to 2147483647)\n"
    "  change         with -sig: down (y <= lower), up (y > upper) or none\n";

void put(const char *text) { std::fputs(text, stderr); }

[[noreturn]] void die(const char *fmt, ...) {
    put("quorvel-table: ");
    va_list ap;
    va_start(ap, fmt);
    std::vfprintf(stderr, fmt, ap);
    va_end(ap);
    std::fputc('\n', stderr);
    std::exit(1);
}

// The plot is drawn into a file of its own beside its destination and
// takes its name only when the table has been written: a run that fails
// leaves neither a partial image nor an image without its table.
char plot_temp[4096];
void remove_plot_temp() {
    if (plot_temp[0]) unlink(plot_temp);
}

void open_plot_temp(const char *path) {
    if (std::snprintf(plot_temp, sizeof plot_temp, "%s.XXXXXX", path) >= static_cast<int>(sizeof plot_temp))
        die("-plot %s: the name is too long", path);
    const int fd = mkstemp(plot_temp);
    if (fd < 0) {
        const int err = errno;
        plot_temp[0] = '\0';
        die("-plot %s: cannot write: %s", path, std::strerror(err));
    }
    // mkstemp makes the file private; a plot is as readable as any new file.
    const mode_t mask = umask(0);
    umask(mask);
    fchmod(fd, 0666 & ~mask);
    close(fd);
    std::atexit(remove_plot_temp);
}

[[noreturn]] void bad_option(const char *fmt, const char *word) {
    put("quorvel-table: ");
    std::fprintf(stderr, fmt, word);
    std::fputc('\n', stderr);
    put(kUsage);
    std::exit(1);
}

[[noreturn]] void write_failed() {
    char text[MESSAGE_SIZE];
    die("%s", write_failed_text(text, sizeof text, "the table", errno));
}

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

struct options {
    bool diff = false;
    long long n1 = 0, n2 = 0;
    bool sig = false;
    double significance = 0;
    const char *sig_word = nullptr;
    int threads = 0;
    bool may_have_header = true;
    bool classic = false;
    bool csv = false;
    std::string id_column, columns[2];
    const char *join[2] = {nullptr, nullptr};
    bool join_missing_zero = false;
    const char *plot = nullptr;
    plot_format plot_as = PLOT_PNG;
    std::vector<const char *> files;
};

options parse_options(int argc, char **argv) {
    options o;
    for (int i = 1; i < argc; i++) {
        const char *w = argv[i];
        const int left = argc - i - 1;
        if (std::strcmp(w, "-h") == 0 || std::strcmp(w, "--help") == 0) {
            if (std::fputs(kUsage, stdout) < 0 || std::fputs(kHelp, stdout) < 0 ||
                std::fflush(stdout) != 0)
                write_failed();
            std::exit(0);
        } else if (std::strcmp(w, "-diff") == 0) {
            if (left < 2) bad_option("%s needs two library sizes", w);
            if (!parse_int64(argv[i + 1], &o.n1))
                bad_option("-diff: \"%s\" is not a whole number", argv[i + 1]);
            if (!parse_int64(argv[i + 2], &o.n2))
                bad_option("-diff: \"%s\" is not a whole number", argv[i + 2]);
            o.diff = true;
            i += 2;
        } else if (std::strcmp(w, "-sig") == 0) {
            if (left < 1) bad_option("%s needs a significance", w);
            char *stop;
            o.sig_word = argv[++i];
            o.significance = std::strtod(o.sig_word, &stop);
            if (stop == o.sig_word || *stop != '\0')
                bad_option("-sig: \"%s\" is not a number", o.sig_word);
            o.sig = true;
        } else if (std::strcmp(w, "-threads") == 0) {
            long long n;
            if (left < 1) bad_option("%s needs a number of threads", w);
            if (!parse_int64(argv[++i], &n) || n < 1 || n > 1024)
                bad_option("-threads: \"%s\" is not a whole number from 1 to 1024", argv[i]);
            o.threads = static_cast<int>(n);
        } else if (std::strcmp(w, "-no-header") == 0) {
            o.may_have_header = false;
        } else if (std::strcmp(w, "-classic") == 0) {
            o.classic = true;
        } else if (std::strcmp(w, "-csv") == 0) {
            o.csv = true;
        } else if (std::strcmp(w, "-columns") == 0) {
            if (left < 1) bad_option("%s needs two columns, as A,B", w);
            const char *v = argv[++i];
            const char *comma = std::strchr(v, ',');
            if (!comma || comma == v || comma[1] == '\0' || std::strchr(comma + 1, ','))
                bad_option("-columns: \"%s\" is not two columns, as A,B", v);
            o.columns[0].assign(v, comma);
            o.columns[1] = comma + 1;
        } else if (std::strcmp(w, "-id") == 0) {
            if (left < 1) bad_option("%s needs a column", w);
            o.id_column = argv[++i];
            if (o.id_column.empty()) bad_option("-id: \"%s\" is not a column", argv[i]);
        } else if (std::strcmp(w, "-join") == 0) {
            if (left < 2) bad_option("%s needs two files", w);
            o.join[0] = argv[i + 1];
            o.join[1] = argv[i + 2];
            i += 2;
        } else if (std::strcmp(w, "-plot") == 0) {
            if (left < 1) bad_option("%s needs a file name", w);
            o.plot = argv[++i];
        } else if (std::strcmp(w, "-join-missing") == 0) {
            if (left < 1 || std::strcmp(argv[i + 1], "zero") != 0)
                bad_option("%s takes the word zero", w);
            o.join_missing_zero = true;
            i++;
        } else if (w[0] == '-' && w[1] != '\0') {
            bad_option("unknown option \"%s\"", w);
        } else {
            o.files.push_back(w);
        }
    }
    if (o.join[0]) {
        if (!o.files.empty()) bad_option("-join reads its two files; \"%s\" is one too many", o.files[0]);
        if (!o.columns[0].empty() || !o.id_column.empty())
            bad_option("%s: -join reads files of two columns, identifier and count", "-columns or -id");
    } else if (o.join_missing_zero) {
        bad_option("%s applies to -join only", "-join-missing");
    }
    if (o.plot && !plot_format_of(o.plot, &o.plot_as))
        die("-plot %s: the plot's format follows the file's name: .png, .svg or .pdf", o.plot);
    if (o.plot && !plot_available())
        die("-plot %s: plots are not available: this build has no cairo (Debian's libcairo2-dev)",
            o.plot);
    if (o.files.empty()) o.files.push_back("-");
    if (o.threads == 0) {
        const long cores = sysconf(_SC_NPROCESSORS_ONLN);
        o.threads = static_cast<int>(std::min(1024L, std::max(1L, cores)));
    }
    return o;
}

bool ends_with(const char *s, const char *suffix) {
    const size_t n = std::strlen(s), m = std::strlen(suffix);
    return n >= m && std::strcmp(s + n - m, suffix) == 0;
}

char separator_of(const options &o, const char *name) {
    return o.csv || ends_with(name, ".csv") || ends_with(name, ".csv.gz") ? ',' : '\t';
}

void load(const options &o, const char *name, input_bytes *in) {
    std::string error;
    if (!in->load(name, o.threads, &error)) die("%s", error.c_str());
}

void read_input(const options &o, const char *name, table *t) {
    input_bytes in;
    load(o, name, &in);
    read_options ro;
    ro.separator = separator_of(o, name);
    ro.may_have_header = o.may_have_header;
    ro.id_column = o.id_column;
    ro.count_columns[0] = o.columns[0];
    ro.count_columns[1] = o.columns[1];
    std::string error;
    if (!read_table(name, in.text(), in.size(), *t, &error, o.threads, ro))
        die("%s", error.c_str());
}

void read_joined(const options &o, table *t) {
    input_bytes a, b;
    load(o, o.join[0], &a);
    load(o, o.join[1], &b);
    const join_input files[2] = {{o.join[0], a.text(), a.size()}, {o.join[1], b.text(), b.size()}};
    size_t summary[2];
    std::string error;
    if (!join_tables(files, separator_of(o, o.join[0]), o.may_have_header, o.join_missing_zero,
                     *t, summary, &error))
        die("%s", error.c_str());
    for (int i = 0; i < 2; i++)
        if (summary[i])
            std::fprintf(stderr,
                         "quorvel-table: %s: left out %zu summary line%s (identifiers starting "
                         "with __)\n",
                         shown_name(o.join[i]), summary[i], summary[i] == 1 ? "" : "s");
}

// "a.tsv, standard input"
std::string file_list(const table &t) {
    std::string s;
    for (const std::string &f : t.files) {
        if (!s.empty()) s += ", ";
        s += shown_name(f.c_str());
    }
    return s;
}

void report_headers(const table &t) {
    for (const header_line &h : t.headers) {
        std::string fields;
        for (char c : h.text) fields += c == '\t' ? std::string(", ") : std::string(1, c);
        std::fprintf(stderr, "quorvel-table: %s:%u: taken as the header: %s\n",
                     shown_name(t.files[h.file].c_str()), h.line, fields.c_str());
    }
}

const char *file_shown(const table &t, size_t i) { return shown_name(t.files[t.file[i]].c_str()); }

// One warning for each item whose results are incomplete, in input order.
// Returns the exit status they call for.
int report_items(const table &t, const table_results &r) {
    int status = 0;
    for (size_t i = 0; i < t.size(); i++) {
        const uint8_t f = r.flags[i];
        if (!f) continue;
        if (f & ITEM_TAILS_FAILED) {
            std::fprintf(stderr,
                         "quorvel-table: %s:%u: the continued fraction does not converge for "
                         "x = %d, y = %d; its probabilities are NA\n",
                         file_shown(t, i), t.line[i], t.x[i], t.y[i]);
            status = 1;
        }
        if (f & ITEM_SCAN_FAILED) {
            std::fprintf(stderr,
                         "quorvel-table: %s:%u: the continued fraction does not converge in "
                         "the interval scan for x = %d; its bounds are NA\n",
                         file_shown(t, i), t.line[i], t.x[i]);
            status = 1;
        }
        if (f & ITEM_NO_UPPER_BOUND)
            std::fprintf(stderr,
                         "quorvel-table: %s:%u: no upper bound up to 2147483647 for x = %d; "
                         "its upper bound is NA\n",
                         file_shown(t, i), t.line[i], t.x[i]);
    }
    return status;
}

// The x of the boundary curves: every count up to 64, then about 60 a
// doubling, up to the largest x of the table.
std::vector<int32_t> boundary_grid(const table &t) {
    const int32_t most = t.size() ? *std::max_element(t.x.begin(), t.x.end()) : 0;
    std::vector<int32_t> xs;
    for (double v = 0; v <= most; v = std::max(v + 1, v * 1.012)) xs.push_back(static_cast<int32_t>(v));
    if (xs.empty() || xs.back() != most) xs.push_back(most);
    xs.erase(std::unique(xs.begin(), xs.end()), xs.end());
    return xs;
}

void draw_plot(const options &o, const table &t, const table_params &params,
               const table_results &r, const char *source) {
    plot_input in;
    in.x = t.x.data();
    in.y = t.y.data();
    in.n = t.size();
    in.with_calls = o.sig;
    in.threads = o.threads;
    in.n1 = params.n1;
    in.n2 = params.n2;
    std::vector<uint8_t> kinds(t.size());
    for (size_t i = 0; i < t.size(); i++) {
        if (o.sig)
            kinds[i] = r.change[i] == CHANGE_UP ? KIND_UP : r.change[i] == CHANGE_DOWN ? KIND_DOWN : KIND_NONE;
        else
            kinds[i] = r.q_value[i] <= 0.05 ? KIND_SIGNIFICANT : KIND_NONE;
    }
    in.kind = kinds.data();
    in.title = "MA plot of " + file_list(t);
    char subtitle[400];
    std::snprintf(subtitle, sizeof subtitle, "library sizes n1 = %lld, n2 = %lld (%s); %s%s",
                  static_cast<long long>(params.n1), static_cast<long long>(params.n2), source,
                  o.sig ? "significance " : "q-value <= 0.05 highlighted (no -sig)",
                  o.sig ? o.sig_word : "");
    in.subtitle = subtitle;
    if (o.sig) {
        const std::vector<int32_t> xs = boundary_grid(t);
        in.boundary.resize(xs.size());
        const tail_model &tails = params.classic ? betai_tails : extended_tails;
        const double p = library_ratio(params.n1, params.n2);
        parallel_each(xs.size(), o.threads, [&](size_t j) {
            const scan_result s = interval_scan(xs[j], o.significance, p, tails);
            const bool ok = s.status == SCAN_OK || s.status == SCAN_NO_UPPER_BOUND;
            in.boundary[j] = boundary_point{xs[j], ok ? s.lower : -1, ok ? s.upper : -1};
        });
    }
    std::string error;
    if (!draw_ma_plot(in, plot_temp, o.plot_as, &error))
        die("-plot %s: cannot draw: %s", o.plot, error.c_str());
}

}  // namespace

int main(int argc, char **argv) {
    const options o = parse_options(argc, argv);
    if (o.plot) open_plot_temp(o.plot);
    table t;
    if (o.join[0])
        read_joined(o, &t);
    else
        for (const char *name : o.files) read_input(o, name, &t);
    if (t.size() == 0) die("no items in %s", file_list(t).c_str());

    table_params params;
    params.threads = o.threads;
    params.interval = o.sig;
    params.significance = o.significance;
    params.classic = o.classic;
    const char *source = o.diff ? "from -diff" : "column totals";
    if (o.diff) {
        params.n1 = o.n1;
        params.n2 = o.n2;
    } else if (column_totals(t.x.data(), t.y.data(), t.size(), &params.n1, &params.n2) !=
               TABLE_OK) {
        die("the column totals are too large for 64 bits");
    }
    char text[MESSAGE_SIZE];
    const table_status refused = check_table_params(params);
    if (refused != TABLE_OK)
        die("%s", table_status_text(text, sizeof text, refused, params, source, o.sig_word));
    report_headers(t);
    std::fprintf(stderr, "quorvel-table: %s\n",
                 table_status_text(text, sizeof text, TABLE_OK, params, source, o.sig_word));

    table_results r;
    compute_table(t.x.data(), t.y.data(), t.size(), params, &r);
    const int status = report_items(t, r);
    if (o.plot) draw_plot(o, t, params, r, source);
    if (!write_table(t, r, o.sig, o.threads)) write_failed();
    if (o.plot) {
        if (std::rename(plot_temp, o.plot) != 0) die("-plot %s: cannot write: %s", o.plot, std::strerror(errno));
        plot_temp[0] = '\0';
    }
    return status;
}
