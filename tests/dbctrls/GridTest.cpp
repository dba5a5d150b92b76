// The data grid over an in-memory data set: its look, mouse, cell editing and failures (its keys:
// GridKeyboardTest.cpp).
#include "ControlsFixture.h"
#include "DrawnText.h"
#include "dbctrls/DbCtrlsClasses.h"
#include "rtl/ClassRegistry.h"
#include "support/MemoryDataSet.h"

#include <QAbstractItemModelTester>
#include <QAccessible>
#include <QApplication>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <gtest/gtest.h>
#include <limits>

namespace {
constexpr int ID = 0, NAME = 1, RATE = 2;

struct GridTest : ::testing::Test {
    void open(int rows)
    {
        ds.fillSample(rows);
        w = std::make_unique<ControlsWindow>(&ds);
        ds.open();
    }
    QString name(int row) const { return w->cellText(row, NAME); }
    TDBGrid* grid() const { return w->grid(); }

    MemoryDataSet ds;
    std::unique_ptr<ControlsWindow> w;
};
} // namespace

TEST_F(GridTest, ClosedLookAndColumnsOfTheOpenTable)
{
    ds.fillSample(3);
    w = std::make_unique<ControlsWindow>(&ds);
    QAbstractItemModel* m = grid()->model();
    EXPECT_EQ(m->rowCount(), 1);
    EXPECT_EQ(m->columnCount(), 1);
    EXPECT_EQ(grid()->columnWidth(0), 64);
    EXPECT_EQ(m->headerData(0, Qt::Horizontal).toString(), QString());
    EXPECT_EQ(w->rowMark(0), QString());
    EXPECT_EQ(grid()->verticalHeader()->width(), 11);

    ds.open();
    EXPECT_EQ(m->columnCount(), 4);
    EXPECT_EQ(m->rowCount(), 3);
    EXPECT_EQ(m->headerData(NAME, Qt::Horizontal).toString(), QLatin1String("NAME"));
    EXPECT_EQ(m->headerData(NAME, Qt::Horizontal, Qt::TextAlignmentRole).value<Qt::Alignment>() & Qt::AlignHorizontal_Mask,
              Qt::AlignLeft);
    EXPECT_EQ(w->cellText(1, NAME), QLatin1String("Row 2"));
    EXPECT_EQ(m->index(0, ID).data(Qt::TextAlignmentRole).value<Qt::Alignment>() & Qt::AlignHorizontal_Mask, Qt::AlignRight);
    EXPECT_EQ(m->index(0, NAME).data(Qt::TextAlignmentRole).value<Qt::Alignment>() & Qt::AlignHorizontal_Mask, Qt::AlignLeft);
    EXPECT_EQ(w->rowMark(0), QLatin1String("Current"));
    EXPECT_EQ(w->rowMark(1), QString());
    EXPECT_EQ(grid()->currentIndex(), m->index(0, 0));
    // A column fits the display width in characters, and at least its title.
    const int avg = grid()->fontMetrics().averageCharWidth();
    for (int c = 0; c < 4; ++c) {
        TField* f = grid()->columnField(c);
        EXPECT_GE(grid()->columnWidth(c), f->displayWidth() * avg - avg / 2) << c;
        EXPECT_GE(grid()->columnWidth(c), QFontMetrics(grid()->titleFont()).horizontalAdvance(f->displayLabel())) << c;
    }
    ds.close();
    EXPECT_EQ(m->columnCount(), 1);
    EXPECT_EQ(m->rowCount(), 1);
    EXPECT_EQ(w->rowMark(0), QString());
}

TEST_F(GridTest, ViewFollowsTheCurrentRow)
{
    open(200);
    ds.moveBy(120);
    EXPECT_EQ(grid()->currentIndex().row(), 120);
    const QRect cell = grid()->visualRect(grid()->currentIndex());
    EXPECT_TRUE(grid()->viewport()->rect().contains(cell)) << "the current row is scrolled into view";
    EXPECT_EQ(w->rowMark(120), QLatin1String("Current"));
    EXPECT_EQ(w->rowMark(0), QString());
}

TEST_F(GridTest, TypingThenClickingAnotherRowPostsBeforeTheMove)
{
    open(5);
    w->clickCell(0, NAME);
    w->type(QStringLiteral("Zed"));
    EXPECT_EQ(ds.state(), DataSetState::Edit);
    w->clickCell(3, RATE);
    EXPECT_EQ(ds.sent, QStringList{QStringLiteral("update 1")});
    EXPECT_EQ(ds.table[0].values[NAME].toString(), QLatin1String("Zed"));
    EXPECT_EQ(ds.currentRow(), 3);
    EXPECT_EQ(grid()->selectedIndex(), RATE);
    EXPECT_EQ(ds.state(), DataSetState::Browse);
    EXPECT_FALSE(grid()->editorMode());
    // A click on the current cell opens the editor.
    w->clickCell(3, RATE);
    EXPECT_TRUE(grid()->editorMode());
}

TEST_F(GridTest, TypingThenPostOnTheNavigatorPostsTheTypedText)
{
    open(3);
    w->key(Qt::Key_Right);
    w->type(QStringLiteral("Posted"));
    EXPECT_TRUE(grid()->editorMode());
    w->press(TDBNavigator::Button::Post);
    EXPECT_EQ(ds.sent, QStringList{QStringLiteral("update 1")});
    EXPECT_EQ(ds.table[0].values[NAME].toString(), QLatin1String("Posted"));
    EXPECT_EQ(ds.state(), DataSetState::Browse);
    EXPECT_TRUE(w->errors.isEmpty());
}

TEST_F(GridTest, RefusedCharactersBeepAndUnchangeableCellsStaySilent)
{
    open(3);
    // A letter in the numeric column: a beep, nothing changes.
    w->type(QStringLiteral("a"));
    EXPECT_EQ(w->beeps, 1);
    EXPECT_EQ(ds.state(), DataSetState::Browse);
    EXPECT_EQ(grid()->cellEditor()->text(), QLatin1String("1"));
    EXPECT_FALSE(grid()->hasPendingText());
    // A digit is taken and starts the edit.
    w->type(QStringLiteral("7"));
    EXPECT_EQ(w->beeps, 1);
    EXPECT_EQ(ds.state(), DataSetState::Edit);
    EXPECT_EQ(grid()->cellEditor()->text(), QLatin1String("7"));
    w->key(Qt::Key_Escape);
    w->key(Qt::Key_Escape);

    // A read-only table: the character is dropped without a sound.
    w.reset();
    ds.close();
    ds.readOnly = true;
    w = std::make_unique<ControlsWindow>(&ds);
    ds.open();
    w->type(QStringLiteral("5"));
    EXPECT_EQ(w->beeps, 0);
    EXPECT_EQ(ds.state(), DataSetState::Browse);
    EXPECT_EQ(grid()->cellEditor()->text(), QLatin1String("1"));
}

