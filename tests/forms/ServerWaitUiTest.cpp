// The texts of the wait for a slow server: the question after a silence and the fetch's progress
// count, in the singular for one; and a progress begun inside another's.

#include "forms/ServerWaitUi.h"

#include <QApplication>
#include <QProgressDialog>
#include <QPushButton>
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

namespace {
std::vector<QProgressDialog*> progressBoxes()
{
    std::vector<QProgressDialog*> out;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* box = qobject_cast<QProgressDialog*>(w); box && box->isVisible())
            out.push_back(box);
    return out;
}
} // namespace

// A fetch inside an export (or a paste) reports progress too: it shares the outer box, whose count
// it leaves alone, and a Stop in that box stops both.
TEST(ServerWaitProgress, AnInnerProgressSharesTheOuterBoxAndItsStop)
{
    ServerWaitUi wait(QStringLiteral("test"));
    wait.beginProgress(QStringLiteral("%1 rows exported so far."));
    ASSERT_EQ(progressBoxes().size(), 1u);
    QProgressDialog* box = progressBoxes().front();
    EXPECT_TRUE(wait.progress(5));
    EXPECT_EQ(box->labelText(), QLatin1String("5 rows exported so far."));
    wait.beginProgress();
    EXPECT_EQ(progressBoxes(), std::vector<QProgressDialog*>{box});
    EXPECT_TRUE(wait.progress(1000));
    EXPECT_EQ(box->labelText(), QLatin1String("5 rows exported so far."));
    box->findChild<QPushButton*>()->click();  // Stop
    EXPECT_FALSE(wait.progress(1001));
    wait.endProgress();
    EXPECT_TRUE(wait.waiting()) << "the outer operation still runs";
    EXPECT_FALSE(wait.progress(6)) << "the outer operation is stopped too";
    wait.endProgress();
    EXPECT_TRUE(progressBoxes().empty());
    EXPECT_FALSE(wait.waiting());
}
