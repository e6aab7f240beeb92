/* The floor of an export: fetches every row of one statement as text through the ODBC driver and does
 * nothing else. Every column is bound as SQL_C_CHAR into arrays of 256 rows (block-bound), the way a
 * driver is read at its fastest; a value longer than its cell is not completed. bench/job-bench.sh
 * builds it with "cc -O2 -o fetch_floor FetchFloor.c -lodbc".
 *
 *   fetch_floor <dsn> <statement>      prints the rows and the bytes fetched */
#include <sql.h>
#include <sqlext.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

enum { Rows = 256, Width = 512 };

static void Check(SQLRETURN rc, SQLSMALLINT type, SQLHANDLE handle, const char* what) {
    if (SQL_SUCCEEDED(rc))
        return;
    SQLCHAR state[6] = "", text[1024] = "";
    SQLINTEGER native = 0;
    SQLSMALLINT length = 0;
    SQLGetDiagRec(type, handle, 1, state, &native, text, sizeof text, &length);
    fprintf(stderr, "fetch_floor: %s: %s %s\n", what, state, text);
    exit(1);
}

int main(int argc, char** argv) {
    if (argc != 3) {
        fprintf(stderr, "usage: fetch_floor <dsn> <statement>\n");
        return 2;
    }
    SQLHENV env;
    SQLHDBC dbc;
    SQLHSTMT stmt;
    SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env);
    SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, (SQLPOINTER)SQL_OV_ODBC3, 0);
    SQLAllocHandle(SQL_HANDLE_DBC, env, &dbc);
    char connect[256];
    snprintf(connect, sizeof connect, "DSN=%s;", argv[1]);
    Check(SQLDriverConnect(dbc, NULL, (SQLCHAR*)connect, SQL_NTS, NULL, 0, NULL, SQL_DRIVER_NOPROMPT),
          SQL_HANDLE_DBC, dbc, "connecting");
    SQLAllocHandle(SQL_HANDLE_STMT, dbc, &stmt);
    Check(SQLExecDirect(stmt, (SQLCHAR*)argv[2], SQL_NTS), SQL_HANDLE_STMT, stmt, "executing");
    SQLSMALLINT columns = 0;
    SQLNumResultCols(stmt, &columns);
    SQLULEN fetched = 0;
    SQLSetStmtAttr(stmt, SQL_ATTR_ROW_BIND_TYPE, (SQLPOINTER)SQL_BIND_BY_COLUMN, 0);
    SQLSetStmtAttr(stmt, SQL_ATTR_ROW_ARRAY_SIZE, (SQLPOINTER)(SQLULEN)Rows, 0);
    SQLSetStmtAttr(stmt, SQL_ATTR_ROWS_FETCHED_PTR, &fetched, 0);
    char* cells = malloc((size_t)columns * Rows * Width);
    SQLLEN* lengths = malloc((size_t)columns * Rows * sizeof(SQLLEN));
    for (SQLSMALLINT c = 0; c < columns; ++c)
        Check(SQLBindCol(stmt, (SQLUSMALLINT)(c + 1), SQL_C_CHAR, cells + (size_t)c * Rows * Width, Width,
                         lengths + (size_t)c * Rows),
              SQL_HANDLE_STMT, stmt, "binding");
    unsigned long long rows = 0, bytes = 0;
    for (;;) {
        SQLRETURN rc = SQLFetch(stmt);
        if (rc == SQL_NO_DATA)
            break;
        Check(rc, SQL_HANDLE_STMT, stmt, "fetching");
        for (SQLSMALLINT c = 0; c < columns; ++c)
            for (SQLULEN r = 0; r < fetched; ++r) {
                SQLLEN n = lengths[(size_t)c * Rows + r];
                if (n > 0)
                    bytes += (unsigned long long)(n < Width ? n : Width - 1);
            }
        rows += fetched;
    }
    printf("%llu rows, %llu bytes\n", rows, bytes);
    SQLFreeHandle(SQL_HANDLE_STMT, stmt);
    SQLDisconnect(dbc);
    SQLFreeHandle(SQL_HANDLE_DBC, dbc);
    SQLFreeHandle(SQL_HANDLE_ENV, env);
    free(cells);
    free(lengths);
    return 0;
}
