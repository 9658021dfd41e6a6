// What page content leaves open at its end: saved states, a text object, or
// a string, array or inline image that swallows whatever follows.
#include "write/content_state.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

TEST(ClosingOperators, Table) {
    struct Case {
        const char* content;
        std::optional<std::string> closing;
    };
    const std::vector<Case> cases = {
        {"0 g 0 0 10 10 re f", ""},
        {"", ""},
        {"q 2 0 0 2 0 0 cm", "Q\n"},
        {"q q 1 w Q", "Q\n"},
        {"Q Q q", "Q\n"},  // a stray Q restores nothing
        {"BT /F1 12 Tf (x) Tj", "ET\n"},
        {"q BT (a) Tj", "ET\nQ\n"},
        {"(q) Tj <71> Tj % q\n/q 1 d", ""},
        {"(a (q) b) Tj", ""},
        {"BI /W 1 /H 1 /BPC 8 /CS /G ID q EI q", "Q\n"},
        {"BI /W 3 /H 1 ID qEIq EI\n", ""},
        {"(unclosed", std::nullopt},
        {"(escaped close\\)", std::nullopt},
        {"<4142", std::nullopt},
        {"[1 2", std::nullopt},
        {"/P << /MCID 0", std::nullopt},
        {"BI /W 1 ID qqq", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.content);
        EXPECT_EQ(vellix::closing_operators(vellix::as_bytes(c.content)), c.closing);
    }
}

}  // namespace
