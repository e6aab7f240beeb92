// The table of data sources: which source the automatic mode's option value reads.
#include "readers/DataSources.h"

#include <gtest/gtest.h>
#include <ostream>

namespace duvelin {
namespace {

struct AutomaticCase {
    const char* value;
    const char* label; // the source read; null: none, the run only uploads
};

void PrintTo(const AutomaticCase& c, std::ostream* out) {
    *out << '"' << c.value << "\" -> " << (c.label ? c.label : "none");
}

class AutomaticSourceTest : public testing::TestWithParam<AutomaticCase> {};

// Only the database has a name for the automatic mode, and it is compared exactly: no other source
// is read unattended, and no label or spelling of the name stands in for it.
TEST_P(AutomaticSourceTest, NamesTheSourceRead) {
    const AutomaticCase& c = GetParam();
    const DataSource* source = AutomaticSource(c.value);
    if (!c.label) {
        EXPECT_EQ(source, nullptr) << source->label;
        return;
    }
    ASSERT_NE(source, nullptr);
    EXPECT_STREQ(source->label, c.label);
}

INSTANTIATE_TEST_SUITE_P(Values, AutomaticSourceTest,
                         testing::Values(AutomaticCase{"kalmora", "Kalmora"},
                                         AutomaticCase{"Kalmora", nullptr}, AutomaticCase{"KALMORA", nullptr},
                                         AutomaticCase{"kalmora ", nullptr},
                                         AutomaticCase{"outlook", nullptr}, AutomaticCase{"Outlook", nullptr},
                                         AutomaticCase{"incredimail", nullptr},
                                         AutomaticCase{"IncrediMail", nullptr}, AutomaticCase{"", nullptr}));

} // namespace
} // namespace duvelin
