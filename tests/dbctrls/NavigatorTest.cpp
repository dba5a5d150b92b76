// The record navigator over an in-memory data set: layout, enabling by state, actions, the delete
// confirmation and the repetition of prior/next.
#include "ControlsFixture.h"
#include "forms/Controls.h"
#include "support/MemoryDataSet.h"

#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

#include <limits>

using Button = TDBNavigator::Button;

TEST(Navigator, TenEqualButtonsThatNeverTakeTheFocusAndShowNoHints)
{
    TDBNavigator nav(nullptr);
    struct Case {
        int width, height, expectedWidth, expectedHeight;
    };
    for (const Case c : {Case{240, 25, 240, 25}, Case{247, 30, 240, 30}, Case{100, 10, 200, 18}}) {
        nav.setWidth(c.width);
        nav.setHeight(c.height);
        EXPECT_EQ(nav.width(), c.expectedWidth) << c.width;
        EXPECT_EQ(nav.height(), c.expectedHeight) << c.height;
        for (int i = 0; i < TDBNavigator::buttonCount; ++i) {
            QAbstractButton* b = nav.button(Button(i));
            EXPECT_EQ(b->geometry(), QRect(i * c.expectedWidth / 10, 0, c.expectedWidth / 10, c.expectedHeight));
        }
    }
    const char* names[] = {"First", "Prior", "Next", "Last", "Insert", "Delete", "Edit", "Post", "Cancel", "Refresh"};
    // No hints on the screen, but a screen reader hears what each button does.
    const char* descriptions[] = {"Go to the first row", "Go to the previous row", "Go to the next row",
                                  "Go to the last row", "Insert a new row before the current one",
                                  "Delete the current row", "Edit the current row",
                                  "Save the changes to the current row", "Cancel the changes to the current row",
                                  "Read the rows again from the database"};
    EXPECT_EQ(nav.focusPolicy(), Qt::NoFocus);
    for (int i = 0; i < TDBNavigator::buttonCount; ++i) {
        QAbstractButton* b = nav.button(Button(i));
        EXPECT_EQ(b->accessibleName(), QLatin1String(names[i]));
        EXPECT_EQ(b->accessibleDescription(), QLatin1String(descriptions[i]));
        EXPECT_EQ(b->focusPolicy(), Qt::NoFocus);
        EXPECT_TRUE(b->toolTip().isEmpty());
        EXPECT_FALSE(qobject_cast<QPushButton*>(b)->isFlat());
    }
}

// (table state) -> the ten flags First Prior Next Last Insert Delete Edit Post Cancel Refresh.
TEST(Navigator, EnabledButtonsFollowTheTableState)
{
    struct Case {
        const char* state;
        int rows;
        bool readOnly;
        std::function<void(MemoryDataSet&)> act;
        const char* flags;
    };
    const Case cases[] = {
        {"closed", 5, false, [](MemoryDataSet&) {}, "0000000000"},
        {"just opened", 5, false, [](MemoryDataSet& ds) { ds.open(); }, "0011111001"},
        {"second row", 5, false, [](MemoryDataSet& ds) { ds.open(); ds.next(); }, "1111111001"},
        {"onto the last row", 5, false,
         [](MemoryDataSet& ds) { ds.open(); for (int i = 0; i < 4; ++i) ds.next(); }, "1111111001"},
        {"one step past the last row", 5, false,
         [](MemoryDataSet& ds) { ds.open(); for (int i = 0; i < 5; ++i) ds.next(); }, "1100111001"},
        {"last", 5, false, [](MemoryDataSet& ds) { ds.open(); ds.last(); }, "1100111001"},
        {"editing", 5, false, [](MemoryDataSet& ds) { ds.open(); ds.edit(); }, "0011110111"},
        {"inserting", 5, false, [](MemoryDataSet& ds) { ds.open(); ds.insert(); }, "1111110111"},
        {"empty, modifiable", 0, false, [](MemoryDataSet& ds) { ds.open(); }, "0000101001"},
        {"read-only", 5, true, [](MemoryDataSet& ds) { ds.open(); ds.next(); }, "1111000000"},
        {"closed again", 5, false, [](MemoryDataSet& ds) { ds.open(); ds.edit(); ds.close(); }, "0000000000"},
    };
    for (const Case& c : cases) {
        MemoryDataSet ds;
        ds.fillSample(c.rows);
        ds.readOnly = c.readOnly;
        ControlsWindow w(&ds);
        c.act(ds);
        EXPECT_EQ(w.navigatorFlags(), QLatin1String(c.flags)) << c.state;
    }
}

