/*
 * Turns the command line into an options value, or ends the process with a message. parse_options
 * looks each word up in kOptions and calls the row's setter, which checks and stores the values.
 * Rules between options wait for check_combinations, after the last word, because the partner of
 * an option may come later. Many fields point into argv, so argv must outlive the result. A
 * mistake in usage goes to bad_option, which prints the usage as well; die prints its message
 * alone, and both exit with status 1.
 */
#include "front/quorvel_table/options.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "input/bgzf_writer.h"
#include "front/quorvel_table/shard_pairs.h"
#include "front/quorvel_table/group_input.h"
#include "front/quorvel_table/memory_bound.h"
#include "text/messages.h"
#include "util/ends_with.h"
#include "util/whole_number.h"

using quorvel::fields::parse_option_integer;

namespace {

// Shown in front of the help on standard output and after each usage error on standard error. An
// option added to kOptions has to be added here and in kHelp by hand.
const char kUsage[] =
    "usage: quorvel-table [-diff n1 n2] [-norm total|upper-quartile|tmm]\n"
    "                     [-sig significance] [-fdr Q] [-min-count N] [-threads N]\n"
    "                     [-test predictive|binomial] [-dispersion D | -bcv B]\n"
    "                     [-header | -no-header] [-classic] [-columns A,B] [-id C]\n"
    "                     [-keep C1,C2] [-csv | -sep C] [-round]\n"
    "                     [-groups G1 G2 [-dispersion tagwise|common]]\n"
    "                     [FILE ... | -join FILE1 FILE2 [-join-missing zero]\n"
    "                     [-strip-version]]\n"
    "                     [-o FILE[.gz]] [-summary NAME_mqc.tsv]\n"
    "                     [-plot FILE.png|FILE.svg|FILE.pdf]\n"
    "                     [-volcano FILE.png|FILE.svg|FILE.pdf] [-plot-size W,H]\n"
    "                     [-plot-title T] [-plot-label N]\n"
    "                     [-pairs-out FILE | -pairs FILE [-tmm-sums FILE]\n"
    "                     [-tmm-sums-out FILE]]\n"
    "       quorvel-table -pairs-sum PAIRFILE ... [-o FILE]\n"
    "       quorvel-table -h | --version\n";

// Printed with fputs, never as a format, so percent signs stand single.
const char kHelp[] =
    "Tail probabilities of every item of a table counted in two libraries.\n"
    "\n"
    "The model: the default tails assume Poisson sampling of the counts, that is\n"
    "technical variation only. Biological replicates vary more (overdispersion),\n"
    "and then the calls are far too many: on simulated negative-binomial counts of\n"
    "dispersion 0.1, 85% of the calls at q < 0.05 were false\n"
    "(bench/overdispersion.py).\n"
    "For libraries that vary biologically, test at a dispersion (-dispersion D or\n"
    "-bcv B, the biological coefficient of variation, D = B^2): about B = 0.4 for\n"
    "human samples, 0.1 for genetically identical model organisms, 0.01 for\n"
    "technical replicates.\n"
    "\n"
    "The tests:\n"
    "  predictive (the default, quorvel's): the tails of y' given x, P(y' | x) with\n"
    "    y' negative binomial given x. They are not symmetric: which library is\n"
    "    library 1 matters. p_upper is the conditional binomial test's; p_lower is\n"
    "    that test's lower tail at x + 1 and y (one count more in library 1).\n"
    "  binomial (-test binomial): conditional on s = x + y, x' ~ Binomial(s, p),\n"
    "    p = n1 / (n1 + n2): p_lower = P(x' >= x | s), p_upper = P(x' <= x | s), as\n"
    "    binom.test; swapping the libraries swaps the tails exactly.\n"
    "  negative binomial (-dispersion D, D > 0; D = 0 is binomial): conditional on\n"
    "    s, each count gamma-Poisson with gamma shapes a_i = (n_i / sqrt(n1 n2)) / D\n"
    "    (dispersion D at the geometric mean size, one gamma scale), so that\n"
    "    x' | s ~ BetaBinomial(s, a_1, a_2) exactly; at equal sizes a_1 = a_2 = 1/D,\n"
    "    the distribution of edgeR's exactTest at that dispersion. Symmetric too.\n"
    "\n"
    "  -diff n1 n2     library sizes (default: the column totals)\n"
    "  -norm M         scale the sizes: total (the default: as they are),\n"
    "                  upper-quartile, or tmm (trimmed mean of M values, as edgeR)\n"
    "  -sig s          add the interval columns at significance s (0 < s < 1)\n"
    "  -fdr Q          calls by q-value: up or down where q_value <= Q (0 < Q < 1);\n"
    "                  with -sig, -sig gives the bounds and -fdr the calls\n"
    "  -min-count N    leave items with x + y < N out of the correction (q_value NA);\n"
    "                  items with x = y = 0 are always left out\n"
    "  -test T         predictive (the default) or binomial (see The tests)\n"
    "  -dispersion D   the negative-binomial test at dispersion D (0, or 1e-10 to\n"
    "                  1e10)\n"
    "  -bcv B          the same at D = B^2 (B: the biological coefficient of\n"
    "                  variation)\n"
    "  -threads N      threads to use, 1 to 1024 (default: the CPUs this process may\n"
    "                  use, by its CPU affinity and its cgroup's CPU quota)\n"
    "  -header         read the first line of each file as a header\n"
    "  -no-header      read the first line of each file as an item, not a header\n"
    "  -classic        quorvel's iteration limit: NA where quorvel fails (predictive\n"
    "                  test only)\n"
    "  -columns A,B    the two libraries' columns of a count matrix, by header name\n"
    "                  (a featureCounts path also by its file name) or by number\n"
    "                  (from 1); A1+A2 sums replicate columns into one library; a\n"
    "                  column's whole name comes first (WT+dox, CD4+), and a name in\n"
    "                  double quotes is taken as written: '\"WT+dox\",\"a,b\"'\n"
    "  -groups G1 G2   two groups of replicate libraries, each a comma-separated list\n"
    "                  of columns as -columns takes them (a1,a2,a3 b1,b2,b3): the\n"
    "                  negative-binomial exact test of the groups (see below); with\n"
    "                  -join F1 F2 F3 ... (one file a library) each entry is a file,\n"
    "                  by its name or its number in -join's order (1,2,3 4,5,6)\n"
    "  -dispersion W   with -groups: tagwise (the default: each item's own estimate,\n"
    "                  shrunk towards the trend), common (one for all), or D (or\n"
    "                  -bcv B) above 0 for every item (needed where a group has one\n"
    "                  library)\n"
    "  -id C           the identifier column (default: the first)\n"
    "  -keep C1,C2     copy these columns (gene_name, Length) after the identifier\n"
    "  -csv            comma-separated input (also chosen by a .csv or .csv.gz name)\n"
    "  -sep C          fields separated by C: ' ' (write.table), ';' (write.csv2)\n"
    "  -round          round fractional counts (tximport's) to the nearest whole\n"
    "                  number, halves to even as R's round()\n"
    "  -join F1 F2     one count file per library (htseq-count), rows paired by\n"
    "                  identifier; each file read by its own name (.csv). Files of\n"
    "                  several columns take -columns C (or C1,C2, one each) for the\n"
    "                  count and -id for the identifier: STAR's ReadsPerGene.out.tab\n"
    "                  -columns 2 (unstranded), 3 (first strand, htseq -s yes) or 4\n"
    "                  (second strand, -s reverse); salmon -columns NumReads,\n"
    "                  kallisto est_counts, RSEM expected_count, each with -round\n"
    "  -join-missing zero  an identifier in only one of them counts 0 in the other\n"
    "                  (refused where fewer than half of a file's are in both)\n"
    "  -strip-version  pair -join's identifiers without a version suffix\n"
    "                  (ENSG00000100007.12 as ENSG00000100007)\n"
    "  -o FILE         write the table to FILE (only once the run has succeeded);\n"
    "                  a name ending in .gz is written compressed, as bgzip writes\n"
    "  -summary FILE   also write the run's summary (sizes, items, calls) as MultiQC\n"
    "                  custom content; name it NAME_mqc.tsv, NAME the run's row\n"
    "  -plot FILE      also draw the MA plot into FILE (.png, .svg or .pdf)\n"
    "  -volcano FILE   also draw the volcano plot into FILE (.png, .svg or .pdf)\n"
    "  -plot-size W,H  the plots' size in inches (default 7,4.5; a PNG has 300 dots\n"
    "                  an inch)\n"
    "  -plot-title T   the plots' title (default: MA plot of, Volcano plot of, the\n"
    "                  files)\n"
    "  -plot-label N   name the N most significant items on the plots\n"
    "  -pairs-out FILE write the distinct pairs (x, y) of the items with their\n"
    "                  counts to FILE instead of the table (a shard's first pass)\n"
    "  -pairs-sum      add up the pair files given as FILEs into one (to -o FILE)\n"
    "  -pairs FILE     the sizes and q-values of the whole table whose pairs FILE\n"
    "                  holds: a shard's rows as the run on the whole table has them\n"
    "  -tmm-sums-out F with -pairs and -norm tmm: write the sums of TMM's mean over\n"
    "                  the shards up to this one (after those of -tmm-sums) to F\n"
    "  -tmm-sums F     with -pairs and -norm tmm: the sums over the shards before\n"
    "                  this one (with -tmm-sums-out), or over all of them\n"
    "  -memory SIZE    keep within SIZE bytes (2G, 1500M; k, M, G, T: powers of\n"
    "                  1024): read the input in parts, in two passes (three with\n"
    "                  -norm tmm, or where the distinct pairs are sorted on disk),\n"
    "                  standard input and gzip through a temporary copy\n"
    "                  in TMPDIR (else beside -o's file, else /tmp); the same table\n"
    "                  as the run that holds it all. Without -memory this happens\n"
    "                  where the table would need more than 3/4 of the memory\n"
    "                  available (a pipe is held). Identifiers are not checked for\n"
    "                  repeats then; -join, -groups, the plots and the shard options\n"
    "                  but -pairs-out need the whole table and refuse -memory\n"
    "  -h, --help      this help\n"
    "  --word V, --word=V  any option also with two dashes; after --, every word is a\n"
    "                  file, also one that starts with -\n"
    "  --version       the version\n"
    "\n"
    "Input: FILEs in order, standard input when none is given or a FILE is \"-\".\n"
    "One item per line: identifier, count in library 1 (x), count in library 2 (y),\n"
    "separated by tabs; or a count matrix with -columns (featureCounts, R's\n"
    "write.table and write.csv); gzip is recognised by its content. Blank lines are\n"
    "skipped, and lines starting with # before the first content line (after it,\n"
    "such a line is an item, and right before it too when its counts are numbers\n"
    "and there is no header). The first content line of a file is a header when no\n"
    "count in it is a number (unless -header or -no-header); standard error says\n"
    "how it was taken. Counts are whole numbers, also as decimals with a zero\n"
    "fraction (12.0, 1.2e+07). htseq-count's summary lines (__no_feature,\n"
    "__ambiguous, ...) and STAR's (N_unmapped, N_multimapping, N_noFeature,\n"
    "N_ambiguous) are left out wherever they stand, with a notice. Files given\n"
    "together are read each by its own header: one that names the first header's\n"
    "columns in another order is read by name, one that names others is refused\n"
    "(-columns 2,3 reads by position); featureCounts' .summary file is refused. A\n"
    "bgzip file without bgzip's end-of-file block is read with a warning (it may be\n"
    "truncated); an input that is also standard output is refused, as by cat.\n"
    "\n"
    "Output columns, tab-separated:\n"
    "  id x y         the item\n"
    "  p_lower        P(y' <= y | x) (conditional tests: P(y' <= y | x + y))\n"
    "  p_upper        P(y' >= y | x) (conditional tests: P(y' >= y | x + y))\n"
    "  p_two_sided    min(1, 2 min(p_lower, p_upper))\n"
    "  q_value        Benjamini-Hochberg over the items in the correction (NA for\n"
    "                 those left out)\n"
    "  lower upper    with -sig: counts y from lower + 1 to upper are not significant\n"
    "                 (NA: no lower bound, or no upper bound up to 2147483647)\n"
    "  change         with -sig: down (y <= lower), up (y > upper) or none;\n"
    "                 with -fdr: up or down where q_value <= Q (up: p_upper smaller)\n"
    "  log2_fold_change  log2(y'/n2) - log2(x'/n1)\n"
    "  log2_mean_cpm  (log2(x'/n1) + log2(y'/n2))/2 + log2(10^6)\n"
    "                 (x' = x, y' = y, a zero count as 0.5; n1, n2 the sizes in use)\n"
    "  log10_p        log10(p_two_sided), finite where p_two_sided is 0\n"
    "\n"
    "With -groups: every library is moved to the common size (the geometric mean of\n"
    "the sizes) by quantile-adjusted pseudo-counts; the dispersions are estimated\n"
    "from them by conditional maximum likelihood (as edgeR's estimateCommonDisp and\n"
    "estimateTagwiseDisp); x and y are the groups' sums of pseudo-counts at the\n"
    "item's dispersion, rounded, and the tails those of x given x + y, which is\n"
    "beta-binomial (m1/D, m2/D) for groups of m1 and m2 libraries (edgeR's\n"
    "exactTest, exact at every depth). A last column, dispersion, is the one the\n"
    "item was tested at. -norm scales the sizes over all the libraries together;\n"
    "-fdr gives the calls. Not defined with -groups, so refused: -sig (its bounds are\n"
    "of y given x at two sizes; x and y here are sums of pseudo-counts, each item at\n"
    "its own dispersion), -plot and -volcano (not drawn; log2_fold_change,\n"
    "log2_mean_cpm and log10_p hold what they show), -diff, -classic and -join.\n";

void put(const char *text) { std::fputs(text, stderr); }

// fmt must hold exactly one %s. Where no word of the user's is to be shown, callers pass the
// option's name or a pair such as "-header and -no-header" as word.
[[noreturn]] void bad_option(const char *fmt, const char *word) {
    put("quorvel-table: ");
    std::fprintf(stderr, fmt, word);
    std::fputc('\n', stderr);
    put(kUsage);
    std::exit(1);
}

// Has the signature of a setter so that it can stand in kOptions. It runs as soon as its word is
// reached: mistakes further on, and those between options, are not seen, while an earlier one has
// already ended the run.
[[noreturn]] void help(options &, char **) {
    // The flush brings out a failed write while the status can still be 1; at exit it would be
    // lost.
    if (std::fputs(kUsage, stdout) < 0 || std::fputs(kHelp, stdout) < 0 ||
        std::fflush(stdout) != 0) {
        char text[MESSAGE_SIZE];
        die("%s", write_failed_text(text, sizeof text, "the table", errno));
    }
    std::exit(0);
}

[[noreturn]] void version(options &, char **) {
    if (std::printf("quorvel-table %s\n", QUORVEL_VERSION) < 0 || std::fflush(stdout) != 0) {
        char text[MESSAGE_SIZE];
        die("%s", write_failed_text(text, sizeof text, "the version", errno));
    }
    std::exit(0);
}

void set_diff(options &o, char **v) {
    if (!parse_option_integer(v[0], &o.n1)) bad_option("-diff: \"%s\" is not a whole number", v[0]);
    if (!parse_option_integer(v[1], &o.n2)) bad_option("-diff: \"%s\" is not a whole number", v[1]);
    // Records that sizes were given, which check_groups needs to refuse them with -groups.
    o.diff = true;
}

void set_sig(options &o, char **v) {
    char *stop;
    o.sig_word = v[0];
    o.significance = std::strtod(o.sig_word, &stop);
    // strtod leaves stop at the start when it read no number, and before the rest when text
    // follows, so "abc" and "0.05x" are both refused. Only the form is checked here, not the
    // range.
    if (stop == o.sig_word || *stop != '\0') bad_option("-sig: \"%s\" is not a number", o.sig_word);
    o.sig = true;
}

void set_fdr(options &o, char **v) {
    char *stop;
    // A non-null fdr_word is also the mark that -fdr was given; the group run adds its change
    // column by it. Messages show the word as typed.
    o.fdr_word = v[0];
    o.fdr = std::strtod(v[0], &stop);
    // Written as a negated range so that "nan", which strtod accepts, is refused too.
    if (stop == v[0] || *stop != '\0' || !(o.fdr > 0 && o.fdr < 1))
        bad_option("-fdr: \"%s\" is not a number greater than 0 and less than 1", v[0]);
}

void set_norm(options &o, char **v) {
    static const struct {
        const char *word;
        quorvel::normalisation norm;
    } kMethods[] = {{"total", quorvel::normalisation::total},
                    {"upper-quartile", quorvel::normalisation::upper_quartile},
                    {"tmm", quorvel::normalisation::tmm}};
    for (const auto &m : kMethods)
        if (std::strcmp(v[0], m.word) == 0) {
            // The word is kept beside the value for messages, such as the group run's line on
            // library sizes.
            o.norm_word = m.word;
            o.norm = m.norm;
            return;
        }
    // Reached only when no method matched, as the loop returns on a match.
    bad_option("-norm: \"%s\" is not total, upper-quartile or tmm", v[0]);
}

void set_min_count(options &o, char **v) {
    // 0 is allowed and leaves out the same items as 1, since those with x = y = 0 are left out
    // anyway.
    if (!parse_option_integer(v[0], &o.min_count) || o.min_count < 0)
        bad_option("-min-count: \"%s\" is not a whole number of 0 or more", v[0]);
}

void set_test(options &o, char **v) {
    if (std::strcmp(v[0], "predictive") == 0)
        o.test.kind = quorvel::test_kind::predictive;
    else if (std::strcmp(v[0], "binomial") == 0)
        o.test.kind = quorvel::test_kind::binomial;
    else
        bad_option("-test: \"%s\" is not predictive or binomial", v[0]);
    // Tells an explicit "-test predictive" from the default, which has the same kind:
    // check_combinations refuses a dispersion with the first and switches the test with the
    // second.
    o.test_word = v[0];
}

// A dispersion: 0, or from 1e-10 to 1e10 (shapes of 1e-10 to 1e10 at equal
// sizes, where the tails keep their accuracy).
void set_dispersion_value(options &o, const char *word, const char *option, bool bcv) {
    char *stop;
    const double v = std::strtod(word, &stop);
    // Range and storage are in terms of the dispersion: -bcv 0.4 is kept as about 0.16.
    const double d = bcv ? v * v : v;
    // v itself must be 0 or more, as squaring would hide the minus of -bcv -0.4. The exact 0 is
    // tested on v too, so a tiny BCV whose square underflows to 0 is still refused. NaN fails the
    // first comparison.
    if (stop == word || *stop != '\0' || !(v >= 0) || !(v == 0 || (d >= 1e-10 && d <= 1e10))) {
        // Printed by hand because the message takes three texts and bad_option takes one.
        put("quorvel-table: ");
        std::fprintf(stderr, "%s: \"%s\" is not %s\n", option, word,
                     bcv ? "0 or a coefficient of variation from 1e-5 to 1e5"
                         : "0 or a dispersion from 1e-10 to 1e10");
        put(kUsage);
        std::exit(1);
    }
    // Any earlier dispersion is refused, also the same option given twice, whereas a repeated -fdr
    // or -norm just replaces the first.
    if (o.dispersion_word) bad_option("%s: choose one of the two", "-dispersion and -bcv");
    o.dispersion_word = word;
    o.bcv = bcv;
    // Stored twice: o.test serves the two-library tests, while dispersion and dispersion_value
    // serve the group test.
    o.test.dispersion = d;
    o.dispersion = quorvel::dispersion_choice::given;
    o.dispersion_value = d;
}
// With -groups also the words tagwise and common (the estimates); a number
// is every item's dispersion there too.
void set_dispersion(options &o, char **v) {
    // The two words are tried before the number, so only other text reaches strtod and its error
    // message.
    for (const auto &w : {std::make_pair("tagwise", quorvel::dispersion_choice::tagwise),
                          std::make_pair("common", quorvel::dispersion_choice::common)})
        if (std::strcmp(v[0], w.first) == 0) {
            if (o.dispersion_word) bad_option("%s: choose one of the two", "-dispersion and -bcv");
            o.dispersion_word = v[0];
            o.dispersion = w.second;
            // Lets check_combinations refuse the word without -groups; it cannot be decided here,
            // since -groups may follow.
            o.dispersion_estimated = true;
            return;
        }
    set_dispersion_value(o, v[0], "-dispersion", false);
}
void set_bcv(options &o, char **v) { set_dispersion_value(o, v[0], "-bcv", true); }

void set_output(options &o, char **v) {
    // An empty word is what a quoted shell variable that is unset leaves behind; it is stopped
    // here, before any input is read.
    if (*v[0] == '\0') bad_option("-o: \"%s\" is not a file name", v[0]);
    o.output = v[0];
}

void set_summary(options &o, char **v) {
    if (*v[0] == '\0') bad_option("-summary: \"%s\" is not a file name", v[0]);
    o.summary = v[0];
}

void set_threads(options &o, char **v) {
    long long n;
    // 0 has to be refused, because parse_options takes threads == 0 as "not given". The upper
    // limit also makes the cast to int below exact.
    if (!parse_option_integer(v[0], &n) || n < 1 || n > 1024)
        bad_option("-threads: \"%s\" is not a whole number from 1 to 1024", v[0]);
    o.threads = static_cast<int>(n);
}

// Only notes a contradiction and leaves the refusal to check_combinations. The same word twice is
// no contradiction, as the rule then equals the one already set.
void set_header_rule(options &o, header_rule rule) {
    if (o.header != header_rule::guess && o.header != rule) o.both_header_words = true;
    o.header = rule;
}
void set_no_header(options &o, char **) { set_header_rule(o, header_rule::never); }
void set_header(options &o, char **) { set_header_rule(o, header_rule::always); }
void set_round(options &o, char **) { o.round = true; }

void set_sep(options &o, char **v) {
    const char *w = v[0];
    // Accepts the word tab and the two characters backslash and t, which a shell passes on
    // unchanged.
    if (std::strcmp(w, "tab") == 0 || std::strcmp(w, "\\t") == 0)
        o.separator = '\t';
    else if (w[0] != '\0' && w[1] == '\0' && !std::strchr("\"\r\n", w[0]))
        o.separator = w[0];
    else
        bad_option("-sep: \"%s\" is not one character (or the word tab)", w);
}

void set_keep(options &o, char **v) {
    std::string why;
    // The reason in why is not shown here, unlike for -columns; one fixed message covers every bad
    // list.
    if (!quorvel::split_column_list(v[0], &o.keep, &why))
        bad_option("-keep: \"%s\" is not a list of columns, as C1,C2", v[0]);
}
void set_classic(options &o, char **) { o.classic = true; }
void set_csv(options &o, char **) { o.csv = true; }

void set_columns(options &o, char **v) {
    std::string why;
    // Only the form of the list is judged here. How many entries are right depends on -join and
    // -groups, which may come later, so check_combinations counts them.
    if (!quorvel::split_column_list(v[0], &o.column_list, &why)) {
        const std::string text = "-columns: " + why +
                                 " (a name holding a comma or a plus is written in double quotes: "
                                 "'\"WT+dox\",KO')";
        bad_option("%s", text.c_str());
    }
    o.columns_word = v[0];
    // The pair is filled only for exactly two entries: "A1+A2,B1+B2" is two, each a sum. A single
    // entry, as -join allows, stays in column_list alone.
    if (o.column_list.size() == 2) {
        o.columns[0] = o.column_list[0];
        o.columns[1] = o.column_list[1];
    }
}

void set_groups(options &o, char **v) {
    // Both lists must split. A non-empty groups[0] is from then on the mark that -groups was
    // given, for the checks here and for plan_memory.
    for (int k = 0; k < 2; k++)
        if (!group_list(v[k], &o.groups[k]))
            bad_option("-groups: \"%s\" is not a list of libraries, as a1,a2,a3", v[k]);
}

void set_id(options &o, char **v) {
    if (*v[0] == '\0') bad_option("-id: \"%s\" is not a column", v[0]);
    o.id_column = v[0];
}

// Takes the two files an option row can promise; parse_options appends any further ones to
// join_files. Assigning the list drops the files of an earlier -join. A non-null join[0] marks the
// option as given.
void set_join(options &o, char **v) {
    o.join[0] = v[0];
    o.join[1] = v[1];
    o.join_files = {v[0], v[1]};
}

// The name is only stored; check_combinations derives the format from its ending.
void set_plot(options &o, char **v) { o.plot = v[0]; }
void set_volcano(options &o, char **v) { o.volcano = v[0]; }
void set_plot_title(options &o, char **v) { o.plot_title = v[0]; }

void set_plot_size(options &o, char **v) {
    char *stop;
    o.plot_width = std::strtod(v[0], &stop);
    // For "7,4.5" the first number has to stop at the comma and the second at the end of the word,
    // so "7", "7x4.5" and "7,4.5in" all fail.
    bool ok = stop != v[0] && *stop == ',';
    if (ok) {
        const char *h = stop + 1;
        o.plot_height = std::strtod(h, &stop);
        ok = stop != h && *stop == '\0';
    }
    // At least 2 inches, for the legend; at most 50.
    if (!ok || !(o.plot_width >= 2 && o.plot_width <= 50) ||
        !(o.plot_height >= 2 && o.plot_height <= 50))
        bad_option("-plot-size: \"%s\" is not a width and a height in inches from 2 to 50, as 7,4.5",
                   v[0]);
}

void set_plot_label(options &o, char **v) {
    long long n;
    // 0 is allowed and is the same as not giving the option, since a plot then names no item.
    if (!parse_option_integer(v[0], &n) || n < 0 || n > 1000)
        bad_option("-plot-label: \"%s\" is not a whole number from 0 to 1000", v[0]);
    o.plot_labels = static_cast<long>(n);
}

void set_pairs_out(options &o, char **v) {
    if (*v[0] == '\0') bad_option("-pairs-out: \"%s\" is not a file name", v[0]);
    o.pairs_out = v[0];
}
void set_pairs_in(options &o, char **v) { o.pairs_in = v[0]; }
void set_pairs_sum(options &o, char **) { o.pairs_sum = true; }
void set_tmm_sums_in(options &o, char **v) { o.tmm_sums_in = v[0]; }
void set_tmm_sums_out(options &o, char **v) {
    if (*v[0] == '\0') bad_option("-tmm-sums-out: \"%s\" is not a file name", v[0]);
    o.tmm_sums_out = v[0];
}
void set_strip_version(options &o, char **) { o.strip_version = true; }
// Stores the size and the word. plan_memory reads a non-null memory_word as the request to stream
// and quotes it in its messages.
void set_memory(options &o, char **v) {
    uint64_t bytes;
    if (!parse_memory_size(v[0], &bytes))
        bad_option("-memory: \"%s\" is not a size, as 2G, 1500M or 800000000 (bytes)", v[0]);
    // 64 << 20 is 67108864 bytes, so "64M" just passes and "64000000" does not.
    if (bytes < (uint64_t{64} << 20))
        bad_option("-memory: \"%s\" is below 64M, the least a run in parts takes", v[0]);
    o.memory_word = v[0];
    o.memory = bytes;
}

void set_join_missing(options &o, char **v) {
    // The value is a word rather than a number: "0" is refused.
    if (std::strcmp(v[0], "zero") != 0) bad_option("%s takes the word zero", "-join-missing");
    o.join_missing_zero = true;
}

// One option and how it is read. parse_options makes sure that as many words follow as values says
// before it calls set, so a setter may read that many entries without a check. missing may be null
// only where values is 0, because it is then never printed.
struct option_row {
    const char *word;
    int values;           // words that follow it
    const char *missing;  // the message when they are not there ("%s" is the option)
    void (*set)(options &, char **values);
};

// Words are matched whole, so the order of the rows has no effect and -pairs does not catch
// -pairs-out. Single-dash words serve for the two-dash spelling as well; --help and --version are
// listed with two dashes because their one-dash forms are not options.
const option_row kOptions[] = {
    {"-h", 0, nullptr, help},
    {"--help", 0, nullptr, help},
    {"--version", 0, nullptr, version},
    {"-diff", 2, "%s needs two library sizes", set_diff},
    {"-sig", 1, "%s needs a significance", set_sig},
    {"-fdr", 1, "%s needs a false-discovery rate", set_fdr},
    {"-norm", 1, "%s needs a method: total, upper-quartile or tmm", set_norm},
    {"-min-count", 1, "%s needs a count", set_min_count},
    {"-test", 1, "%s needs a test: predictive or binomial", set_test},
    {"-dispersion", 1, "%s needs a dispersion", set_dispersion},
    {"-bcv", 1, "%s needs a coefficient of variation", set_bcv},
    {"-o", 1, "%s needs a file name", set_output},
    {"-summary", 1, "%s needs a file name", set_summary},
    {"-threads", 1, "%s needs a number of threads", set_threads},
    {"-no-header", 0, nullptr, set_no_header},
    {"-header", 0, nullptr, set_header},
    {"-round", 0, nullptr, set_round},
    {"-sep", 1, "%s needs a separator", set_sep},
    {"-keep", 1, "%s needs columns, as C1,C2", set_keep},
    {"-classic", 0, nullptr, set_classic},
    {"-csv", 0, nullptr, set_csv},
    {"-columns", 1, "%s needs two columns, as A,B", set_columns},
    {"-id", 1, "%s needs a column", set_id},
    {"-groups", 2, "%s needs two lists of libraries, as a1,a2 b1,b2", set_groups},
    {"-join", 2, "%s needs two files", set_join},
    {"-plot", 1, "%s needs a file name", set_plot},
    {"-volcano", 1, "%s needs a file name", set_volcano},
    {"-plot-size", 1, "%s needs a width and a height in inches, as 7,4.5", set_plot_size},
    {"-plot-title", 1, "%s needs a title", set_plot_title},
    {"-plot-label", 1, "%s needs a number of items", set_plot_label},
    {"-join-missing", 1, "%s takes the word zero", set_join_missing},
    {"-pairs-out", 1, "%s needs a file name", set_pairs_out},
    {"-pairs", 1, "%s needs a pair file", set_pairs_in},
    {"-pairs-sum", 0, nullptr, set_pairs_sum},
    {"-tmm-sums", 1, "%s needs a file of sums", set_tmm_sums_in},
    {"-tmm-sums-out", 1, "%s needs a file name", set_tmm_sums_out},
    {"-strip-version", 0, nullptr, set_strip_version},
    {"-memory", 1, "%s needs a size, as 2G", set_memory},
};

const option_row *find_option(const char *word) {
    for (const option_row &row : kOptions)
        if (std::strcmp(row.word, word) == 0) return &row;
    // Null means "not an option", which the callers must test before using the row.
    return nullptr;
}

// The row of an option word: -word, or --word as the same option, and
// --word=value with *attached pointing to its value, inside the word (the
// options keep pointers to their values).
const option_row *find_option_word(char *w, char **attached) {
    *attached = nullptr;
    // The word as typed comes first, which is how --help and --version are found although
    // stripping a dash would lose them.
    if (const option_row *row = find_option(w)) return row;
    // What is left must be two dashes and a name. "-fdr=0.05" ends here, so a value after = needs
    // the two-dash form, and "---x" is no option either.
    if (std::strncmp(w, "--", 2) != 0 || w[2] == '\0' || w[2] == '-') return nullptr;
    char *equals = std::strchr(w, '=');
    // "--fdr=0.05" becomes "-fdr" with "0.05" attached. Only the first = splits, so
    // "--plot-title=a=b" has the title "a=b".
    const std::string word =
        "-" + std::string(w + 2, equals ? static_cast<size_t>(equals - (w + 2)) : std::strlen(w + 2));
    const option_row *row = find_option(word.c_str());
    // Set only for a known option, so an unknown word never comes back with a value.
    if (row && equals) *attached = equals + 1;
    return row;
}

// -groups takes its libraries from one count matrix, tested by the group
// test alone.
void check_groups(options &o) {
    // With -join each entry of -groups is a file, so -columns may name just the one count column
    // that holds for all of them.
    if (o.join[0] && o.column_list.size() > 1)
        bad_option("-columns: \"%s\" is not the count column of the -join files, as C (one for all "
                   "of them)",
                   o.columns_word);
    // Without -join the lists of -groups are the columns themselves, and a pair from -columns
    // would compete with them.
    if (!o.join[0] && !o.columns[0].empty()) bad_option("%s: choose one of the two", "-groups and -columns");
    // No file at all is fine here: parse_options adds standard input later.
    if (o.files.size() > 1) bad_option("-groups reads one count matrix; \"%s\" is one too many", o.files[1]);
    // From here on each option that belongs to the two-library run is refused by name, rather than
    // being left without effect.
    if (o.sig) bad_option("%s: the interval bounds are not defined for the group test", "-sig");
    if (o.diff) bad_option("%s: the sizes of -groups are the column totals (or -norm)", "-diff");
    if (o.classic) bad_option("%s applies to the two-library tails only", "-classic");
    if (o.test_word) bad_option("%s: -groups has the negative-binomial test of the groups", "-test");
    if (o.plot || o.volcano) bad_option("%s: the plots are not drawn for -groups", o.plot ? "-plot" : "-volcano");
}

// The rules between options, once all are read.
void check_combinations(options &o) {
    // Besides refusing, this settles fields that depend on several options: output_bgzip,
    // test.kind and the plots' formats. The steps are therefore in an order that matters, and only
    // the first rule broken is reported.
    if (o.join[0]) {
        if (!o.files.empty()) bad_option("-join reads its two files; \"%s\" is one too many", o.files[0]);
        // More than two files make sense only as replicates, so they need -groups.
        if (o.join_files.size() > 2 && o.groups[0].empty())
            bad_option("-join reads its two files; \"%s\" is one too many", o.join_files[2]);
        if (!o.keep.empty()) bad_option("%s: -join reads an identifier and a count a file", "-keep");
        // One column serves all files, two go one to each; three or more have no meaning with
        // -join.
        if (o.column_list.size() > 2)
            bad_option("-columns: \"%s\" is not the count column of the -join files, as C (one for "
                       "both) or C1,C2 (one each)",
                       o.columns_word);
    } else if (o.strip_version) {
        // This and the next branches are reached only without -join, where -columns must be
        // exactly a pair.
        bad_option("%s applies to -join only", "-strip-version");
    } else if (o.columns_word && o.column_list.size() != 2) {
        bad_option("-columns: \"%s\" is not two columns, as A,B (or A1+A2,B1+B2)", o.columns_word);
    } else if (o.join_missing_zero) {
        bad_option("%s applies to -join only", "-join-missing");
    }
    // An empty first list means -groups was not given, because group_list accepts no empty names.
    const bool groups = !o.groups[0].empty();
    if (groups) check_groups(o);
    else if (o.dispersion_estimated)
        bad_option("-dispersion %s: the estimates need replicate groups (-groups)", o.dispersion_word);
    // Compares each other output with -o by its name as typed; options that were not given are
    // null and are skipped.
    for (const char *plot : {o.plot, o.volcano, o.summary})
        if (o.output && plot && std::strcmp(o.output, plot) == 0)
            bad_option("-o and a plot or -summary name the same file \"%s\"", o.output);
    o.output_bgzip = o.output && ends_with(o.output, ".gz");
    // Refused before any input is read, instead of after the whole computation.
    if (o.output_bgzip && !bgzf_supported())
        die("-o %s: bgzip output is not available: this build has no libdeflate (Debian's "
            "libdeflate-dev); name the file without .gz for plain text", o.output);
    // A dispersion alone turns the default test into the negative-binomial one, and -test binomial
    // with it as well; an explicit -test predictive is a contradiction. With -groups the kind is
    // left as it is, since the group run takes dispersion_value instead.
    if (o.dispersion_word && !groups) {
        if (o.test.kind == quorvel::test_kind::predictive && o.test_word)
            bad_option("%s: the predictive test has no dispersion", o.bcv ? "-bcv" : "-dispersion");
        o.test.kind = quorvel::test_kind::negative_binomial;
    }
    // Must come after the switch above: "-classic -dispersion 0.1" is caught only because the kind
    // has changed by now.
    if (o.classic && o.test.kind != quorvel::test_kind::predictive)
        bad_option("%s: the classic iterations are those of the predictive test only", "-classic");
    if (o.both_header_words)
        bad_option("%s: choose one of the two", "-header and -no-header");
    // -csv together with -sep "," says the same thing twice and passes.
    if (o.csv && o.separator && o.separator != ',')
        bad_option("%s: choose one of the two", "-csv and -sep");
    // The call also stores the format in plot_as, so it is needed even for a name known to be
    // good.
    if (o.plot && !plot_format_of(o.plot, &o.plot_as))
        die("-plot %s: the plot's format follows the file's name: .png, .svg or .pdf", o.plot);
    if (o.volcano && !plot_format_of(o.volcano, &o.volcano_as))
        die("-volcano %s: the plot's format follows the file's name: .png, .svg or .pdf",
            o.volcano);
    // Comes after the names, so a wrong ending is reported even in a build that cannot draw.
    if ((o.plot || o.volcano) && !plot_available())
        die("%s %s: plots are not available: this build has no cairo (Debian's libcairo2-dev)",
            o.plot ? "-plot" : "-volcano", o.plot ? o.plot : o.volcano);
    // The sizes have no mark of their own, so the numbers 7 and 4.5 stand for "not given" and must
    // equal the defaults of plot_width and plot_height. "-plot-size 7,4.5" or "-plot-label 0"
    // without a plot therefore passes.
    if (!o.plot && !o.volcano && (o.plot_title || o.plot_labels || o.plot_width != 7 ||
                                  o.plot_height != 4.5))
        bad_option("%s apply to -plot and -volcano only", "-plot-size, -plot-title and -plot-label");
    // Last, so that the shard rules see the fields as settled above.
    check_shard_options(o);
}

}  // namespace

