#pragma once

#include <cstddef>
#include <ctime>
#include <string>
#include <string_view>

namespace duvelin {

// The log of unattended runs: a small text file per user, outside the data folder (whose files are
// all uploaded), where a run started by a scheduler leaves what it would otherwise have shown in a
// message box. One line per entry, newest last, each beginning with the local date and time.

// How many entries the log keeps; older ones are dropped as new ones arrive.
inline constexpr std::size_t AutoRunLogEntries = 200;

// On Windows "duvelin\automatik.log" in the user's local application-data folder as the system knows
// it (%LOCALAPPDATA%), in UTF-8; elsewhere $XDG_STATE_HOME/duvelin/automatik.log, with ~/.local/state
// when XDG_STATE_HOME is unset or not an absolute path. Empty when no folder is known.
std::string AutoRunLogPath();

// One entry: "YYYY-MM-DD HH:MM:SS " and the text, whose line breaks become spaces so that every
// entry stays on one line.
std::string AutoRunLogEntry(std::string_view text, const std::tm& localTime);

// Appends an entry for `text` (UTF-8) at `when` to the log at `path`, creating its folder, and keeps
// only the newest `keep` entries. Processes that append at the same time take turns through a lock on
// `path` + ".lock", so no entry is lost and every line stays whole. False when the log cannot be
// written.
bool AppendAutoRunLog(const std::string& path, std::string_view text, std::time_t when,
                      std::size_t keep = AutoRunLogEntries);

} // namespace duvelin
