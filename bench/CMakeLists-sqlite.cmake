# The SQLite read benchmark: our address-book read against the sqlite3 shell's "-tabs" output.
# Include this file from bench/CMakeLists.txt. It runs children through fork/exec, so it is
# built off Windows only.
if(NOT WIN32)
  find_package(SQLite3 REQUIRED)
  add_executable(sqlite_bench
    ${CMAKE_CURRENT_LIST_DIR}/sqlite_bench.cpp
    ${CMAKE_CURRENT_LIST_DIR}/SqliteBenchProcess_posix.cpp
  )
  target_link_libraries(sqlite_bench PRIVATE duvelin_core SQLite::SQLite3)
endif()
