# Rules every test of the build follows:
# - a time limit: a test without a TIMEOUT of its own gets DUVELIN_TEST_TIMEOUT seconds, so a test that
#   hangs fails instead of holding the run;
# - exit status 77 means "skipped": a test without a SKIP_RETURN_CODE of its own gets 77, so CTest's
#   summary lists it as skipped instead of passed.
# A directory that adds tests calls duvelin_test_defaults() first thing. GoogleTest cases found by
# gtest_discover_tests are added when CTest runs, not here: the project's test functions
# (tests/CMakeLists.txt, tests/gui) give them both through DUVELIN_DISCOVERED_TEST_PROPERTIES, and
# CMake's discovery reports a case that called GTEST_SKIP as skipped. A test program whose every
# selected case skipped ends with 77 (tests/core/TestMain.h).
set(DUVELIN_TEST_TIMEOUT 300 CACHE STRING "Time limit in seconds of a test that sets none of its own")
set(DUVELIN_DISCOVERED_TEST_PROPERTIES TIMEOUT ${DUVELIN_TEST_TIMEOUT} SKIP_RETURN_CODE 77)

# Once the calling directory has been read, every test it added gets the defaults where it set no value
# of its own.
function(duvelin_apply_test_defaults)
  get_property(tests DIRECTORY PROPERTY TESTS)
  foreach(test IN LISTS tests)
    get_test_property(${test} TIMEOUT timeout)
    if(NOT timeout)
      set_tests_properties(${test} PROPERTIES TIMEOUT ${DUVELIN_TEST_TIMEOUT})
    endif()
    get_test_property(${test} SKIP_RETURN_CODE skip_code)
    if(skip_code STREQUAL "NOTFOUND")
      set_tests_properties(${test} PROPERTIES SKIP_RETURN_CODE 77)
    endif()
  endforeach()
endfunction()

macro(duvelin_test_defaults)
  cmake_language(DEFER CALL duvelin_apply_test_defaults)
endmacro()
