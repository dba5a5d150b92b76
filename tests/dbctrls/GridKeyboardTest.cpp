// The grid as a keyboard user meets it, every key of its key table here: what each key does,
// which keys type text, where the caret lets a key go on to the grid, and which rows a move leaves
// in sight.
#include "ControlsFixture.h"
#include "support/MemoryDataSet.h"

#include <QApplication>
#include <QHeaderView>
#include <QLineEdit>
#include <QScrollBar>
#include <QTest>
#include <gtest/gtest.h>

#include <functional>

namespace {
constexpr int NAME = 1, RATE = 2;

struct GridKeyboard : ::testing::Test {
    void open(int rows)
    {
        ds.fillSample(rows);
        w = std::make_unique<ControlsWindow>(&ds);
        ds.open();
    }
    QString name(int row) const { return w->cellText(row, NAME); }
    TDBGrid* grid() const { return w->grid(); }
    // A key as the platform delivers it: the key code, the text it produced, the modifiers held.
    void send(Qt::Key key, const QString& text, Qt::KeyboardModifiers mods)
    {
        QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : grid();
        QTest::sendKeyEvent(QTest::Click, target, key, text, mods);
    }

    MemoryDataSet ds;
    std::unique_ptr<ControlsWindow> w;
};
} // namespace

// Alt, Ctrl and Meta make a key a shortcut: it types nothing, whether the cell editor is closed or
// open. AltGr types its character however the platform reports it: as the character alone (X11),
// with the group switch, or as Ctrl+Alt (Windows).
TEST_F(GridKeyboard, ShortcutsTypeNothingAltGrCharactersAreTyped)
{
    open(3);
    grid()->setSelectedIndex(NAME);
    struct Case {
        const char* name;
        Qt::Key key;
        const char* text;  // UTF-8
        Qt::KeyboardModifiers mods;
        bool typed;
    };
    const Case cases[] = {
        {"Alt+O", Qt::Key_O, "o", Qt::AltModifier, false},
        {"Alt+Shift+O", Qt::Key_O, "O", Qt::AltModifier | Qt::ShiftModifier, false},
        {"Ctrl+O", Qt::Key_O, "o", Qt::ControlModifier, false},
        {"Meta+O", Qt::Key_O, "o", Qt::MetaModifier, false},
        {"Ctrl+Alt+O", Qt::Key_O, "o", Qt::ControlModifier | Qt::AltModifier, false},
        {"AltGr @ (X11)", Qt::Key_At, "@", Qt::NoModifier, true},
        {"AltGr @ (group switch)", Qt::Key_At, "@", Qt::GroupSwitchModifier, true},
        {"AltGr @ (Ctrl+Alt)", Qt::Key_At, "@", Qt::ControlModifier | Qt::AltModifier, true},
        {"AltGr euro (Ctrl+Alt)", Qt::Key_E, "\u20ac", Qt::ControlModifier | Qt::AltModifier, true},
        {"AltGr l-stroke (X11)", Qt::Key_L, "\u0142", Qt::NoModifier, true},
        {"AltGr l-stroke (group switch)", Qt::Key_L, "\u0142", Qt::GroupSwitchModifier, true},
    };
    for (const bool editorOpen : {false, true}) {
        for (const Case& c : cases) {
            const std::string name = std::string(c.name) + (editorOpen ? ", editor open" : ", editor closed");
            ds.first();
            grid()->setFocus();
            if (editorOpen) {
                w->key(Qt::Key_F2);
                ASSERT_TRUE(grid()->editorMode()) << name;
                grid()->cellEditor()->end(false);  // the caret after the text, nothing selected
            }
            send(c.key, QString::fromUtf8(c.text), c.mods);
            if (c.typed) {
                EXPECT_TRUE(grid()->editorMode()) << name;
                EXPECT_EQ(grid()->cellEditor()->text(),
                          (editorOpen ? QStringLiteral("Row 1") : QString()) + QString::fromUtf8(c.text))
                    << name;
                EXPECT_TRUE(grid()->hasPendingText()) << name;
                EXPECT_EQ(ds.state(), DataSetState::Edit) << name;
            } else {
                EXPECT_EQ(grid()->editorMode(), editorOpen) << name;
                if (editorOpen) {
                    EXPECT_EQ(grid()->cellEditor()->text(), QStringLiteral("Row 1")) << name;
                }
                EXPECT_FALSE(grid()->hasPendingText()) << name;
                EXPECT_EQ(ds.state(), DataSetState::Browse) << name;
            }
            w->key(Qt::Key_Escape);
            w->key(Qt::Key_Escape);
            ASSERT_EQ(ds.state(), DataSetState::Browse) << name;
            ASSERT_FALSE(grid()->editorMode()) << name;
        }
    }
    EXPECT_EQ(w->cellText(0, NAME), QStringLiteral("Row 1"));
    EXPECT_TRUE(ds.sent.isEmpty());
    EXPECT_EQ(w->beeps, 0);
}

