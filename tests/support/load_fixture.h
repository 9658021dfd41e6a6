// A fixture's text loaded as a document, for the tests that start from one.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "load/doc.h"

namespace vtest {

// Success, or a failure that carries the loader's message:
// ASSERT_TRUE(vtest::load_fixture(pdf, doc)).
::testing::AssertionResult load_fixture(const std::string& pdf, vellix::PdfDoc& doc);

}  // namespace vtest
