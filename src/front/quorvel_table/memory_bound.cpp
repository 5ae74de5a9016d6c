/*
 * Decides whether a run holds its whole table or streams it. plan_memory compares a need,
 * estimated from the input files' sizes and a sample of their lines, with a bound: the -memory
 * size, or three quarters of the smallest room that available_memory finds. A source of limits
 * that cannot be read, or sets none, simply drops out. The input is only looked at: pread and an
 * lseek by 0 leave standard input's position alone, so the later reading starts at the same byte.
 */
#include "front/quorvel_table/memory_bound.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// A number from a file of the system (its first word), or false ("max", none).
bool read_number(const std::string &path, uint64_t *v) {
    FILE *f = std::fopen(path.c_str(), "r");
    if (!f) return false;
    unsigned long long n;
    const bool ok = std::fscanf(f, "%llu", &n) == 1;
    std::fclose(f);
    // On failure *v keeps its old value, so callers use it only after true.
    if (ok) *v = n;
    return ok;
}

// MemAvailable of /proc/meminfo, in bytes.
bool mem_available(uint64_t *v) {
    FILE *f = std::fopen("/proc/meminfo", "r");
    if (!f) return false;
    char line[256];
    bool ok = false;
    unsigned long long kb;
    // A line counts as soon as its number converts; 2048 kB becomes 2097152 bytes.
    while (std::fgets(line, sizeof line, f))
        if (std::sscanf(line, "MemAvailable: %llu kB", &kb) == 1) {
            *v = kb * 1024;
            ok = true;
            break;
        }
    std::fclose(f);
    return ok;
}

// The cgroup's limit less its use: v2 (memory.max, memory.current) or v1.
bool cgroup_room(uint64_t *v) {
    FILE *f = std::fopen("/proc/self/cgroup", "r");
    if (!f) return false;
    char line[4096];
    std::string v2;
    while (std::fgets(line, sizeof line, f))
        if (std::strncmp(line, "0::", 3) == 0) {
            // The path behind the prefix, without its line end: "0::/a/b" leaves "/a/b", whose
            // files are under /sys/fs/cgroup/a/b.
            v2 = line + 3;
            while (!v2.empty() && (v2.back() == '\n' || v2.back() == '\r')) v2.pop_back();
        }
    std::fclose(f);
    uint64_t limit, used;
    if (!v2.empty()) {
        // The root group's "/" is dropped, so that the path does not get two slashes.
        const std::string dir = "/sys/fs/cgroup" + (v2 == "/" ? std::string() : v2);
        // Both numbers are needed. The word "max" is not a number, so an unlimited group falls
        // through to the v1 files.
        if (read_number(dir + "/memory.max", &limit) && read_number(dir + "/memory.current", &used)) {
            *v = limit > used ? limit - used : 0;
            return true;
        }
    }
    // Version 1 shows "no limit" as a huge number, so values from 2^60 up are taken as none.
    if (read_number("/sys/fs/cgroup/memory/memory.limit_in_bytes", &limit) && limit < (uint64_t{1} << 60) &&
        read_number("/sys/fs/cgroup/memory/memory.usage_in_bytes", &used)) {
        *v = limit > used ? limit - used : 0;
        return true;
    }
    return false;
}

// The process's mapped bytes now (/proc/self/statm's first field).
uint64_t mapped_now() {
    uint64_t pages;
    // statm counts pages, hence the page size. 0 when it cannot be read, which leaves limit_room
    // the whole limit.
    return read_number("/proc/self/statm", &pages) ? pages * static_cast<uint64_t>(sysconf(_SC_PAGESIZE)) : 0;
}

// Room under the soft limit, or false where there is none. A process already past the limit gets 0
// rather than a wrapped unsigned difference.
bool limit_room(int resource, uint64_t *v) {
    struct rlimit rl;
    if (getrlimit(resource, &rl) != 0 || rl.rlim_cur == RLIM_INFINITY) return false;
    const uint64_t cap = rl.rlim_cur, used = mapped_now();
    *v = cap > used ? cap - used : 0;
    return true;
}

