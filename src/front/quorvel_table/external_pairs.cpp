#include "front/quorvel_table/external_pairs.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "front/quorvel_table/table_messages.h"
#include "input/external_sort.h"
#include "util/pair_cache.h"

namespace {

using quorvel::detail::pair_key;

struct pair_count {
    uint64_t key;  // pair_key(x, y)
    uint64_t count;
};
struct by_pair {
    bool operator()(const pair_count &a, const pair_count &b) const { return a.key < b.key; }
};

// An item of the k-th part (its row among the part's items) and its pair.
struct item_pair {
    uint64_t key;
    uint32_t part, row;
};
struct by_item_pair {
    bool operator()(const item_pair &a, const item_pair &b) const { return a.key < b.key; }
};

// A pair's p-value in the correction, its place among the pairs and its weight.
struct p_record {
    double p;
    uint64_t rank, weight;
};
// From the largest p-value down, equal ones from the last pair down: the
// order in which the q-values' walk meets them in memory.
struct downwards {
    bool operator()(const p_record &a, const p_record &b) const {
        return a.p > b.p || (a.p == b.p && a.rank > b.rank);
    }
};

struct rank_q {
    uint64_t rank;
    double q;
};
struct by_rank {
    bool operator()(const rank_q &a, const rank_q &b) const { return a.rank < b.rank; }
};

// A pair's row, and an item's (row: its place in its part).
struct pair_row {
    double p_lower, p_upper, p_two_sided, q_value, log2_fold_change, log2_mean_cpm, log10_p;
    int32_t lower, upper;
    uint32_t row;
    uint8_t call, flags;
};

// The columns a pair table's results have.
constexpr unsigned has_p_lower = 1, has_p_upper = 2, has_p_two_sided = 4, has_log2_fold_change = 8,
                   has_log2_mean_cpm = 16, has_log10_p = 32, has_bounds = 64, has_calls = 128,
                   has_flags = 256;

// What a pair takes while its piece is worked (its pair, its results,
// the library's working space); and while the whole table is held for the
// upper quartiles or TMM's plan.
constexpr uint64_t kPiecePairBytes = 200, kHeldPairBytes = 48;

[[noreturn]] void input_changed(const table &t) {
    die("%s: the pairs (x, y) of the later reading are not the first's: the input changed while it "
        "was read",
        file_list(t).c_str());
}

}  // namespace

struct external_pairs::files {
    std::unique_ptr<external_sort<pair_count, by_pair>> runs;
    std::unique_ptr<record_file<pair_count>> pairs;
    std::unique_ptr<record_file<pair_row>> rows;
    std::unique_ptr<temp_file> items;  // each part's items' rows, part after part
    std::vector<pair_row> part_rows;   // a part's items' rows, as read
};

external_pairs::external_pairs(const std::string &folder, uint64_t room, int threads)
    : folder_(folder), room_(room), threads_(threads), f_(new files) {
    f_->runs.reset(new external_sort<pair_count, by_pair>(folder_, static_cast<size_t>(room_ / 4), threads));
}

external_pairs::~external_pairs() = default;

void external_pairs::spill(quorvel::detail::pair_counter *counter) {
    counter->each([&](uint64_t key, uint64_t count) { f_->runs->add(pair_count{key, count}); });
    counter->clear();
    f_->runs->to_runs();
}

void external_pairs::each_pair(const std::function<void(int32_t, int32_t, uint64_t)> &each) {
    bool any = false;
    pair_count at{0, 0};
    auto emit = [&] {
        each(static_cast<int32_t>(at.key >> 32), static_cast<int32_t>(at.key & 0xffffffffu), at.count);
    };
    f_->runs->merge([&](const pair_count &c) {
        if (any && c.key == at.key) {
            at.count += c.count;
            return;
        }
        if (any) emit();
        at = c;
        any = true;
    });
    if (any) emit();
}

