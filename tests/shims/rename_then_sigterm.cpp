// A test-only shim, loaded with LD_PRELOAD: rename() renames, and after
// the process's first rename sends SIGTERM to the process itself, so that
// a test can place a signal between one rename and the next without a
// race. Each rename and the signal are recorded, in order, in the file
// named by QUORVEL_RENAME_LOG: "rename <new name>" and "SIGTERM sent".
// After the signal it waits 0.2 s, so that a thread other than the
// caller, which the signal may reach, has run its handler.
#include <dlfcn.h>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

int renames = 0;

void record(const char *text, const char *name) {
    const char *log = std::getenv("QUORVEL_RENAME_LOG");
    if (!log) return;
    const int fd = open(log, O_WRONLY | O_CREAT | O_APPEND, 0644);
    if (fd < 0) return;
    char line[4096];
    const int n = std::snprintf(line, sizeof line, "%s%s%s\n", text, name ? " " : "", name ? name : "");
    if (n > 0) {
        const size_t length = static_cast<size_t>(n) < sizeof line ? static_cast<size_t>(n) : sizeof line - 1;
        if (write(fd, line, length) < 0) {
            // nothing to do: the test finds the line missing
        }
    }
    close(fd);
}

}  // namespace

extern "C" int rename(const char *from, const char *to) {
    using rename_fn = int (*)(const char *, const char *);
    static const rename_fn real = reinterpret_cast<rename_fn>(dlsym(RTLD_NEXT, "rename"));
    const int result = real(from, to);
    record("rename", to);
    if (++renames == 1) {
        record("SIGTERM sent", nullptr);
        kill(getpid(), SIGTERM);
        // Time for another thread to take the signal before the next
        // rename (its handler would otherwise lose the race).
        usleep(200000);
    }
    return result;
}
