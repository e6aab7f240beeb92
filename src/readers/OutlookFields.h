#pragma once

#include "readers/Automation.h"

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

namespace duvelin {

// One column of the Outlook export file: its name in the header line and the contact property read
// for it. They differ only in column 55, whose header name lacks the final "t".
struct OutlookColumn {
    constexpr OutlookColumn(std::string_view name) : header(name), property(name) {}
    constexpr OutlookColumn(std::string_view headerName, std::string_view propertyName)
        : header(headerName), property(propertyName) {}

    std::string_view header;
    std::string_view property;
};

inline constexpr std::size_t OutlookColumnCount = 102;

// The columns in file order. "GovernmentIDNumber" stands twice (columns 44 and 46): the property is
// read for each, so both carry its value.
extern const std::array<OutlookColumn, OutlookColumnCount> OutlookColumns;

// "#Fieldnames: ", each header name followed by a TAB, then CR LF (1583 bytes).
const std::string& OutlookHeaderLine();

// Appends one record: each column's property read from `item`, turned into text and flattened, then a
// TAB; CR LF after the last TAB. A column whose property cannot be read or turned into text stays empty
// and keeps its TAB; nothing of it is appended before both steps have succeeded.
void AppendContactRecord(std::string& out, const AutoValue& item, const RegionalSettings& regional);

} // namespace duvelin
