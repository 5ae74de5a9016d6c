// libFuzzer target: the page's table, as the page runs it: quorvel-table's
// own main (built as the page builds it: no zlib, no cairo) on a file of
// fuzzed bytes, with the command lines the page's choices make
// (web/lib/table_args.js: one thread, -sig, -fdr, -norm, -min-count, a
// test, -diff, -round, -columns, -join with -join-missing zero). A run
// that ends through quorvel-table's refusals (exit) is taken back here.
// It must never crash or hit undefined behaviour, and:
//   - every line on standard error is quorvel-table's ("quorvel-table: ...");
//   - a refused run has status 1 and writes no table;
//   - a run that ends has status 0 or 1 and writes a header and one row an
//     item, every row with the header's number of columns, and ends its
//     standard error with the summary of the items.
// Built and run by bench/fuzz.sh (briefly in CI).
#include <sanitizer/common_interface_defs.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

int quorvel_table_main(int argc, char **argv);  // quorvel-table's main, renamed by fuzz.sh

extern "C" [[noreturn]] void __real_exit(int status);

namespace {

bool in_run = false;
struct exited {
    int status;
};

std::string folder;  // the files' folder (the page's is /data)
int out_fd = -1, err_fd = -1, saved_err = -1;

[[noreturn]] void fail() {
    dup2(saved_err, 2);
    std::abort();
}

void write_file(const std::string &path, const uint8_t *data, size_t size) {
    FILE *f = std::fopen(path.c_str(), "wb");
    if (!f || (size && std::fwrite(data, 1, size, f) != size) || std::fclose(f) != 0) {
        std::perror(path.c_str());
        __real_exit(2);
    }
}

std::string contents(int fd) {
    std::string s;
    char buf[65536];
    off_t at = 0;
    for (ssize_t got; (got = pread(fd, buf, sizeof buf, at)) > 0; at += got) s.append(buf, static_cast<size_t>(got));
    return s;
}

void rewind_fd(int fd) {
    if (ftruncate(fd, 0) != 0 || lseek(fd, 0, SEEK_SET) != 0) __real_exit(2);
}

std::vector<std::string> lines_of(const std::string &s) {
    std::vector<std::string> lines;
    if (!s.empty() && s.back() != '\n') fail();
    for (size_t start = 0; start < s.size();) {
        const size_t end = s.find('\n', start);
        lines.push_back(s.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

size_t columns(const std::string &line) {
    size_t n = 1;
    for (char c : line) n += c == '\t';
    return n;
}

}  // namespace

// quorvel-table's exit, during a run: back to the fuzzer with the status.
extern "C" void __wrap_exit(int status) {
    if (!in_run) __real_exit(status);
    throw exited{status};
}

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    const char *tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/quorvel-fuzz-web-table.XXXXXX";
    std::vector<char> p(pattern.begin(), pattern.end());
    p.push_back('\0');
    if (!mkdtemp(p.data())) {
        std::perror(pattern.c_str());
        __real_exit(2);
    }
    folder = p.data();
    // Standard output and standard error into memory; the sanitizers'
    // reports to the real standard error.
    out_fd = memfd_create("stdout", 0);
    err_fd = memfd_create("stderr", 0);
    saved_err = dup(2);
    if (out_fd < 0 || err_fd < 0 || saved_err < 0 || dup2(out_fd, 1) < 0) __real_exit(2);
    __sanitizer_set_report_fd(reinterpret_cast<void *>(static_cast<intptr_t>(saved_err)));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size == 0) return 0;
    // The first byte: the page's choices and the file's name; the rest, the
    // file (with -join: two files, split at the first byte 0xff).
    const uint8_t mode = data[0];
    data++;
    size--;
    static const char *const names[] = {"counts.tsv", "counts.csv", "counts.txt", "counts"};
    const std::string a = folder + "/" + names[mode >> 6], b = folder + "/library2.tsv";
    std::vector<std::string> words = {"quorvel-table", "-threads", "1"};
    const bool join = (mode & 7) == 7;
    switch (mode & 7) {
    case 0: break;
    case 1: words.insert(words.end(), {"-sig", "0.05"}); break;
    case 2: words.insert(words.end(), {"-sig", "0.01", "-fdr", "0.1", "-norm", "tmm", "-min-count", "2"}); break;
    case 3: words.insert(words.end(), {"-sig", "0.05", "-test", "binomial", "-diff", "1000", "2000", "-round"}); break;
    case 4: words.insert(words.end(), {"-bcv", "0.2", "-norm", "upper-quartile", "-columns", "a,b"}); break;
    case 5: words.insert(words.end(), {"-sig", "0.05", "-columns", "2,3"}); break;
    case 6: words.insert(words.end(), {"-sig", "1e-3", "-fdr", "0.05", "-round"}); break;
    default: words.insert(words.end(), {"-sig", "0.05", "-join", a, b}); break;
    }
    if (join && (mode & 8)) words.insert(words.end(), {"-join-missing", "zero"});
    if (join) {
        const uint8_t *cut = static_cast<const uint8_t *>(std::memchr(data, 0xff, size));
        const size_t first = cut ? static_cast<size_t>(cut - data) : size;
        write_file(a, data, first);
        write_file(b, cut ? cut + 1 : data + size, cut ? size - first - 1 : 0);
    } else {
        write_file(a, data, size);
        words.push_back(a);
    }
    std::vector<char *> argv;
    for (std::string &w : words) argv.push_back(&w[0]);
    argv.push_back(nullptr);

    rewind_fd(out_fd);
    rewind_fd(err_fd);
    std::fflush(stdout);
    dup2(err_fd, 2);
    int status;
    bool refused = false;
    in_run = true;
    try {
        status = quorvel_table_main(static_cast<int>(argv.size()) - 1, argv.data());
    } catch (const exited &e) {
        status = e.status;
        refused = true;
    }
    in_run = false;
    std::fflush(stdout);
    std::fflush(stderr);
    dup2(saved_err, 2);

    // QUORVEL_FUZZ_SHOW=1: each run's status and standard error, to see what the inputs reach.
    if (std::getenv("QUORVEL_FUZZ_SHOW"))
        dprintf(saved_err, "status %d%s\n%s", status, refused ? " (refused)" : "", contents(err_fd).c_str());
    const std::vector<std::string> err = lines_of(contents(err_fd));
    for (const std::string &l : err)
        if (l.compare(0, 15, "quorvel-table: ") != 0) fail();
    const std::string out = contents(out_fd);
    if (refused) {
        if (status != 1 || !out.empty() || err.empty()) fail();
        return 0;
    }
    if (status != 0 && status != 1) fail();
    const std::vector<std::string> rows = lines_of(out);
    if (rows.size() < 2 || err.empty()) fail();  // "no items" is refused
    const size_t n = columns(rows[0]);
    for (const std::string &r : rows)
        if (columns(r) != n) fail();
    // The summary names the items written.
    const std::string items = "quorvel-table: " + std::to_string(rows.size() - 1) + " item";
    if (err.back().compare(0, items.size(), items) != 0) fail();
    return 0;
}
