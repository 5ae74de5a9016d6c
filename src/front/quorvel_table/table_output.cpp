#include "front/quorvel_table/table_output.h"

#include <algorithm>
#include <charconv>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "text/format_g.h"
#include "util/pair_cache.h"
#include "util/unwritten_array.h"

using namespace quorvel;

using quorvel::detail::pair_cache;
using quorvel::detail::pair_key;

namespace {

// A text that grows without being cleared byte by byte (nor its new room
// zeroed): room() gives the place for up to n more bytes, advance() keeps
// what was written there. Each is written by its own thread, so each
// has cache lines of its own.
class alignas(64) text_buffer {
public:
    char *room(size_t n) {
        if (text_.size() - used_ < n) text_.resize(std::max(2 * text_.size(), used_ + n));
        return text_.data() + used_;
    }
    void advance(const char *end) { used_ = static_cast<size_t>(end - text_.data()); }
    void clear() { used_ = 0; }
    const char *data() const { return text_.data(); }
    size_t size() const { return used_; }

    static char *put(char *p, const char *s, size_t n) {
        std::memcpy(p, s, n);
        return p + n;
    }

private:
    unwritten_array<char> text_;
    size_t used_ = 0;
};

// The most a field of the results takes: "\t" and a number, which
// format_general writes in 32 bytes at most; the results of a row take at
// most 10 fields and the line end.
constexpr size_t FIELD = 1 + 32, RESULTS = 10 * FIELD + 1;

// "\t" and the number, as "%d", "%g" and "%.10g" write them.
char *put_field(char *p, int32_t v) {
    *p++ = '\t';
    return std::to_chars(p, p + 11, v).ptr;
}
char *put_field(char *p, double v) {
    *p++ = '\t';
    return format_g(p, v);
}
char *put_field_10(char *p, double v) {
    *p++ = '\t';
    return format_g10(p, v);
}
char *put_na(char *p) { return text_buffer::put(p, "\tNA", 3); }

// Everything of a row after the counts: a function of (x, y), since the
// tails, the two-sided p, its q-value (ties share theirs, and whether an
// item is left out depends on x + y), the interval and the log ratios
// depend on nothing else. Writes at most RESULTS bytes.
char *put_results(char *p, const table_result &r, output_columns columns, size_t i) {
    const bool failed = r.flags[i] & tails_failed;
    if (failed) {
        p = text_buffer::put(p, "\tNA\tNA\tNA\tNA", 12);
    } else {
        p = put_field(p, r.p_lower[i]);
        p = put_field(p, r.p_upper[i]);
        p = put_field(p, r.p_two_sided[i]);
        p = r.flags[i] & left_out ? put_na(p) : put_field(p, r.q_value[i]);
    }
    if (columns.bounds)
        for (int32_t bound : {r.lower[i], r.upper[i]}) p = bound < 0 ? put_na(p) : put_field(p, bound);
    if (columns.change) {
        static const char *const kChange[] = {"\tNA", "\tnone", "\tup", "\tdown"};
        static const size_t kLength[] = {3, 5, 3, 5};
        const int c = static_cast<int>(r.calls[i]);
        p = text_buffer::put(p, kChange[c], kLength[c]);
    }
    p = put_field(p, r.log2_fold_change[i]);
    p = put_field(p, r.log2_mean_cpm[i]);
    p = failed ? put_na(p) : put_field_10(p, r.log10_p[i]);
    *p++ = '\n';
    return p;
}

// Formatting is most of a run's work: each thread keeps the formatted
// results of the pairs it saw last.
struct formatted {
    static constexpr size_t TEXT = 160;  // longer results are not kept (none are: at most 132)
    uint8_t length;
    char text[TEXT];
};

struct row_cache {
    pair_cache<formatted, 11> cache;

    // Writes the results of row i at p (room for RESULTS bytes).
    char *put(char *p, const table &t, const table_result &r, output_columns columns, size_t i) {
        const uint64_t key = pair_key(t.x[i], t.y[i]);
        auto &slot = cache.slot(key);
        formatted &e = slot.value;
        if (slot.key == key) return text_buffer::put(p, e.text, e.length);
        char *end = put_results(p, r, columns, i);
        const size_t length = static_cast<size_t>(end - p);
        if (length <= formatted::TEXT) {
            slot.key = key;
            e.length = static_cast<uint8_t>(length);
            std::memcpy(e.text, p, length);
        }
        return end;
    }
};

void append_row(text_buffer &out, const table &t, const table_result &r, output_columns columns,
                size_t i, row_cache &cache) {
    size_t len, kept_len = 0;
    const char *id = t.id(i, &len);
    const char *kept = t.kept_names.empty() ? nullptr : t.kept(i, &kept_len);
    char *p = out.room(len + 1 + kept_len + 2 * 12 + RESULTS);
    p = text_buffer::put(p, id, len);
    if (kept) {
        *p++ = '\t';
        p = text_buffer::put(p, kept, kept_len);
    }
    p = put_field(p, t.x[i]);
    p = put_field(p, t.y[i]);
    out.advance(cache.put(p, t, r, columns, i));
}

bool write_all(FILE *f, const char *s, size_t n) { return std::fwrite(s, 1, n, f) == n; }

// Appends the rows [begin, end) of the table.
void format_rows(text_buffer &out, const table &t, const table_result &r, output_columns columns,
                 size_t begin, size_t end, row_cache &cache) {
    for (size_t i = begin; i < end; i++) append_row(out, t, r, columns, i, cache);
}

// Pieces of the table formatted by worker threads, a window of them at a
// time, and written in order by the calling thread as they are done.
//
// The header goes out with the first rows, once the whole first window is
// formatted: a run that fails while the memory for it is taken (the
// workers' caches, the window's texts) writes nothing; later pieces reuse
// that memory.
class ordered_writer {
public:
    ordered_writer(FILE *f, const std::string &header, const table &t, const table_result &r,
                   output_columns columns, size_t rows)
        : f_(f), header_(header), t_(t), r_(r), columns_(columns), rows_(rows),
          pieces_((t.size() + rows - 1) / rows) {}

