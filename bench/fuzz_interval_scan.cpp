// libFuzzer target: the fast interval scan must give exactly what the
// step-by-step scan gives, and with the extended iteration limit it must
// give the same from a neighbour's bounds as from scratch. The input bytes
// choose x, the significance (raw bits, or one of the edge values), the
// library sizes and the neighbour; inputs whose step-by-step scan would be
// long are skipped, so that every run is quick. Built and run by
// bench/fuzz.sh.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "lib/scan/interval_scan.h"
#include "lib/scan/tails.h"

using namespace quorvel;
using namespace quorvel::detail;

namespace {

template <class T> T take(const uint8_t *&data, size_t &size) {
    T v{};
    const size_t n = size < sizeof v ? size : sizeof v;
    std::memcpy(&v, data, n);
    data += n;
    size -= n;
    return v;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const int32_t x = static_cast<int32_t>(take<uint16_t>(data, size) % 20000);
    const uint8_t how = take<uint8_t>(data, size);
    double sig;
    switch (how % 8) {
    case 0: sig = 2; break;
    case 1: sig = std::nextafter(2.0, 0.0) - (how >> 3) * 0x1p-52; break;
    case 2: sig = std::ldexp(1.0, -(how >> 3) * 34); break;  // down to subnormal
    case 3: sig = 1 + (how >> 3) / 32.0; break;
    default: sig = take<double>(data, size);
    }
    const int32_t n1 = static_cast<int32_t>(take<uint16_t>(data, size) % 4000);
    const int32_t n2 = static_cast<int32_t>(take<uint16_t>(data, size) % 4000);
    const int32_t before = static_cast<int32_t>(take<uint16_t>(data, size) % 5000);
    const double p = library_ratio(n1, n2);
    // Only scans that end, and end soon.
    if (!(sig / 2.0 > 0) || !(p > 0 && p <= 1) || (x + 1) / p > 20000) return 0;
    const scan_result fast = scan_fast(x, sig, p);
    const scan_result slow = scan_step_by_step(x, sig, p);
    if (fast.lower != slow.lower || fast.upper != slow.upper || fast.status != slow.status) {
        std::fprintf(stderr,
                     "mismatch: -xvalue %d -sig %.17g -diff %d %d: fast %d--%d (%d), "
                     "step by step %d--%d (%d)\n",
                     x, sig, n1, n2, fast.lower, fast.upper, static_cast<int>(fast.status), slow.lower, slow.upper,
                     static_cast<int>(slow.status));
        std::abort();
    }
    if (x > before && sig < 1) {
        const scan_hint hint{x - before, scan_fast(x - before, sig, p, extended_tails)};
        const scan_result fresh = scan_fast(x, sig, p, extended_tails);
        const scan_result hinted = scan_fast(x, sig, p, extended_tails, &hint);
        if (fresh.lower != hinted.lower || fresh.upper != hinted.upper ||
            fresh.status != hinted.status) {
            std::fprintf(stderr,
                         "mismatch from the bounds of x = %d: -xvalue %d -sig %.17g -diff %d %d: "
                         "%d--%d (%d), from scratch %d--%d (%d)\n",
                         x - before, x, sig, n1, n2, hinted.lower, hinted.upper, hinted.status,
                         fresh.lower, fresh.upper, fresh.status);
            std::abort();
        }
    }
    return 0;
}
