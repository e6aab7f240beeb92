// Tests that both real drivers pass: the SQLite ODBC driver and PostgreSQL's ANSI driver.

#include "OdbcBackendTests.h"

#include "OdbcTestSupport.h"
#include "readers/OdbcDb.h"
#include "readers/OdbcHandle.h"

namespace duvelin {
namespace {

TEST_P(OdbcBackendTest, TypedValuesGiveTheirRegionalTexts) {
    ReadResult result = ReadAll("duvelin", Backend().typedQuery);
    ASSERT_FALSE(result.error) << result.error->what();
    ASSERT_EQ(result.records.size(), 1u);
    EXPECT_EQ(result.records[0], Backend().typedTexts);
    EXPECT_EQ(result.recordsEnded, 1u);
}

TEST_P(OdbcBackendTest, LongValuesArriveWholeInEveryFetchMode) {
    // The driver's own SQLGetData support, and less of it: each lack forces a plainer fetch mode.
    struct Case {
        std::string support;
        SQLUINTEGER mask;
        OdbcFetchMode mode;
    };
    const std::vector<Case> cases = {
        {"the driver's", ~SQLUINTEGER(0), Backend().longValuesMode},
        {"no SQLGetData inside rowsets", ~SQLUINTEGER(SQL_GD_BLOCK), OdbcFetchMode::Row},
        {"no SQLGetData on bound columns", ~SQLUINTEGER(SQL_GD_BOUND), OdbcFetchMode::Piecewise},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.support + " SQLGetData support");
        OdbcDiagnostics warnings;
        OdbcLink link("duvelin", warnings);
        SQLUINTEGER support = 0;
        ASSERT_EQ(SQLGetInfo(link.Get(), SQL_GETDATA_EXTENSIONS, &support, sizeof support, nullptr),
                  SQL_SUCCESS);
        OdbcStatementHandle statement(link.Get(), warnings);
        std::string text = Backend().longValuesQuery;
        statement.Check(SQLExecDirect(statement.Get(), reinterpret_cast<SQLCHAR*>(text.data()), SQL_NTS),
                        "Executing", warnings);
        OdbcResult result(statement.Get(), support & c.mask, RegionalSettings::German(), warnings);
        EXPECT_EQ(result.Mode(), c.mode);
        for (std::size_t size : LongValueSizes) {
            SCOPED_TRACE("value of " + std::to_string(size) + " bytes");
            ASSERT_TRUE(result.Next());
            EXPECT_EQ(result.Value(0), std::to_string(size));
            std::string_view value = result.Value(1);
            ASSERT_EQ(value.size(), size);
            EXPECT_TRUE(value == Pattern(size)); // not EXPECT_EQ: a failure would print a megabyte
        }
        EXPECT_FALSE(result.Next());
        EXPECT_TRUE(warnings.empty()) << warnings.front().text;
    }
}

TEST_P(OdbcBackendTest, ManyRowsArriveInOrderAcrossRowsets) {
    OdbcConnection connection("duvelin");
    OdbcQuery query(connection, Backend().manyRowsQuery, RegionalSettings::German());
    ASSERT_EQ(query.FetchMode(), OdbcFetchMode::Block);
    ASSERT_GT(query.RowsetSize(), 1u);
    ASSERT_LT(query.RowsetSize() * 3,
              static_cast<std::size_t>(Backend().manyRows)); // several rowsets, the last one partial
    ASSERT_NE(Backend().manyRows % query.RowsetSize(), 0u);

    const std::size_t fields = query.FieldNames().size();
    for (int i = 1; i <= Backend().manyRows; ++i) {
        ASSERT_TRUE(query.Next()) << "record " << i;
        std::vector<std::string> record;
        for (std::size_t field = 0; field < fields; ++field)
            record.emplace_back(query.Value(field));
        ASSERT_EQ(record, Backend().manyRowsRecord(i)) << "record " << i;
    }
    EXPECT_FALSE(query.Next());
    EXPECT_FALSE(query.Next()); // and stays at the end
}

TEST_P(OdbcBackendTest, RejectedStatementsFailWithTheDriversText) {
    struct Case {
        std::string statement;
        std::string driverText;
    };
    const std::vector<Case> cases = {
        {"", ""},
        {"selec 1", "syntax error"},
        {"select * from no_such_table", "no_such_table"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("statement \"" + c.statement + "\"");
        ReadResult result = ReadAll("duvelin", c.statement);
        ASSERT_TRUE(result.error);
        EXPECT_EQ(result.error->Kind(), "EODBCException");
        EXPECT_NE(std::string(result.error->what()).find(c.driverText), std::string::npos)
            << result.error->what();
        EXPECT_FALSE(result.namesArrived);
        EXPECT_TRUE(result.records.empty());
    }
}

TEST_P(OdbcBackendTest, FieldsAreFoundByNameInAnyOrder) {
    OdbcConnection connection("duvelin");
    OdbcQuery query(connection, "select 'one' as alpha, 'two' as beta, 'three' as gamma",
                    RegionalSettings::German());
    ASSERT_EQ(query.FieldNames(), (std::vector<std::string>{"alpha", "beta", "gamma"}));
    ASSERT_TRUE(query.Next());
    // The last field first: the fields before it must still give their own values afterwards.
    EXPECT_EQ(query.FieldByName("GAMMA"), "three");
    EXPECT_EQ(query.FieldByName("alpha"), "one");
    EXPECT_EQ(query.FieldByName("Beta"), "two");
    try {
        query.FieldByName("delta");
        FAIL() << "an unknown field was found";
    } catch (const Error& error) {
        EXPECT_EQ(error.Kind(), "EDatabaseError");
        EXPECT_NE(std::string(error.what()).find("\"delta\""), std::string::npos) << error.what();
    }
    EXPECT_FALSE(query.Next());
}

TEST_P(OdbcBackendTest, ReadingStopsBeforeARecordWhenAskedTo) {
    int asked = 0;
    ReadResult result = ReadAll("duvelin", Backend().manyRowsQuery, [&] { return ++asked <= 2; });
    ASSERT_FALSE(result.error) << result.error->what();
    EXPECT_EQ(asked, 3);
    ASSERT_EQ(result.records.size(), 2u);
    EXPECT_EQ(result.recordsEnded, 2u);
    EXPECT_EQ(result.records[1], Backend().manyRowsRecord(2));
}

} // namespace
} // namespace duvelin
