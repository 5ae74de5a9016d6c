#include "front/quorvel_table/replacement_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "input/bgzf_writer.h"

struct replacement {
    char temp[4096];          // the temporary; empty once renamed (or never made)
    std::string destination;  // the path, its links followed
    std::string place;        // the destination's folder resolved, and its name
    const char *option, *what, *path;
};

namespace {

// -o, -summary, -plot and -volcano: at most four files at once, in storage
// that a signal handler may read.
replacement files[4];
int file_count = 0;

void remove_temporaries() {
    for (int i = 0; i < file_count; i++)
        if (files[i].temp[0]) unlink(files[i].temp);
}

// While the files are renamed: the calling thread blocks the ending
// signals, and a signal that reaches another thread (the worker pool's,
// which never ends) is kept here and raised again after the renames.
std::atomic<int> committing{0}, deferred{0};

// Removes the temporaries, then dies of the signal as it would have (the
// signal is blocked while its handler runs, and delivered again on return).
extern "C" void remove_replacements_on_signal(int sig) {
    if (committing.load()) {
        deferred.store(sig);
        return;
    }
    remove_temporaries();
    std::signal(sig, SIG_DFL);
    std::raise(sig);
}

// The signals whose default action ends the process and that arrive from
// outside it (kill, the terminal, a timer, a resource limit: SIGXFSZ under
// ulimit -f, SIGXCPU under ulimit -t), and the real-time signals. Faults
// (SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGTRAP, SIGSYS) are left to their
// default action: a process that faulted is not trusted to run more code.
sigset_t ending_signals() {
    sigset_t set;
    sigemptyset(&set);
    for (int sig : {SIGHUP, SIGINT, SIGQUIT, SIGABRT, SIGUSR1, SIGUSR2, SIGPIPE, SIGALRM, SIGTERM,
                    SIGXCPU, SIGXFSZ, SIGVTALRM, SIGPROF,
#ifdef SIGPOLL
                    SIGPOLL,
#endif
#ifdef SIGSTKFLT
                    SIGSTKFLT,
#endif
#ifdef SIGPWR
                    SIGPWR,
#endif
                   })
        sigaddset(&set, sig);
#ifdef SIGRTMIN
    for (int sig = SIGRTMIN; sig <= SIGRTMAX; sig++) sigaddset(&set, sig);
#endif
    return set;
}

// Installs the handler for each ending signal, except those the caller
// ignores (nohup, a shell's background job, trap '' TERM): they stay
// ignored, and no handler is installed for them.
void install_handlers() {
    const sigset_t ending = ending_signals();
    for (int sig = 1; sig < NSIG; sig++) {
        if (sigismember(&ending, sig) != 1) continue;
        struct sigaction was;
        if (sigaction(sig, nullptr, &was) != 0 || was.sa_handler == SIG_IGN) continue;
        struct sigaction act;
        std::memset(&act, 0, sizeof act);
        act.sa_handler = remove_replacements_on_signal;
        act.sa_mask = ending;  // one handler at a time
        sigaction(sig, &act, nullptr);
    }
}

// The name the temporary takes beside dest: dest.XXXXXX, or, where that
// would pass the longest name the folder allows, a short one in the same
// folder (the rename must not cross file systems).
bool temporary_pattern(const std::string &dest, char *out, size_t size) {
    const size_t slash = dest.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : dest.substr(0, slash);
    const size_t name_length = dest.size() - (slash == std::string::npos ? 0 : slash + 1);
    const long most = pathconf(folder.empty() ? "/" : folder.c_str(), _PC_NAME_MAX);
    const size_t limit = most > 0 ? static_cast<size_t>(most) : 255;
    const int n = name_length + 7 <= limit
                      ? std::snprintf(out, size, "%s.XXXXXX", dest.c_str())
                      : std::snprintf(out, size, "%.*s.quorvel-table.XXXXXX",
                                      static_cast<int>(slash == std::string::npos ? 0 : slash + 1),
                                      dest.c_str());
    return n >= 0 && static_cast<size_t>(n) < size;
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

// The destination as one spelling: its folder resolved (".", "..", links)
// and its own name, so that two names of one new file compare equal.
std::string place_of(const std::string &destination) {
    const size_t slash = destination.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : destination.substr(0, slash + 1);
    char resolved[PATH_MAX];
    if (!realpath(folder.c_str(), resolved)) return destination;
    return std::string(resolved) + "/" + destination.substr(slash + 1);
}

bool same_file(const struct stat &a, const struct stat &b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Refuses a destination the file must not replace.
void check_destination(const replacement &r, const options &o) {
    const char *what = r.what;
    for (int i = 0; i < file_count; i++)
        if (files[i].place == r.place)
            die("%s %s: %s %s this file too", r.option, r.path, files[i].option,
                std::strcmp(files[i].what, "plot") == 0 ? "draws into" : "writes");
    // The path as the system resolves it (a /dev/stdout or /proc/self/fd
    // name too, whose link text is no path): a dangling link is a new file.
    struct stat st;
    if (stat(r.path, &st) != 0) return;  // a new file
    struct stat out;
    for (int fd : {1, 2})
        if (fstat(fd, &out) == 0 && same_file(st, out))
            die("%s %s: standard %s goes to this file, which the %s would replace%s", r.option,
                r.path, fd == 1 ? "output" : "error", what,
                fd == 1 && std::strcmp(r.option, "-o") == 0
                    ? " (leave out -o to write the table to standard output)"
                    : "");
    if (S_ISDIR(st.st_mode)) die("%s %s: it is a directory", r.option, r.path);
    if (!S_ISREG(st.st_mode)) die("%s %s: it is not a regular file", r.option, r.path);
    std::vector<const char *> inputs(o.files.begin(), o.files.end());
    if (o.join[0]) inputs = o.join_files;
    for (const char *name : inputs) {
        struct stat in;
        const bool is_stdin = std::strcmp(name, "-") == 0;
        if ((is_stdin ? fstat(0, &in) : stat(name, &in)) == 0 && same_file(st, in))
            die("%s %s: it is an input file (%s), which the %s would replace", r.option, r.path,
                is_stdin ? "standard input" : name, what);
    }
}

}  // namespace

replacement *begin_replacement(const char *option, const char *what, const char *path,
                               const options &o) {
    if (file_count == static_cast<int>(sizeof files / sizeof files[0]))
        die("%s %s: too many files to write", option, path);
    replacement &r = files[file_count];
    r.temp[0] = '\0';
    r.option = option;
    r.what = what;
    r.path = path;
    r.destination = follow_links(path);
    r.place = place_of(r.destination);
    check_destination(r, o);
    char pattern[sizeof r.temp];
    if (!temporary_pattern(r.destination, pattern, sizeof pattern))
        die("%s %s: the name is too long", option, path);
    // An existing file keeps its permissions; a new one is as readable as
    // any new file.
    struct stat existing;
    const bool replaces = stat(r.destination.c_str(), &existing) == 0;
    // The handlers first, and the name in place before mkstemp creates the
    // file: a signal between the two would leave it behind. (The pattern
    // names no file until mkstemp fills it.)
    sigset_t all, before;
    sigfillset(&all);
    sigprocmask(SIG_BLOCK, &all, &before);
    if (file_count == 0) {
        install_handlers();
        std::atexit(remove_temporaries);
    }
    std::memcpy(r.temp, pattern, sizeof pattern);
    file_count++;
    const int fd = mkstemp(r.temp);
    sigprocmask(SIG_SETMASK, &before, nullptr);
    if (fd < 0) {
        const int err = errno;
        r.temp[0] = '\0';
        die("%s %s: cannot write: %s", option, path, std::strerror(err));
    }
    // mkstemp makes the file private.
    if (replaces) {
        fchmod(fd, existing.st_mode & 07777);
    } else {
        const mode_t mask = umask(0);
        umask(mask);
        fchmod(fd, 0666 & ~mask);
    }
    close(fd);
    return &r;
}

const char *replacement_path(const replacement *r) { return r->temp; }

void finish_replacement(replacement *r) {
    if (std::rename(r->temp, r->destination.c_str()) != 0)
        die("%s %s: cannot write: %s", r->option, r->path, std::strerror(errno));
    r->temp[0] = '\0';
}

void commit_replacements() {
    // Held off: a signal now is delivered once every file has its name.
    const sigset_t ending = ending_signals();
    sigset_t before;
    sigprocmask(SIG_BLOCK, &ending, &before);
    committing.store(1);
    for (int i = 0; i < file_count; i++) {
        replacement &r = files[i];
        if (!r.temp[0]) continue;
        if (std::rename(r.temp, r.destination.c_str()) != 0) {
            const int err = errno;
            committing.store(0);
            sigprocmask(SIG_SETMASK, &before, nullptr);
            die("%s %s: cannot write: %s", r.option, r.path, std::strerror(err));
        }
        r.temp[0] = '\0';
    }
    committing.store(0);
    if (const int sig = deferred.load()) {
        std::signal(sig, SIG_DFL);
        std::raise(sig);
    }
    sigprocmask(SIG_SETMASK, &before, nullptr);
}

FILE *open_table_output(const options &o, replacement *file) {
    if (!file) return stdout;
    FILE *out = std::fopen(replacement_path(file), "w");
    if (out && o.output_bgzip) {
        FILE *packed = open_bgzf(out, o.threads);
        if (!packed) throw std::bad_alloc();
        out = packed;
    }
    return out;
}
