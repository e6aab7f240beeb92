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

// Characters that the login check lets through as non-ASCII but that IDNA maps to ASCII which ends or
// splits the host part of an address: without the STD3 rules they reach libcurl as "/", ":", "@", "?",
// "#" or a space; with them libidn2 drops them and leads to another host ("www.ab.example"). Each one
// must fail, with the name as typed in the text.
TEST(AsciiHostName, CharactersThatMapToAddressSyntaxFail) {
    struct Case {
        const char* what;
        const char* typed;
    };
    const Case cases[] = {
        {"full-width solidus", "www.a\xEF\xBC\x8F"
                               "b.example"},
        {"full-width colon", "www.a.example\xEF\xBC\x9A"
                             "8080"},
        {"full-width commercial at", "www.user\xEF\xBC\xA0"
                                     "evil.example"},
        {"full-width question mark", "www.a\xEF\xBC\x9F"
                                     "b.example"},
        {"full-width number sign", "www.a\xEF\xBC\x83"
                                   "b.example"},
        {"ideographic space", "www.a\xE3\x80\x80"
                              "b.example"},
        {"full-width low line", "www.a\xEF\xBC\xBF"
                                "b.example"},
        {"low line beside a letter outside ASCII", "www.\xC3\xA4_b.example"},
    };
    for (const Case& c : cases) {
        const Result<std::string> ascii = AsciiHostName(c.typed);
        EXPECT_FALSE(ascii.Ok()) << c.what << " gave " << ascii.Value();
        EXPECT_EQ(ascii.Failure().Text(),
                  std::string("Der Servername ") + c.typed + " ist ungültig (IDN-Fehler -304).")
            << c.what;
    }
}

// Full-width letters and the ideographic full stop map to their plain forms, which a host may hold.
TEST(AsciiHostName, FullWidthLettersAndDotsStay) {
    const Result<std::string> ascii = AsciiHostName("www.\xEF\xBD\x81\xEF\xBD\x82\xE3\x80\x82"
                                                    "example");
    ASSERT_TRUE(ascii.Ok()) << ascii.Failure().Text();
    EXPECT_EQ(ascii.Value(), "www.ab.example");
}

} // namespace
} // namespace duvelin
