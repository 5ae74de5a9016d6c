// Records of plain data too many to hold: kept in private temporary files
// (spill_file.h: unlinked at once, so that nothing is left behind however
// the run ends) and read back in parts of bounded size; and sorted outside
// memory, each full buffer sorted and written as a run, the runs merged
// as they are read back. I/O failures throw std::system_error.
#ifndef QUORVEL_EXTERNAL_SORT_H
#define QUORVEL_EXTERNAL_SORT_H

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <system_error>
#include <type_traits>
#include <utility>
#include <vector>

#include <quorvel/quorvel.hpp>

#include "input/spill_file.h"

// A private temporary file, read and written at given offsets.
class temp_file {
public:
    explicit temp_file(const std::string &folder) : fd_(open_spill_file(folder)) {
        if (fd_ < 0) throw std::system_error(errno, std::generic_category());
    }
    ~temp_file() { ::close(fd_); }
    temp_file(const temp_file &) = delete;
    temp_file &operator=(const temp_file &) = delete;

    void write_at(uint64_t offset, const void *data, size_t bytes) {
        const char *p = static_cast<const char *>(data);
        while (bytes) {
            const ssize_t n = ::pwrite(fd_, p, bytes, static_cast<off_t>(offset));
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) throw std::system_error(n < 0 ? errno : ENOSPC, std::generic_category());
            p += n;
            offset += static_cast<uint64_t>(n);
            bytes -= static_cast<size_t>(n);
        }
    }
    void read_at(uint64_t offset, void *data, size_t bytes) const {
        char *p = static_cast<char *>(data);
        while (bytes) {
            const ssize_t n = ::pread(fd_, p, bytes, static_cast<off_t>(offset));
            if (n < 0 && errno == EINTR) continue;
            // (a file of ours shorter than what was written to it)
            if (n <= 0) throw std::system_error(n < 0 ? errno : EIO, std::generic_category());
            p += n;
            offset += static_cast<uint64_t>(n);
            bytes -= static_cast<size_t>(n);
        }
    }

private:
    int fd_;
};

// Records appended to a temporary file through a buffer of `buffer` records,
// and read back in order from any record on, a buffer at a time.
template <class Record> class record_file {
    static_assert(std::is_trivially_copyable<Record>::value, "records are written as bytes");

public:
    record_file(const std::string &folder, size_t buffer) : file_(folder), buffer_(std::max<size_t>(buffer, 1)) {}

    void append(const Record &r) {
        if (held_.size() == buffer_) flush();
        if (held_.capacity() < buffer_) held_.reserve(buffer_);
        held_.push_back(r);
    }
    void append(const Record *r, size_t n) {
        for (size_t i = 0; i < n; i++) append(r[i]);
    }
    // Writes what the buffer holds and gives its memory back.
    void flush() {
        if (!held_.empty()) file_.write_at(written_ * sizeof(Record), held_.data(), held_.size() * sizeof(Record));
        written_ += held_.size();
        held_.clear();
    }
    void release() {
        flush();
        std::vector<Record>().swap(held_);
    }
    uint64_t size() const { return written_ + held_.size(); }
    void read(uint64_t at, Record *to, size_t n) const { file_.read_at(at * sizeof(Record), to, n * sizeof(Record)); }

    // Records [begin, end) one at a time, `buffer` records read at once.
    class reader {
    public:
        reader(const record_file &f, uint64_t begin, uint64_t end, size_t buffer)
            : f_(&f), next_(begin), end_(end), buffer_(std::max<size_t>(buffer, 1)) {}
        bool done() const { return at_ == held_.size() && next_ == end_; }
        // The record at hand (not done()).
        const Record &peek() {
            if (at_ == held_.size()) fill();
            return held_[at_];
        }
        void pop() { at_++; }

    private:
        void fill() {
            const size_t n = static_cast<size_t>(std::min<uint64_t>(buffer_, end_ - next_));
            held_.resize(n);
            f_->read(next_, held_.data(), n);
            next_ += n;
            at_ = 0;
        }
        const record_file *f_;
        uint64_t next_, end_;
        size_t buffer_;
        std::vector<Record> held_;
        size_t at_ = 0;
    };

private:
    temp_file file_;
    const size_t buffer_;
    std::vector<Record> held_;
    uint64_t written_ = 0;
};

