// The value rules of export files, against the rule written out plainly here, for any bytes: under
// EscapeValue TAB, LF and CR become the two bytes "\t", "\n", "\r"; under FlattenValue one space each;
// every other byte, a backslash included, stays. After either rule a value holds no TAB, LF or CR, so
// every TAB of a record line is a separator. The fast paths (appending, writing into a buffer) give the
// same bytes as the plain function, also when appended behind other text.

#include "FuzzSupport.h"
#include "PlainValueRules.h"
#include "export/ExportFile.h"

#include <cstddef>
#include <cstdint>
#include <fuzzer/FuzzedDataProvider.h>
#include <string>
#include <string_view>
#include <vector>

namespace {

bool HoldsLineOrTab(std::string_view text) {
    return text.find_first_of("\t\n\r") != std::string_view::npos;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace duvelin;
    FuzzedDataProvider input(data, size);
    const std::string before = input.ConsumeRandomLengthString(40);
    const std::string value = input.ConsumeRemainingBytesAsString();

    const std::string escaped = EscapeValue(value);
    FUZZ_CHECK(escaped == PlainEscaped(value));
    FUZZ_CHECK(!HoldsLineOrTab(escaped));

    const std::string flattened = FlattenValue(value);
    FUZZ_CHECK(flattened == PlainFlattened(value));
    FUZZ_CHECK(!HoldsLineOrTab(flattened));

    std::string appended = before;
    AppendEscapedValue(appended, value);
    FUZZ_CHECK(appended == before + escaped);

    // EscapeInto may write whole words at a time: guard bytes on both sides catch a write outside the
    // room it was given, AddressSanitizer one outside the buffer.
    std::vector<char> buffer(2 * value.size() + 16, '#');
    char* end = EscapeInto(buffer.data() + 8, value);
    FUZZ_CHECK(end >= buffer.data() + 8 && end <= buffer.data() + 8 + 2 * value.size());
    FUZZ_CHECK(std::string_view(buffer.data() + 8, std::size_t(end - buffer.data() - 8)) == escaped);
    FUZZ_CHECK(std::string_view(buffer.data(), 8) == "########");
    FUZZ_CHECK(std::string_view(buffer.data() + 8 + 2 * value.size(), 8) == "########");
    return 0;
}