// After F2 the whole text is selected: Home, Left, End and Right first move the caret in the
// editor, and go on to the grid only once the caret stands at their end with nothing selected.
TEST_F(GridKeyboard, CaretKeysPassOnOnlyFromTheirEndOfTheText)
{
    open(3);
    struct Case {
        const char* name;
        Qt::Key key;
        int end;     // the caret's place at the key's end of "Row 1"
        int column;  // where the key goes from there, from column NAME of four
    };
    const Case cases[] = {
        {"Home", Qt::Key_Home, 0, 0},
        {"Left", Qt::Key_Left, 0, 0},
        {"End", Qt::Key_End, 5, 3},
        {"Right", Qt::Key_Right, 5, 2},
    };
    for (const Case& c : cases) {
        grid()->setFocus();
        grid()->setSelectedIndex(NAME);
        w->key(Qt::Key_F2);
        QLineEdit* editor = grid()->cellEditor();
        ASSERT_TRUE(grid()->editorMode()) << c.name;
        ASSERT_EQ(editor->selectedText(), QStringLiteral("Row 1")) << c.name;
        // The key walks the caret to its end, the selection gone, and stays in the editor.
        for (int press = 0; press < 6 && (press == 0 || editor->cursorPosition() != c.end); ++press) {
            w->key(c.key);
            ASSERT_TRUE(grid()->editorMode()) << c.name << " press " << press;
            ASSERT_EQ(grid()->selectedIndex(), NAME) << c.name << " press " << press;
            ASSERT_FALSE(editor->hasSelectedText()) << c.name;
        }
        ASSERT_EQ(editor->cursorPosition(), c.end) << c.name;
        // From its end, it goes on to the grid.
        w->key(c.key);
        EXPECT_EQ(grid()->selectedIndex(), c.column) << c.name;
        EXPECT_EQ(ds.state(), DataSetState::Browse) << c.name;
        w->key(Qt::Key_Escape);
    }
    EXPECT_TRUE(w->errors.isEmpty());
}

namespace {
// The grid's height set so that the rows do not fill the view exactly: a part of a row is left.
void leaveAPartRow(TDBGrid* grid)
{
    const int rowHeight = grid->verticalHeader()->defaultSectionSize();
    const int spare = grid->viewport()->height() % rowHeight;
    grid->resize(grid->width(), grid->height() - spare + rowHeight / 2);
    QTest::qWait(10);
    ASSERT_EQ(grid->viewport()->height() % rowHeight, rowHeight / 2);
}

// The top row of the view starts at the view's top edge, and the current row is in sight whole.
void expectWholeRowsFromTheTop(TDBGrid* grid, const char* name)
{
    const int top = grid->rowAt(0);
    ASSERT_GE(top, 0) << name;
    EXPECT_EQ(grid->verticalHeader()->sectionViewportPosition(top), 0) << name;
    EXPECT_TRUE(grid->viewport()->rect().contains(grid->visualRect(grid->currentIndex()))) << name;
}
} // namespace

// Moves to the end of the rows (Ctrl+End, the navigator's last, Page Down at the end) show whole
// rows from the top edge, the last one at the bottom.
TEST_F(GridKeyboard, MovesToTheEndLeaveTheTopRowWhole)
{
    open(40);
    leaveAPartRow(grid());
    const int visible = grid()->visibleRowCount();
    w->key(Qt::Key_End, Qt::ControlModifier);
    ASSERT_EQ(ds.currentRow(), 39);
    expectWholeRowsFromTheTop(grid(), "Ctrl+End");
    EXPECT_EQ(grid()->rowAt(0), 40 - visible);

    w->key(Qt::Key_Home, Qt::ControlModifier);
    expectWholeRowsFromTheTop(grid(), "Ctrl+Home");
    EXPECT_EQ(grid()->rowAt(0), 0);
    w->press(TDBNavigator::Button::Last);
    ASSERT_EQ(ds.currentRow(), 39);
    expectWholeRowsFromTheTop(grid(), "nbLast");

    w->key(Qt::Key_Home, Qt::ControlModifier);
    for (int page = 1; !ds.eof(); ++page) {
        ASSERT_LT(page, 10);
        w->key(Qt::Key_PageDown);
        expectWholeRowsFromTheTop(grid(), "Page Down");
    }
    EXPECT_EQ(ds.currentRow(), 39);
    EXPECT_TRUE(w->errors.isEmpty());
}

