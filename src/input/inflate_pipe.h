// gzip input inflated on a thread of its own while the caller reads the
// text decompressed so far (the table's parser, on threads of its own).
// The output is one array, reserved for the size the file states; the
// parser holds its place from one wait to the next, and the inflater grows
// the array past that room only between two waits. Bytes are shown only
// once the line guard has passed them, so what is read is what gunzip()
// gives; its faults are named by finish() in the same words.
#ifndef QUORVEL_INFLATE_PIPE_H
#define QUORVEL_INFLATE_PIPE_H

#include <condition_variable>
#include <exception>
#include <mutex>
#include <string>
#include <thread>

#include "input/decompress.h"
#include "input/line_guard.h"
#include "input/text_source.h"
#include "util/unwritten_array.h"

class inflate_pipe final : public text_source, private gunzip_sink {
public:
    // Starts inflating `compressed` (taken over) on a thread, its bgzip
    // blocks on up to `threads` threads.
    inflate_pipe(unwritten_array<char> *compressed, int threads, const line_guard &guard);
    ~inflate_pipe();
    inflate_pipe(const inflate_pipe &) = delete;
    inflate_pipe &operator=(const inflate_pipe &) = delete;

    view wait_beyond(size_t have) override;

    // Waits for the end: the whole text into *out, or false with gunzip's
    // *error. Rethrows what the inflater threw (std::bad_alloc).
    bool finish(unwritten_array<char> *out, std::string *error);

private:
    void run(int threads);
    void finish_reading();
    void resize(unwritten_array<char> *out, size_t n) override;
    void ready(const char *out, size_t used) override;
    bool told() const override { return told_; }
    void replace(unwritten_array<char> *out) override;

    unwritten_array<char> compressed_, out_, replacement_;
    line_guard guard_;
    std::mutex mutex_;
    std::condition_variable changed_;
    // Under mutex_: what the parser may read, and whether it reads.
    const char *shown_ = nullptr;
    size_t shown_size_ = 0;
    bool reading_ = false;
    bool done_ = false, ok_ = false, replaced_ = false, swapped_ = false;
    std::string error_;
    std::exception_ptr thrown_;
    bool told_ = false;  // the inflater's own
    std::thread thread_;
};

#endif
