// The exported C calls: thin noexcept shells around the library's internals.
#include "vellix.h"

#include "api/error.h"
#include "api/guard.h"

#define VELLIX_EXPORT extern "C" __attribute__((visibility("default")))

VELLIX_EXPORT int vellix_init(void) {
    vellix::clear_error();
    return 1;
}

VELLIX_EXPORT void vellix_cleanup(void) { vellix::clear_error(); }

VELLIX_EXPORT const char* vellix_last_error(void) { return vellix::error_text(); }
