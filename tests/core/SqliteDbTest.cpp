#include "readers/SqliteDb.h"

#include "ScratchFolder.h"
#include "SqliteFile.h"
#include "common/Paths.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <vector>

namespace duvelin {
namespace {

using namespace std::string_literals;

class SqliteDbTest : public testing::Test {
protected:
    ScratchFolder folder;
    std::string path = folder / "test.db3";

    // All values of the query's first column, as text.
    std::vector<std::string> FirstColumn(const std::string& sql,
                                         RegionalSettings regional = RegionalSettings::German()) {
        SqliteDatabase db(path);
        SqliteQuery query(db, sql, regional);
        std::vector<std::string> values;
        for (; query.HasRow(); query.Next())
            values.emplace_back(query.ValueText(0));
        return values;
    }
};

TEST_F(SqliteDbTest, MissingFileIsAnErrorAndStaysMissing) {
    try {
        SqliteDatabase db(path);
        FAIL() << "opened a missing file";
    } catch (const Error& error) {
        EXPECT_EQ(error.Kind(), "ESQLiteException");
        EXPECT_NE(std::string(error.what()).find("unable to open database file"), std::string::npos)
            << error.what();
        EXPECT_NE(std::string(error.what()).find(path), std::string::npos) << error.what();
    }
    EXPECT_FALSE(std::filesystem::exists(path));
}

TEST_F(SqliteDbTest, OpenedReadOnly) {
    SqliteFile(path).Exec("CREATE TABLE t(v TEXT); INSERT INTO t VALUES('a');");
    SqliteDatabase db(path);
    try {
        SqliteQuery query(db, "insert into t values('b')", RegionalSettings::German());
        FAIL() << "wrote through the reader's connection";
    } catch (const Error& error) {
        EXPECT_EQ(error.Kind(), "ESQLiteException");
        EXPECT_NE(std::string(error.what()).find("readonly"), std::string::npos) << error.what();
    }
}

// Characters that mean something in a URI stay part of the path.
TEST_F(SqliteDbTest, PathsWithUriCharacters) {
    std::vector<std::string> names = {"a#b.db3", "100%25.db3", "file:x.db3", "mit Leer zeichen.db3"};
#ifndef _WIN32
    names.push_back("a?b.db3"); // no Windows file name holds a "?"
#endif
    for (const std::string& name : names) {
        path = folder / name;
        SqliteFile(path).Exec("CREATE TABLE t(v TEXT); INSERT INTO t VALUES('" + name + "');");
        EXPECT_EQ(FirstColumn("select v from t"), std::vector<std::string>{name});
    }
}

TEST_F(SqliteDbTest, FieldNamesInOrder) {
    SqliteFile(path).Exec("CREATE TABLE t(Name TEXT, Ort TEXT, \"E-Mail\" TEXT, Nummer INTEGER);");
    SqliteDatabase db(path);
    SqliteQuery query(db, "select * from t", RegionalSettings::German());
    EXPECT_EQ(query.FieldNames(), (std::vector<std::string>{"Name", "Ort", "E-Mail", "Nummer"}));
    EXPECT_FALSE(query.HasRow());
}

TEST_F(SqliteDbTest, ValueTextByDeclaredType) {
    struct Case {
        std::string declared, literal, expected;
    };
    const Case cases[] = {
        {"INTEGER", "42", "42"},
        {"INTEGER", "-9223372036854775808", "-9223372036854775808"},
        {"BIGINT", "1234567890123", "1234567890123"},
        {"INTEGER", "1.5", "1,5"}, // a fraction kept in an integer column is not cut off
        {"REAL", "0.1", "0,1"},
        {"REAL", "3", "3"},
        {"DOUBLE PRECISION", "-2.5", "-2,5"},
        {"FLOAT", "1e20", "1E20"},
        {"NUMERIC", "12.50", "12,5"},
        {"DECIMAL(10,2)", "7", "7"},
        {"BOOLEAN", "1", "True"},
        {"BOOLEAN", "0", "False"},
        {"BOOL", "2", "True"},
        {"BOOLEAN", "'ja'", "ja"},
        {"DATE", "'2024-03-01'", "01.03.2024"},
        {"DATE", "'2024-02-29'", "29.02.2024"},
        {"DATETIME", "'2024-03-01 14:05:09'", "01.03.2024 14:05:09"},
        {"DATETIME", "'2024-03-01 00:00:00'", "01.03.2024 00:00:00"},
        {"TIMESTAMP", "'2024-03-01T14:05:09.123'", "01.03.2024 14:05:09"},
        {"DATETIME", "'2024-03-01 14:05'", "01.03.2024 14:05:00"},
        {"TIME", "'07:08:09'", "07:08:09"},
        {"DATE", "'2023-02-29'", "2023-02-29"}, // no such day: the text stays
        {"DATE", "'2024-13-01'", "2024-13-01"},
        {"TIME", "'24:00:00'", "24:00:00"},
        {"DATE", "'2024-03-01Z'", "2024-03-01Z"},
        {"DATE", "'gestern'", "gestern"},
        {"DATE", "20240301", "20240301"}, // a number in a date column stays a number
        {"TEXT", "'Grüße aus Köln'", "Grüße aus Köln"},
        {"TEXT", "'0.5'", "0.5"}, // text is not converted
        {"VARCHAR(20)", "' x '", " x "},
        {"TEXT", "''", ""},
        {"TEXT", "NULL", ""},
        {"INTEGER", "NULL", ""},
        {"DATE", "NULL", ""},
        {"BLOB", "x'00410A'", "\0A\n"s},
        {"BLOB", "x''", ""},
        {"", "0.5", "0,5"}, // a column without a type gives values by their kind
        {"", "'2024-03-01'", "2024-03-01"},
    };
    SqliteFile file(path);
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        std::string table = "t" + std::to_string(i);
        file.Exec("CREATE TABLE " + table + "(v " + cases[i].declared + "); INSERT INTO " + table +
                  " VALUES(" + cases[i].literal + ");");
    }
    file.Close();
    for (std::size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(FirstColumn("select v from t" + std::to_string(i)),
                  std::vector<std::string>{cases[i].expected})
            << cases[i].declared << " " << cases[i].literal;
}

TEST_F(SqliteDbTest, RegionalSettingsAreUsed) {
    SqliteFile(path).Exec(
        "CREATE TABLE t(r REAL, d DATETIME); INSERT INTO t VALUES(0.25, '2024-03-01 13:04:05');");
    RegionalSettings us;
    us.decimalSeparator = ".";
    us.shortDateFormat = "M/d/yyyy";
    us.longTimeFormat = "h:mm:ss tt";
    EXPECT_EQ(FirstColumn("select r from t", us), std::vector<std::string>{"0.25"});
    EXPECT_EQ(FirstColumn("select d from t", us), std::vector<std::string>{"3/1/2024 1:04:05 PM"});
}

TEST_F(SqliteDbTest, ErrorsNameTheFailure) {
    SqliteFile(path).Exec("CREATE TABLE t(v TEXT);");
    struct Case {
        std::string sql, message;
    };
    const Case cases[] = {
        {"select * from CONTACTS;", "no such table: CONTACTS"},
        {"selec 1", "syntax error"},
        {"", "no statement"},
    };
    for (const auto& c : cases) {
        try {
            SqliteDatabase db(path);
            SqliteQuery query(db, c.sql, RegionalSettings::German());
            ADD_FAILURE() << c.sql << " ran";
        } catch (const Error& error) {
            EXPECT_EQ(error.Kind(), "ESQLiteException");
            EXPECT_NE(std::string(error.what()).find(c.message), std::string::npos) << error.what();
            EXPECT_NE(std::string(error.what()).find(path), std::string::npos) << error.what();
        }
    }
}

TEST_F(SqliteDbTest, FileLockedByAnotherProgram) {
    SqliteFile writer(path);
    writer.Exec(
        "CREATE TABLE t(v TEXT); INSERT INTO t VALUES('a'); BEGIN EXCLUSIVE; INSERT INTO t VALUES('b');");
    try {
        SqliteDatabase db(path, 0);
        SqliteQuery query(db, "select * from t", RegionalSettings::German());
        ADD_FAILURE() << "read a file under an exclusive lock";
    } catch (const Error& error) {
        EXPECT_NE(std::string(error.what()).find("database is locked"), std::string::npos) << error.what();
    }
    writer.Exec("COMMIT;");
    EXPECT_EQ(FirstColumn("select v from t"), (std::vector<std::string>{"a", "b"}));
}

TEST_F(SqliteDbTest, NotADatabase) {
    ScratchFolder::WriteFile(path, std::string(4096, 'x'));
    try {
        SqliteDatabase db(path);
        SqliteQuery query(db, "select * from t", RegionalSettings::German());
        ADD_FAILURE() << "read a file that is no database";
    } catch (const Error& error) {
        EXPECT_EQ(error.Kind(), "ESQLiteException");
        EXPECT_NE(std::string(error.what()).find("not a database"), std::string::npos) << error.what();
    }
    EXPECT_EQ(ScratchFolder::ReadFile(path), std::string(4096, 'x'));
}

} // namespace
} // namespace duvelin
