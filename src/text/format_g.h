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

// Writes v as "%g" would, at out (room for 32 characters); returns the end.
// Emscripten's libc++ has no floating-point to_chars: the WebAssembly
// build (web/build.sh) writes through snprintf, which gives the same bytes.
inline char *format_g(char *out, double v) {
#ifdef __EMSCRIPTEN__
    return out + std::snprintf(out, 32, "%g", v);
#else
    if (!std::isfinite(v)) return out + std::snprintf(out, 32, "%g", v);
    return std::to_chars(out, out + 32, v, std::chars_format::general, 6).ptr;
#endif
}

// Writes v as "%.10g" would, at out (room for 32 characters); returns the end.
inline char *format_g10(char *out, double v) {
#ifdef __EMSCRIPTEN__
    return out + std::snprintf(out, 32, "%.10g", v);
#else
    if (!std::isfinite(v)) return out + std::snprintf(out, 32, "%.10g", v);
    return std::to_chars(out, out + 32, v, std::chars_format::general, 10).ptr;
#endif
}

#endif