// Records sorted by `less` within about `memory` bytes: added in any order,
// each `memory` bytes of them sorted and written as a run; then read in
// order (merge), as often as asked. Where they all fit, no file is made.
// A full buffer is sorted in pieces on `threads` threads, each piece a run.
template <class Record, class Less> class external_sort {
public:
    external_sort(const std::string &folder, size_t memory, int threads = 1, Less less = Less())
        : folder_(folder), memory_(std::max<size_t>(memory, 64 * sizeof(Record))), threads_(std::max(threads, 1)),
          less_(less) {}

    void add(const Record &r) {
        if (held_.size() == capacity()) flush();
        if (held_.capacity() < capacity()) held_.reserve(capacity());
        held_.push_back(r);
    }
    // n records already in order, written as a run of their own.
    void add_run(const Record *r, size_t n) {
        if (!held_.empty()) flush();
        held_.clear();
        if (!runs_) start_runs();
        runs_->append(r, n);
        runs_->flush();
        bounds_.push_back(runs_->size());
    }
    // The records so far written as runs, the buffer's memory given back.
    void to_runs() {
        if (!held_.empty()) flush();
        std::vector<Record>().swap(held_);
    }
    // Where records are in runs already, the buffer's too, its memory given back.
    void settle() {
        if (runs_ && !held_.empty()) flush();
        if (runs_) std::vector<Record>().swap(held_);
    }
    uint64_t size() const { return (runs_ ? runs_->size() : 0) + held_.size(); }
    uint64_t runs() const { return bounds_.size() ? bounds_.size() - 1 : 0; }

    // each(record) for every record in order (equal ones in no given order).
    template <class Each> void merge(Each each) {
        if (!runs_) {
            sort_held();
            for (const Record &r : held_) each(r);
            return;
        }
        settle();
        const size_t n = bounds_.size() - 1;
        const size_t buffer = std::max<size_t>(memory_ / sizeof(Record) / n, 4096 / sizeof(Record) + 1);
        std::vector<typename record_file<Record>::reader> in;
        in.reserve(n);
        for (size_t k = 0; k < n; k++) in.emplace_back(*runs_, bounds_[k], bounds_[k + 1], buffer);
        // A heap of the runs by their records at hand, the least on top.
        std::vector<size_t> heap;
        for (size_t k = 0; k < n; k++)
            if (!in[k].done()) heap.push_back(k);
        auto after = [&](size_t a, size_t b) { return less_(in[b].peek(), in[a].peek()); };
        std::make_heap(heap.begin(), heap.end(), after);
        while (!heap.empty()) {
            std::pop_heap(heap.begin(), heap.end(), after);
            const size_t k = heap.back();
            each(in[k].peek());
            in[k].pop();
            if (in[k].done())
                heap.pop_back();
            else
                std::push_heap(heap.begin(), heap.end(), after);
        }
    }

private:
    size_t capacity() const { return memory_ / sizeof(Record); }
    // The buffer sorted: in pieces on the threads, then merged pairwise.
    void sort_held() {
        const size_t n = held_.size();
        const size_t pieces = std::max<size_t>(1, std::min<size_t>(static_cast<size_t>(threads_), n >> 16));
        auto at = [&](size_t k) { return held_.begin() + static_cast<std::ptrdiff_t>(n * k / pieces); };
        quorvel::parallel_for(pieces, static_cast<int>(pieces), [&](size_t b, size_t e) {
            for (size_t k = b; k < e; k++) std::sort(at(k), at(k + 1), less_);
        });
        for (size_t width = 1; width < pieces; width *= 2) {
            const size_t merges = (pieces + 2 * width - 1) / (2 * width);
            quorvel::parallel_for(merges, static_cast<int>(merges), [&](size_t b, size_t e) {
                for (size_t m = b; m < e; m++) {
                    const size_t first = m * 2 * width, middle = std::min(first + width, pieces),
                                 last = std::min(first + 2 * width, pieces);
                    if (middle < last) std::inplace_merge(at(first), at(middle), at(last), less_);
                }
            });
        }
    }
    void start_runs() {
        runs_.reset(new record_file<Record>(folder_, std::max<size_t>(capacity() / 16, 1)));
        bounds_.push_back(0);
    }
    void flush() {
        if (!runs_) start_runs();
        // Pieces of 2^16 records or more.
        const size_t n = held_.size();
        const size_t pieces = std::max<size_t>(1, std::min<size_t>(static_cast<size_t>(threads_), n >> 16));
        quorvel::parallel_for(pieces, static_cast<int>(pieces), [&](size_t b, size_t e) {
            for (size_t k = b; k < e; k++)
                std::sort(held_.begin() + static_cast<std::ptrdiff_t>(n * k / pieces),
                          held_.begin() + static_cast<std::ptrdiff_t>(n * (k + 1) / pieces), less_);
        });
        for (size_t k = 0; k < pieces; k++) {
            runs_->append(held_.data() + n * k / pieces, n * (k + 1) / pieces - n * k / pieces);
            runs_->flush();
            bounds_.push_back(runs_->size());
        }
        held_.clear();
    }

    std::string folder_;
    size_t memory_;
    int threads_;
    Less less_;
    std::vector<Record> held_;
    std::unique_ptr<record_file<Record>> runs_;
    std::vector<uint64_t> bounds_;  // where each run begins, and the last ends
};

#endif
