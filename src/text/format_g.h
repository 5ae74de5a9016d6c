// printf's "%g" (six significant digits, trailing zeros dropped) without
// printf's cost: std::to_chars in general format with precision 6 is
// defined by the C++ standard as that conversion, and it is exact like
// printf's. Values that
// are not finite go through snprintf, which spells them as printf does.
#ifndef QUORVEL_FORMAT_G_H
#define QUORVEL_FORMAT_G_H

#include <charconv>
#include <cmath>
#include <cstdio>

// Writes v as "%.<digits>g" would, at out (room for 32 characters);
// returns the end. Emscripten's libc++ has no floating-point to_chars: the
// WebAssembly build (web/build.sh) writes through snprintf, which gives the
// same bytes.
inline char *format_general(char *out, double v, int digits) {
#ifdef __EMSCRIPTEN__
    return out + std::snprintf(out, 32, "%.*g", digits, v);
#else
    if (!std::isfinite(v)) return out + std::snprintf(out, 32, "%.*g", digits, v);
    return std::to_chars(out, out + 32, v, std::chars_format::general, digits).ptr;
#endif
}

// As "%g" and as "%.10g".
inline char *format_g(char *out, double v) { return format_general(out, v, 6); }
inline char *format_g10(char *out, double v) { return format_general(out, v, 10); }

#endif
