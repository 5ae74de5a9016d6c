// A test-only shim, loaded with LD_PRELOAD: the first lseek(..., SEEK_SET)
// on the file named by QUORVEL_CHANGE_FILE changes that file before it
// seeks: cut to QUORVEL_CHANGE_TO bytes, or given the bytes of the file
// named by QUORVEL_CHANGE_WITH (the same file, new contents), so that a
// test can change an input between one reading and the next without a race.
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <cstdlib>

namespace {

bool done = false;

void copy_into(const char *from, const char *to) {
    const int in = open(from, O_RDONLY), out = open(to, O_WRONLY | O_TRUNC);
    if (in < 0 || out < 0) std::abort();
    char buf[1 << 16];
    for (ssize_t got; (got = read(in, buf, sizeof buf)) > 0;)
        if (write(out, buf, static_cast<size_t>(got)) != got) std::abort();
    close(in);
    close(out);
}

void change_if_input(int fd, int whence) {
    if (done || whence != SEEK_SET) return;
    const char *name = std::getenv("QUORVEL_CHANGE_FILE");
    if (!name) return;
    struct stat a, b;
    if (fstat(fd, &a) != 0 || stat(name, &b) != 0 || a.st_dev != b.st_dev || a.st_ino != b.st_ino) return;
    done = true;
    if (const char *with = std::getenv("QUORVEL_CHANGE_WITH")) {
        copy_into(with, name);
    } else if (const char *to = std::getenv("QUORVEL_CHANGE_TO")) {
        if (truncate(name, static_cast<off_t>(std::strtoll(to, nullptr, 10))) != 0) std::abort();
    }
}

}  // namespace

extern "C" off_t lseek(int fd, off_t offset, int whence) {
    using lseek_fn = off_t (*)(int, off_t, int);
    static const lseek_fn real = reinterpret_cast<lseek_fn>(dlsym(RTLD_NEXT, "lseek"));
    change_if_input(fd, whence);
    return real(fd, offset, whence);
}

extern "C" off64_t lseek64(int fd, off64_t offset, int whence) {
    using lseek_fn = off64_t (*)(int, off64_t, int);
    static const lseek_fn real = reinterpret_cast<lseek_fn>(dlsym(RTLD_NEXT, "lseek64"));
    change_if_input(fd, whence);
    return real(fd, offset, whence);
}
