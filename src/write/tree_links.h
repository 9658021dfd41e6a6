// The trees a kept document copies whole, the outline (/First, /Next) and the
// form fields (/Kids): a link that leads back into the path walked from the
// root (a loop) is cut where it repeats, a /Parent that names another item
// than the one listing it is set to that one, and each repair is told.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "lex/editable_value.h"
#include "load/doc.h"
#include "write/keep_catalog.h"

namespace vellix {

class TreeLinks {
  public:
    // Walks the outline and the fields the catalog parts carry.
    TreeLinks(const PdfDoc& doc, const CatalogParts& catalog);

    // Mends the links of the input object self, parsed as v.
    void apply(std::int64_t self, EditableValue& v) const;

    // What was mended, as short texts for the report.
    const std::vector<std::string>& repairs() const { return repairs_; }

  private:
    struct Fix {
        enum class Kind : std::uint8_t { Erase, SetRef, DropItem };
        Kind kind;
        std::string key;       // without its slash
        std::int64_t num = 0;  // SetRef: the reference; DropItem: the element dropped
    };
    std::unordered_map<std::int64_t, std::vector<Fix>> fixes_;
    std::vector<std::string> repairs_;

    friend struct TreeWalk;
};

}  // namespace vellix
