#pragma once

#include "readers/ReadStep.h"

#include <span>
#include <string_view>

namespace duvelin {

// A source the wizard reads data from. Its export file (name, first line, field-name line) is its
// reader's own business.
struct DataSource {
    // The text of its box in the wizard's read step.
    const char* label;
    // The letter of the label that Alt reaches the box with; none of the wizard's other Alt-letters.
    char accessKey;
    // The value of the automatic mode's option ("-a <name>") that reads it unattended; null: none.
    const char* automaticName;
    // Shows its reader's window and reads.
    ReadResult (*read)(const ReadStep& step);
};

// Every source, in the order of their boxes in the wizard.
std::span<const DataSource> DataSources();

// The source the automatic mode reads for `name` (compared exactly), or null.
const DataSource* AutomaticSource(std::string_view name);

} // namespace duvelin
