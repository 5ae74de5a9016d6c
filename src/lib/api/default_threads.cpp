// How many threads to run on when the caller does not say: the CPUs this
// process may run on (its affinity mask: taskset, Slurm, workflow slots),
// and no more than its cgroup's CPU quota allows (containers), so that a
// job given one CPU does not start a thread for every processor.
#include <quorvel/quorvel.hpp>

#include "lib/api/default_threads.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#if defined(__linux__)
#include <sched.h>
#endif

namespace quorvel {
namespace detail {

namespace {

// The most threads any default gives.
constexpr int kMostThreads = 1024;

// The first line of a small file, or "" when it cannot be read.
std::string first_line(const std::string &path) {
    std::FILE *f = std::fopen(path.c_str(), "r");
    if (!f) return std::string();
    char buffer[256];
    const char *got = std::fgets(buffer, sizeof buffer, f);
    std::fclose(f);
    return got ? std::string(buffer) : std::string();
}

bool read_number(const std::string &text, long long *value) {
    if (text.empty()) return false;
    char *end;
    *value = std::strtoll(text.c_str(), &end, 10);
    return end != text.c_str();
}

// The smaller of two limits, 0 standing for none.
int tighter(int a, int b) { return a == 0 ? b : b == 0 ? a : std::min(a, b); }

// The limit of the cgroup at `dir` (a folder of a cgroup file system) and
// of its parents down to `top`.
int limit_upwards(const std::string &top, std::string dir, bool v2) {
    int limit = 0;
    for (;;) {
        if (v2) {
            limit = tighter(limit, cpu_max_limit(first_line(dir + "/cpu.max").c_str()));
        } else {
            long long quota, period;
            if (read_number(first_line(dir + "/cpu.cfs_quota_us"), &quota) &&
                read_number(first_line(dir + "/cpu.cfs_period_us"), &period))
                limit = tighter(limit, cfs_limit(quota, period));
        }
        if (dir.size() <= top.size()) return limit;
        dir.erase(dir.rfind('/'));
    }
}

bool is_folder(const std::string &path) {
    std::FILE *f = std::fopen((path + "/.").c_str(), "r");
    if (f) std::fclose(f);
    return f != nullptr;
}

}  // namespace

int cpu_max_limit(const char *text) {
    long long quota, period;
    char *end;
    if (std::strncmp(text, "max", 3) == 0) return 0;
    quota = std::strtoll(text, &end, 10);
    if (end == text || quota <= 0) return 0;
    const char *rest = end;
    period = std::strtoll(rest, &end, 10);
    if (end == rest) period = 100000;  // the kernel's default period
    return cfs_limit(quota, period);
}

int cfs_limit(long long quota, long long period) {
    if (quota <= 0 || period <= 0) return 0;
    const long long cpus = quota / period + (quota % period != 0);
    return static_cast<int>(std::min<long long>(cpus, kMostThreads));
}

int cgroup_limit(const char *root, const char *self) {
    int limit = 0;
    const std::string top(root);
    for (const char *line = self; *line;) {
        const char *eol = std::strchr(line, '\n');
        const std::string entry(line, eol ? static_cast<size_t>(eol - line) : std::strlen(line));
        line = eol ? eol + 1 : line + entry.size();
        // "hierarchy:controllers:path"; v2 has hierarchy 0 and no controllers.
        const size_t c1 = entry.find(':'), c2 = c1 == std::string::npos ? c1 : entry.find(':', c1 + 1);
        if (c2 == std::string::npos) continue;
        const std::string controllers = entry.substr(c1 + 1, c2 - c1 - 1);
        std::string path = entry.substr(c2 + 1);
        while (!path.empty() && path.back() == '/') path.pop_back();
        const bool v2 = entry.compare(0, c1, "0") == 0 && controllers.empty();
        std::string mount;
        if (v2) {
            mount = top;
        } else {
            bool cpu = false;
            for (size_t b = 0; b <= controllers.size();) {
                size_t e = controllers.find(',', b);
                if (e == std::string::npos) e = controllers.size();
                cpu = cpu || controllers.compare(b, e - b, "cpu") == 0;
                b = e + 1;
            }
            if (!cpu) continue;
            mount = top + "/" + controllers;
            if (!is_folder(mount)) mount = top + "/cpu";
        }
        // In a container the path seen may be the host's, the mount its
        // cgroup itself: then the mount's top stands for it.
        const std::string dir = is_folder(mount + path) ? mount + path : mount;
        limit = tighter(limit, limit_upwards(mount, dir, v2));
    }
    return limit;
}

}  // namespace detail

int default_threads() {
    int cpus = 0;
#if defined(__linux__)
    cpu_set_t set;
    if (sched_getaffinity(0, sizeof set, &set) == 0) cpus = CPU_COUNT(&set);
    std::string self;
    if (std::FILE *f = std::fopen("/proc/self/cgroup", "r")) {
        char buffer[512];
        size_t got;
        while ((got = std::fread(buffer, 1, sizeof buffer, f)) > 0) self.append(buffer, got);
        std::fclose(f);
    }
    cpus = detail::tighter(cpus, detail::cgroup_limit("/sys/fs/cgroup", self.c_str()));
#endif
    if (cpus <= 0) cpus = static_cast<int>(std::thread::hardware_concurrency());
    return std::max(1, std::min(cpus, detail::kMostThreads));
}

}  // namespace quorvel
