// Encoders for the stream filters the reader decodes, to make test data and
// fixtures: plain and simple, no compression cleverness.
#pragma once

#include <string>

namespace vtest {

std::string ascii_hex_encode(const std::string& data);
// "~>" ends the data; 'z' stands for groups of four zeros.
std::string ascii85_encode(const std::string& data);
// Runs of three or more equal bytes repeated, the rest copied; 128 ends it.
std::string run_length_encode(const std::string& data);
// 9- to 12-bit codes starting with a clear code and ending with the end code;
// with clear_when_full false the table stays full and 12-bit codes go on.
std::string lzw_encode(const std::string& data, bool early_change = true,
                       bool clear_when_full = true);
// PNG rows of columns bytes (one color, 8 bits), each behind its filter type
// (0-4; 5 picks the types in turn).
std::string png_predict(const std::string& data, int columns, int type);
// TIFF predictor 2 for 8-bit samples of colors components.
std::string tiff_predict(const std::string& data, int colors, int columns);

}  // namespace vtest
