/*
 * Chooses a folder for scratch data and opens a nameless file there, through O_TMPFILE where that
 * works, else through mkstemp and unlink.
 */
#include "input/spill_file.h"

#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

std::string spill_folder(const char *beside) {
    const char *tmp = std::getenv("TMPDIR");
    if (tmp && *tmp) return tmp;
    if (beside) {
        const char *slash = std::strrchr(beside, '/');
        if (!slash) return ".";
        // "/out.tsv" gives "/", since cutting at offset 0 would leave an empty path;
        // "runs/out.tsv" gives "runs".
        return slash == beside ? "/" : std::string(beside, static_cast<size_t>(slash - beside));
    }
    return "/tmp";
}

int open_spill_file(const std::string &folder) {
#ifdef O_TMPFILE
    // A file without a name at all, where the file system allows it.
    const int unnamed = open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (unnamed >= 0) return unnamed;
#endif
    std::string pattern = folder + (folder.empty() || folder.back() != '/' ? "/" : "") +
                          "quorvel-table-spill.XXXXXX";
    // mkstemp writes over the X's in place, so it needs a mutable copy ending in NUL.
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    // No signal between creating the name and removing it.
    sigset_t all, before;
    sigfillset(&all);
    sigprocmask(SIG_BLOCK, &all, &before);
    const int fd = mkstemp(name.data());
    // Saved at once, because the close and sigprocmask calls below may overwrite errno before the
    // caller reads it.
    int err = errno;
    if (fd >= 0 && unlink(name.data()) != 0) {
        err = errno;
        close(fd);
        sigprocmask(SIG_SETMASK, &before, nullptr);
        errno = err;
        return -1;
    }
    sigprocmask(SIG_SETMASK, &before, nullptr);
    errno = err;
    return fd;
}
