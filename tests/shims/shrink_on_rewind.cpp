// A test-only shim, loaded with LD_PRELOAD: the first lseek(..., SEEK_SET)
// on the file named by QUORVEL_SHRINK_FILE cuts that file to
// QUORVEL_SHRINK_TO bytes before it seeks, so that a test can make an
// input lose its end between one reading and the next without a race.
#include <dlfcn.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <cstdlib>

namespace {

bool done = false;

void shrink_if_input(int fd, int whence) {
    if (done || whence != SEEK_SET) return;
    const char *name = std::getenv("QUORVEL_SHRINK_FILE"), *to = std::getenv("QUORVEL_SHRINK_TO");
    if (!name || !to) return;
    struct stat a, b;
    if (fstat(fd, &a) != 0 || stat(name, &b) != 0 || a.st_dev != b.st_dev || a.st_ino != b.st_ino) return;
    done = true;
    if (truncate(name, static_cast<off_t>(std::strtoll(to, nullptr, 10))) != 0) std::abort();
}

}  // namespace

extern "C" off_t lseek(int fd, off_t offset, int whence) {
    using lseek_fn = off_t (*)(int, off_t, int);
    static const lseek_fn real = reinterpret_cast<lseek_fn>(dlsym(RTLD_NEXT, "lseek"));
    shrink_if_input(fd, whence);
    return real(fd, offset, whence);
}

extern "C" off64_t lseek64(int fd, off64_t offset, int whence) {
    using lseek_fn = off64_t (*)(int, off64_t, int);
    static const lseek_fn real = reinterpret_cast<lseek_fn>(dlsym(RTLD_NEXT, "lseek64"));
    shrink_if_input(fd, whence);
    return real(fd, offset, whence);
}
