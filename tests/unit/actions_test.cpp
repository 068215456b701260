/*
 * Checks print_result by pointing the process's real standard output at something observable: a
 * capture in one test, a pipe with no reader in the other.
 */
#include "library_fixture.h"

#include "cli/actions.h"
#include "capture.h"
#include "value/bel_data.h"
#include "os/output.h"

#include <gtest/gtest.h>

#include <unistd.h>

using namespace vorl;
using namespace vorl::cli;
using testing_support::library;

TEST(Actions, PrintResultWritesTheValueAndALine)
{
    test_support::Capture out(STDOUT_FILENO);
    MUST(print_result(library(), value::list({ value::symbol("a"), value::text_value("b") })));
    EXPECT_EQ(out.take(), "(a \"b\")\n");
}

TEST(Actions, AClosedPipeIsAnErrorNotASignal)
{
    os::output::ignore_broken_pipes();
    int ends[2];
    ASSERT_EQ(::pipe(ends), 0);
    ::close(ends[0]);
    // Keeps the real standard output reachable while descriptor 1 is the pipe; the assertions come
    // after it is restored, so a failure report does not go to the dead pipe.
    int saved = ::dup(STDOUT_FILENO);
    ::dup2(ends[1], STDOUT_FILENO);
    ::close(ends[1]);
    auto printed = print_result(library(), value::symbol("t"));
    ::dup2(saved, STDOUT_FILENO);
    ::close(saved);
    ASSERT_TRUE(printed.is_error());
    EXPECT_EQ(printed.error().message, "Broken pipe (os error 32)");
}
