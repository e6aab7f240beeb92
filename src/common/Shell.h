#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace duvelin {

// Hands a target to the desktop's "open" action and returns what the shell returned, in the
// convention of ShellExecute: a value above 32 means the request was accepted.
using ShellOpen = std::function<std::uintptr_t(const std::string& utf8Target)>;

// The platform's own "open": ShellExecute on Windows, the desktop's default opener elsewhere.
std::uintptr_t SystemShellOpen(const std::string& utf8Target);

// Opens a web address or document with the desktop's default handler. An empty target returns false
// without any call; otherwise true exactly when the shell's result is above 32.
bool OpenInBrowser(std::string_view target, const ShellOpen& open = SystemShellOpen);

} // namespace duvelin
