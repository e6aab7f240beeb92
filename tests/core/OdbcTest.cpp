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

// The driver's texts come in the system's 8-bit code page; the message is German and UTF-8 throughout.
TEST(OdbcFailure, DriverTextsAreConvertedIntoTheGermanMessage) {
    const OdbcDiagnostics records = {{"42S02", 1, "[Treiber]Tabelle Kundenst\xE4mme fehlt"},
                                     {"01000", 0, "Hinweis"}};
    EXPECT_EQ(DescribeOdbcFailure("Ausf\xC3\xBChren der Anweisung", records),
              "Fehler beim Ausf\xC3\xBChren der Anweisung.\n"
              "SQLSTATE 42S02, nativer Fehler 1: [Treiber]Tabelle Kundenst\xC3\xA4mme fehlt\n"
              "SQLSTATE 01000, nativer Fehler 0: Hinweis");
}

} // namespace
} // namespace duvelin
