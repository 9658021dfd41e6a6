// Loading one input of the command: a file, a pipe, or standard input ("-"),
// read once into memory and handed to the loader.
#pragma once

#include <string>

#include "load/doc.h"

namespace vellix::cli {

// Loads the input into doc. Empty on success, else the reason in the words
// the failure line shows ("cannot open: No such file or directory").
std::string load_input(const std::string& name, PdfDoc& doc, const LoadOptions& load);

}  // namespace vellix::cli
