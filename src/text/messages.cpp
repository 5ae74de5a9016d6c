/*
 * Each function fills the caller's buffer with one snprintf call and returns that same pointer, so
 * the call can itself be an argument to a print.
 */
#include "text/messages.h"

#include <cstdio>
#include <cstring>

const char *bad_significance_text(char *buf, size_t size, const char *sig_word,
                                  bool below_one) {
    std::snprintf(buf, size, "-sig %s: the significance must be a number greater than 0%s",
                  sig_word, below_one ? " and less than 1" : "");
    return buf;
}

const char *tiny_significance_text(char *buf, size_t size, const char *sig_word) {
    // Halving the smallest positive double, about 4.9e-324, is a tie that rounds to even, giving
    // 0.
    std::snprintf(buf, size, "-sig %s: the significance is too small: half of it is 0",
                  sig_word);
    return buf;
}

const char *empty_library_text(char *buf, size_t size, const char *sizes, int library,
                               const char *sig_word) {
    // Only a null sig_word picks the short text; an empty string still takes the long one.
    if (sig_word)
        std::snprintf(buf, size,
                      "%s: library %d is empty, so no count in library 2 is significant at "
                      "-sig %s",
                      sizes, library, sig_word);
    else
        std::snprintf(buf, size, "%s: library %d is empty", sizes, library);
    return buf;
}

const char *no_upper_bound_text(char *buf, size_t size, int32_t x, const char *sig_word,
                                const char *sizes) {
    std::snprintf(buf, size, "no upper bound for x = %d at -sig %s with %s: it would lie above %d",
                  x, sig_word, sizes, INT32_MAX);
    return buf;
}

const char *write_failed_text(char *buf, size_t size, const char *what, int err) {
    // err is passed in, not read from errno here, so calls made since the failure cannot change
    // the reason reported.
    std::snprintf(buf, size, "cannot write %s: %s", what, std::strerror(err));
    return buf;
}
