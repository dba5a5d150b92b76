// The texts of the wait for a slow server: the question after a silence and the fetch's progress
// count, in the singular for one.

#include "forms/ServerWaitUi.h"

#include <gtest/gtest.h>

TEST(ServerWaitTexts, CountSecondsAndRowsInTheRightNumber)
{
    EXPECT_TRUE(ServerWaitUi::questionText(1).startsWith("The database server has not answered for 1 second.\n\n"))
        << ServerWaitUi::questionText(1).toStdString();
    EXPECT_TRUE(ServerWaitUi::questionText(60).startsWith("The database server has not answered for 60 seconds.\n\n"))
        << ServerWaitUi::questionText(60).toStdString();
    EXPECT_EQ(ServerWaitUi::progressText(0), "0 rows fetched so far.");
    EXPECT_EQ(ServerWaitUi::progressText(1), "1 row fetched so far.");
    EXPECT_EQ(ServerWaitUi::progressText(30016), "30016 rows fetched so far.");
}
