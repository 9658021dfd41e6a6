// The paper names a job's target may be given by: the size report's list,
// then names users write beyond it.
#pragma once

#include <span>

namespace vellix {

struct NamedPaper {
    const char* name;
    double width_pt, height_pt;  // portrait
    bool reported;               // a name the size report gives a page
};

// The report's rows in its order, then B4 and Ledger (the report names such
// pages Custom and Tabloid, but users write them).
std::span<const NamedPaper> known_papers();

}  // namespace vellix