// The vertical scroll bar stands for the rows fetched so far (and one place beyond while more
// may come), its thumb at the current row; moving the thumb moves the table, fetching no further
// than the row it is moved to.
TEST_F(GridKeyboard, ScrollBarFollowsTheCurrentRowAmongTheRowsFetched)
{
    open(100000);
    QTest::qWait(20);
    QScrollBar* bar = grid()->verticalScrollBar();
    const int visible = grid()->visibleRowCount();
    ASSERT_LT(visible, 40);
    EXPECT_TRUE(bar->isVisible());
    EXPECT_TRUE(bar->isEnabled());
    EXPECT_EQ(bar->value(), 0);
    EXPECT_GE(bar->maximum(), ds.fetches) << "the rows held and the place for more";
    EXPECT_LE(ds.fetches, visible + 1);

    // The thumb follows the current row, and the range grows with the rows fetched.
    const int before = bar->maximum();
    ds.moveBy(visible + 20);
    EXPECT_EQ(bar->value(), visible + 20);
    EXPECT_GT(bar->maximum(), before);
    EXPECT_GE(bar->maximum(), ds.fetches);

    // Dragging the thumb to the top and to the bottom moves the table there.
    auto drag = [bar](int position) {
        bar->setSliderDown(true);
        bar->setSliderPosition(position);
        bar->setSliderDown(false);
    };
    drag(3);
    EXPECT_EQ(ds.currentRow(), 3);
    EXPECT_EQ(bar->value(), 3);
    const int fetched = ds.fetches;
    const int end = bar->maximum();
    // Held at the bottom (dropped there it would go to the table's last row, as Ctrl+End does).
    bar->setSliderDown(true);
    bar->setSliderPosition(end);
    EXPECT_EQ(ds.currentRow(), end);
    EXPECT_EQ(bar->value(), end);
    EXPECT_LE(ds.fetches, fetched + 1) << "no row beyond the one dragged to";
    EXPECT_LT(ds.fetches, 1000);
    // A page down on the bar moves the table a page.
    bar->triggerAction(QAbstractSlider::SliderPageStepAdd);
    EXPECT_EQ(ds.currentRow(), end + visible);
    EXPECT_LE(ds.fetches, end + visible + 2);
    expectWholeRowsFromTheTop(grid(), "page on the bar");
    bar->setSliderDown(false);  // after a page step, not at a drop on the bottom: stays
    EXPECT_EQ(ds.currentRow(), end + visible);

    // Once every row is fetched, the range is the rows.
    w->key(Qt::Key_End, Qt::ControlModifier);
    EXPECT_EQ(bar->maximum(), 99999);
    EXPECT_EQ(bar->value(), 99999);
    EXPECT_TRUE(w->errors.isEmpty());
}