    // false when a write failed; throws what a worker threw. Runs the
    // pieces on this thread alone when no worker can be started.
    bool run(int workers) {
        slots_.resize(2 * static_cast<size_t>(workers) + 2);
        ready_.assign(slots_.size(), 0);
        std::vector<row_cache> caches(static_cast<size_t>(workers));
        std::vector<std::thread> pool;
        try {  // as many workers as can be started
            for (size_t w = 0; w < caches.size(); w++)
                pool.emplace_back([this, &caches, w] { work(caches[w]); });
        } catch (const std::system_error &) {
        } catch (const std::bad_alloc &) {
        }
        if (pool.empty()) return serial();
        {
            const size_t first = std::min(pieces_, slots_.size());
            std::unique_lock<std::mutex> hold(lock_);
            done_.wait(hold, [&] {
                return error_ || std::all_of(ready_.begin(), ready_.begin() + static_cast<long>(first),
                                             [](char r) { return r != 0; });
            });
        }
        bool ok = true;
        for (size_t k = 0; k < pieces_ && ok; k++) {
            const size_t s = k % slots_.size();
            {
                std::unique_lock<std::mutex> hold(lock_);
                done_.wait(hold, [&] { return ready_[s] || error_; });
                if (error_) break;
            }
            ok = (k > 0 || write_all(f_, header_.data(), header_.size())) &&
                 write_all(f_, slots_[s].data(), slots_[s].size());
            {
                std::lock_guard<std::mutex> hold(lock_);
                ready_[s] = 0;
                written_ = k + 1;
                if (!ok) stop_ = true;
            }
            free_.notify_one();  // one more piece may be formatted
        }
        {
            std::lock_guard<std::mutex> hold(lock_);
            stop_ = true;
        }
        free_.notify_all();
        for (std::thread &th : pool) th.join();
        if (error_) std::rethrow_exception(error_);
        return ok;
    }

    // On this thread, a window of 16 pieces at a time.
    bool serial() {
        text_buffer out;
        row_cache cache;
        for (size_t k = 0; k < pieces_; k++) {
            format_rows(out, t_, r_, columns_, k * rows_, std::min(t_.size(), (k + 1) * rows_), cache);
            if (k % 16 != 15 && k + 1 < pieces_) continue;
            if ((k < 16 && !write_all(f_, header_.data(), header_.size())) ||
                !write_all(f_, out.data(), out.size()))
                return false;
            out.clear();
        }
        return true;
    }

private:
    void work(row_cache &cache) {
        try {
            for (;;) {
                size_t k;
                {
                    std::unique_lock<std::mutex> hold(lock_);
                    free_.wait(hold, [&] {
                        return stop_ || next_ >= pieces_ || next_ < written_ + slots_.size();
                    });
                    if (stop_ || next_ >= pieces_) return;
                    k = next_++;
                }
                const size_t s = k % slots_.size();
                slots_[s].clear();
                format_rows(slots_[s], t_, r_, columns_, k * rows_,
                            std::min(t_.size(), (k + 1) * rows_), cache);
                {
                    std::lock_guard<std::mutex> hold(lock_);
                    ready_[s] = 1;
                }
                done_.notify_one();  // the writer, who alone waits for it
            }
        } catch (...) {
            {
                std::lock_guard<std::mutex> hold(lock_);
                if (!error_) error_ = std::current_exception();
                stop_ = true;
            }
            done_.notify_one();
            free_.notify_all();
        }
    }

    FILE *f_;
    const std::string &header_;
    const table &t_;
    const table_result &r_;
    const output_columns columns_;
    const size_t rows_, pieces_;
    std::vector<text_buffer> slots_;  // piece k is formatted in slot k % size
    std::mutex lock_;
    std::condition_variable free_;  // workers wait here for a slot
    std::condition_variable done_;  // the writer waits here for its piece
    std::vector<char> ready_;  // slot holds its piece, formatted
    size_t next_ = 0;          // the next piece to format
    size_t written_ = 0;       // pieces written
    bool stop_ = false;
    std::exception_ptr error_;
};

}  // namespace

bool write_table(FILE *f, const table &t, const table_result &r, output_columns columns,
                 int threads, size_t rows, bool with_header) {
    std::string header = "id";
    for (const std::string &name : t.kept_names) header += "\t" + name;
    header += "\tx\ty\tp_lower\tp_upper\tp_two_sided\tq_value";
    if (columns.bounds) header += "\tlower\tupper";
    if (columns.change) header += "\tchange";
    header += "\tlog2_fold_change\tlog2_mean_cpm\tlog10_p\n";
    if (!with_header) header.clear();
    if (rows == 0) rows = 1;
    const size_t pieces = (t.size() + rows - 1) / rows;
    ordered_writer writer(f, header, t, r, columns, rows);
    bool ok;
    if (pieces == 0)
        ok = write_all(f, header.data(), header.size());
    else if (threads <= 1 || pieces == 1)
        ok = writer.serial();
    else
        ok = writer.run(static_cast<int>(std::min<size_t>(static_cast<size_t>(threads), pieces)));
    return ok && std::fflush(f) == 0 && !std::ferror(f);
}
