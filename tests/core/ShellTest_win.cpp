// OpenInBrowser through the real shell. Only targets that open nothing are used: a test must not start
// a browser.

#include "common/Shell.h"

#include <gtest/gtest.h>
#include <windows.h>

namespace duvelin {
namespace {

TEST(SystemShellOpen, MissingTargetIsRefusedByTheShell) {
    const std::string missing = "C:\\duvelin-fehlt\\Gr\xc3\xb6\xc3\x9f"
                                "e.txt"; // UTF-8, as the windows hand it over
    const std::uintptr_t result = SystemShellOpen(missing);
    EXPECT_LE(result, 32u);
    EXPECT_TRUE(result == SE_ERR_FNF || result == SE_ERR_PNF) << result;
    EXPECT_FALSE(OpenInBrowser(missing));
}

TEST(SystemShellOpen, EmptyTargetIsNotHandedToTheShell) {
    // With the real shell behind it, as the program calls it.
    EXPECT_FALSE(OpenInBrowser(""));
}

} // namespace
} // namespace duvelin
