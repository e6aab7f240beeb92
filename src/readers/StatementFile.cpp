#include "readers/StatementFile.h"

#include "common/Error.h"
#include "common/NativeFile.h"

#include <cstring>

namespace duvelin {

std::vector<std::string> SplitLines(std::string_view text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\r' && text[i] != '\n')
            continue;
        lines.emplace_back(text.substr(start, i - start));
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
            ++i;
        start = i + 1;
    }
    if (start < text.size())
        lines.emplace_back(text.substr(start));
    return lines;
}

std::vector<std::string> LoadStatementFile(const std::string& path) {
    bool opened = true;
    const Result<std::string> text = ReadWholeFile(path, [&opened](FileStep step, const std::string& file,
                                                                   int code) {
        opened = step != FileStep::Open;
        return (opened ? "Cannot read file \"" : "Cannot open file \"") + file + "\": " + std::strerror(code);
    });
    if (!text.Ok())
        throw Error(opened ? "EReadError" : "EFOpenError", text.Failure().Text());
    return SplitLines(text.Value());
}

} // namespace duvelin
