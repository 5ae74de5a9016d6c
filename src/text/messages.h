// The texts of refusals and failures that more than one front end reports,
// in one place so that the tools word them alike. Each writes its text,
// without the program's name and without a newline, into buf (snprintf's
// rules: at most size bytes, always terminated) and returns buf. Nothing
// here allocates: quorvel uses them too.
#ifndef QUORVEL_MESSAGES_H
#define QUORVEL_MESSAGES_H

#include <cstddef>
#include <cstdint>

// Long enough for every text below with words of up to a few hundred bytes.
constexpr size_t MESSAGE_SIZE = 1024;

// "-sig 0: the significance must be a number greater than 0" and, where the
// significance must also be below 1, "... greater than 0 and less than 1".
const char *bad_significance_text(char *buf, size_t size, const char *sig_word,
                                  bool below_one);

// "-sig 4.9e-324: the significance is too small: half of it is 0"
const char *tiny_significance_text(char *buf, size_t size, const char *sig_word);

// "<sizes>: library 1 is empty", and with a significance word
// "<sizes>: library 1 is empty, so no count in library 2 is significant at -sig 0.05".
const char *empty_library_text(char *buf, size_t size, const char *sizes, int library,
                               const char *sig_word);

// "no upper bound for x = 10 at -sig 0.05 with <sizes>: it would lie above 2147483647"
const char *no_upper_bound_text(char *buf, size_t size, int32_t x, const char *sig_word,
                                const char *sizes);

// "cannot write <what>: <strerror(err)>"
const char *write_failed_text(char *buf, size_t size, const char *what, int err);

#endif
