// Renders the controls to PNG files when PROJECT1_RENDER_DIR names a folder, for looking at them.
#include "ControlsFixture.h"
#include "support/MemoryDataSet.h"

#include <QDir>
#include <QHeaderView>
#include <QTest>
#include <gtest/gtest.h>

// Takes one window over thirty sample rows through a fixed run of keys and saves a picture at each
// stage, so every picture depends on the steps before it.
TEST(Render, ControlsToPng)
{
    const QString dir = qEnvironmentVariable("PROJECT1_RENDER_DIR");
    // An unset variable and an empty one both read as empty here, and either skips the test.
    if (dir.isEmpty())
        GTEST_SKIP() << "set PROJECT1_RENDER_DIR to render";
    MemoryDataSet ds;
    ds.fillSample(30);
    ControlsWindow w(&ds);
    // filePath only joins the names and creates no folder, so a missing one makes save return
    // false and fails the check.
    EXPECT_TRUE(w.window()->grab().save(QDir(dir).filePath(QStringLiteral("closed.png"))));
    ds.open();
    ds.next();
    w.key(Qt::Key_Right);
    w.type(QStringLiteral("Edited"));
    QTest::qWait(20);
    EXPECT_TRUE(w.window()->grab().save(QDir(dir).filePath(QStringLiteral("editing.png"))));
    const QPixmap marks = w.grid()->grab(QRect(0, 0, 60, 80));
    // The default scaling does not smooth, so each pixel becomes a sharp 5 by 5 block.
    EXPECT_TRUE(marks.scaled(marks.size() * 5).save(QDir(dir).filePath(QStringLiteral("marks5x.png"))));
    w.key(Qt::Key_Return);
    w.key(Qt::Key_Insert);
    QTest::qWait(20);
    EXPECT_TRUE(w.window()->grab().save(QDir(dir).filePath(QStringLiteral("inserting.png"))));
    w.key(Qt::Key_Escape);
    QTest::qWait(20);
    EXPECT_TRUE(w.window()->grab().save(QDir(dir).filePath(QStringLiteral("browsing.png"))));
    QPixmap nav = w.navigator()->grab();
    EXPECT_TRUE(nav.scaled(nav.size() * 4).save(QDir(dir).filePath(QStringLiteral("navigator4x.png"))));
}
