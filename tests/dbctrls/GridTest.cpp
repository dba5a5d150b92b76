// The data grid over an in-memory data set: its look, keys, mouse, cell editing and failures.
#include "ControlsFixture.h"
#include "dbctrls/DbCtrlsClasses.h"
#include "rtl/ClassRegistry.h"
#include "support/MemoryDataSet.h"

#include <QAbstractItemModelTester>
#include <QAccessible>
#include <QApplication>
#include <QHeaderView>
#include <QLineEdit>
#include <QScrollBar>
#include <QTest>
#include <gtest/gtest.h>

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

TEST_F(GridTest, DownOnTheLastRowAppendsDownAgainNothingUpRemovesIt)
{
    open(3);
    w->key(Qt::Key_Down);
    w->key(Qt::Key_Down);
    EXPECT_EQ(ds.recNo(), 3);
    EXPECT_EQ(ds.state(), DataSetState::Browse);
    w->key(Qt::Key_Down);
    EXPECT_EQ(ds.state(), DataSetState::Insert);
    EXPECT_EQ(grid()->model()->rowCount(), 4);
    EXPECT_EQ(w->rowMark(3), QLatin1String("Inserting"));
    w->key(Qt::Key_Down);
    EXPECT_EQ(ds.state(), DataSetState::Insert);
    EXPECT_EQ(grid()->model()->rowCount(), 4);
    EXPECT_EQ(ds.currentRow(), 3);
    w->key(Qt::Key_Up);
    EXPECT_EQ(ds.state(), DataSetState::Browse);
    EXPECT_EQ(grid()->model()->rowCount(), 3);
    EXPECT_EQ(ds.currentRow(), 2);
    EXPECT_EQ(w->rowMark(2), QLatin1String("Current"));
    EXPECT_TRUE(ds.sent.isEmpty());
}

TEST_F(GridTest, TabWalksTheCellsAndOnTheLastCellAppends)
{
    open(2);
    ds.last();
    for (int c = 1; c < 4; ++c) {
        w->key(Qt::Key_Tab);
        EXPECT_EQ(grid()->selectedIndex(), c);
    }
    EXPECT_EQ(ds.state(), DataSetState::Browse);
    w->key(Qt::Key_Tab);
    EXPECT_EQ(ds.state(), DataSetState::Insert);
    EXPECT_EQ(grid()->selectedIndex(), 0);
    EXPECT_EQ(ds.currentRow(), 2);
    EXPECT_TRUE(grid()->hasFocus() || grid()->isAncestorOf(QApplication::focusWidget()));
    // Shift+Tab from the first cell of the untouched new row takes it away again.
    w->key(Qt::Key_Tab, Qt::ShiftModifier);
    EXPECT_EQ(ds.state(), DataSetState::Browse);
    EXPECT_EQ(ds.currentRow(), 1);
    EXPECT_EQ(grid()->selectedIndex(), 3);
}

TEST_F(GridTest, EscRestoresTheTextThenCancelsTheEdit)
{
    open(3);
    w->key(Qt::Key_Right);
    w->type(QStringLiteral("Zed"));
    EXPECT_TRUE(grid()->editorMode());
    EXPECT_EQ(grid()->cellEditor()->text(), QLatin1String("Zed"));
    EXPECT_EQ(ds.state(), DataSetState::Edit);
    EXPECT_EQ(w->rowMark(0), QLatin1String("Editing"));
    w->key(Qt::Key_Escape);
    EXPECT_EQ(ds.state(), DataSetState::Edit);
    EXPECT_FALSE(grid()->editorMode());
    EXPECT_EQ(name(0), QLatin1String("Row 1"));
    w->key(Qt::Key_Escape);
    EXPECT_EQ(ds.state(), DataSetState::Browse);
    EXPECT_TRUE(ds.sent.isEmpty());
}

