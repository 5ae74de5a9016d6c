/*
 * Runs gunzip() on its own thread and shows its growing output to one reader. The inflater
 * publishes a pointer and a size in ready(), the reader picks them up in wait_beyond(), and
 * finish() joins the thread before it hands over the text. mutex_ and changed_ serve both ways:
 * news of bytes or the end for the reader, leave to move the array for the inflater.
 */
#include "input/inflate_pipe.h"

inflate_pipe::inflate_pipe(unwritten_array<char> *compressed, int threads, const line_guard &guard)
    : guard_(guard) {
    compressed_.swap(*compressed);
    thread_ = std::thread([this, threads] { run(threads); });
}

inflate_pipe::~inflate_pipe() {
    if (thread_.joinable()) finish_reading();
}

// The reader reads no more (it may have stopped early, at a bad line):
// the inflater may move the output, and runs to its end.
void inflate_pipe::finish_reading() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        reading_ = false;
        changed_.notify_all();
    }
    thread_.join();
}

void inflate_pipe::run(int threads) {
    std::string error;
    bool ok = false;
    std::exception_ptr thrown;
    try {
        ok = gunzip(compressed_.data(), compressed_.size(), &out_, &error, threads, &guard_, this);
    } catch (...) {
        // An exception leaving the thread would end the program, so it is kept for finish() to
        // rethrow.
        thrown = std::current_exception();
    }
    std::lock_guard<std::mutex> lock(mutex_);
    done_ = true;
    ok_ = ok && !thrown;
    error_ = error;
    thrown_ = thrown;
    changed_.notify_all();
}

void inflate_pipe::resize(unwritten_array<char> *out, size_t n) {
    if (n <= out->capacity()) {  // the bytes stay where they are
        out->resize(n);
        return;
    }
    // Growing may move the bytes: wait until the reader holds no view, and keep the lock so that
    // it gets no old pointer meanwhile.
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [this] { return !reading_; });
    out->resize(n);
    if (told_) shown_ = out->data();
}

void inflate_pipe::ready(const char *out, size_t used) {
    std::lock_guard<std::mutex> lock(mutex_);
    told_ = true;
    shown_ = out;
    shown_size_ = used;
    changed_.notify_all();
}

void inflate_pipe::replace(unwritten_array<char> *out) {
    std::lock_guard<std::mutex> lock(mutex_);
    replacement_.swap(*out);
    replaced_ = true;
}

text_source::view inflate_pipe::wait_beyond(size_t have) {
    std::unique_lock<std::mutex> lock(mutex_);
    // Asking again gives up the last view, which lets a waiting resize() go on.
    reading_ = false;
    changed_.notify_all();
    changed_.wait(lock, [&] { return done_ || shown_size_ > have; });
    view v;
    if (done_ && ok_) {
        // The inflater is done with its arrays.
        if (replaced_ && !swapped_) {
            out_.swap(replacement_);
            swapped_ = true;
            v.replaced = true;
        }
        shown_ = out_.data();
        shown_size_ = out_.size();
    }
    reading_ = true;
    v.data = shown_;
    v.size = shown_size_;
    v.whole = done_;
    v.broken = done_ && !ok_;
    return v;
}

bool inflate_pipe::finish(unwritten_array<char> *out, std::string *error) {
    finish_reading();
    if (thrown_) std::rethrow_exception(thrown_);
    if (!ok_) {
        *error = error_;
        return false;
    }
    // Only if wait_beyond() has not swapped already: a second swap would bring the abandoned
    // output back.
    if (replaced_ && !swapped_) out_.swap(replacement_);
    out->swap(out_);
    return true;
}
