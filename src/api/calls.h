// The library's calls behind the exported C shells: argument checks, loading,
// and the work of each call. The scaling calls give false with the message
// set on failure; their shells return 1 or 0.
#pragma once

namespace vellix {

// Fits every page into one of the five standard papers (codes 0..4).
[[nodiscard]] bool scale_to_size(const char* in_path, const char* out_path, int target_size);

// Scales every page by percent / 100.
[[nodiscard]] bool scale_percent(const char* in_path, const char* out_path, float percent);

// Fits every page into width_pt x height_pt.
[[nodiscard]] bool scale_custom(const char* in_path, const char* out_path, float width_pt,
                                float height_pt);

// The JSON report on one page, in the calling thread's report buffer; null on failure.
const char* page_size_report(const char* in_path, int page);

}  // namespace vellix