TEST(Navigator, ButtonsActOnTheTable)
{
    MemoryDataSet ds;
    ds.fillSample(5);
    ControlsWindow w(&ds);
    ds.open();
    w.press(Button::Last);
    EXPECT_EQ(ds.recNo(), 5);
    w.press(Button::Prior);
    EXPECT_EQ(ds.recNo(), 4);
    w.press(Button::First);
    EXPECT_EQ(ds.recNo(), 1);
    w.press(Button::Next);
    EXPECT_EQ(ds.recNo(), 2);
    w.press(Button::Edit);
    EXPECT_EQ(ds.state(), DataSetState::Edit);
    w.press(Button::Cancel);
    EXPECT_EQ(ds.state(), DataSetState::Browse);
    w.press(Button::Insert);
    EXPECT_EQ(ds.state(), DataSetState::Insert);
    ds.fieldByName(QStringLiteral("ID"))->setValue(77);
    w.press(Button::Post);
    EXPECT_EQ(ds.state(), DataSetState::Browse);
    EXPECT_EQ(ds.sent, QStringList{QStringLiteral("insert 77")});
    w.press(Button::Refresh);
    EXPECT_EQ(ds.opens, 2);
    EXPECT_TRUE(w.errors.isEmpty()) << w.errors.join('\n').toStdString();
}

TEST(Navigator, ErrorsReachTheErrorDisplay)
{
    MemoryDataSet ds;
    ds.fillSample(2);
    ds.failCheckEdit = QStringLiteral("Cannot update. (No update query)");
    ControlsWindow w(&ds);
    ds.open();
    w.press(Button::Edit);
    EXPECT_EQ(w.errors, QStringList{QStringLiteral("Cannot update. (No update query)")});
    EXPECT_EQ(ds.state(), DataSetState::Browse);
}

TEST(Navigator, NothingHappensWhenTheTableClosedBeforeTheRelease)
{
    MemoryDataSet ds;
    ds.fillSample(3);
    ControlsWindow w(&ds);
    ds.open();
    QAbstractButton* next = w.navigator()->button(Button::Next);
    QTest::mousePress(next, Qt::LeftButton);
    ds.close();
    ds.open();  // open again: a different opening than the press saw, but the button is now live
    ds.close();
    QTest::mouseRelease(next, Qt::LeftButton);
    EXPECT_FALSE(ds.active());
    EXPECT_TRUE(w.errors.isEmpty());
}

// The delete confirmation of the navigator, answered each way.
TEST(Navigator, DeleteAsksFirstAndOnlyOkDeletes)
{
    struct Case {
        const char* answer;
        std::function<void(QMessageBox*)> act;
        bool deletes;
    };
    const Case cases[] = {
        {"OK clicked", [](QMessageBox* box) {
             for (QAbstractButton* b : box->buttons())
                 if (b->text() == QLatin1String("OK"))
                     QTest::mouseClick(b, Qt::LeftButton);
         }, true},
        {"Enter", [](QMessageBox* box) { QTest::keyClick(box, Qt::Key_Return); }, true},
        {"Cancel clicked", [](QMessageBox* box) {
             for (QAbstractButton* b : box->buttons())
                 if (b->text() == QLatin1String("Cancel"))
                     QTest::mouseClick(b, Qt::LeftButton);
         }, false},
        {"Esc", [](QMessageBox* box) { QTest::keyClick(box, Qt::Key_Escape); }, false},
        {"close box", [](QMessageBox* box) { box->close(); }, false},
    };
    for (const Case& c : cases) {
        MemoryDataSet ds;
        ds.fillSample(3);
        ControlsWindow w(&ds);
        ds.open();
        ds.next();
        auto box = answerNextBox(c.act);
        w.press(Button::Delete);
        ASSERT_TRUE(box->seen) << c.answer;
        EXPECT_EQ(box->title, QLatin1String("Confirm"));
        EXPECT_EQ(box->text, QLatin1String("Delete record?"));
        EXPECT_EQ(box->icon, QMessageBox::Question);
        EXPECT_EQ(box->defaultButton, QLatin1String("OK"));
        EXPECT_EQ(box->buttons, (QStringList{QStringLiteral("OK"), QStringLiteral("Cancel")}));
        EXPECT_EQ(ds.sent, c.deletes ? QStringList{QStringLiteral("delete 2")} : QStringList{}) << c.answer;
        EXPECT_EQ(ds.recordCount(), c.deletes ? 2 : 3) << c.answer;
    }
}