// Ends the run for every source of the tool, with a message on standard error and status 1. fmt is
// a printf format: text from outside, such as a file name, belongs in the arguments. Unlike
// bad_option it prints no usage, as it is meant for failures that the usage would not explain.
void die(const char *fmt, ...) {
    put("quorvel-table: ");
    va_list ap;
    va_start(ap, fmt);
    std::vfprintf(stderr, fmt, ap);
    va_end(ap);
    std::fputc('\n', stderr);
    std::exit(1);
}

options parse_options(int argc, char **argv) {
    options o;
    bool only_files = false;  // after "--"
    for (int i = 1; i < argc; i++) {
        const char *w = argv[i];
        // Tested before anything else, so after "--" even "-fdr" or a second "--" is a file name.
        if (only_files) {
            o.files.push_back(w);
            continue;
        }
        if (std::strcmp(w, "--") == 0) {
            only_files = true;
            continue;
        }
        char *attached = nullptr;
        // Takes argv[i] rather than w, because an attached value is handed on as a pointer into
        // the word that may be written through.
        const option_row *row = find_option_word(argv[i], &attached);
        if (row && attached) {
            // One attached text can serve only one value: "--diff=10 20" is refused, and so is
            // "--round=1".
            if (row->values != 1)
                bad_option(row->values == 0 ? "%s takes no value" : "%s: its values follow it as separate words, not after =",
                           w);
            // The address of attached looks to the setter like a list of one word, the same shape
            // as argv + i + 1 below.
            row->set(o, &attached);
        } else if (row) {
            // argc - i - 1 words are left: with "-diff 1000" at the end that is 1, and 2 are
            // needed. Words are counted, not looked at, so a value may begin with a dash, as in
            // "-o -x".
            if (argc - i - 1 < row->values) bad_option(row->missing, w);
            row->set(o, argv + i + 1);
            // Skips the values, so that the loop does not read them again as options or files.
            i += row->values;
            // -join's further files, up to the next option (replicates for -groups).
            while (row->set == set_join && i + 1 < argc && !(argv[i + 1][0] == '-' && argv[i + 1][1] != '\0'))
                o.join_files.push_back(argv[++i]);
        } else if (w[0] == '-' && w[1] != '\0') {
            // A lone "-" does not come here but counts as a file, namely standard input.
            bad_option("unknown option \"%s\"", w);
        } else {
            o.files.push_back(w);
        }
    }
    // Runs before "-" is filled in below, so the checks on files see only what the user named.
    check_combinations(o);
    if (o.files.empty() && !o.join[0]) {
        o.files.push_back("-");
        // Keeps this case apart from a "-" that the user typed, which gives the same entry in
        // files.
        o.stdin_by_default = true;
    }
    // 0 can only mean that -threads was not given, as set_threads refuses it.
    if (o.threads == 0) {
        o.threads = quorvel::default_threads();
    }
    return o;
}
