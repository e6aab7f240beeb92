#include "common/Shell.h"

#include <gtest/gtest.h>
#include <vector>

namespace duvelin {
namespace {

TEST(OpenInBrowser, EmptyTargetCallsNothing) {
    int calls = 0;
    EXPECT_FALSE(OpenInBrowser("", [&](const std::string&) -> std::uintptr_t {
        ++calls;
        return 42;
    }));
    EXPECT_EQ(calls, 0);
}

TEST(OpenInBrowser, AcceptedOnlyAboveThirtyTwo) {
    const std::pair<std::uintptr_t, bool> cases[] = {
        {33, true}, {42, true}, {32, false},
        {2, false}, {0, false}, {~std::uintptr_t{0}, true}, // taken as an unsigned number
    };
    for (const auto& [result, accepted] : cases) {
        std::vector<std::string> targets;
        EXPECT_EQ(OpenInBrowser("http://www.beispiel.example/tivra/",
                                [&](const std::string& target) {
                                    targets.push_back(target);
                                    return result;
                                }),
                  accepted)
            << result;
        ASSERT_EQ(targets.size(), 1u);
        EXPECT_EQ(targets[0], "http://www.beispiel.example/tivra/");
    }
}

} // namespace
} // namespace duvelin
