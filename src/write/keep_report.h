// What a kept document carried over and what it left out, for the command's
// report.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace vellix {

struct KeepReport {
    std::int64_t annotations = 0;   // annotations kept live on the new pages
    std::int64_t links = 0;         // of which links
    std::int64_t destinations = 0;  // explicit destinations mapped onto new pages
    // Destinations to pages that are not written: left out with the link,
    // outline item, name or action that held them.
    std::int64_t destinations_lost = 0;
    std::int64_t outline_items = 0;
    std::int64_t fields = 0;     // named form fields
    bool signed_fields = false;  // a signature field holds a signature
    // Parts of the input left out: what, and why.
    std::vector<std::pair<std::string, std::string>> dropped;
    // Damage repaired on the way: the loader's repairs, then the writer's
    // (a content stream cut short, say), as short texts.
    std::vector<std::string> repaired;
};

}  // namespace vellix