TEST(Navigator, HeldNextRepeatsAndAnErrorStopsTheRepetition)
{
    MemoryDataSet ds;
    ds.fillSample(100);
    ControlsWindow w(&ds);
    ds.open();
    QAbstractButton* next = w.navigator()->button(Button::Next);
    // Held until it has repeated three times, timed from before the press (the button starts its
    // repetition timer inside the press, which may take long on a busy machine): a repetition is
    // seen no sooner than it comes, and a busy machine only delays it, so the bounds below hold
    // however slow the machine runs.
    QElapsedTimer sincePress;
    sincePress.start();
    QTest::mousePress(next, Qt::LeftButton);
    qint64 firstRepetition = -1;
    while (ds.recNo() < 4 && sincePress.elapsed() < 20000) {
        QTest::qWait(10);
        if (firstRepetition < 0 && ds.recNo() > 1)
            firstRepetition = sincePress.elapsed();
    }
    const qint64 heldMs = sincePress.elapsed();
    const int held = ds.recNo();
    ASSERT_GE(held, 4) << "held " << heldMs << " ms";
    // Nothing before the first repetition at 400 ms, then one every 100 ms at most (Qt's timers
    // may fire up to 5% early; 10% allowed).
    EXPECT_GE(firstRepetition, 360);
    EXPECT_LE(held - 1, 1 + (heldMs - 360) / 90) << "held " << heldMs << " ms";
    QTest::mouseRelease(next, Qt::LeftButton);
    EXPECT_EQ(ds.recNo(), held + 1);  // the release acts once more

    // Now the move fails (the pending row cannot be posted) while the button is held: one error,
    // and neither the repetition nor the release acts again.
    MemoryDataSet big;
    big.fillSample(50);
    ControlsWindow w2(&big);
    big.open();
    big.edit();
    big.fieldByName(QStringLiteral("NAME"))->setText(QStringLiteral("changed"));
    big.failPost = QStringLiteral("lock conflict");
    QAbstractButton* next2 = w2.navigator()->button(Button::Next);
    QTest::mousePress(next2, Qt::LeftButton);
    for (int i = 0; i < 100 && w2.errors.isEmpty(); ++i)
        QTest::qWait(20);
    ASSERT_FALSE(w2.errors.isEmpty());
    const int reached = big.recNo();
    const auto errorsSeen = w2.errors.size();
    QTest::qWait(400);
    QTest::mouseRelease(next2, Qt::LeftButton);
    EXPECT_EQ(big.recNo(), reached) << w2.errors.join('|').toStdString();
    EXPECT_EQ(w2.errors.size(), errorsSeen) << w2.errors.join('|').toStdString();
    EXPECT_EQ(big.state(), DataSetState::Edit);
}

// The buttons are evaluated at the moments named for them and no others: a field's value written
// into the pending row is none of them. Making the table read-only behind the navigator's back
// shows which buttons each moment evaluates.
TEST(Navigator, AFieldWriteEvaluatesNothingOnlyTheNamedMomentsDo)
{
    MemoryDataSet ds;
    ds.fillSample(5);
    ControlsWindow w(&ds);
    ds.open();
    ds.next();
    ds.edit();
    ASSERT_EQ(w.navigatorFlags(), QLatin1String("1111110111"));
    ds.readOnly = true;  // can-modify turns false unannounced
    ds.fieldByName(QStringLiteral("NAME"))->setText(QStringLiteral("changed"));
    EXPECT_EQ(w.navigatorFlags(), QLatin1String("1111110111")) << "a value change evaluates nothing";
    // A move (here the settling post and the step) evaluates the move buttons and nbDelete, the
    // end of the pending row the edit buttons.
    ds.readOnly = false;
    ds.next();
    ASSERT_EQ(ds.sent, QStringList{QStringLiteral("update 2")});
    ds.readOnly = true;
    ds.next();
    EXPECT_EQ(w.navigatorFlags(), QLatin1String("1111101001")) << "a move: nbDelete follows can-modify";
    ds.close();
    ds.open();
    EXPECT_EQ(w.navigatorFlags(), QLatin1String("0011000000")) << "an opening evaluates all";
}

// Bounds from a description near the int range are held as every control's are: the rectangle's
// edges would overflow otherwise.
TEST(NavigatorBounds, ExtremeBoundsAreHeldToWhatAWidgetCanBe)
{
    for (const int v : {std::numeric_limits<int>::min(), std::numeric_limits<int>::max()}) {
        SCOPED_TRACE(v);
        TDBNavigator nav(nullptr);
        nav.setLeft(v);
        nav.setTop(v);
        nav.setWidth(v);
        nav.setHeight(v);
        const int place = v < 0 ? -maxBound : maxBound;
        EXPECT_EQ(nav.pos(), QPoint(place, place));
        if (v > 0) {
            // The width is a whole number of buttons: the largest within the bound.
            EXPECT_GT(nav.width(), maxBound - 10);
            EXPECT_LE(nav.width(), maxBound);
            EXPECT_EQ(nav.height(), maxBound);
        }
    }
}
