// Loading one input of the command: a file, a pipe, or standard input ("-"),
// read once into memory and handed to the loader.
#pragma once

#include <string>

#include "base/error.h"
#include "load/doc.h"

namespace vellix::cli {

// Loads the input into doc. No failure on success, else its kind and the
// words the failure line shows ("cannot open: No such file or directory").
Failure load_input(const std::string& name, PdfDoc& doc, const LoadOptions& load);

}  // namespace vellix::cli
