#include "common/CommandLine.h"

#include <gtest/gtest.h>

namespace duvelin {
namespace {

TEST(FindOptionValue, FollowsTheOptionSyntaxOfTheAutomaticMode) {
    struct Case {
        std::vector<std::string> arguments;
        std::optional<std::string> value;
    };
    const Case cases[] = {
        {{"-a", "kalmora"}, "kalmora"},
        {{"--auto=kalmora"}, "kalmora"},
        {{"--auto=Kalmora"}, "Kalmora"},
        {{"--auto"}, ""},
        {{"kalmora", "-a"}, ""},                      // short form as the last argument
        {{"-a", "other", "--auto=kalmora"}, "other"}, // the letter name is looked for first
        {{"--a=kalmora"}, "kalmora"},                 // both names in both forms
        {{"-auto", "kalmora"}, "kalmora"},
        {{}, std::nullopt},
        {{"kalmora"}, std::nullopt},
        {{"-A", "kalmora"}, std::nullopt}, // names compare exactly
        {{"--Auto=kalmora"}, std::nullopt},
        {{"-a", "eins", "-a", "zwei"}, "zwei"},       // the last occurrence counts
        {{"-a", "--auto=kalmora"}, "--auto=kalmora"}, // the whole next argument, whatever it starts with
        {{"--auto=x=y"}, "x=y"},                      // the value follows the first "="
        {{"--auto=", "-x"}, ""},
        {{"-a=kalmora"}, std::nullopt}, // one dash: the whole rest is the name
    };
    for (const Case& c : cases) {
        std::string shown;
        for (const auto& a : c.arguments)
            shown += "[" + a + "]";
        EXPECT_EQ(FindOptionValue(c.arguments, "a", "auto"), c.value) << shown;
    }
}

} // namespace
} // namespace duvelin
