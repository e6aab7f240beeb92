#pragma once

// What the fuzz targets share: the check that fails a run, the plain line rule their expectations
// are built on, and a scratch file for the parts that read real files.

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <unistd.h>
#include <vector>

// A broken rule found by a fuzz target: says which, then aborts, so libFuzzer keeps the input as a
// crash and the run fails.
#define FUZZ_CHECK(condition)                                                                                \
    do {                                                                                                     \
        if (!(condition)) {                                                                                  \
            std::fprintf(stderr, "%s:%d: broken: %s\n", __FILE__, __LINE__, #condition);                     \
            std::abort();                                                                                    \
        }                                                                                                    \
    } while (false)

// The lines of `text` by the plain rule: a line ends at CR LF, LF or CR, a line break at the very end
// adds no line, and nothing else is changed.
inline std::vector<std::string> PlainLines(std::string_view text) {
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

// Writes `bytes` to the scratch file of this process (made at the first call, removed at exit) and
// gives its path.
inline const std::string& WriteScratchFile(std::string_view bytes) {
    static const std::string path = [] {
        std::string pattern =
            std::string(std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp") + "/duvelin-fuzz.XXXXXX";
        const int fd = ::mkstemp(pattern.data());
        FUZZ_CHECK(fd >= 0);
        ::close(fd);
        static const std::string remove = pattern;
        std::atexit([] { ::unlink(remove.c_str()); });
        return pattern;
    }();
    std::FILE* file = std::fopen(path.c_str(), "wb");
    FUZZ_CHECK(file != nullptr);
    FUZZ_CHECK(std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size());
    FUZZ_CHECK(std::fclose(file) == 0);
    return path;
}
