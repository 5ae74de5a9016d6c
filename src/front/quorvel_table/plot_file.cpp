#include "front/quorvel_table/plot_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <csignal>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "front/plot/ma_plot.h"
#include "util/parallel.h"

using quorvel::detail::parallel_each;

namespace {

char plot_temp[4096];
std::string destination;  // the plot's path, its links followed

void remove_plot_temp() {
    if (plot_temp[0]) unlink(plot_temp);
}

// Removes the temporary, then dies of the signal as it would have.
extern "C" void on_fatal_signal(int sig) {
    if (plot_temp[0]) unlink(plot_temp);
    std::signal(sig, SIG_DFL);
    std::raise(sig);
}

// path with its symbolic links followed, also a dangling last one (the
// file it names is then created); the path itself where a link cannot be
// read.
std::string follow_links(const char *path) {
    std::string at = path;
    for (int hops = 0; hops < 40; hops++) {
        struct stat st;
        if (lstat(at.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return at;
        std::vector<char> buf(static_cast<size_t>(st.st_size > 0 ? st.st_size : 4095) + 1);
        const ssize_t n = readlink(at.c_str(), buf.data(), buf.size());
        if (n < 0 || static_cast<size_t>(n) >= buf.size()) return at;
        std::string to(buf.data(), static_cast<size_t>(n));
        const size_t slash = at.rfind('/');
        if (to[0] != '/' && slash != std::string::npos) to = at.substr(0, slash + 1) + to;
        at = to;
    }
    return at;
}

bool same_file(const struct stat &a, const struct stat &b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Refuses a destination the plot must not replace.
void check_destination(const options &o) {
    struct stat st;
    if (stat(destination.c_str(), &st) != 0) return;  // a new file
    if (S_ISDIR(st.st_mode)) die("-plot %s: it is a directory", o.plot);
    if (!S_ISREG(st.st_mode)) die("-plot %s: it is not a regular file", o.plot);
    struct stat out;
    if (fstat(1, &out) == 0 && same_file(st, out))
        die("-plot %s: standard output goes to this file, which the plot would replace", o.plot);
    std::vector<const char *> inputs(o.files.begin(), o.files.end());
    if (o.join[0]) inputs = {o.join[0], o.join[1]};
    for (const char *name : inputs) {
        struct stat in;
        const bool is_stdin = std::strcmp(name, "-") == 0;
        if ((is_stdin ? fstat(0, &in) : stat(name, &in)) == 0 && same_file(st, in))
            die("-plot %s: it is an input file (%s), which the plot would replace", o.plot,
                is_stdin ? "standard input" : name);
    }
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

}  // namespace

void open_plot_temp(const options &o) {
    const char *path = o.plot;
    destination = follow_links(path);
    check_destination(o);
    if (std::snprintf(plot_temp, sizeof plot_temp, "%s.XXXXXX", destination.c_str()) >=
        static_cast<int>(sizeof plot_temp))
        die("-plot %s: the name is too long", path);
    // The handlers first: a signal between mkstemp and them would leave the
    // temporary behind. (plot_temp holds the pattern until mkstemp fills it,
    // which names no file.)
    sigset_t all, before;
    sigfillset(&all);
    sigprocmask(SIG_BLOCK, &all, &before);
    for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGPIPE}) {
        struct sigaction was;
        // A signal the caller ignores (nohup, a shell's background job) stays ignored.
        if (sigaction(sig, nullptr, &was) == 0 && was.sa_handler == SIG_IGN) continue;
        std::signal(sig, on_fatal_signal);
    }
    const int fd = mkstemp(plot_temp);
    sigprocmask(SIG_SETMASK, &before, nullptr);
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

void draw_plot(const options &o, const table &t, const quorvel::table_result &r,
               const char *sizes_source) {
    plot_input in;
    in.x = t.x.data();
    in.y = t.y.data();
    in.n = t.size();
    in.with_calls = o.sig;
    in.threads = o.threads;
    in.n1 = r.n1;
    in.n2 = r.n2;
    std::vector<uint8_t> kinds(t.size());
    for (size_t i = 0; i < t.size(); i++) {
        if (o.sig)
            kinds[i] = r.calls[i] == quorvel::change::up     ? KIND_UP
                       : r.calls[i] == quorvel::change::down ? KIND_DOWN
                                                             : KIND_NONE;
        else
            kinds[i] = r.q_value[i] <= 0.05 ? KIND_SIGNIFICANT : KIND_NONE;
    }
    in.kind = kinds.data();
    in.title = "MA plot of " + file_list(t);
    char subtitle[400];
    std::snprintf(subtitle, sizeof subtitle, "library sizes n1 = %lld, n2 = %lld (%s); %s%s",
                  static_cast<long long>(r.n1), static_cast<long long>(r.n2), sizes_source,
                  o.sig ? "significance " : "q-value <= 0.05 highlighted (no -sig)",
                  o.sig ? o.sig_word : "");
    in.subtitle = subtitle;
    if (o.sig) {
        const std::vector<int32_t> xs = boundary_grid(t);
        in.boundary.resize(xs.size());
        const quorvel::iterations rule =
            o.classic ? quorvel::iterations::classic : quorvel::iterations::extended;
        parallel_each(xs.size(), o.threads, [&](size_t j) {
            const quorvel::interval_result s =
                quorvel::interval(xs[j], o.significance, r.n1, r.n2, rule);
            const bool ok = quorvel::has_bounds(s.st);
            in.boundary[j] = boundary_point{xs[j], ok ? s.lower : -1, ok ? s.upper : -1};
        });
    }
    std::string error;
    if (!draw_ma_plot(in, plot_temp, o.plot_as, &error))
        die("-plot %s: cannot draw: %s", o.plot, error.c_str());
}

void finish_plot(const char *path) {
    if (std::rename(plot_temp, destination.c_str()) != 0)
        die("-plot %s: cannot write: %s", path, std::strerror(errno));
    plot_temp[0] = '\0';
}
