// The exported C calls: thin noexcept shells around the library's internals.
#include "vellix.h"

#include "api/calls.h"
#include "api/guard.h"
#include "base/error.h"

// C linkage keeps the names unmangled for C callers, and default visibility keeps them exported
// even if the library is built with hidden symbols.
#define VELLIX_EXPORT extern "C" __attribute__((visibility("default")))

VELLIX_EXPORT int vellix_init(void) {
    vellix::clear_error();
    return 1;
}

VELLIX_EXPORT void vellix_cleanup(void) {
    vellix::clear_error();
}

// Needs no guard: error_text is noexcept and only hands out the buffer's address, so reading a
// message does not empty it.
VELLIX_EXPORT const char* vellix_last_error(void) {
    return vellix::error_text();
}

// The leading 0 is the result when the body throws, and its type also fixes the guard's return
// type as int.
VELLIX_EXPORT int vellix_to_size(const char* in_path, const char* out_path, int target_size) {
    return vellix::call_guarded(
        0, [&] { return vellix::scale_to_size(in_path, out_path, target_size) ? 1 : 0; });
}

VELLIX_EXPORT int vellix_percent(const char* in_path, const char* out_path, float percent) {
    return vellix::call_guarded(
        0, [&] { return vellix::scale_percent(in_path, out_path, percent) ? 1 : 0; });
}

VELLIX_EXPORT int vellix_custom(const char* in_path, const char* out_path, float width_pt,
                                float height_pt) {
    return vellix::call_guarded(
        0, [&] { return vellix::scale_custom(in_path, out_path, width_pt, height_pt) ? 1 : 0; });
}

// The cast matters: a bare nullptr would make the guard's return type std::nullptr_t, to which the
// report's const char* does not convert.
VELLIX_EXPORT const char* vellix_page_size(const char* in_path, int page) {
    return vellix::call_guarded(static_cast<const char*>(nullptr),
                                [&] { return vellix::page_size_report(in_path, page); });
}
