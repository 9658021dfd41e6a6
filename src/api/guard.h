// The shell around every exported call: no C++ exception may cross the C
// interface, so each call runs inside call_guarded, which turns an exception
// into a failure result with a message.
#pragma once

#include <exception>
#include <new>

#include "base/error.h"

namespace vellix {

template <class R, class F>
R call_guarded(R fail, F&& body) noexcept {
    try {
        return body();
    } catch (const std::bad_alloc&) {
        set_error(ErrorKind::limit, "out of memory");
    } catch (...) {
        set_error(ErrorKind::internal, "internal error");
    }
    return fail;
}

}  // namespace vellix