quorvel::status external_pairs::prepare(const memory_plan &plan,
                                        const quorvel::table_options &to, passes &input,
                                        uint64_t items_read, quorvel::table_result *rows) {
    using quorvel::status;
    // Records read or written at once: a 64th of the room, at least 256.
    auto io = [&](size_t bytes) { return std::max<size_t>(static_cast<size_t>(room_ / 64 / bytes), 256); };
    // Each sort's buffer, and each piece's pairs: at most three at once.
    const size_t share = static_cast<size_t>(room_ / 4);

    // The runs merged into the pair table, equal pairs' counts added.
    f_->pairs.reset(new record_file<pair_count>(folder_, io(sizeof(pair_count))));
    each_pair([&](int32_t x, int32_t y, uint64_t count) {
        f_->pairs->append(pair_count{pair_key(x, y), count});
        uint64_t t;
        overflowed_ |= __builtin_mul_overflow(count, static_cast<uint64_t>(x), &t) ||
                       __builtin_add_overflow(totals_[0], t, &totals_[0]);
        overflowed_ |= __builtin_mul_overflow(count, static_cast<uint64_t>(y), &t) ||
                       __builtin_add_overflow(totals_[1], t, &totals_[1]);
    });
    f_->runs.reset();
    f_->pairs->release();
    distinct_ = f_->pairs->size();

    // The sizes: from the totals, or from the whole pair table held.
    quorvel::table_sizes sizes;
    quorvel::tmm_plan tmm;
    status st;
    const bool by_tmm = to.norm == quorvel::normalisation::tmm;
    if (to.norm == quorvel::normalisation::total) {
        st = quorvel::total_sizes(totals_[0], totals_[1], overflowed_, to, &sizes);
    } else {
        if (distinct_ * kHeldPairBytes > room_)
            die("%llu distinct pairs (x, y) need more memory than %s (%s) leaves them for -norm %s "
                "(about %llu bytes a pair): give more with -memory SIZE",
                static_cast<unsigned long long>(distinct_), plan.bound_text.c_str(),
                memory_text(plan.bound).c_str(), by_tmm ? "tmm" : "upper-quartile",
                static_cast<unsigned long long>(kHeldPairBytes));
        quorvel::pair_table whole;
        whole.x.resize(distinct_);
        whole.y.resize(distinct_);
        whole.count.resize(distinct_);
        record_file<pair_count>::reader in(*f_->pairs, 0, distinct_, io(sizeof(pair_count)));
        for (uint64_t i = 0; i < distinct_; i++, in.pop()) {
            whole.x[i] = static_cast<int32_t>(in.peek().key >> 32);
            whole.y[i] = static_cast<int32_t>(in.peek().key & 0xffffffffu);
            whole.count[i] = in.peek().count;
        }
        if (by_tmm) {
            st = quorvel::tmm_plan_of(whole, to, &tmm);
            sizes.n1 = tmm.n1;
            sizes.n2 = tmm.n2;
        } else {
            st = quorvel::pair_sizes(whole, to, &sizes);
        }
    }
    rows->n1 = sizes.n1;
    rows->n2 = sizes.n2;
    if (st != status::ok) return st;

    // The second pass: each item's pair (and TMM's sums, in the items' order),
    // and the parts as the later passes read them.
    external_sort<item_pair, by_item_pair> items(folder_, share, to.threads);
    {
        quorvel::tmm_sums sums;
        table t;
        uint64_t seen = 0;
        input.run(true, &t, [&](const table &p) {
            if (by_tmm) quorvel::tmm_add(tmm, p.x.data(), p.y.data(), p.size(), &sums);
            const uint32_t part = static_cast<uint32_t>(part_items_.size());
            for (size_t i = 0; i < p.size(); i++)
                items.add(item_pair{pair_key(p.x[i], p.y[i]), part, static_cast<uint32_t>(i)});
            part_items_.push_back(p.size());
            seen += p.size();
        });
        if (seen != items_read) input_changed(t);
        if (by_tmm) sizes = quorvel::tmm_sizes(tmm, sums);
        items.settle();
    }
    part_begin_.assign(part_items_.size() + 1, 0);
    for (size_t k = 0; k < part_items_.size(); k++) part_begin_[k + 1] = part_begin_[k] + part_items_[k];
    rows->n1 = sizes.n1;
    rows->n2 = sizes.n2;
    rows->size1 = sizes.size1;
    rows->size2 = sizes.size2;

    // Each piece of pairs' rows, in the pairs' order; the p-values of those
    // in the correction to the sort.
    f_->rows.reset(new record_file<pair_row>(folder_, io(sizeof(pair_row))));
    external_sort<p_record, downwards> ps(folder_, share, to.threads);
    uint64_t weights = 0, left = 0;
    {
        const size_t piece_pairs = std::max<size_t>(static_cast<size_t>(share / kPiecePairBytes), 1024);
        record_file<pair_count>::reader in(*f_->pairs, 0, distinct_, io(sizeof(pair_count)));
        quorvel::pair_table piece;
        quorvel::table_result r;
        uint64_t rank = 0;
        for (bool first = true; !in.done(); first = false) {
            piece.x.clear();
            piece.y.clear();
            piece.count.clear();
            for (; !in.done() && piece.x.size() < piece_pairs; in.pop()) {
                piece.x.push_back(static_cast<int32_t>(in.peek().key >> 32));
                piece.y.push_back(static_cast<int32_t>(in.peek().key & 0xffffffffu));
                piece.count.push_back(in.peek().count);
            }
            st = quorvel::compute_pair_rows(piece, to, sizes, &r);
            if (st != status::ok) return st;
            if (first) {
                rows->size1 = r.size1;
                rows->size2 = r.size2;
                present_ = (r.p_lower.empty() ? 0u : has_p_lower) | (r.p_upper.empty() ? 0u : has_p_upper) |
                           (r.p_two_sided.empty() ? 0u : has_p_two_sided) |
                           (r.log2_fold_change.empty() ? 0u : has_log2_fold_change) |
                           (r.log2_mean_cpm.empty() ? 0u : has_log2_mean_cpm) |
                           (r.log10_p.empty() ? 0u : has_log10_p) | (r.lower.empty() ? 0u : has_bounds) |
                           (r.calls.empty() && !(to.fdr > 0) ? 0u : has_calls) |
                           (r.flags.empty() ? 0u : has_flags);
            }
            left += r.left_out;
            const double nan = std::numeric_limits<double>::quiet_NaN();
            auto of = [nan](const std::vector<double> &v, size_t i) { return v.empty() ? nan : v[i]; };
            for (size_t i = 0; i < piece.x.size(); i++, rank++) {
                pair_row row{of(r.p_lower, i), of(r.p_upper, i), of(r.p_two_sided, i), nan,
                             of(r.log2_fold_change, i), of(r.log2_mean_cpm, i), of(r.log10_p, i),
                             r.lower.empty() ? -1 : r.lower[i], r.upper.empty() ? -1 : r.upper[i], 0,
                             static_cast<uint8_t>(r.calls.empty() ? quorvel::change::na : r.calls[i]),
                             r.flags[i]};
                f_->rows->append(row);
                const uint64_t w = quorvel::correction_weight(r.flags[i], piece.count[i]);
                if (w) ps.add(p_record{r.p_two_sided[i], rank, w});
                weights += w;
            }
        }
        f_->rows->release();
    }
    rows->left_out = static_cast<size_t>(left);
    if (present_ & has_calls) rows->calls.assign(1, quorvel::change::none);  // (calls are made)

    // The q-values from the largest p-value down, then by the pairs' order.
    external_sort<rank_q, by_rank> qs(folder_, share, to.threads);
    {
        quorvel::bh_descent walk(weights);
        ps.merge([&](const p_record &p) { qs.add(rank_q{p.rank, walk.next(p.p, p.weight)}); });
    }
    ps = external_sort<p_record, downwards>(folder_, 0);
    qs.settle();

    // Each pair's row with its q-value (and its call by it), in the pairs' order.
    std::unique_ptr<record_file<pair_row>> done(new record_file<pair_row>(folder_, io(sizeof(pair_row))));
    {
        record_file<pair_row>::reader in(*f_->rows, 0, distinct_, io(sizeof(pair_row)));
        uint64_t rank = 0;
        auto pass_to = [&](uint64_t until, const double *q) {
            for (; rank < until; rank++, in.pop()) {
                pair_row row = in.peek();
                if (q && rank + 1 == until) row.q_value = *q;
                if (to.fdr > 0)
                    row.call = static_cast<uint8_t>(
                        quorvel::fdr_call(row.flags, row.q_value, row.p_lower, row.p_upper, to.fdr));
                done->append(row);
            }
        };
        qs.merge([&](const rank_q &q) { pass_to(q.rank + 1, &q.q); });
        pass_to(distinct_, nullptr);
    }
    done->release();
    f_->rows = std::move(done);
    qs = external_sort<rank_q, by_rank>(folder_, 0);

    // Each item's row, by a merge of the items sorted by their pairs with
    // the pairs' rows; to its part's place, each part's in a buffer of its own.
    f_->items.reset(new temp_file(folder_));
    {
        const size_t parts = part_items_.size();
        const size_t buffer = std::max<size_t>(share / (parts * sizeof(pair_row)), 16);
        std::vector<std::vector<pair_row>> held(parts);
        std::vector<uint64_t> placed(parts, 0);
        auto write = [&](size_t k) {
            f_->items->write_at((part_begin_[k] + placed[k]) * sizeof(pair_row), held[k].data(),
                                held[k].size() * sizeof(pair_row));
            placed[k] += held[k].size();
            held[k].clear();
        };
        record_file<pair_count>::reader keys(*f_->pairs, 0, distinct_, io(sizeof(pair_count)));
        record_file<pair_row>::reader in(*f_->rows, 0, distinct_, io(sizeof(pair_row)));
        items.merge([&](const item_pair &item) {
            while (!keys.done() && keys.peek().key < item.key) {
                keys.pop();
                in.pop();
            }
            if (keys.done() || keys.peek().key != item.key)
                die("the pairs (x, y) of the later reading are not the first's: the input changed while "
                    "it was read");
            pair_row row = in.peek();
            row.row = item.row;
            std::vector<pair_row> &h = held[item.part];
            if (h.capacity() < buffer) h.reserve(buffer);
            h.push_back(row);
            if (h.size() == buffer) write(item.part);
        });
        for (size_t k = 0; k < parts; k++)
            if (!held[k].empty()) write(k);
    }
    f_->rows.reset();
    f_->pairs.reset();
    return status::ok;
}

