#pragma once

#include <cstdint>
#include <string>

namespace duvelin {

// The driver's warnings of one statement as the database reader shows and records them: the first
// few word for word, the rest counted and summed in one line when the statement is done. A driver that
// warns at every connect or on every row would otherwise fill the dialog and push the real failures
// out of the log of unattended runs, which keeps only its newest entries.
class StatementWarnings {
public:
    // How many warnings of a statement are kept word for word.
    static constexpr std::uint64_t Kept = 3;

    // Counts one warning; true when it is among the first Kept, to be shown as it stands.
    bool Add() { return ++count_ <= Kept; }

    // The line for the warnings beyond the first Kept ("… und 312 weitere Warnungen"); empty when
    // there were none.
    std::string Summary() const {
        if (count_ <= Kept)
            return {};
        const std::uint64_t rest = count_ - Kept;
        return "\xE2\x80\xA6 und " + std::to_string(rest) +
               (rest == 1 ? " weitere Warnung" : " weitere Warnungen");
    }

private:
    std::uint64_t count_ = 0;
};

} // namespace duvelin
