// The library's calls behind the exported C shells: argument checks, loading,
// and the work of each call.
#pragma once

#include "load/load_options.h"
#include "write/scale_options.h"

namespace vellix {

// What the command chooses beyond the calls: how inputs load and how
// outputs are written. The defaults are the calls' own behaviour.
struct CommandChoices {
    LoadOptions load;
    ScaleOptions scale;
};

// Fits every page into one of the five standard papers (codes 0..4).
int scale_to_size(const char* in_path, const char* out_path, int target_size);
int scale_to_size(const char* in_path, const char* out_path, int target_size,
                  const CommandChoices& choices);

// Scales every page by percent / 100.
int scale_percent(const char* in_path, const char* out_path, float percent);
int scale_percent(const char* in_path, const char* out_path, float percent,
                  const CommandChoices& choices);

// Fits every page into width_pt x height_pt.
int scale_custom(const char* in_path, const char* out_path, float width_pt, float height_pt);
int scale_custom(const char* in_path, const char* out_path, float width_pt, float height_pt,
                 const CommandChoices& choices);

// The JSON report on one page, in the calling thread's report buffer; null on failure.
const char* page_size_report(const char* in_path, int page);
// The same loaded with options; a decrypted input's report also names its
// encryption: ..."size":"A4","encrypted":"AES-256 (R6)"}.
const char* page_size_report(const char* in_path, int page, const LoadOptions& options);

}  // namespace vellix
