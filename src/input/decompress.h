// gzip input, recognised by its content: one member or many (bgzip writes
// blocks of 64 KiB, each a member of its own, which are decompressed in
// parallel). Built on libdeflate where the build found it; without it gzip
// input is refused with a message saying so.
#ifndef QUORVEL_DECOMPRESS_H
#define QUORVEL_DECOMPRESS_H

#include <cstddef>
#include <string>
#include <vector>

// Starts with the gzip magic bytes.
bool is_gzip(const char *data, size_t size);

// Whether this build can decompress gzip.
bool gzip_supported();

// Decompresses every member of [data, data + size) into *out, on up to
// `threads` threads where the members' sizes are known in advance (bgzip).
// On a damaged or truncated file returns false with *error.
bool gunzip(const char *data, size_t size, std::vector<char> *out, std::string *error,
            int threads);

#endif
