// The ODBC data layer over Windows' driver manager, odbc32, with no data source "duvelin" defined.
// Under Wine, odbc32 hands the calls to the host's unixODBC: tests/windows/run-under-wine.sh defines the
// data source "duvelin_wine" over an SQLite file there, so the reading itself runs through odbc32 too.

#include "Wine.h"
#include "common/Error.h"
#include "readers/OdbcDb.h"
#include "readers/OdbcHandle.h"
#include "readers/OdbcStatementRunner.h"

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
    bool namesArrived = false;
    OdbcStatementSink sink;
    sink.fieldNames = [&](const std::vector<std::string>&) {
        namesArrived = true;
    };
    // Without a helper for the other bitness: the driver manager's words, then where to set the data
    // source up, in either bitness' administrator.
    try {
        OdbcStatementRunner().Run("duvelin", "select 1", RegionalSettings::German(), sink);
        ADD_FAILURE() << "connected";
    } catch (const OdbcConnectError& error) {
        EXPECT_EQ(error.Kind(), "EODBCException");
        const std::string message = error.what();
        EXPECT_TRUE(message.starts_with("Fehler beim Verbinden mit \"DSN=duvelin;\".\nSQLSTATE IM002"))
            << message;
        EXPECT_TRUE(message.ends_with(
            "\nHinweis: Die Datenquelle ist weder für 64-Bit- noch für 32-Bit-Programme eingerichtet. "
            "Richten Sie "
            "sie mit ihrem Treiber ein: für einen 64-Bit-Treiber im 64-Bit-ODBC-Administrator "
            "%WINDIR%\\System32\\odbcad32.exe, für einen 32-Bit-Treiber im 32-Bit-ODBC-Administrator "
            "%WINDIR%\\SysWOW64\\odbcad32.exe."))
            << message;
    }
    EXPECT_FALSE(namesArrived);
    // The driver manager alone adds no hint: the program may still find the data source elsewhere.
    try {
        RunOdbcStatement("duvelin", "select 1", RegionalSettings::German(), sink);
        ADD_FAILURE() << "connected";
    } catch (const OdbcConnectError& error) {
        EXPECT_EQ(std::string(error.what()).find("Hinweis"), std::string::npos) << error.what();
        ASSERT_FALSE(error.Records().empty());
        EXPECT_EQ(error.Records()[0].sqlState, "IM002");
    }
}

struct Read {
    std::vector<std::string> names;
    std::vector<std::vector<std::string>> records;
};

Read ReadWineSource(const std::string& statement) {
    if (!WineVersion())
        throw std::runtime_error("not under Wine");
    Read read;
    OdbcStatementSink sink;
    sink.fieldNames = [&](const std::vector<std::string>& names) {
        read.names = names;
    };
    sink.recordBegun = [&] {
        read.records.emplace_back();
    };
    sink.value = [&](std::string_view text) {
        read.records.back().emplace_back(text);
    };
    RunOdbcStatement("duvelin_wine", statement, RegionalSettings::German(), sink);
    return read;
}

TEST(OdbcThroughOdbc32, ReadsTypedValuesAsTheirExportTexts) {
    if (!WineVersion())
        GTEST_SKIP() << "needs the data source duvelin_wine that the Wine run defines";
    const Read read =
        ReadWineSource("SELECT 42 AS n, CAST(12.5 AS REAL) AS r, 'Tor 3' || char(9) || 'Rampe' AS s, "
                       "NULL AS e, '' AS leer, -7 AS m");
    EXPECT_EQ(read.names, (std::vector<std::string>{"n", "r", "s", "e", "leer", "m"}));
    ASSERT_EQ(read.records.size(), 1u);
    EXPECT_EQ(read.records[0], (std::vector<std::string>{"42", "12,5", "Tor 3\tRampe", "", "", "-7"}));
}

// The data source's own file, written on the host by the Wine run: a driver that did not get the
// data source's attributes (a 32-bit one without the 32-bit libodbcinst) opens an empty database in
// memory instead and passes every test above.
TEST(OdbcThroughOdbc32, ReadsTheTableInTheDataSourcesFile) {
    if (!WineVersion())
        GTEST_SKIP() << "needs the data source duvelin_wine that the Wine run defines";
    const Read read = ReadWineSource("SELECT nr, ort FROM lager ORDER BY nr");
    EXPECT_EQ(read.names, (std::vector<std::string>{"nr", "ort"}));
    EXPECT_EQ(read.records, (std::vector<std::vector<std::string>>{{"1", "Nord"}, {"2", "Halle 7"}}));
}

TEST(OdbcThroughOdbc32, ReadsManyRowsInOrderAcrossFetches) {
    if (!WineVersion())
        GTEST_SKIP() << "needs the data source duvelin_wine that the Wine run defines";
    const Read read = ReadWineSource("WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c WHERE x "
                                     "< 20000) SELECT x, 'z' || x FROM c");
    ASSERT_EQ(read.records.size(), 20000u);
    for (std::size_t i = 0; i < read.records.size(); ++i) {
        ASSERT_EQ(read.records[i],
                  (std::vector<std::string>{std::to_string(i + 1), "z" + std::to_string(i + 1)}))
            << "row " << i;
    }
}

TEST(OdbcThroughOdbc32, RejectedStatementCarriesTheDriversText) {
    if (!WineVersion())
        GTEST_SKIP() << "needs the data source duvelin_wine that the Wine run defines";
    try {
        ReadWineSource("SELECT * FROM keine_tabelle");
        ADD_FAILURE() << "the statement ran";
    } catch (const Error& error) {
        EXPECT_EQ(error.Kind(), "EODBCException");
        EXPECT_NE(std::string(error.what()).find("no such table: keine_tabelle"), std::string::npos)
            << error.what();
    }
}

} // namespace
} // namespace duvelin
