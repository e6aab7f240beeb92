// The statement file's lines, compared with a plain reading of the rule: a line ends at CR LF, LF or
// CR, a line break at the very end adds no line, nothing else is changed. Also through a real file.

#include "FuzzCheck.h"
#include "readers/StatementFile.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <unistd.h>
#include <vector>

namespace {

std::vector<std::string> ExpectedLines(std::string_view text) {
    std::vector<std::string> lines;
    std::string line;
    bool open = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\r' || c == '\n') {
            lines.push_back(line);
            line.clear();
            open = false;
            if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
                ++i;
        } else {
            line += c;
            open = true;
        }
    }
    if (open)
        lines.push_back(line);
    return lines;
}

// One scratch file per process, removed at exit.
const std::string& ScratchFile() {
    static const std::string path = [] {
        std::string pattern = std::string(std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp") +
                              "/duvelin-fuzz-statements.XXXXXX";
        const int fd = ::mkstemp(pattern.data());
        FUZZ_CHECK(fd >= 0);
        ::close(fd);
        static const std::string remove = pattern;
        std::atexit([] { ::unlink(remove.c_str()); });
        return pattern;
    }();
    return path;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace duvelin;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const std::vector<std::string> expected = ExpectedLines(text);
    FUZZ_CHECK(SplitLines(text) == expected);

    std::FILE* file = std::fopen(ScratchFile().c_str(), "wb");
    FUZZ_CHECK(file != nullptr);
    FUZZ_CHECK(std::fwrite(text.data(), 1, text.size(), file) == text.size());
    FUZZ_CHECK(std::fclose(file) == 0);
    FUZZ_CHECK(LoadStatementFile(ScratchFile()) == expected);
    return 0;
}
