// Where the cell editor stands, as the user sees it: a column wider than the view is edited in
// sight (the view shows the cell's start, the editor stays inside the view and scrolls its own
// text so that the caret shows), and an editor grown past its cell covers each neighbour whole or
// leaves it alone. What is checked is what the grid and the editor draw.
#include "ControlsFixture.h"
#include "DrawnText.h"
#include "support/MemoryDataSet.h"

#include <QApplication>
#include <QHeaderView>
#include <QLineEdit>
#include <QTest>
#include <gtest/gtest.h>

#include <functional>

namespace {

FieldDef def(const char* name, FieldKind kind, ColumnStorage storage, int size = 0, int scale = 0)
{
    return FieldDef{QString::fromLatin1(name), kind, storage, size, scale};
}

// The drawn text over the editor, and whether the caret and that text are inside the view.
struct EditorSight {
    QString text;
    bool editorInView = false;
    bool caretInView = false;
};

EditorSight sightOf(TDBGrid* grid)
{
    QLineEdit* editor = grid->cellEditor();
    EditorSight s;
    s.text = drawnTextIn(drawnTexts(editor), editor->rect()).text;
    const QRect view = grid->viewport()->rect();
    s.editorInView = view.contains(editor->geometry());
    s.caretInView = QRect(QPoint(0, 0), editor->size()).contains(editor->inputMethodQuery(Qt::ImCursorRectangle).toRect().center());
    return s;
}

}  // namespace

TEST(GridEditorPlace, AColumnWiderThanTheViewIsEditedInSight)
{
    struct Case {
        int size;         // the column's length in characters
        int length;       // of the stored text
    };
    for (const Case& c : {Case{100, 90}, Case{8000, 7990}}) {
        SCOPED_TRACE(c.size);
        MemoryDataSet ds;
        ds.defs = {def("ID", FieldKind::Integer, {Storage::Int32}),
                   def("NOTE", FieldKind::String, {Storage::VarText, c.size * 4}, c.size),
                   def("TAIL", FieldKind::String, {Storage::VarText, 40}, 10)};
        const QString note = QString(c.length - 4, QLatin1Char('a')) + QStringLiteral("NATO");
        ds.addRow({1, note, QStringLiteral("tail")});
        ds.addRow({2, QStringLiteral("short"), QStringLiteral("t2")});
        ControlsWindow w(&ds);
        ds.open();
        TDBGrid* grid = w.grid();
        ASSERT_GT(grid->columnWidth(1), grid->viewport()->width());
        // Tab into the wide column: its start in sight, its title and text drawn.
        w.key(Qt::Key_Tab);
        const QRect cell = grid->visualRect(grid->model()->index(0, 1));
        EXPECT_LE(cell.left(), 1);
        EXPECT_GE(cell.right(), grid->viewport()->width() - 1);
        const QString drawn = drawnTextIn(drawnTexts(grid->viewport()), cell.intersected(grid->viewport()->rect())).text;
        EXPECT_TRUE(drawn.startsWith(QStringLiteral("aaaa"))) << drawn.toStdString();
        // F2, End, BackSpace, "!!": the editor inside the view, its caret and the end of the text drawn.
        w.key(Qt::Key_F2);
        w.key(Qt::Key_End);
        w.key(Qt::Key_Backspace);
        w.type(QStringLiteral("!!"));
        const EditorSight sight = sightOf(grid);
        EXPECT_TRUE(sight.editorInView);
        EXPECT_TRUE(sight.caretInView);
        EXPECT_TRUE(sight.text.endsWith(QStringLiteral("NAT!!"))) << sight.text.right(20).toStdString();
        // Home shows the start again, in the same place.
        w.key(Qt::Key_Home);
        EXPECT_TRUE(sightOf(grid).text.startsWith(QStringLiteral("aaaa")));
        EXPECT_TRUE(sightOf(grid).caretInView);
        // Right at the end of the text goes on to the next column, which comes into sight.
        w.key(Qt::Key_End);
        w.key(Qt::Key_Right);
        const QRect tail = grid->visualRect(grid->model()->index(0, 2));
        EXPECT_TRUE(grid->viewport()->rect().contains(tail));
        w.key(Qt::Key_Down);
        EXPECT_EQ(ds.table[0].values[1].toString(), note.chopped(1) + QStringLiteral("!!"));
        EXPECT_TRUE(w.errors.isEmpty()) << w.errors.join('\n').toStdString();
    }
}

