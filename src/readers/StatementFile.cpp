#include "readers/StatementFile.h"

#include "common/CodePage.h"
#include "common/Error.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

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
    struct Closer {
        void operator()(std::FILE* file) const { std::fclose(file); }
    };
    std::unique_ptr<std::FILE, Closer> file(OpenCFile(path, "rb"));
    if (!file)
        throw Error("EFOpenError", "Cannot open file \"" + path + "\": " + std::strerror(errno));
    std::string text;
    char buffer[65536];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, file.get())) > 0)
        text.append(buffer, n);
    if (std::ferror(file.get()))
        throw Error("EReadError", "Cannot read file \"" + path + "\": " + std::strerror(errno));
    return SplitLines(text);
}

} // namespace duvelin
