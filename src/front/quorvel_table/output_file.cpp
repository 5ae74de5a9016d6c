/*
 * Keeps the pending temporary's name in one static buffer, so one output at a time: opening fills
 * it, committing renames and empties it, and an exit handler unlinks any name left.
 */
#include "front/quorvel_table/output_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "front/quorvel_table/options.h"

namespace {

char output_temp[4096];

void remove_output_temp() {
    if (output_temp[0]) unlink(output_temp);
}

}  // namespace

FILE *open_output_temp(const char *path) {
    if (std::snprintf(output_temp, sizeof output_temp, "%s.XXXXXX", path) >=
        static_cast<int>(sizeof output_temp))
        die("-o %s: the name is too long", path);
    const int fd = mkstemp(output_temp);
    if (fd < 0) {
        const int err = errno;
        output_temp[0] = '\0';
        die("-o %s: cannot write: %s", path, std::strerror(err));
    }
    std::atexit(remove_output_temp);
    // mkstemp makes the file private; the table is as readable as any new file.
    const mode_t mask = umask(0);
    // umask can be read only by setting it, so this puts the old value back; a mask of 022 gives
    // mode 0644.
    umask(mask);
    fchmod(fd, 0666 & ~mask);
    FILE *f = fdopen(fd, "w");
    if (!f) {
        const int err = errno;
        close(fd);
        die("-o %s: cannot write: %s", path, std::strerror(err));
    }
    return f;
}

bool commit_output(FILE *f, const char *path) {
    // Closing flushes the last buffered bytes, so a full disk may show only here, before path is
    // replaced.
    if (std::fclose(f) != 0) return false;
    if (std::rename(output_temp, path) != 0) return false;
    output_temp[0] = '\0';
    return true;
}