// The average length of the lines in the first bytes of a plain file, or 0.
double sampled_line_length(int fd, off_t at) {
    char buf[1 << 16];
    const ssize_t got = pread(fd, buf, sizeof buf, at);
    if (got <= 0) return 0;
    const long lines = std::count(buf, buf + got, '\n');
    // A sample without a newline counts as one line. 65536 bytes with 1024 newlines give 64.
    return lines ? static_cast<double>(got) / static_cast<double>(lines) : static_cast<double>(got);
}

// What holding the table takes beyond its text: an item's counts, line,
// file and identifier's end (28 bytes), its results (66 bytes) and the
// caches' and output's share.
constexpr uint64_t kItemBytes = 110;

}  // namespace

// A digit must come first, so signs and blanks are refused, and one unit letter may end the word:
// "2G" passes, "2GB" does not. *bytes is set only on success.
bool parse_memory_size(const char *word, uint64_t *bytes) {
    const char *p = word;
    if (*p < '0' || *p > '9') return false;
    uint64_t n = 0;
    for (; *p >= '0' && *p <= '9'; p++) {
        // Tested before multiplying: n * 10 is then at most 2^62, and adding a digit cannot wrap.
        if (n > (uint64_t{1} << 62) / 10) return false;
        n = n * 10 + static_cast<uint64_t>(*p - '0');
    }
    int shift = 0;
    switch (*p) {
    case '\0': break;
    case 'k': case 'K': shift = 10; break;
    case 'm': case 'M': shift = 20; break;
    case 'g': case 'G': shift = 30; break;
    case 't': case 'T': shift = 40; break;
    default: return false;
    }
    if (*p && p[1] != '\0') return false;
    // The limit is shifted down instead of n up, so the comparison cannot overflow: with T, n may
    // be at most 4194304, which is exactly 2^62 bytes.
    if (n == 0 || n > (uint64_t{1} << 62) >> shift) return false;
    *bytes = n << shift;
    return true;
}

std::string memory_text(uint64_t bytes) {
    char buf[32];
    if (bytes < 1000) {
        std::snprintf(buf, sizeof buf, "%llu bytes", static_cast<unsigned long long>(bytes));
        return buf;
    }
    // The unit of the value as rounded to three digits: 999,999,999 bytes
    // are 1 GB, not 1e+03 MB.
    static const char *const kUnits[] = {"kB", "MB", "GB", "TB", "PB", "EB"};
    double v = static_cast<double>(bytes) / 1e3;
    size_t u = 0;
    for (;;) {
        std::snprintf(buf, sizeof buf, "%.3g", v);
        // The printed text decides, not v: 1536000 bytes print as 1.54e+03 kB first, read back as
        // 1540, and so become 1.54 MB. The second test keeps u inside kUnits.
        if (std::strtod(buf, nullptr) < 1000 || u + 1 == sizeof kUnits / sizeof kUnits[0]) break;
        v /= 1e3;
        u++;
    }
    std::snprintf(buf + std::strlen(buf), sizeof buf - std::strlen(buf), " %s", kUnits[u]);
    return buf;
}

// The smallest room wins, and on a tie the source asked first keeps its name. With no limit found
// at all the answer is 2^34 bytes.
uint64_t available_memory(std::string *limited_by) {
    uint64_t best = UINT64_MAX, v;
    *limited_by = "no limit found";
    // Works on the shared v, which is filled while the call's arguments are evaluated, before this
    // body runs; v is not read when found is false.
    auto take = [&](bool found, const char *what) {
        if (found && v < best) {
            best = v;
            *limited_by = what;
        }
    };
    take(mem_available(&v), "MemAvailable");
    take(cgroup_room(&v), "the cgroup's memory limit");
    take(limit_room(RLIMIT_AS, &v), "ulimit -v");
    take(limit_room(RLIMIT_DATA, &v), "ulimit -d");
    return best == UINT64_MAX ? uint64_t{1} << 34 : best;
}

