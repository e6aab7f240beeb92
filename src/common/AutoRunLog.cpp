#include "common/AutoRunLog.h"

#include <cstdio>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <system_error>

namespace duvelin {

std::string AutoRunLogPath() {
#ifdef _WIN32
    const char* local = std::getenv("LOCALAPPDATA");
    if (!local || !*local)
        return {};
    return std::string(local) + "\\duvelin\\automatik.log";
#else
    const char* state = std::getenv("XDG_STATE_HOME");
    if (state && state[0] == '/')
        return std::string(state) + "/duvelin/automatik.log";
    const char* home = std::getenv("HOME");
    if (!home || !*home)
        return {};
    return std::string(home) + "/.local/state/duvelin/automatik.log";
#endif
}

std::string AutoRunLogEntry(std::string_view text, const std::tm& localTime) {
    char stamp[80];
    std::snprintf(stamp, sizeof stamp, "%04d-%02d-%02d %02d:%02d:%02d ", localTime.tm_year + 1900,
                  localTime.tm_mon + 1, localTime.tm_mday, localTime.tm_hour, localTime.tm_min,
                  localTime.tm_sec);
    std::string entry = stamp;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
            continue; // CR LF is one break
        entry += (c == '\r' || c == '\n') ? ' ' : c;
    }
    return entry;
}

bool AppendAutoRunLog(const std::string& path, std::string_view text, std::time_t when, std::size_t keep) {
    namespace fs = std::filesystem;
    if (path.empty() || keep == 0)
        return false;
    std::tm local{};
#ifdef _WIN32
    localtime_s(&local, &when);
#else
    localtime_r(&when, &local);
#endif
    std::error_code error;
    fs::create_directories(fs::path(path).parent_path(), error);

    std::deque<std::string> entries;
    {
        std::ifstream in(path, std::ios::binary);
        for (std::string line; std::getline(in, line);) {
            entries.push_back(std::move(line));
            if (entries.size() >= keep)
                entries.pop_front(); // room for the new entry
        }
    }
    entries.push_back(AutoRunLogEntry(text, local));

    // Written beside the log and moved over it, so a run ended half-way leaves the old log whole.
    const std::string temporary = path + ".neu";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        for (const std::string& entry : entries)
            out << entry << '\n';
        out.flush();
        if (!out) {
            fs::remove(temporary, error);
            return false;
        }
    }
    fs::rename(temporary, path, error);
    if (error) {
        fs::remove(temporary, error);
        return false;
    }
    return true;
}

} // namespace duvelin
