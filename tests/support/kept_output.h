// A kept document written from a fixture and read back, for the tests that
// look into the output's objects: its text, the loaded output, the writer's
// report, and the values of its objects.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "lex/editable_value.h"
#include "load/doc.h"
#include "write/keep_report.h"
#include "write/scale_doc.h"

namespace vtest {

struct KeptOutput {
    vellix::PdfDoc doc;
    std::string text;
    vellix::KeepReport report;

    // The value of object num (a stream's dictionary); null when absent.
    vellix::EditableValue object(std::int64_t num) const;
    // The object a reference value names; null for anything else.
    vellix::EditableValue deref(const vellix::EditableValue* ref) const;
    // Whether the report lists part among what was dropped.
    bool dropped(const std::string& part) const;
};

// Writes in (its pages already chosen) to target as options say, with the
// report into out.report, and loads the output back into out.
::testing::AssertionResult write_kept(vellix::PdfDoc& in, const vellix::ScaleTarget& target,
                                      vellix::ScaleOptions options, KeptOutput& out);

// The options of a kept document with live annotations, as the command's.
vellix::ScaleOptions kept_options();

// qpdf --check passes on pdf without a warning (skipped where qpdf is missing).
void expect_qpdf_clean(const std::string& pdf);

}  // namespace vtest
