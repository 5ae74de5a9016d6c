#include "front/quorvel_table/replacement_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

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

// Removes the temporaries, then dies of the signal as it would have.
extern "C" void remove_replacements_on_signal(int sig) {
    remove_temporaries();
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
    struct stat st;
    if (stat(r.destination.c_str(), &st) != 0) return;  // a new file
    if (S_ISDIR(st.st_mode)) die("%s %s: it is a directory", r.option, r.path);
    if (!S_ISREG(st.st_mode)) die("%s %s: it is not a regular file", r.option, r.path);
    struct stat out;
    if (fstat(1, &out) == 0 && same_file(st, out))
        die("%s %s: standard output goes to this file, which the %s would replace", r.option,
            r.path, what);
    std::vector<const char *> inputs(o.files.begin(), o.files.end());
    if (o.join[0]) inputs = {o.join[0], o.join[1]};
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
    if (std::snprintf(pattern, sizeof pattern, "%s.XXXXXX", r.destination.c_str()) >=
        static_cast<int>(sizeof pattern))
        die("%s %s: the name is too long", option, path);
    // The handlers first, and the name in place before mkstemp creates the
    // file: a signal between the two would leave it behind. (The pattern
    // names no file until mkstemp fills it.)
    sigset_t all, before;
    sigfillset(&all);
    sigprocmask(SIG_BLOCK, &all, &before);
    if (file_count == 0) {
        for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGPIPE}) {
            struct sigaction was;
            // A signal the caller ignores (nohup, a shell's background job) stays ignored.
            if (sigaction(sig, nullptr, &was) == 0 && was.sa_handler == SIG_IGN) continue;
            std::signal(sig, remove_replacements_on_signal);
        }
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
    // mkstemp makes the file private; the file is as readable as any new one.
    const mode_t mask = umask(0);
    umask(mask);
    fchmod(fd, 0666 & ~mask);
    close(fd);
    return &r;
}

const char *replacement_path(const replacement *r) { return r->temp; }

void finish_replacement(replacement *r) {
    if (std::rename(r->temp, r->destination.c_str()) != 0)
        die("%s %s: cannot write: %s", r->option, r->path, std::strerror(errno));
    r->temp[0] = '\0';
}
