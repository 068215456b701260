// The unit-test program: the evaluators that tests make reach documents and
// the REPL host through the hooks every program installs first.
#include "cli/hooks.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>

namespace {

// No test skips on purpose, but GoogleTest marks every test of a suite whose
// SetUpTestSuite failed as skipped, and CTest reads "[  SKIPPED ]" in the
// output as a skip rather than a failure. This printer reports those tests as
// failed instead, so a broken fixture fails the run.
class SkipsAreFailures final : public testing::TestEventListener {
public:
    explicit SkipsAreFailures(testing::TestEventListener* printer)
        : m_printer(printer)
    {
    }

    void OnTestProgramStart(testing::UnitTest const& unit) override { m_printer->OnTestProgramStart(unit); }
    void OnTestIterationStart(testing::UnitTest const& unit, int iteration) override { m_printer->OnTestIterationStart(unit, iteration); }
    void OnEnvironmentsSetUpStart(testing::UnitTest const& unit) override { m_printer->OnEnvironmentsSetUpStart(unit); }
    void OnEnvironmentsSetUpEnd(testing::UnitTest const& unit) override { m_printer->OnEnvironmentsSetUpEnd(unit); }
    void OnTestSuiteStart(testing::TestSuite const& suite) override { m_printer->OnTestSuiteStart(suite); }
    void OnTestStart(testing::TestInfo const& test) override { m_printer->OnTestStart(test); }
    void OnTestPartResult(testing::TestPartResult const& result) override { m_printer->OnTestPartResult(result); }
    void OnTestSuiteEnd(testing::TestSuite const& suite) override { m_printer->OnTestSuiteEnd(suite); }
    void OnTestDisabled(testing::TestInfo const& test) override { m_printer->OnTestDisabled(test); }
#ifndef GTEST_REMOVE_LEGACY_TEST_CASEAPI_
    // The printer of this GoogleTest still reports suites through the older names.
    void OnTestCaseStart(testing::TestCase const& suite) override { m_printer->OnTestCaseStart(suite); }
    void OnTestCaseEnd(testing::TestCase const& suite) override { m_printer->OnTestCaseEnd(suite); }
#endif
    void OnEnvironmentsTearDownStart(testing::UnitTest const& unit) override { m_printer->OnEnvironmentsTearDownStart(unit); }
    void OnEnvironmentsTearDownEnd(testing::UnitTest const& unit) override { m_printer->OnEnvironmentsTearDownEnd(unit); }
    void OnTestProgramEnd(testing::UnitTest const& unit) override { m_printer->OnTestProgramEnd(unit); }

    void OnTestEnd(testing::TestInfo const& test) override
    {
        if (!test.result()->Skipped()) {
            m_printer->OnTestEnd(test);
            return;
        }
        ++m_not_run;
        std::printf("[  FAILED  ] %s.%s did not run: its suite's set-up failed\n", test.test_suite_name(), test.name());
        std::fflush(stdout);
    }

    void OnTestIterationEnd(testing::UnitTest const& unit, int iteration) override
    {
        if (m_not_run == 0) {
            m_printer->OnTestIterationEnd(unit, iteration);
            return;
        }
        std::printf("[==========] %d tests ran, %d passed, %d failed, %d did not run\n",
            unit.test_to_run_count(), unit.successful_test_count(), unit.failed_test_count(), m_not_run);
        std::fflush(stdout);
    }

private:
    std::unique_ptr<testing::TestEventListener> m_printer;
    int m_not_run { 0 };
};

}

int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);
    auto& listeners = testing::UnitTest::GetInstance()->listeners();
    if (auto* printer = listeners.Release(listeners.default_result_printer()))
        listeners.Append(new SkipsAreFailures(printer));
    vorl::cli::install_hooks();
    return RUN_ALL_TESTS();
}
