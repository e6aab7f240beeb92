// The statement file's lines, compared with a plain reading of the rule: a line ends at CR LF, LF or
// CR, a line break at the very end adds no line, nothing else is changed. Also through a real file.

#include "FuzzSupport.h"
#include "readers/StatementFile.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace duvelin;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const std::vector<std::string> expected = PlainLines(text);
    FUZZ_CHECK(SplitLines(text) == expected);
    FUZZ_CHECK(LoadStatementFile(WriteScratchFile(text)) == expected);
    return 0;
}
