#pragma once

#include <optional>
#include <string>
#include <string_view>

// The file operations of the log of unattended runs, one file per platform. Paths are UTF-8 on
// Windows (handed to the wide calls), bytes as they stand elsewhere.
namespace duvelin::autorunlog {

// Creates the folder and every folder above it that is missing; true when it exists afterwards.
bool MakeFolders(const std::string& folder);

// The bytes of the file; empty for a file that does not exist, nothing when it cannot be read.
std::optional<std::string> ReadWhole(const std::string& path);

// Writes `bytes` to a temporary beside `path` whose name no other process uses, and moves it over
// `path`, so that a run ended half-way leaves the old file whole. False when either step fails; the
// temporary is gone then.
bool ReplaceWhole(const std::string& path, std::string_view bytes);

} // namespace duvelin::autorunlog