TEST_F(GridTest, ClosedGridOpensAnEditorThatRefusesEverything)
{
    ds.fillSample(1);
    w = std::make_unique<ControlsWindow>(&ds);
    w->type(QStringLiteral("ab"));
    EXPECT_TRUE(grid()->editorMode());
    EXPECT_EQ(grid()->cellEditor()->text(), QString());
    EXPECT_EQ(w->beeps, 2);
    w->key(Qt::Key_Down);
    w->key(Qt::Key_Insert);
    EXPECT_FALSE(ds.active());
    EXPECT_TRUE(w->errors.isEmpty());
}

TEST_F(GridTest, EmptyTableTypingStartsAnInsert)
{
    open(0);
    EXPECT_EQ(grid()->model()->rowCount(), 1);
    w->key(Qt::Key_Right);
    w->type(QStringLiteral("New"));
    EXPECT_EQ(ds.state(), DataSetState::Insert);
    EXPECT_EQ(w->rowMark(0), QLatin1String("Inserting"));
    EXPECT_EQ(grid()->cellEditor()->text(), QLatin1String("New"));
    w->key(Qt::Key_Left);  // caret inside the text: stays in the editor
    EXPECT_EQ(grid()->selectedIndex(), NAME);
    w->key(Qt::Key_Home);
    w->key(Qt::Key_Left);  // at the start: the previous column, after writing the text
    EXPECT_EQ(grid()->selectedIndex(), ID);
    EXPECT_EQ(ds.fieldByName(QStringLiteral("NAME"))->displayText(), QLatin1String("New"));
    w->type(QStringLiteral("9"));
    w->key(Qt::Key_Return);
    w->press(TDBNavigator::Button::Post);
    EXPECT_EQ(ds.sent, QStringList{QStringLiteral("insert 9")});
}

TEST_F(GridTest, FailedPostIsShownAndTheRowKept)
{
    open(3);
    ds.failPost = QStringLiteral("violation of PRIMARY or UNIQUE KEY constraint");
    w->key(Qt::Key_Right);
    w->type(QStringLiteral("Kept"));
    w->key(Qt::Key_Down);
    EXPECT_EQ(w->errors, QStringList{ds.failPost});
    EXPECT_EQ(ds.state(), DataSetState::Edit);
    EXPECT_EQ(ds.currentRow(), 0);
    EXPECT_EQ(ds.fieldByName(QStringLiteral("NAME"))->displayText(), QLatin1String("Kept"));
    EXPECT_EQ(name(0), QLatin1String("Kept"));
    ds.failPost.clear();
    w->key(Qt::Key_Down);
    EXPECT_EQ(ds.sent, QStringList{QStringLiteral("update 1")});
    EXPECT_EQ(ds.currentRow(), 1);
}

TEST_F(GridTest, FocusComesBackWhenWritingTheTextFailsOnLeaving)
{
    open(3);
    w->type(QStringLiteral("1-"));
    ASSERT_TRUE(grid()->hasPendingText());
    w->other()->setFocus();
    ASSERT_EQ(w->errors.size(), 1);
    EXPECT_TRUE(grid()->isAncestorOf(QApplication::focusWidget()) || grid()->hasFocus());
    EXPECT_EQ(ds.state(), DataSetState::Edit);
    // Corrected, the text goes in when the focus leaves.
    w->key(Qt::Key_Backspace);
    w->other()->setFocus();
    EXPECT_EQ(w->errors.size(), 1);
    EXPECT_EQ(QApplication::focusWidget(), w->other());
    EXPECT_EQ(ds.fieldByName(QStringLiteral("ID"))->value().toInt(), 1);
}

// The same failure when a press on a button takes the focus: the error comes while that press is
// under way, so the press goes no further. The button is not left drawn pressed (its release went
// to the error box) and does not act: the value is corrected first.
TEST_F(GridTest, APressThatTakesTheFocusGoesNoFurtherWhenWritingTheTextFails)
{
    open(3);
    w->type(QStringLiteral("1-"));
    ASSERT_TRUE(grid()->hasPendingText());
    QPushButton* button = w->button();
    QTest::mousePress(button, Qt::LeftButton);
    ASSERT_EQ(w->errors.size(), 1);
    EXPECT_FALSE(button->isDown());
    EXPECT_TRUE(grid()->isAncestorOf(QApplication::focusWidget()));
    QTest::mouseRelease(button, Qt::LeftButton);
    EXPECT_EQ(w->buttonClicks, 0);
    EXPECT_TRUE(grid()->hasPendingText());
    // Only that press: once the event loop went on and the value is corrected, a click on the
    // button writes the text and clicks it.
    QTest::qWait(1);
    w->key(Qt::Key_Backspace);
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_EQ(w->buttonClicks, 1);
    EXPECT_EQ(QApplication::focusWidget(), button);
    EXPECT_EQ(w->errors.size(), 1);
    EXPECT_EQ(ds.fieldByName(QStringLiteral("ID"))->value().toInt(), 1);
}

TEST_F(GridTest, LeavingAnUntouchedNewRowCancelsIt)
{
    open(3);
    w->key(Qt::Key_Insert);
    EXPECT_EQ(ds.state(), DataSetState::Insert);
    w->other()->setFocus();
    EXPECT_EQ(ds.state(), DataSetState::Browse);
    EXPECT_EQ(grid()->model()->rowCount(), 3);
    EXPECT_TRUE(ds.sent.isEmpty());
}

