#pragma once

#include <string>
#include <string_view>

namespace duvelin {

// Bytes in the system's 8-bit code page (driver messages, Outlook values, paths, registry texts) as
// UTF-8 text for display. On Windows through the ANSI code page; elsewhere bytes that are valid UTF-8
// stay as they are and any other bytes are read as Latin-1. No byte is dropped and nothing becomes a
// replacement character. Export files and request bodies never go through here: they keep the bytes.
std::string AnsiToUtf8(std::string_view ansi);

// ANSI bytes as UTF-8 on Windows; elsewhere the bytes unchanged, as the file system takes them.
// For handing a path from the registry to a library that opens files by UTF-8 name (SQLite).
std::string AnsiPathToUtf8(std::string_view ansi);

} // namespace duvelin