// The editor grows to show its whole text; where it reaches into a neighbour, it covers that
// neighbour's cell whole (as far as the view shows it), never a part of its value.
TEST(GridEditorPlace, AGrowingEditorCoversANeighbourWholeOrNotAtAll)
{
    struct Case {
        const char* name;
        int column;        // edited
        QString typed;     // replaces the cell's text
        std::vector<int> widths;
    };
    const std::vector<Case> cases = {
        {"decimal right-aligned, grows left", 1, QStringLiteral("-99.99"), {60, 22, 60, 60, 60}},
        {"decimal, longer", 1, QStringLiteral("-1234567.89"), {40, 22, 30, 60, 60}},
        {"date grows right", 3, QStringLiteral("2024-02-29"), {60, 60, 60, 30, 40}},
        {"text grows right over two", 4, QStringLiteral("abcdefghijklmnopqrstuvwxyz"), {20, 20, 20, 20, 30}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MemoryDataSet ds;
        ds.defs = {def("A", FieldKind::Integer, {Storage::Int16}),
                   def("N", FieldKind::Decimal, {Storage::Int32, 0, TextEncoding::Utf8, 2}, 9, 2),
                   def("S", FieldKind::Integer, {Storage::Int16}),
                   def("D", FieldKind::Date, {Storage::Date}),
                   def("V", FieldKind::String, {Storage::VarText, 160}, 40)};
        ds.addRow({-32768, QVariant::fromValue(Decimal{-9999, 2}), -32768, QDate(2024, 2, 29), QStringLiteral("x")});
        ControlsWindow w(&ds);
        ds.open();
        TDBGrid* grid = w.grid();
        for (int i = 0; i < int(c.widths.size()); ++i)
            grid->horizontalHeader()->resizeSection(i, c.widths[size_t(i)]);
        grid->setSelectedIndex(c.column);
        w.key(Qt::Key_F2);
        grid->cellEditor()->selectAll();
        w.type(c.typed);
        ASSERT_EQ(grid->cellEditor()->text(), c.typed);
        const QRect editor = grid->cellEditor()->geometry();
        const QRect own = grid->visualRect(grid->model()->index(0, c.column));
        EXPECT_TRUE(editor.width() > own.width()) << "the case needs a grown editor";
        for (int i = 0; i < int(c.widths.size()); ++i) {
            if (i == c.column)
                continue;
            const QRect cell = grid->visualRect(grid->model()->index(0, i)).intersected(grid->viewport()->rect());
            const QRect covered = cell.intersected(editor);
            EXPECT_TRUE(covered.isEmpty() || covered.width() >= cell.width() - 1)
                << "column " << i << ": cell " << cell.left() << ".." << cell.right() << ", editor " << editor.left()
                << ".." << editor.right();
        }
        EXPECT_TRUE(grid->viewport()->rect().contains(editor));
        w.key(Qt::Key_Escape);
        w.key(Qt::Key_Escape);
    }
}

// The view lets its editor go when the editor's row goes or the rows are reset, and takes it along
// with its row when a row comes before it. The grid, still editing, has the editor over the
// current cell again: the text typed into it kept, the keyboard still in it.
TEST(GridEditorPlace, TheEditorStaysOverTheCurrentCellWhenRowsChangeUnderIt)
{
    constexpr int NAME = 1;
    struct Case {
        const char* name;
        std::function<void(ControlsWindow&, MemoryDataSet&)> change;
        QString text;         // in the editor afterwards
        QString written;      // into the field by "z" and Enter: typed text goes on after the caret
        DataSetState state;
        bool keyboard;        // the focus stayed in the window (a box had it meanwhile otherwise)
    };
    const std::vector<Case> cases = {
        {"the rows reset, text typed",
         [](ControlsWindow& w, MemoryDataSet& ds) {
             w.type(QStringLiteral("Q"));
             ds.disableControls();
             ds.enableControls();
         },
         QStringLiteral("Q"), QStringLiteral("Qz"), DataSetState::Edit, true},
        {"a row inserted from the editor", [](ControlsWindow& w, MemoryDataSet&) { w.key(Qt::Key_Insert); }, QString(),
         QStringLiteral("z"), DataSetState::Insert, true},
        {"its row deleted from the editor",
         [](ControlsWindow& w, MemoryDataSet&) {
             auto box = answerNextBox([](QMessageBox* b) { QTest::keyClick(b, Qt::Key_Return); });
             w.key(Qt::Key_Delete, Qt::ControlModifier);
             ASSERT_TRUE(box->seen);
         },
         QStringLiteral("Row 4"), QStringLiteral("z"), DataSetState::Browse, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MemoryDataSet ds;
        ds.fillSample(5);
        ControlsWindow w(&ds);
        ds.open();
        TDBGrid* grid = w.grid();
        grid->setSelectedIndex(NAME);
        ds.moveBy(2);
        w.key(Qt::Key_F2);
        ASSERT_TRUE(grid->editorMode());
        c.change(w, ds);
        QLineEdit* editor = grid->cellEditor();
        ASSERT_EQ(ds.currentRow(), 2);
        EXPECT_TRUE(grid->editorMode());
        EXPECT_TRUE(editor->isVisible());
        EXPECT_EQ(editor->text(), c.text);
        EXPECT_EQ(ds.state(), c.state);
        EXPECT_TRUE(grid->visualRect(grid->model()->index(2, NAME)).contains(editor->geometry().center()));
        EXPECT_EQ(editor->accessibleName(), QStringLiteral("NAME, row 3"));
        // The keyboard is in the editor, or goes there when the window has it back.
        if (!c.keyboard) {
            w.window()->activateWindow();
            ASSERT_TRUE(QTest::qWaitForWindowActive(w.window()));
        }
        EXPECT_EQ(QApplication::focusWidget(), editor);
        // Typing goes on in the editor (a value shown anew is all selected), and Enter writes it into
        // the current row.
        w.type(QStringLiteral("z"));
        w.key(Qt::Key_Return);
        EXPECT_FALSE(grid->editorMode());
        EXPECT_EQ(ds.fieldByName(QStringLiteral("NAME"))->displayText(), c.written);
        EXPECT_TRUE(w.errors.isEmpty()) << w.errors.join('\n').toStdString();
    }
}
