// The grid as a keyboard user meets it: which keys type text, where the caret lets a key go on to
// the grid, and which rows a move leaves in sight.
#include "ControlsFixture.h"
#include "support/MemoryDataSet.h"

#include <QApplication>
#include <QHeaderView>
#include <QLineEdit>
#include <QScrollBar>
#include <QTest>
#include <gtest/gtest.h>

namespace {
constexpr int NAME = 1;

struct GridKeyboard : ::testing::Test {
    void open(int rows)
    {
        ds.fillSample(rows);
        w = std::make_unique<ControlsWindow>(&ds);
        ds.open();
    }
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
