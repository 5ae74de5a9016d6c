// The status of the public entries whose work threw: within a catch (...)
// block, out_of_memory for std::bad_alloc and no_threads for a thread that
// could not be started (std::system_error); anything else is thrown on.
#ifndef QUORVEL_EXCEPTION_STATUS_H
#define QUORVEL_EXCEPTION_STATUS_H

#include <new>
#include <system_error>

#include <quorvel/quorvel.hpp>

namespace quorvel::detail {

inline status exception_status() {
    try {
        throw;
    } catch (const std::bad_alloc &) {
        return status::out_of_memory;
    } catch (const std::system_error &) {
        return status::no_threads;
    }
}

}  // namespace quorvel::detail

#endif