// Ctrl+Tab and Ctrl+Shift+Tab take the focus out of the grid to the next or previous control (the
// plain edit box after it, the button before it), whether the cell editor is open or not; leaving
// writes the typed text into the field, the row staying pending, and drops an untouched new row.
TEST_F(GridKeyboard, CtrlTabLeavesTheGridForTheNextOrPreviousControl)
{
    struct Case {
        const char* name;
        std::function<void(GridKeyboard&)> before;
        Qt::Key key;
        Qt::KeyboardModifiers mods;
        const char* focused;     // "other", "button" or "grid"
        DataSetState state;      // after the move
        QString name1;           // the NAME field of the current row afterwards
    };
    const std::vector<Case> cases = {
        {"Ctrl+Tab", nullptr, Qt::Key_Tab, Qt::ControlModifier, "other", DataSetState::Browse, "Row 1"},
        {"Ctrl+Shift+Tab", nullptr, Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier, "button",
         DataSetState::Browse, "Row 1"},
        {"Ctrl+Shift+Tab as Tab", nullptr, Qt::Key_Tab, Qt::ControlModifier | Qt::ShiftModifier, "button",
         DataSetState::Browse, "Row 1"},
        {"Tab stays", nullptr, Qt::Key_Tab, Qt::NoModifier, "grid", DataSetState::Browse, "Row 1"},
        {"from the open editor",
         [](GridKeyboard& t) {
             t.w->key(Qt::Key_F2);
             t.w->key(Qt::Key_End);
             t.w->type(QStringLiteral("!!"));
         },
         Qt::Key_Tab, Qt::ControlModifier, "other", DataSetState::Edit, "Row 1!!"},
        {"an untouched new row", [](GridKeyboard& t) { t.w->key(Qt::Key_Insert); }, Qt::Key_Backtab,
         Qt::ControlModifier | Qt::ShiftModifier, "button", DataSetState::Browse, "Row 1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        open(3);
        grid()->setSelectedIndex(NAME);
        if (c.before)
            c.before(*this);
        send(c.key, QString(), c.mods);
        QWidget* focus = QApplication::focusWidget();
        const QString where = focus == w->other() ? "other" : focus == w->button() ? "button"
                              : (focus == grid() || grid()->isAncestorOf(focus)) ? "grid" : "?";
        EXPECT_EQ(where, QLatin1String(c.focused));
        EXPECT_EQ(ds.state(), c.state);
        EXPECT_EQ(ds.fieldByName(QStringLiteral("NAME"))->displayText(), c.name1);
        EXPECT_EQ(w->buttonClicks, 0);
        w.reset();
        ds.close();
    }
}

TEST_F(GridKeyboard, DownOnTheLastRowAppendsDownAgainNothingUpRemovesIt)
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

TEST_F(GridKeyboard, TabWalksTheCellsAndOnTheLastCellAppends)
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

TEST_F(GridKeyboard, EscRestoresTheTextThenCancelsTheEdit)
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

TEST_F(GridKeyboard, EnterWritesTheTextWithoutPostingAndF2OpensTheEditor)
{
    open(3);
    w->key(Qt::Key_Right);
    w->key(Qt::Key_F2);
    ASSERT_TRUE(grid()->editorMode());
    EXPECT_EQ(grid()->cellEditor()->text(), QLatin1String("Row 1"));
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

TEST_F(GridKeyboard, CtrlDeleteAsksAndDeletesOnOk)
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

// The grid's own keys: (key, modifiers) -> (row, column) from row 5, column 1 of 40 rows, with the
// grid focused and the cell editor closed, so no case is the editor passing a key on.
TEST_F(GridKeyboard, MovingKeys)
{
    open(40);
    struct Case {
        const char* name;
        int key;
        Qt::KeyboardModifiers mods;
        int row, column;  // row -1: a page down, -2: a page up
    };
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
    const int page = grid()->visibleRowCount();
    ASSERT_GT(page, 2);
    ASSERT_LT(5 + page, 39);
    for (const Case& c : cases) {
        ds.first();
        ds.moveBy(5);
        grid()->setSelectedIndex(1);
        grid()->setFocus();
        ASSERT_FALSE(grid()->editorMode()) << c.name;
        ASSERT_EQ(QApplication::focusWidget(), grid()) << c.name;
        ASSERT_EQ(grid()->selectedIndex(), 1) << c.name;
        w->key(c.key, c.mods);
        const int row = c.row == -1 ? 5 + page : c.row == -2 ? 0 : c.row;
        EXPECT_EQ(ds.currentRow(), row) << c.name;
        EXPECT_EQ(grid()->selectedIndex(), c.column) << c.name;
        EXPECT_EQ(grid()->currentIndex(), grid()->model()->index(row, c.column)) << c.name;
        EXPECT_FALSE(grid()->editorMode()) << c.name;
        EXPECT_EQ(ds.state(), DataSetState::Browse) << c.name;
    }
    EXPECT_TRUE(w->errors.isEmpty()) << w->errors.join('\n').toStdString();
}

// With a single column there is no column to go to: Home and End go to the first and last row.
TEST_F(GridKeyboard, HomeAndEndWithASingleColumnMoveToTheFirstAndLastRow)
{
    ds.defs = {MemoryDataSet::sampleDefs()[NAME]};
    for (int i = 1; i <= 30; ++i)
        ds.addRow({QStringLiteral("Row %1").arg(i)});
    w = std::make_unique<ControlsWindow>(&ds);
    ds.open();
    ASSERT_EQ(grid()->model()->columnCount(), 1);
    ds.moveBy(3);
    w->key(Qt::Key_End);
    EXPECT_EQ(ds.currentRow(), 29);
    EXPECT_TRUE(ds.eof());
    EXPECT_EQ(grid()->currentIndex().row(), 29);
    w->key(Qt::Key_Home);
    EXPECT_EQ(ds.currentRow(), 0);
    EXPECT_TRUE(ds.bof());
    EXPECT_FALSE(grid()->editorMode());
    EXPECT_TRUE(w->errors.isEmpty());
}

TEST_F(GridKeyboard, TabSkipsReadOnlyColumnsAndTheirCellsTakeNoInput)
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
