#include "input/input_bytes.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "input/decompress.h"
#include "input/table_reader.h"

namespace {

// What is left of fd, from its current position to its end.
bool read_rest(int fd, std::vector<char> *data) {
    char buf[1 << 16];
    for (;;) {
        const ssize_t got = read(fd, buf, sizeof buf);
        if (got == 0) return true;
        if (got < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        data->insert(data->end(), buf, buf + got);
    }
}

}  // namespace

void input_bytes::release() {
    if (map_) munmap(map_, mapped_);
    map_ = nullptr;
}

bool input_bytes::load(const char *name, int threads, std::string *error) {
    const bool is_stdin = std::strcmp(name, "-") == 0;
    const int fd = is_stdin ? 0 : open(name, O_RDONLY);
    if (fd < 0) {
        *error = std::string(name) + ": cannot open: " + std::strerror(errno);
        return false;
    }
    struct stat st;
    if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
        const off_t at = lseek(fd, 0, SEEK_CUR);
        if (at >= 0 && at < st.st_size) {
            mapped_ = static_cast<size_t>(st.st_size);
            void *map = mmap(nullptr, mapped_, PROT_READ, MAP_PRIVATE, fd, 0);
            if (map != MAP_FAILED) {
                map_ = map;
                text_ = static_cast<const char *>(map) + at;
                size_ = mapped_ - static_cast<size_t>(at);
                lseek(fd, st.st_size, SEEK_SET);
            }
        } else if (at >= 0) {
            text_ = "";  // nothing left
        }
    }
    if (!text_) {
        const bool ok = read_rest(fd, &data_);
        const int err = errno;
        if (!is_stdin) close(fd);
        if (!ok) {
            *error = std::string(shown_name(name)) + ": cannot read: " + std::strerror(err);
            return false;
        }
        text_ = data_.data();
        size_ = data_.size();
    } else if (!is_stdin) {
        close(fd);
    }
    if (is_gzip(text_, size_)) {
        std::vector<char> plain;
        std::string what;
        if (!gunzip(text_, size_, &plain, &what, threads)) {
            *error = std::string(shown_name(name)) + ": " + what;
            return false;
        }
        release();
        data_.swap(plain);
        text_ = data_.data();
        size_ = data_.size();
    }
    return true;
}
