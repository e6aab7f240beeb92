// The ODBC data layer without a data source: "duvelin" is not defined in this program.

#include "OdbcTestSupport.h"
#include "readers/OdbcDb.h"

#include <gtest/gtest.h>

namespace duvelin {
namespace {

class NoDataSource : public ::testing::Environment {
public:
    void SetUp() override { config_ = std::make_unique<OdbcTestConfig>(""); }
    void TearDown() override { config_.reset(); }

private:
    std::unique_ptr<OdbcTestConfig> config_;
};

const auto* const environment = ::testing::AddGlobalTestEnvironment(new NoDataSource);

TEST(OdbcConnection, MissingDataSourceFailsWithTheDriverManagersText) {
    ReadResult result = ReadAll("duvelin", "select 1");
    ASSERT_TRUE(result.error);
    EXPECT_EQ(result.error->Kind(), "EODBCException");
    std::string message = result.error->what();
    EXPECT_NE(message.find("\"DSN=duvelin;\""), std::string::npos) << message;
    EXPECT_NE(message.find("IM002"), std::string::npos) << message;
    EXPECT_NE(message.find("[unixODBC][Driver Manager]Data source name not found"), std::string::npos)
        << message;
    EXPECT_FALSE(result.namesArrived);
    EXPECT_TRUE(result.records.empty());
}

} // namespace
} // namespace duvelin
