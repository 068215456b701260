// The unit-test program: the evaluators that tests make reach documents and
// the REPL host through the hooks every program installs first.
#include "repl/host.h"

#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);
    vorl::repl::install_hooks();
    return RUN_ALL_TESTS();
}
