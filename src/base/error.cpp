// The per-thread error text. A host that calls from several threads gets each
// thread's own message, so it is thread_local rather than one process buffer.
#include "base/error.h"

#include <cstdarg>
#include <cstdio>

namespace vellix {
namespace {
thread_local char g_err[kErrorTextSize];
}

void set_error(const char* fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    // vsnprintf cuts at the buffer size and always terminates.
    std::vsnprintf(g_err, sizeof g_err, fmt, ap);
    va_end(ap);
}

void clear_error() noexcept {
    g_err[0] = '\0';
}

const char* error_text() noexcept {
    return g_err;
}

}  // namespace vellix
