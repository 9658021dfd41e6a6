// Fuzz target: the page-size report (the call behind the exported one), on a
// memory file. The first byte picks a third page number to ask for besides 1 and 2.
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "api/calls.h"
#include "base/error.h"
#include "fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const int fd = memfd_create("fuzz_page_size", MFD_CLOEXEC);
    static const std::string path = "/proc/self/fd/" + std::to_string(fd);
    vfuzz::check(fd >= 0 && ftruncate(fd, 0) == 0, "memory file");
    vfuzz::check(pwrite(fd, data, size, 0) == static_cast<ssize_t>(size), "memory file write");
    for (const int page : {1, 2, size > 0 ? 1 + data[0] % 16 : 3}) {
        const char* r = vellix::page_size_report(path.c_str(), page);
        const std::string_view json = r ? r : "";
        vfuzz::check(r || vellix::error_text()[0] != '\0', "a failure has a message");
        vfuzz::check(!r || (json.starts_with("{\"width_pt\":") && json.ends_with("\"}")),
                     "report shape");
        vfuzz::check(json.find("inf") == json.npos && json.find("nan") == json.npos,
                     "finite sizes in the report");
    }
    return 0;
}
