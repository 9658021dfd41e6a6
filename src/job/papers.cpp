// The accepted paper names, built once from the report's table.
#include "job/papers.h"

#include <array>
#include <vector>

#include "load/paper.h"

namespace vellix {

std::span<const NamedPaper> known_papers() {
    static const std::vector<NamedPaper> all = [] {
        std::vector<NamedPaper> v;
        for (const PaperSize& p : paper_sizes())
            v.push_back({p.name, p.width_pt, p.height_pt, true});
        v.push_back({"B4", 708.66, 1000.63, false});
        v.push_back({"Ledger", 1224, 792, false});
        return v;
    }();
    return all;
}

}  // namespace vellix
