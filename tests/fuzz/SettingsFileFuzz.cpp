// The settings file: whatever the parser accepts, the writer must be able to write, and reading the
// written text must give the same keys and values again (and the same text when written once more).
// A file the parser refuses must be refused with an Error, never with a crash.

#include "FuzzSupport.h"
#include "common/Error.h"
#include "common/RegistryFile.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace duvelin;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    RegistryTree tree;
    try {
        tree = ParseRegistryFile(text, "fuzz.reg");
    } catch (const Error&) {
        return 0; // refused, as it should be for a file that cannot be read
    }

    std::string written;
    try {
        written = FormatRegistryFile(tree);
    } catch (const Error& e) {
        std::fprintf(stderr, "the parser accepted what the writer refuses: %s\n", e.what());
        std::abort();
    }

    RegistryTree again;
    try {
        again = ParseRegistryFile(written, "fuzz.reg");
    } catch (const Error& e) {
        std::fprintf(stderr, "the parser refuses what the writer wrote: %s\n", e.what());
        std::abort();
    }
    FUZZ_CHECK(again == tree);
    FUZZ_CHECK(FormatRegistryFile(again) == written);
    return 0;
}
