// The ODBC data layer over Windows' driver manager, odbc32, with no data source "duvelin" defined.

#include "Wine.h"
#include "common/Error.h"
#include "readers/OdbcDb.h"
#include "readers/OdbcHandle.h"

#include <gtest/gtest.h>

namespace duvelin {
namespace {

TEST(OdbcDriverManager, GivesAnOdbc3EnvironmentAndConnectionHandles) {
    OdbcDiagnostics warnings;
    OdbcEnvironmentHandle environment = MakeOdbcEnvironment(warnings);
    ASSERT_TRUE(environment);
    OdbcConnectionHandle connection(environment.Get(), warnings);
    EXPECT_TRUE(connection);
    EXPECT_TRUE(warnings.empty());
}

TEST(OdbcConnection, MissingDataSourceFailsWithTheDriverManagersText) {
    if (std::optional<std::string> wine = WineVersion())
        GTEST_SKIP() << "Wine " << *wine << "'s odbc32 has no SQLDriverConnect: calling it ends the process";
    bool namesArrived = false;
    OdbcStatementSink sink;
    sink.fieldNames = [&](const std::vector<std::string>&) {
        namesArrived = true;
    };
    try {
        RunOdbcStatement("duvelin", "select 1", RegionalSettings::German(), sink);
        ADD_FAILURE() << "connected";
    } catch (const Error& error) {
        EXPECT_EQ(error.Kind(), "EODBCException");
        const std::string message = error.what();
        EXPECT_NE(message.find("\"DSN=duvelin;\""), std::string::npos) << message;
        EXPECT_NE(message.find("IM002"), std::string::npos) << message;
    }
    EXPECT_FALSE(namesArrived);
}

} // namespace
} // namespace duvelin
