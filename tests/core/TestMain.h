#pragma once

#include <cstdio>
#include <gtest/gtest.h>

namespace duvelin {

// The exit status of a test program after RUN_ALL_TESTS returned `result`: 77, which CTest takes for
// "skipped", when the run passed without testing anything, because every case it selected skipped or
// it selected none; otherwise `result`. Listing the cases (--gtest_list_tests) is no run.
inline int TestExitStatus(int result) {
    const testing::UnitTest& unit = *testing::UnitTest::GetInstance();
    if (result != 0 || GTEST_FLAG_GET(list_tests))
        return result;
    if (unit.test_to_run_count() == 0 || unit.skipped_test_count() == unit.test_to_run_count()) {
        std::printf("Nothing was tested: %d of %d selected cases skipped.\n", unit.skipped_test_count(),
                    unit.test_to_run_count());
        return 77;
    }
    return result;
}

} // namespace duvelin
