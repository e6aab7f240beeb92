# The ODBC export benchmark (bench/odbc-bench.sh runs it). Include this file after the targets of src/
# exist, for example with include(bench/odbc.cmake) in the top-level CMakeLists.txt.
if(NOT WIN32)
  add_executable(odbc_bench
    ${CMAKE_CURRENT_LIST_DIR}/odbc_bench.cpp
    ${CMAKE_CURRENT_LIST_DIR}/odbc_bench_posix.cpp
  )
  target_link_libraries(odbc_bench PRIVATE duvelin_core)
endif()
