/*
 * Runs the tests between entering and leaving the sandbox, and returns their result.
 */
#include "TestSandbox.h"

#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);
    tevok::test::EnterSandbox();
    const int rc = RUN_ALL_TESTS();
    tevok::test::LeaveSandbox();
    return rc;
}