TEST_F(GridTest, EnterWritesTheTextWithoutPostingAndF2OpensTheEditor)
{
    open(3);
    w->key(Qt::Key_Right);
    w->key(Qt::Key_F2);
    ASSERT_TRUE(grid()->editorMode());
    EXPECT_EQ(grid()->cellEditor()->text(), QLatin1String("Row 1"));
    EXPECT_EQ(grid()->cellEditor()->maxLength(), 15);
    w->type(QStringLiteral("Abc"));  // replaces the selected text
    w->key(Qt::Key_Left);            // the caret is not at the start: the editor's own
    EXPECT_EQ(grid()->selectedIndex(), NAME);
    w->key(Qt::Key_Return);
    EXPECT_FALSE(grid()->editorMode());
    EXPECT_EQ(ds.state(), DataSetState::Edit);
    EXPECT_EQ(ds.fieldByName(QStringLiteral("NAME"))->displayText(), QLatin1String("Abc"));
    EXPECT_TRUE(ds.sent.isEmpty());
    w->key(Qt::Key_Return);
    EXPECT_TRUE(grid()->editorMode());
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

TEST_F(GridTest, CtrlDeleteAsksAndDeletesOnOk)
{
    open(3);
    auto box = answerNextBox([](QMessageBox* b) { QTest::keyClick(b, Qt::Key_Return); });
    w->key(Qt::Key_Delete, Qt::ControlModifier);
    EXPECT_TRUE(box->seen);
    EXPECT_EQ(ds.sent, QStringList{QStringLiteral("delete 1")});
    box = answerNextBox([](QMessageBox* b) { QTest::keyClick(b, Qt::Key_Escape); });
    w->key(Qt::Key_Delete, Qt::ControlModifier);
    EXPECT_TRUE(box->seen);
    EXPECT_EQ(ds.sent.size(), 1);
    EXPECT_EQ(grid()->model()->rowCount(), 2);
}

// Keys that move: (key, modifiers) -> (row, column) from row 5, column 1 of 40 rows.
TEST_F(GridTest, MovingKeys)
{
    open(40);
    struct Case {
        const char* name;
        int key;
        Qt::KeyboardModifiers mods;
        int row, column;
    };
    const int page = 0;  // filled in below
    (void)page;
    const Case cases[] = {
        {"Up", Qt::Key_Up, {}, 4, 1},
        {"Down", Qt::Key_Down, {}, 6, 1},
        {"Home", Qt::Key_Home, {}, 5, 0},
        {"End", Qt::Key_End, {}, 5, 3},
        {"Left", Qt::Key_Left, {}, 5, 0},
        {"Right", Qt::Key_Right, {}, 5, 2},
        {"Ctrl+Home", Qt::Key_Home, Qt::ControlModifier, 0, 1},
        {"Ctrl+End", Qt::Key_End, Qt::ControlModifier, 39, 1},
        {"PageDown", Qt::Key_PageDown, {}, -1, 1},
        {"PageUp", Qt::Key_PageUp, {}, -2, 1},
    };
    for (const Case& c : cases) {
        ds.first();
        ds.moveBy(5);
        grid()->setFocus();
        w->clickCell(5, 1);
        ASSERT_EQ(grid()->selectedIndex(), 1);
        w->key(c.key, c.mods);
        int row = c.row;
        if (row == -1)
            row = std::min(39, 5 + grid()->visibleRowCount());
        if (row == -2)
            row = std::max(0, 5 - grid()->visibleRowCount());
        EXPECT_EQ(ds.currentRow(), row) << c.name;
        EXPECT_EQ(grid()->selectedIndex(), c.column) << c.name;
        EXPECT_EQ(grid()->currentIndex().row(), row) << c.name;
    }
    EXPECT_TRUE(w->errors.isEmpty());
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
    const int avg = grid()->fontMetrics().averageCharWidth();
    titles->resizeSection(0, avg * 30);
    EXPECT_NEAR(ds.field(0)->displayWidth(), 30, 1);
    EXPECT_EQ(titles->sectionSize(0), avg * 30);
}

TEST_F(GridTest, CtrlEndShowsTheWaitCursorWhileFetching)
{
    ds.fillSample(100000);
    w = std::make_unique<ControlsWindow>(&ds);
    ds.open();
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

// The model stays consistent through the life of a table.
TEST_F(GridTest, ModelTesterThroughOpenScrollInsertPostDeleteRefreshClose)
{
    ds.fillSample(60);
    ds.rereadAfterPost = true;  // the new row gets its key, so it can be deleted
    w = std::make_unique<ControlsWindow>(&ds);
    QAbstractItemModelTester tester(grid()->model(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    ds.open();
    w->key(Qt::Key_PageDown);
    w->key(Qt::Key_PageDown);
    grid()->verticalScrollBar()->setValue(grid()->verticalScrollBar()->maximum());
    QTest::qWait(20);
    w->key(Qt::Key_Insert);
    w->type(QStringLiteral("1000"));
    w->key(Qt::Key_Tab);
    w->type(QStringLiteral("Inserted"));
    w->press(TDBNavigator::Button::Post);
    auto box = answerNextBox([](QMessageBox* b) { QTest::keyClick(b, Qt::Key_Return); });
    w->press(TDBNavigator::Button::Delete);
    EXPECT_TRUE(box->seen);
    w->key(Qt::Key_End, Qt::ControlModifier);
    w->key(Qt::Key_Down);  // appends
    w->key(Qt::Key_Up);    // and takes it away
    w->press(TDBNavigator::Button::Refresh);
    ds.close();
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
}

TEST_F(GridTest, TabSkipsReadOnlyColumnsAndTheirCellsTakeNoInput)
{
    ds.fillSample(2);
    ds.defs[RATE].readOnly = true;
    w = std::make_unique<ControlsWindow>(&ds);
    ds.open();
    w->key(Qt::Key_Tab);
    EXPECT_EQ(grid()->selectedIndex(), NAME);
    w->key(Qt::Key_Tab);
    EXPECT_EQ(grid()->selectedIndex(), 3);
    w->key(Qt::Key_Left);
    EXPECT_EQ(grid()->selectedIndex(), RATE);  // reachable with the arrows, but unchangeable
    w->type(QStringLiteral("5"));
    EXPECT_EQ(ds.state(), DataSetState::Browse);
    EXPECT_EQ(w->beeps, 0);
}