void external_pairs::results(size_t k, const table &t, quorvel::table_result *r) {
    const size_t n = t.size();
    if (k >= part_items_.size() || n != part_items_[k]) input_changed(t);
    std::vector<pair_row> &got = f_->part_rows;
    got.resize(n);
    f_->items->read_at(part_begin_[k] * sizeof(pair_row), got.data(), n * sizeof(pair_row));
    auto size = [&](unsigned column, auto *v) { v->resize(present_ & column ? n : 0); };
    size(has_p_lower, &r->p_lower);
    size(has_p_upper, &r->p_upper);
    size(has_p_two_sided, &r->p_two_sided);
    size(~0u, &r->q_value);
    size(has_log2_fold_change, &r->log2_fold_change);
    size(has_log2_mean_cpm, &r->log2_mean_cpm);
    size(has_log10_p, &r->log10_p);
    size(has_bounds, &r->lower);
    size(has_bounds, &r->upper);
    size(has_calls, &r->calls);
    size(has_flags, &r->flags);
    // (each item's row to its place: the places differ, the threads share none)
    quorvel::parallel_for(n, threads_, [&](size_t b, size_t e) {
    for (size_t j = b; j < e; j++) {
        const pair_row &g = got[j];
        const size_t i = g.row;
        if (present_ & has_p_lower) r->p_lower[i] = g.p_lower;
        if (present_ & has_p_upper) r->p_upper[i] = g.p_upper;
        if (present_ & has_p_two_sided) r->p_two_sided[i] = g.p_two_sided;
        r->q_value[i] = g.q_value;
        if (present_ & has_log2_fold_change) r->log2_fold_change[i] = g.log2_fold_change;
        if (present_ & has_log2_mean_cpm) r->log2_mean_cpm[i] = g.log2_mean_cpm;
        if (present_ & has_log10_p) r->log10_p[i] = g.log10_p;
        if (present_ & has_bounds) {
            r->lower[i] = g.lower;
            r->upper[i] = g.upper;
        }
        if (present_ & has_calls) r->calls[i] = static_cast<quorvel::change>(g.call);
        if (present_ & has_flags) r->flags[i] = g.flags;
    }
    });
}
