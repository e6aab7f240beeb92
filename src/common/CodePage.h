#pragma once

#include <cstdio>
#include <memory>
#include <string>
#include <string_view>

namespace duvelin {

// The program's own texts -- settings values, paths, names -- are UTF-8 on every platform. Two kinds of
// text are bytes of the system's 8-bit code page instead: what the ODBC driver and Outlook deliver, and
// what the portal expects in the request's file name. The conversions between the two live here; export
// files and request contents never go through them.

// Code-page bytes (driver messages, statements, field names) as UTF-8 text for display. On Windows
// through the ANSI code page; elsewhere bytes that are valid UTF-8 stay as they are and any other bytes
// are read as Latin-1. No byte is dropped and nothing becomes a replacement character.
std::string AnsiToUtf8(std::string_view ansi);

// The program's text in the code page, for a peer that expects its bytes (the file name the portal
// receives): on Windows through the ANSI code page, a character outside it becoming '?' (never a
// look-alike, which would name another file); elsewhere the bytes unchanged.
std::string Utf8ToAnsi(std::string_view text);

// Bytes that must survive a text store byte for byte (the scrambled password in the registry), as the
// text the store keeps: on Windows each byte becomes the code-page character it stands for, which is
// what the registry's byte-string calls stored; elsewhere the store keeps bytes and they stay as they
// are. Utf8ToAnsi turns the text back into the same bytes.
std::string AnsiBytesAsText(std::string_view bytes);

// A path of the program as the display shows it: valid UTF-8 as it is, any other byte as Latin-1 (a
// file name on Linux need not be UTF-8).
std::string PathDisplayText(std::string_view path);

// Opens a file by its UTF-8 path with a C library mode ("rb", "wb"): on Windows through the wide call,
// so that names outside the code page open.
std::FILE* OpenCFile(const std::string& path, const char* mode);

// A file of the C library's stdio, closed when it goes.
struct CFileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};
using UniqueCFile = std::unique_ptr<std::FILE, CFileCloser>;

} // namespace duvelin
