/*
 * Gathers the text written to a stdio stream into batches of 64 blocks, deflates the blocks of a
 * batch in parallel and writes the resulting gzip members in order to the underlying file. A
 * bgzf_stream is the cookie that open_bgzf gives to fopencookie: stdio then calls bgzf_write,
 * which flushes each full batch, and fclose calls bgzf_close, which flushes the rest, ends the
 * file and frees the cookie. Without libdeflate, stubs report that the format is unavailable.
 */
#include "input/bgzf_writer.h"

#ifndef QUORVEL_HAVE_LIBDEFLATE

bool bgzf_supported() { return false; }
FILE *open_bgzf(FILE *, int) { return nullptr; }

#else

#include <libdeflate.h>

#include <cstdint>
#include <cstring>
#include <new>
#include <vector>

#include "util/parallel.h"

namespace {

// bgzip's block: at most 65,280 bytes of text, so that even stored (not
// compressed) with its header and trailer the member stays below 64 KiB.
constexpr size_t kBlockText = 65280;
constexpr size_t kBlockMost = 65536;
constexpr size_t kHeader = 18, kTrailer = 8;
// Blocks gathered before they are compressed together.
constexpr size_t kBatchBlocks = 64;
// zlib's default level, as bgzip's.
constexpr int kLevel = 6;

// bgzip_without_end in decompress.cpp compares a file's last 28 bytes with this same sequence, so
// the two arrays must stay equal.
const unsigned char kEndOfFile[28] = {0x1f, 0x8b, 8, 4, 0, 0, 0, 0, 0, 0xff, 6, 0, 'B', 'C',
                                      2, 0, 0x1b, 0, 3, 0, 0, 0, 0, 0, 0, 0, 0, 0};

void put_le16(unsigned char *p, uint32_t v) {
    p[0] = static_cast<unsigned char>(v);
    p[1] = static_cast<unsigned char>(v >> 8);
}
void put_le32(unsigned char *p, uint32_t v) {
    put_le16(p, v & 0xffff);
    put_le16(p + 2, v >> 16);
}

struct bgzf_stream {
    FILE *plain;
    int threads;
    std::vector<char> text;          // up to kBatchBlocks blocks' text
    std::vector<unsigned char> out;  // their members, kBlockMost apart
    std::vector<size_t> sizes;       // each member's size
    // Once set it stays set: later batches write nothing, and closing reports the failure.
    bool failed = false;

    // Compresses the gathered text, block by block on the threads, and
    // writes the members in order.
    bool flush() {
        if (text.empty()) return !failed;
        // Rounded up, so 65,281 bytes make two blocks, the second holding one byte.
        const size_t blocks = (text.size() + kBlockText - 1) / kBlockText;
        quorvel::detail::parallel_each(blocks, threads, [&](size_t b) {
            const char *in = text.data() + b * kBlockText;
            const size_t n = std::min(kBlockText, text.size() - b * kBlockText);
            // Each block has its own slot, so the threads never write to the same bytes.
            unsigned char *m = out.data() + b * kBlockMost;
            size_t packed = 0;
            // Level 0 is tried only when level 6 returns 0, its output being too large for the
            // slot.
            for (int level : {kLevel, 0}) {
                libdeflate_compressor *c = libdeflate_alloc_compressor(level);
                if (!c) throw std::bad_alloc();
                packed = libdeflate_deflate_compress(c, in, n, m + kHeader, kBlockMost - kHeader - kTrailer);
                libdeflate_free_compressor(c);
                if (packed) break;  // else stored, which always fits
            }
            const size_t total = kHeader + packed + kTrailer;
            const unsigned char header[kHeader] = {0x1f, 0x8b, 8, 4, 0, 0, 0, 0, 0, 0xff, 6, 0, 'B', 'C', 2, 0};
            std::memcpy(m, header, kHeader);
            // The size less one fits 16 bits even for a full slot: 65,536 is stored as 65,535.
            put_le16(m + 16, static_cast<uint32_t>(total - 1));
            put_le32(m + kHeader + packed, libdeflate_crc32(0, in, n));
            put_le32(m + kHeader + packed + 4, static_cast<uint32_t>(n));
            sizes[b] = total;
        });
        for (size_t b = 0; b < blocks && !failed; b++)
            failed = std::fwrite(out.data() + b * kBlockMost, 1, sizes[b], plain) != sizes[b];
        text.clear();
        return !failed;
    }
};

ssize_t bgzf_write(void *cookie, const char *buf, size_t size) {
    auto *s = static_cast<bgzf_stream *>(cookie);
    size_t done = 0;
    try {
        while (done < size) {
            // Text never grows past the capacity reserved in open_bgzf, so a large write is split
            // across batches.
            const size_t room = kBatchBlocks * kBlockText - s->text.size();
            const size_t n = std::min(room, size - done);
            s->text.insert(s->text.end(), buf + done, buf + done + n);
            done += n;
            if (s->text.size() == kBatchBlocks * kBlockText && !s->flush()) return -1;
        }
    } catch (...) {
        return -1;
    }
    return static_cast<ssize_t>(size);
}

int bgzf_close(void *cookie) {
    auto *s = static_cast<bgzf_stream *>(cookie);
    bool ok = false;
    try {
        ok = s->flush();
    } catch (...) {
    }
    // Left out after a failure, so that an incomplete file does not look complete.
    ok = ok && std::fwrite(kEndOfFile, 1, sizeof kEndOfFile, s->plain) == sizeof kEndOfFile;
    // fclose stands first in the condition so that the file is closed even when ok is already
    // false.
    ok = std::fclose(s->plain) == 0 && ok;
    delete s;
    return ok ? 0 : -1;
}

}  // namespace

bool bgzf_supported() { return true; }

FILE *open_bgzf(FILE *plain, int threads) {
    bgzf_stream *s = new (std::nothrow) bgzf_stream;
    if (!s) return nullptr;
    try {
        s->plain = plain;
        s->threads = threads;
        s->text.reserve(kBatchBlocks * kBlockText);
        s->out.resize(kBatchBlocks * kBlockMost);
        s->sizes.resize(kBatchBlocks);
    } catch (...) {
        delete s;
        return nullptr;
    }
    cookie_io_functions_t io = {nullptr, bgzf_write, nullptr, bgzf_close};
    FILE *f = fopencookie(s, "w", io);
    // No stream exists to call bgzf_close, so the cookie is freed here.
    if (!f) delete s;
    return f;
}

#endif
