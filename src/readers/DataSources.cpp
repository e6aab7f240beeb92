/*
 * Keeps the fixed table of data sources with their read functions, and looks up the one for the
 * automatic mode; the pointers it returns stay valid for the whole run.
 */
#include "readers/DataSources.h"

#include "readers/DBSync.h"
#include "readers/IncrediMailSync.h"
#include "readers/OutlookSync.h"

#include <algorithm>
#include <array>

namespace duvelin {
namespace {

constexpr std::array Sources{
    DataSource{"Kalmora", 'K', "kalmora", ReadDatabase},
    DataSource{"Outlook", 'O', nullptr, ReadOutlook},
    DataSource{"IncrediMail", 'I', nullptr, ReadIncrediMail},
};

} // namespace

std::span<const DataSource> DataSources() {
    return Sources;
}

const DataSource* AutomaticSource(std::string_view name) {
    const auto found = std::find_if(Sources.begin(), Sources.end(), [name](const DataSource& source) {
        // The null check comes first because comparing a string_view with a null pointer is
        // undefined.
        return source.automaticName && name == source.automaticName;
    });
    return found == Sources.end() ? nullptr : &*found;
}

} // namespace duvelin
