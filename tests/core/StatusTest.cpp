#include "common/Status.h"

#include <gtest/gtest.h>

namespace duvelin {
namespace {

TEST(Status, SuccessAndFailure) {
    const Status ok;
    EXPECT_TRUE(ok.Ok());
    EXPECT_EQ(ok.Code(), 0);
    EXPECT_EQ(ok.Text(), "");

    // A failure without a number of its own is still a failure.
    const Status failed = Status::Failed(0, "Der Schlüssel fehlt.");
    EXPECT_FALSE(failed.Ok());
    EXPECT_EQ(failed.Text(), "Der Schlüssel fehlt.");
}

TEST(Result, HoldsTheValueOrTheFailure) {
    const Result<std::string> value = std::string("www.xn--bcher-kva.de");
    ASSERT_TRUE(value.Ok());
    EXPECT_EQ(value.Value(), "www.xn--bcher-kva.de");

    const Result<std::string> failed = Status::Failed(-3, "ungültig");
    EXPECT_FALSE(failed.Ok());
    EXPECT_EQ(failed.Failure().Code(), -3);
    EXPECT_EQ(failed.Failure().Text(), "ungültig");
}

// The box text for a file, with a path in the 8-bit code page shown as UTF-8.
TEST(FileFailure, TextNamesThePathAndTheCode) {
    struct Case {
        std::string path;
        int code;
        std::string text;
    };
    const Case cases[] = {
        {"/daten/Export-0.txt", 2, "ERROR! (/daten/Export-0.txt) IORESULT:2"},
        {"C:\\Daten\\Export-10.txt", 28, "ERROR! (C:\\Daten\\Export-10.txt) IORESULT:28"},
        {"C:\\Gr\xFC\xDF"
         "e\\Outlook-Kontakte.txt",
         13,
         "ERROR! (C:\\Gr\xC3\xBC\xC3\x9F"
         "e\\Outlook-Kontakte.txt) IORESULT:13"},
        {"", 100, "ERROR! () IORESULT:100"},
    };
    for (const Case& c : cases) {
        const Status status = FileFailure(c.path, c.code);
        EXPECT_FALSE(status.Ok()) << c.path;
        EXPECT_EQ(status.Code(), c.code) << c.path;
        EXPECT_EQ(status.Text(), c.text) << c.path;
    }
}

} // namespace
} // namespace duvelin
