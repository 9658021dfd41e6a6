// The image is the fixture's bytes; "fixture.pdf" names it in messages.
#include "support/load_fixture.h"

#include <vector>

#include "base/error.h"

namespace vtest {

::testing::AssertionResult load_fixture(const std::string& pdf, vellix::PdfDoc& doc) {
    if (vellix::doc_load_image(std::vector<std::uint8_t>(pdf.begin(), pdf.end()), "fixture.pdf",
                               doc))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << vellix::error_text();
}

}  // namespace vtest
