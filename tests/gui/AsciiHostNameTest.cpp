// The host a portal name leads to, on Linux and on Windows alike: the same table runs in both builds,
// so the two programs can never send a login to different hosts. The cases where the older IDNA rules
// (Windows' own IdnToAscii) differ give a different host there: "faß" would become "fass".

#include "upload/AsciiHostName.h"

#include <gtest/gtest.h>

namespace duvelin {
namespace {

TEST(AsciiHostName, SameHostOnEveryPlatform) {
    struct Case {
        const char* typed;
        const char* host;
    };
    const Case cases[] = {
        {"www.example.com", "www.example.com"},
        {"www.m\xC3\xBCller.example", "www.xn--mller-kva.example"},
        {"www.B\xC3\xBC"
         "cher.de",
         "www.xn--bcher-kva.de"},
        {"www.\xC3\x96"
         "BB.at",
         "www.xn--bb-eka.at"},
        // Sharp s, final sigma and the zero-width joiner: kept by the current rules, mapped away or
        // dropped by the older ones.
        {"www.stra\xC3\x9F"
         "e.example",
         "www.xn--strae-oqa.example"},
        {"fa\xC3\x9F.de", "xn--fa-hia.de"},
        {"\xCE\xB2\xCF\x8C\xCE\xBB\xCE\xBF\xCF\x82.com", "xn--nxasmm1c.com"},
        {"\xE0\xB7\x81\xE0\xB7\x8A\xE2\x80\x8D\xE0\xB6\xBB\xE0\xB7\x93.com", "xn--10cl1a0b660p.com"},
    };
    for (const Case& c : cases) {
        const Result<std::string> ascii = AsciiHostName(c.typed);
        ASSERT_TRUE(ascii.Ok()) << c.typed << ": " << ascii.Failure().Text();
        EXPECT_EQ(ascii.Value(), c.host) << c.typed;
    }
}

TEST(AsciiHostName, NameOutsideTheRulesFails) {
    // A label of symbols that no IDNA rule admits.
    EXPECT_FALSE(AsciiHostName("www.\xE2\x98\x83\xE2\x80\x8D.example").Ok());
}

} // namespace
} // namespace duvelin