uint64_t in_memory_need(const options &o, bool *unknown) {
    *unknown = false;
    std::vector<const char *> names = o.files;
    for (const char *j : o.join)
        if (j) names.push_back(j);
    uint64_t need = 0;
    for (const char *name : names) {
        const bool is_stdin = std::strcmp(name, "-") == 0;
        // Only a regular file is opened here: opening a named pipe would
        // wait for its writer, and closing it would end the writer's pipe.
        struct stat st;
        // A file that cannot be looked at adds nothing and does not make the need unknown.
        if ((is_stdin ? fstat(0, &st) : stat(name, &st)) != 0) continue;  // the reading says why
        if (!S_ISREG(st.st_mode)) {
            *unknown = true;
            continue;
        }
        const int fd = is_stdin ? 0 : open(name, O_RDONLY | O_CLOEXEC);
        if (fd < 0) continue;
        off_t at = 0;
        // Checked again on the open descriptor, since the name may lead to another file by now.
        // The offset matters for standard input, of which part may have been read already.
        if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || (at = lseek(fd, 0, SEEK_CUR)) < 0) {
            *unknown = true;
        } else {
            const uint64_t size = st.st_size > at ? static_cast<uint64_t>(st.st_size - at) : 0;
            unsigned char magic[2] = {0, 0};
            const bool gzip = pread(fd, magic, 2, at) == 2 && magic[0] == 0x1f && magic[1] == 0x8b;
            // gzip: the compressed bytes, the text at about five times them, lines of about 20 bytes.
            const uint64_t text = gzip ? 5 * size : size;
            // The floor of 1 keeps the division defined for an empty file, whose sample gives 0.
            const double line = gzip ? 20 : std::max(1.0, sampled_line_length(fd, at));
            // 1000000 bytes of plain text in lines of 20 need 2000000 for the text and 50000 * 110
            // for the items, 7500000 in all. The same size in gzip counts as 5000000 of text and
            // 250000 lines, 38500000 in all.
            need += (gzip ? size : 0) + 2 * text +
                    kItemBytes * static_cast<uint64_t>(static_cast<double>(text) / line);
        }
        // Descriptor 0 stays open, as the table is still to be read from it.
        if (!is_stdin) close(fd);
    }
    return need;
}

memory_plan plan_memory(const options &o) {
    memory_plan plan;
    bool unknown;
    plan.need = in_memory_need(o, &unknown);
    if (o.memory_word) {
        plan.bound = o.memory;
        plan.bound_text = std::string("-memory ") + o.memory_word;
    } else {
        std::string why;
        // Dividing first keeps the product from overflowing and loses at most three bytes.
        plan.bound = available_memory(&why) / 4 * 3;
        plan.bound_text = "3/4 of the memory available (" + why + ")";
    }
    // The first option that applies names the reason in the messages; null means the run is able
    // to stream.
    const char *whole = o.join[0] ? "-join" : !o.groups[0].empty() ? "-groups" : o.plot ? "-plot"
                        : o.volcano ? "-volcano" : o.pairs_in ? "-pairs"
                        : o.pairs_sum ? "-pairs-sum" : nullptr;
    // An unknown size never counts as too big, so a pipe is held in memory unless -memory is
    // given.
    const bool too_big = !unknown && plan.need > plan.bound;
    if (whole) {
        const std::string cost = unknown ? std::string("the whole input in memory")
                                         : "the whole table in memory, about " + memory_text(plan.need);
        if (o.memory_word)
            die("-memory %s: %s needs %s, and does not stream; leave out -memory", o.memory_word, whole,
                cost.c_str());
        if (too_big)
            std::fprintf(stderr, "quorvel-table: warning: %s needs %s, above %s of %s\n", whole, cost.c_str(),
                         plan.bound_text.c_str(), memory_text(plan.bound).c_str());
        return plan;
    }
    // -memory streams even where the table would fit; without it, only an estimate above the bound
    // does.
    plan.stream = o.memory_word || too_big;
    return plan;
}