TEST_F(GridTest, RowMarkClickAndWheelMove)
{
    open(20);
    QHeaderView* marks = grid()->verticalHeader();
    const int y = marks->sectionViewportPosition(4) + marks->sectionSize(4) / 2;
    QTest::mouseClick(marks->viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(5, y));
    EXPECT_EQ(ds.currentRow(), 4);
    QWheelEvent down(QPointF(50, 50), grid()->mapToGlobal(QPointF(50, 50)), QPoint(), QPoint(0, -240), Qt::NoButton,
                     Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(grid()->viewport(), &down);
    EXPECT_EQ(ds.currentRow(), 6);
}

TEST_F(GridTest, DraggingAndResizingColumnsFollowTheFields)
{
    open(3);
    QHeaderView* titles = grid()->horizontalHeader();
    titles->moveSection(NAME, ID);  // as a drag of NAME's title onto ID's place does
    EXPECT_EQ(ds.field(0)->fieldName(), QLatin1String("NAME"));
    EXPECT_EQ(grid()->model()->headerData(0, Qt::Horizontal).toString(), QLatin1String("NAME"));
    EXPECT_EQ(titles->visualIndex(0), 0);
    EXPECT_EQ(w->cellText(0, 0), QLatin1String("Row 1"));
    // Twice as wide holds twice the characters.
    ASSERT_EQ(ds.field(0)->displayWidth(), 15);
    const int wide = 2 * titles->sectionSize(0);
    titles->resizeSection(0, wide);
    EXPECT_NEAR(ds.field(0)->displayWidth(), 30, 1);
    EXPECT_EQ(titles->sectionSize(0), wide);
}

TEST_F(GridTest, CtrlEndShowsTheWaitCursorWhileFetching)
{
    open(100000);
    struct CursorWatch : TDataLink {
        bool sawWait = false;
        bool sawOther = false;
        void rowsFetched(int, int) override
        {
            const QCursor* c = QApplication::overrideCursor();
            (c && c->shape() == Qt::WaitCursor ? sawWait : sawOther) = true;
        }
    } watch;
    watch.setDataSource(w->source());
    w->key(Qt::Key_End, Qt::ControlModifier);
    EXPECT_TRUE(watch.sawWait);
    EXPECT_FALSE(watch.sawOther);
    EXPECT_EQ(ds.currentRow(), 99999);
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    EXPECT_EQ(grid()->currentIndex().row(), 99999);
}

// Ctrl+End runs out of memory (the row cache's ceiling standing in for an address-space limit):
// one message, the model holds exactly the rows the cache holds, the grid does not fetch again of
// its own accord, and the table stays open for a post.
TEST_F(GridTest, CtrlEndOutOfMemoryTellsOnceAndKeepsTheModelTrue)
{
    open(100000);
    QAbstractItemModelTester tester(grid()->model(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    RowStore::setByteLimit(std::size_t(20) << 20);
    w->key(Qt::Key_End, Qt::ControlModifier);
    // A taller grid wants more rows of its own accord: it leaves them until the user asks.
    w->window()->resize(w->window()->width(), w->window()->height() + 200);
    QTest::qWait(50);
    RowStore::setByteLimit(0);
    ASSERT_EQ(w->errors.size(), 1) << w->errors.join('\n').toStdString();
    EXPECT_TRUE(w->errors.at(0).startsWith(QStringLiteral("Out of memory"))) << w->errors.at(0).toStdString();
    const int held = ds.displayRowCount();
    EXPECT_LT(held, 100000);
    EXPECT_EQ(grid()->model()->rowCount(), held);
    EXPECT_TRUE(ds.active());
    w->type(QStringLiteral("7"));
    w->press(TDBNavigator::Button::Post);
    EXPECT_EQ(ds.sent.size(), 1);
    EXPECT_EQ(w->errors.size(), 1);
}

// The model stays consistent through the life of a table, and resets only when the rows change as
// a whole (open, refresh, close): rows that appear, go or move are announced one by one.
TEST_F(GridTest, ModelTesterThroughOpenScrollInsertPostDeleteRefreshClose)
{
    ds.fillSample(60);
    ds.rereadAfterPost = true;  // the new row gets its key, so it can be deleted
    w = std::make_unique<ControlsWindow>(&ds);
    QAbstractItemModel* model = grid()->model();
    QAbstractItemModelTester tester(model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    int aboutToReset = 0, reset = 0, inserted = 0, removed = 0, moved = 0;
    QObject::connect(model, &QAbstractItemModel::modelAboutToBeReset, [&] { ++aboutToReset; });
    QObject::connect(model, &QAbstractItemModel::modelReset, [&] { ++reset; });
    QObject::connect(model, &QAbstractItemModel::rowsInserted, [&] { ++inserted; });
    QObject::connect(model, &QAbstractItemModel::rowsRemoved, [&] { ++removed; });
    QObject::connect(model, &QAbstractItemModel::rowsMoved, [&] { ++moved; });
    auto resets = [&] {
        EXPECT_EQ(aboutToReset, reset);
        return reset;
    };
    ds.open();
    QTest::qWait(20);
    const int afterOpen = resets();
    EXPECT_GE(afterOpen, 1);
    w->key(Qt::Key_PageDown);
    w->key(Qt::Key_PageDown);
    grid()->verticalScrollBar()->triggerAction(QAbstractSlider::SliderToMaximum);
    QTest::qWait(20);
    w->key(Qt::Key_Insert);  // in the middle of the rows
    w->type(QStringLiteral("1000"));
    w->key(Qt::Key_Tab);
    w->type(QStringLiteral("Inserted"));
    w->press(TDBNavigator::Button::Post);  // moves the new row after the fetched rows
    EXPECT_EQ(moved, 1);
    auto box = answerNextBox([](QMessageBox* b) { QTest::keyClick(b, Qt::Key_Return); });
    w->press(TDBNavigator::Button::Delete);
    EXPECT_TRUE(box->seen);
    w->key(Qt::Key_End, Qt::ControlModifier);
    w->key(Qt::Key_Down);  // appends
    w->key(Qt::Key_Up);    // and takes it away
    w->key(Qt::Key_Up);
    w->press(TDBNavigator::Button::Edit);
    w->type(QStringLiteral("x"));
    w->press(TDBNavigator::Button::Cancel);
    QTest::qWait(20);
    EXPECT_EQ(resets(), afterOpen) << "no reset between opening and refresh";
    EXPECT_GE(inserted, 3);  // fetched, inserted, appended
    EXPECT_GE(removed, 2);   // deleted, cancelled
    w->press(TDBNavigator::Button::Refresh);
    const int afterRefresh = resets();
    EXPECT_GT(afterRefresh, afterOpen);
    ds.close();
    EXPECT_GT(resets(), afterRefresh);
    ds.open();
    ds.close();
    EXPECT_EQ(ds.sent, (QStringList{QStringLiteral("insert 1000"), QStringLiteral("delete 1000")}));
    EXPECT_TRUE(w->errors.isEmpty()) << w->errors.join('\n').toStdString();
}

// The mark is drawn on the current row's section of the row-mark column, and nowhere else.
TEST_F(GridTest, RowMarkIsDrawnOnTheCurrentRowOnly)
{
    open(5);
    auto darkPixels = [this](int row) {
        QHeaderView* marks = grid()->verticalHeader();
        const QImage image = marks->grab().toImage();
        const int top = marks->sectionViewportPosition(row);
        int dark = 0;
        for (int y = top + 2; y < top + marks->sectionSize(row) - 2; ++y)
            for (int x = 1; x < image.width() - 2; ++x)
                dark += qGray(image.pixel(x, y)) < 80 ? 1 : 0;
        return dark;
    };
    ds.moveBy(2);
    EXPECT_GT(darkPixels(2), 4);
    EXPECT_EQ(darkPixels(1), 0);
    EXPECT_EQ(darkPixels(3), 0);
    ds.edit();
    EXPECT_GT(darkPixels(2), 4);
    ds.close();
    EXPECT_EQ(darkPixels(0), 0);
}

// At a higher density the row-mark column widens with the font and its mark grows with it, rather
// than staying a 96-dpi speck beside larger text.
TEST_F(GridTest, RowMarkGrowsWithTheDensity)
{
    open(5);
    QHeaderView* marks = grid()->verticalHeader();
    auto darkPixels = [marks] {
        const QImage image = marks->grab().toImage();
        int dark = 0;
        for (int y = 0; y < marks->sectionSize(0); ++y)
            for (int x = 0; x < image.width(); ++x)
                dark += qGray(image.pixel(x, y)) < 80 ? 1 : 0;
        return dark;
    };
    ASSERT_EQ(marks->width(), 11);
    const int at96 = darkPixels();
    ASSERT_GT(at96, 4);
    grid()->scaleForDensity(144, 96);
    QCoreApplication::processEvents();
    EXPECT_EQ(marks->width(), 17);
    // The triangle's area grows by the square of 1.5; allow for the pixels its edges round to.
    EXPECT_GE(darkPixels(), 2 * at96);
}

// What a module description sets on the grid: the registered class, place, alignment, title font.
TEST(GridDescription, RegisteredClassWithPublishedProperties)
{
    registerDbCtrlsClasses();
    const ComponentFactory make = findComponentClass(QStringLiteral("TDBGrid"));
    ASSERT_TRUE(make);
    std::unique_ptr<TComponent> component(make(nullptr));
    QObject* grid = component->asObject();
    ASSERT_TRUE(qobject_cast<TDBGrid*>(grid));
    EXPECT_TRUE(grid->setProperty("Align", QStringLiteral("alClient")));
    EXPECT_EQ(grid->property("Align").toString(), QLatin1String("alClient"));
    EXPECT_TRUE(grid->setProperty("Width", 480));
    EXPECT_TRUE(grid->setProperty("Height", 268));
    EXPECT_EQ(qobject_cast<TDBGrid*>(grid)->size(), QSize(480, 268));
    EXPECT_TRUE(component->setNestedProperty("TitleFont.Height", -11));
    EXPECT_TRUE(component->setNestedProperty("TitleFont.Name", QStringLiteral("Tahoma")));
    EXPECT_TRUE(component->setNestedProperty("TitleFont.Style", QStringList{QStringLiteral("fsBold")}));
    EXPECT_FALSE(component->setNestedProperty("TitleFont.Nonsense", 1));
    const QFont title = qobject_cast<TDBGrid*>(grid)->titleFont();
    EXPECT_EQ(title.pixelSize(), 11);
    EXPECT_EQ(title.family(), QLatin1String("Tahoma"));
    EXPECT_TRUE(title.bold());
    EXPECT_EQ(qobject_cast<TDBGrid*>(grid)->horizontalHeader()->font().pixelSize(), 11);

    const ComponentFactory makeNavigator = findComponentClass(QStringLiteral("TDBNavigator"));
    ASSERT_TRUE(makeNavigator);
    std::unique_ptr<TComponent> navigator(makeNavigator(nullptr));
    EXPECT_TRUE(qobject_cast<TDBNavigator*>(navigator->asObject()));
}

// The confirmation box takes the focus for a moment; that is no leaving of the grid, so an untouched
// new row is not cancelled behind the user's back (and the delete then hits no other row).
TEST_F(GridTest, AModalBoxIsNoLeavingOfTheGrid)
{
    open(3);
    w->key(Qt::Key_Down);
    w->key(Qt::Key_Insert);
    ASSERT_EQ(ds.state(), DataSetState::Insert);
    auto box = answerNextBox([](QMessageBox* b) { QTest::keyClick(b, Qt::Key_Escape); });
    w->key(Qt::Key_Delete, Qt::ControlModifier);
    EXPECT_TRUE(box->seen);
    EXPECT_EQ(ds.state(), DataSetState::Insert);
    box = answerNextBox([](QMessageBox* b) { QTest::keyClick(b, Qt::Key_Return); });
    w->key(Qt::Key_Delete, Qt::ControlModifier);
    EXPECT_TRUE(box->seen);
    EXPECT_EQ(ds.state(), DataSetState::Browse);  // delete while inserting cancels the new row
    EXPECT_TRUE(ds.sent.isEmpty());
    EXPECT_EQ(ds.recordCount(), 3);
}

TEST_F(GridTest, CellsAndTitlesThroughAccessibility)
{
    open(3);
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(grid());
    ASSERT_TRUE(iface);
    QAccessibleTableInterface* table = iface->tableInterface();
    ASSERT_TRUE(table);
    EXPECT_EQ(table->rowCount(), 3);
    EXPECT_EQ(table->columnCount(), 4);
    EXPECT_EQ(table->columnDescription(NAME), QLatin1String("NAME"));
    QAccessibleInterface* cell = table->cellAt(1, NAME);
    ASSERT_TRUE(cell);
    EXPECT_EQ(cell->text(QAccessible::Name), QLatin1String("Row 2"));
    // The children as the view's own events count them: the corner, the titles, then each row's
    // mark and cells.
    const int stride = 4 + 1;
    EXPECT_EQ(iface->childCount(), (3 + 1) * stride);
    EXPECT_EQ(iface->indexOfChild(cell), 2 * stride + NAME + 1);
    EXPECT_EQ(iface->child(2 * stride + NAME + 1), cell);
    ASSERT_TRUE(cell->tableCellInterface());
    EXPECT_EQ(cell->tableCellInterface()->rowIndex(), 1);
    EXPECT_EQ(cell->tableCellInterface()->columnIndex(), NAME);
    QAccessibleInterface* title = iface->child(NAME + 1);
    ASSERT_TRUE(title);
    EXPECT_EQ(title->role(), QAccessible::ColumnHeader);
    EXPECT_EQ(title->text(QAccessible::Name), QLatin1String("NAME"));
    QAccessibleInterface* mark = iface->child(stride);
    ASSERT_TRUE(mark);
    EXPECT_EQ(mark->role(), QAccessible::RowHeader);
    EXPECT_EQ(mark->text(QAccessible::Name), QLatin1String("Current"));

    // The current cell is selected, and focused only while the grid itself has the keyboard: not
    // while its editor has it, nor another control.
    const auto currentState = [&] { return table->cellAt(0, ID)->state(); };
    grid()->setFocus();
    ASSERT_TRUE(grid()->hasFocus());
    EXPECT_TRUE(currentState().focused);
    EXPECT_TRUE(currentState().selected);
    EXPECT_FALSE(table->cellAt(1, NAME)->state().focused);
    w->key(Qt::Key_F2);
    ASSERT_TRUE(grid()->editorMode());
    EXPECT_FALSE(currentState().focused);
    EXPECT_TRUE(currentState().selected);
    w->key(Qt::Key_Escape);
    ASSERT_FALSE(grid()->editorMode());
    EXPECT_TRUE(currentState().focused);
    w->other()->setFocus();
    EXPECT_FALSE(currentState().focused);
    EXPECT_TRUE(currentState().selected);
}

// Typed text belongs to the pending row: when that row ends without the grid (the navigator's
// cancel, a delete that cancels a new row, closing the table), the text goes with it, and the
// grid goes on working instead of writing it into a row that is no longer being edited.
TEST(GridPendingText, TypedTextGoesWhenThePendingRowEndsElsewhere)
{
    struct Case {
        const char* name;
        bool newRow;  // typed into a new row inserted before row 1 (else into row 0)
        std::function<void(ControlsWindow&)> end;  // ends the pending row behind the grid's back
    };
    const Case cases[] = {
        {"nbCancel while editing", false, [](ControlsWindow& w) { w.press(TDBNavigator::Button::Cancel); }},
        {"nbCancel on a typed new row", true, [](ControlsWindow& w) { w.press(TDBNavigator::Button::Cancel); }},
        {"Ctrl+Delete on a typed new row", true,
         [](ControlsWindow& w) {
             auto box = answerNextBox([](QMessageBox* b) { QTest::keyClick(b, Qt::Key_Return); });
             w.key(Qt::Key_Delete, Qt::ControlModifier);
             EXPECT_TRUE(box->seen);
             // The offscreen platform gives the window no activation back after the box.
             QApplication::setActiveWindow(w.window());
         }},
    };
    for (const Case& c : cases) {
        MemoryDataSet ds;
        ds.fillSample(5);
        ControlsWindow w(&ds);
        ds.open();
        TDBGrid* grid = w.grid();
        if (c.newRow) {
            w.key(Qt::Key_Down);
            w.key(Qt::Key_Insert);
        }
        w.key(Qt::Key_Right);
        w.type(QStringLiteral("Zed"));
        ASSERT_TRUE(grid->hasPendingText()) << c.name;
        c.end(w);
        const int row = c.newRow ? 1 : 0;
        const QString shown = QStringLiteral("Row %1").arg(row + 1);
        EXPECT_EQ(ds.state(), DataSetState::Browse) << c.name;
        EXPECT_FALSE(grid->hasPendingText()) << c.name;
        EXPECT_EQ(ds.currentRow(), row) << c.name;
        EXPECT_EQ(w.cellText(row, NAME), shown) << c.name;
        EXPECT_EQ(grid->editorMode() ? grid->cellEditor()->text() : shown, shown) << c.name;
        // The grid goes on: keys, a post, a click and leaving it raise nothing.
        w.key(Qt::Key_Down);
        EXPECT_EQ(ds.currentRow(), row + 1) << c.name;
        w.key(Qt::Key_Return);
        w.key(Qt::Key_Return);
        w.press(TDBNavigator::Button::Post);
        w.clickCell(4, ID);
        EXPECT_EQ(ds.currentRow(), 4) << c.name;
        w.other()->setFocus();
        EXPECT_EQ(QApplication::focusWidget(), w.other()) << c.name;
        EXPECT_TRUE(w.errors.isEmpty()) << c.name << ": " << w.errors.join('|').toStdString();
        EXPECT_TRUE(ds.sent.isEmpty()) << c.name;
        EXPECT_EQ(ds.recordCount(), 5) << c.name;
    }
}

TEST_F(GridTest, ClosingTheTableDropsTypedText)
{
    open(5);
    w->key(Qt::Key_Right);
    w->type(QStringLiteral("Zed"));
    ASSERT_TRUE(grid()->hasPendingText());
    ds.close();
    EXPECT_FALSE(grid()->hasPendingText());
    EXPECT_FALSE(grid()->editorMode());
    ds.open();
    EXPECT_EQ(name(0), QLatin1String("Row 1"));
    w->key(Qt::Key_Down);
    w->key(Qt::Key_Return);
    w->key(Qt::Key_Return);
    w->other()->setFocus();
    EXPECT_EQ(ds.currentRow(), 1);
    EXPECT_TRUE(w->errors.isEmpty()) << w->errors.join('|').toStdString();
    EXPECT_TRUE(ds.sent.isEmpty());
}

// A click on another row while a new row is pending lands on the row clicked, although settling
// the new row moves the rows: an untouched one goes (the rows below it move up), a typed one is
// posted and goes to the end.
TEST(GridNewRow, ClickWhileANewRowIsPendingLandsOnTheClickedRow)
{
    struct Case {
        const char* name;
        bool typed;
        bool rowMark;  // a click in the row-mark column instead of a cell
        int clicked;   // the row that shows "Row <clicked>" is clicked
    };
    const Case cases[] = {
        {"untouched, cell below", false, false, 5},
        {"untouched, row mark below", false, true, 5},
        {"untouched, cell above", false, false, 1},
        {"typed, cell below", true, false, 5},
        {"typed, row mark below", true, true, 5},
        {"typed, cell above", true, false, 1},
    };
    for (const Case& c : cases) {
        MemoryDataSet ds;
        ds.fillSample(8);
        ControlsWindow w(&ds);
        ds.open();
        ds.moveBy(2);
        w.key(Qt::Key_Insert);  // before "Row 3", which now shows in row 3
        ASSERT_EQ(ds.state(), DataSetState::Insert) << c.name;
        if (c.typed)
            w.type(QStringLiteral("100"));
        const QString target = QStringLiteral("Row %1").arg(c.clicked);
        int row = -1;
        for (int r = 0; r < w.grid()->model()->rowCount(); ++r)
            if (w.cellText(r, NAME) == target)
                row = r;
        ASSERT_GE(row, 0) << c.name;
        if (c.rowMark) {
            QHeaderView* marks = w.grid()->verticalHeader();
            const int y = marks->sectionViewportPosition(row) + marks->sectionSize(row) / 2;
            QTest::mouseClick(marks->viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(5, y));
        } else {
            w.clickCell(row, NAME);
        }
        EXPECT_EQ(ds.state(), DataSetState::Browse) << c.name;
        EXPECT_EQ(ds.fieldByName(QStringLiteral("NAME"))->displayText(), target) << c.name;
        EXPECT_EQ(w.cellText(w.grid()->currentIndex().row(), NAME), target) << c.name;
        EXPECT_EQ(ds.sent, c.typed ? QStringList{QStringLiteral("insert 100")} : QStringList{}) << c.name;
        EXPECT_TRUE(w.errors.isEmpty()) << c.name << ": " << w.errors.join('|').toStdString();
    }
}

// Only a character the cell could take beeps when refused: typing into a cell that cannot be
// changed at all (a memo or blob, a read-only field or table) is dropped without a sound.
TEST(GridTyping, UnchangeableCellsDropTypingSilentlyRefusedCharactersBeep)
{
    struct Case {
        const char* name;
        int column;
        bool readOnlyField, readOnlyTable;
        int key;  // Qt::Key_unknown: the character 'x'
        int beeps;
    };
    constexpr int NOTES = 4, PICTURE = 5;
    const Case cases[] = {
        {"memo, letter", NOTES, false, false, Qt::Key_unknown, 0},
        {"memo, Backspace", NOTES, false, false, Qt::Key_Backspace, 0},
        {"blob, letter", PICTURE, false, false, Qt::Key_unknown, 0},
        {"read-only decimal, letter", RATE, true, false, Qt::Key_unknown, 0},
        {"read-only table, letter in a number", ID, false, true, Qt::Key_unknown, 0},
        {"letter in a number", ID, false, false, Qt::Key_unknown, 1},
    };
    for (const Case& c : cases) {
        MemoryDataSet ds;
        ds.defs = MemoryDataSet::sampleDefs();
        ds.defs.push_back(FieldDef{QStringLiteral("NOTES"), FieldKind::Memo, {Storage::BlobId, 0}});
        ds.defs.push_back(FieldDef{QStringLiteral("PICTURE"), FieldKind::Blob, {Storage::BlobId, 0}});
        ds.defs[RATE].readOnly = c.readOnlyField;
        ds.readOnly = c.readOnlyTable;
        for (int i = 1; i <= 3; ++i)
            ds.addRow({i, QStringLiteral("Row %1").arg(i), QVariant::fromValue(Decimal{i * 10000, 4}), QVariant(),
                       QByteArray(8, char(i)), QVariant()});
        ControlsWindow w(&ds);
        ds.open();
        w.grid()->setSelectedIndex(c.column);
        ASSERT_EQ(w.grid()->selectedIndex(), c.column) << c.name;
        if (c.key == Qt::Key_unknown)
            w.type(QStringLiteral("x"));
        else
            w.key(c.key);
        EXPECT_EQ(w.beeps, c.beeps) << c.name;
        EXPECT_EQ(ds.state(), DataSetState::Browse) << c.name;
        EXPECT_FALSE(w.grid()->hasPendingText()) << c.name;
        EXPECT_EQ(w.cellText(0, c.column), ds.field(c.column)->displayText()) << c.name;
        EXPECT_TRUE(w.errors.isEmpty()) << c.name;
    }
}

// The grid makes the table hold the rows it shows completely, and no more; a move past them
// fetches up to the row moved to.
TEST_F(GridTest, HoldsOnlyTheFullyVisibleRows)
{
    ds.fillSample(1000);
    w = std::make_unique<ControlsWindow>(&ds);
    grid()->setGeometry(0, 30, 480, 268);
    QTest::qWait(20);
    ds.open();
    QTest::qWait(50);  // the view's own deferred requests for more rows
    const int visible = grid()->visibleRowCount();
    ASSERT_GT(visible, 5);
    EXPECT_EQ(ds.fetches, visible);
    EXPECT_EQ(grid()->model()->rowCount(), visible);

    // A move past them fetches up to the row moved to (and one more, to know whether it is the
    // last); the view asks for nothing beyond.
    ds.moveBy(visible + 4);
    QTest::qWait(50);
    const int afterMove = ds.fetches;
    EXPECT_LE(afterMove, visible + 6);
    EXPECT_EQ(grid()->model()->rowCount(), afterMove);

    // Paging down on the scroll bar moves the table a page, fetching up to the row moved to.
    QScrollBar* bar = grid()->verticalScrollBar();
    const int before = ds.currentRow();
    bar->triggerAction(QAbstractSlider::SliderPageStepAdd);
    QTest::qWait(50);
    EXPECT_EQ(ds.currentRow(), before + visible);
    EXPECT_GT(ds.fetches, afterMove);
    EXPECT_LE(ds.fetches, ds.currentRow() + 2);
    EXPECT_EQ(grid()->model()->rowCount(), ds.fetches);
    EXPECT_TRUE(w->errors.isEmpty());
}

namespace {
// One column per case, one row: a kind's extreme value and the text the grid must show for it
// (null: the field's own text, for kinds whose text form is not this test's concern).
struct Extreme {
    FieldDef def;
    QVariant value;
    const char* text;
};

FieldDef extremeDef(const char* name, FieldKind kind, ColumnStorage storage, int size = 0, int scale = 0)
{
    return FieldDef{QString::fromLatin1(name), kind, storage, size, scale};
}

std::vector<Extreme> extremes()
{
    using L = std::numeric_limits<qint64>;
    using I = std::numeric_limits<qint32>;
    const auto decimal = [](qint64 v, int scale) { return QVariant::fromValue(Decimal{v, scale}); };
    const FieldDef smallint = extremeDef("SI", FieldKind::Integer, {Storage::Int16});
    const FieldDef integer = extremeDef("I", FieldKind::Integer, {Storage::Int32});
    const FieldDef bigint = extremeDef("BI", FieldKind::LargeInt, {Storage::Int64});
    const FieldDef n18_4 = extremeDef("N18", FieldKind::Decimal, {Storage::Int64, 0, TextEncoding::Utf8, 4}, 18, 4);
    const FieldDef n9_2 = extremeDef("N9", FieldKind::Decimal, {Storage::Int32, 0, TextEncoding::Utf8, 2}, 9, 2);
    const FieldDef n4_2 = extremeDef("N4", FieldKind::Decimal, {Storage::Int16, 0, TextEncoding::Utf8, 2}, 4, 2);
    const FieldDef varchar8 = extremeDef("V8", FieldKind::String, {Storage::VarText, 32}, 8);
    const FieldDef timestamp = extremeDef("TS", FieldKind::DateTime, {Storage::Timestamp});
    const FieldDef time = extremeDef("T", FieldKind::Time, {Storage::Time});
    const FieldDef dbl = extremeDef("DBL", FieldKind::Float, {Storage::Float64});
    const FieldDef memo = extremeDef("M", FieldKind::Memo, {Storage::BlobId});
    const quint32 lastUnit = 24 * 3600 * 10000 - 1;  // 23:59:59.9999
    TimestampValue lastOfLeapDay = TimestampValue::fromQDateTime(QDateTime(QDate(2024, 2, 29), QTime(0, 0), Qt::UTC));
    lastOfLeapDay.units = lastUnit;
    return {
        {smallint, -32768, "-32768"},
        {integer, I::min(), "-2147483648"},
        {bigint, L::min(), "-9223372036854775808"},
        {n18_4, decimal(L::max(), 4), "922337203685477.5807"},
        {n18_4, decimal(L::min(), 4), "-922337203685477.5808"},
        {n9_2, decimal(-123456789, 2), "-1234567.89"},
        {n9_2, decimal(I::min(), 2), "-21474836.48"},
        {n4_2, decimal(-32768, 2), "-327.68"},
        {extremeDef("D", FieldKind::Date, {Storage::Date}), QDate(2024, 2, 29), "2024-02-29"},
        {time, QVariant::fromValue(TimeValue{(13 * 3600 + 45 * 60 + 12) * 10000}), "13:45:12"},
        {time, QVariant::fromValue(TimeValue{lastUnit}), "23:59:59.9999"},
        {timestamp, QVariant::fromValue(lastOfLeapDay), "2024-02-29 23:59:59.9999"},
        {varchar8, QStringLiteral("abcdefgh"), "abcdefgh"},
        {varchar8, QStringLiteral("WWWWWWWW"), "WWWWWWWW"},
        {varchar8, QStringLiteral("mmmmmmmm"), "mmmmmmmm"},
        {extremeDef("C1", FieldKind::FixedChar, {Storage::FixedText, 4}, 1), QStringLiteral("W"), "W"},
        {extremeDef("B", FieldKind::Boolean, {Storage::Boolean}), false, "False"},
        {dbl, -std::numeric_limits<double>::max(), nullptr},
        {dbl, -std::numeric_limits<double>::min(), nullptr},
        {extremeDef("F", FieldKind::Float, {Storage::Float32}), -std::numeric_limits<float>::min(), nullptr},
        {memo, QByteArray(8, '\1'), "(MEMO)"},
        {memo, QVariant(), "(memo)"},
        {extremeDef("BL", FieldKind::Blob, {Storage::BlobId}), QVariant(), "(blob)"},
    };
}

// The grid over the extremes, in the window's font at 96 and at 144 dots per inch (as the window
// scales it: 11 and 17 pixels).
struct GridExtremes : ::testing::TestWithParam<int> {
    void SetUp() override
    {
        cases = extremes();
        std::vector<QVariant> row;
        for (const Extreme& c : cases) {
            ds.defs.push_back(c.def);
            ds.defs.back().name += QLatin1Char('_') + QString::number(ds.defs.size());
            row.push_back(c.value);
        }
        ds.addRow(row);
        w = std::make_unique<ControlsWindow>(&ds);
        QFont font(QStringLiteral("Tahoma"));
        font.setPixelSize(GetParam());
        grid()->setFont(font);
        grid()->setTitleFont(font);
        ds.open();
    }
    TDBGrid* grid() const { return w->grid(); }
    // What the grid draws in the cell of column c (scrolled into view first).
    DrawnText drawnCell(int c)
    {
        const QModelIndex index = grid()->model()->index(0, c);
        grid()->scrollTo(index);
        return drawnTextIn(drawnTexts(grid()->viewport()), grid()->visualRect(index));
    }
    // The cell editor opened on column c: the text it draws, which must be whole inside it.
    void checkEditor(int c, const QString& label)
    {
        grid()->setSelectedIndex(c);
        w->key(Qt::Key_F2);
        QLineEdit* editor = grid()->cellEditor();
        ASSERT_TRUE(grid()->editorMode()) << label.toStdString();
        editor->deselect();  // the caret stays at the end, where selectAll put it
        const DrawnText drawn = drawnTextIn(drawnTexts(editor), editor->rect());
        EXPECT_EQ(drawn.text, ds.field(c)->editText()) << label.toStdString();
        EXPECT_TRUE(QRectF(editor->rect()).contains(drawn.rect)) << label.toStdString();
        w->key(Qt::Key_Escape);
    }

    MemoryDataSet ds;
    std::vector<Extreme> cases;
    std::unique_ptr<ControlsWindow> w;
};
} // namespace

// Every extreme value is drawn whole in its column's default width, in the cell editor too.
TEST_P(GridExtremes, DefaultWidthsHoldTheWidestValues)
{
    for (int c = 0; c < int(cases.size()); ++c) {
        const QString label = ds.field(c)->fieldName();
        const QString expected = cases[size_t(c)].text ? QString::fromUtf8(cases[size_t(c)].text) : ds.field(c)->displayText();
        EXPECT_EQ(ds.field(c)->displayText(), expected) << label.toStdString();
        const DrawnText drawn = drawnCell(c);
        EXPECT_EQ(drawn.text, expected) << label.toStdString();
        const QRect cell = grid()->visualRect(grid()->model()->index(0, c));
        EXPECT_TRUE(QRectF(cell).contains(drawn.rect))
            << label.toStdString() << ": text over " << drawn.rect.left() << ".." << drawn.rect.right()
            << ", cell " << cell.left() << ".." << cell.right();
        if (ds.field(c)->isTextEditable())
            checkEditor(c, label);
    }
    EXPECT_TRUE(w->errors.isEmpty()) << w->errors.join('\n').toStdString();
}

// A column narrowed by the user shows a value whole or visibly not whole: "###" for numbers,
// dates and times, a text ending in an ellipsis otherwise; never a part that reads as another
// value. The cell editor still shows the whole value.
TEST_P(GridExtremes, NarrowedColumnsElideVisiblyNeverCut)
{
    for (int c = 0; c < int(cases.size()); ++c)
        grid()->horizontalHeader()->resizeSection(c, grid()->columnWidth(c) / 2);
    const QString ellipsis(QChar(0x2026));
    for (int c = 0; c < int(cases.size()); ++c) {
        TField* f = ds.field(c);
        const QString label = f->fieldName();
        const QString shown = f->displayText();
        const DrawnText drawn = drawnCell(c);
        const QRect cell = grid()->visualRect(grid()->model()->index(0, c));
        EXPECT_TRUE(QRectF(cell).contains(drawn.rect)) << label.toStdString() << ": " << drawn.text.toStdString();
        ASSERT_FALSE(drawn.text.isEmpty()) << label.toStdString();
        const bool number = f->alignment() & Qt::AlignRight || f->kind() == FieldKind::Date
            || f->kind() == FieldKind::Time || f->kind() == FieldKind::DateTime;
        if (drawn.text != shown) {
            if (number)
                EXPECT_EQ(drawn.text, QString(drawn.text.size(), QLatin1Char('#'))) << label.toStdString();
            else
                EXPECT_TRUE(drawn.text.endsWith(ellipsis) && shown.startsWith(drawn.text.chopped(1)))
                    << label.toStdString() << ": " << drawn.text.toStdString();
        }
        if (f->isTextEditable())
            checkEditor(c, label);
    }
    EXPECT_TRUE(w->errors.isEmpty()) << w->errors.join('\n').toStdString();
}

// However narrow a column (about 20 pixels, as a user may leave an ID column at 144 dpi, down to
// a few), a value is never drawn as nothing, which would read as null: at least one "#" for a
// number, date or time, at least the ellipsis for text (cut at the cell's edges when even that is
// wider than the cell).
TEST_P(GridExtremes, AVeryNarrowColumnStillShowsThereIsAValue)
{
    const QString ellipsis(QChar(0x2026));
    // Wide enough to show every column at once: no scrolling between the cases.
    const int wide = grid()->horizontalHeader()->length() + grid()->verticalHeader()->width() + 8;
    w->window()->resize(wide + 2, w->window()->height());
    grid()->resize(wide, grid()->height());
    for (const int width : {20, 12, 6}) {
        for (int c = 0; c < int(cases.size()); ++c) {
            // One column narrowed at a time: the text recorded is drawn unclipped, so a
            // neighbour's mark cut at its edge would be seen here too.
            const int before = grid()->columnWidth(c);
            grid()->horizontalHeader()->resizeSection(c, width);
            QCoreApplication::processEvents();  // the view's layout after the resize
            TField* f = ds.field(c);
            const std::string label = f->fieldName().toStdString() + " in " + std::to_string(width) + " px";
            const QString drawn = drawnCell(c).text;
            grid()->horizontalHeader()->resizeSection(c, before);
            ASSERT_FALSE(drawn.isEmpty()) << label;
            if (drawn == f->displayText())
                continue;
            const bool number = f->alignment() & Qt::AlignRight || f->kind() == FieldKind::Date
                || f->kind() == FieldKind::Time || f->kind() == FieldKind::DateTime;
            if (number) {
                EXPECT_EQ(drawn, QString(drawn.size(), QLatin1Char('#'))) << label;
            } else {
                EXPECT_TRUE(drawn.endsWith(ellipsis)) << label << ": " << drawn.toStdString();
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Dpi, GridExtremes, ::testing::Values(11, 17), [](const auto& info) {
    return info.param == 11 ? std::string("At96") : std::string("At144");
});

// The thumb dropped at the bottom of the bar goes to the last row of the table, fetching every
// row as Ctrl+End does; dragged there and not yet dropped, or dropped anywhere else, it fetches no
// more than the rows it passes.
TEST(GridScrollBar, ThumbDroppedAtTheBottomGoesToTheLastRow)
{
    struct Case {
        const char* name;
        double at;     // where the thumb is dragged, as a share of the bar
        bool dropped;  // released there
        bool toLast;
    };
    const Case cases[] = {
        {"dropped at the bottom", 1.0, true, true},
        {"held at the bottom", 1.0, false, false},
        {"dropped midway", 0.5, true, false},
        {"dropped at the top", 0.0, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MemoryDataSet ds;
        ds.fillSample(5000);
        ControlsWindow w(&ds);
        ds.open();
        QScrollBar* bar = w.grid()->verticalScrollBar();
        ASSERT_TRUE(ds.canFetchMore());
        bar->setSliderDown(true);
        bar->setSliderPosition(int(bar->maximum() * c.at));
        if (c.dropped)
            bar->setSliderDown(false);
        EXPECT_EQ(!ds.canFetchMore(), c.toLast);
        if (c.toLast) {
            EXPECT_EQ(ds.currentRow(), 4999);
            EXPECT_TRUE(ds.eof());
            EXPECT_EQ(bar->value(), bar->maximum());
        } else {
            EXPECT_LT(ds.displayRowCount(), 200);
        }
        bar->setSliderDown(false);
        EXPECT_TRUE(w.errors.isEmpty()) << w.errors.join('\n').toStdString();
    }
}
