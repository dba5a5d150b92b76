// Data in and out of the grid over real tables in an embedded temporary database: copying cells and
// rows to the clipboard, pasting a value or a block of rows, the export to CSV, and NULL shown and
// set apart from an empty text. What reached the database is read through the fixture's own
// connection after the table is closed (which commits).
#include "ControlsFixture.h"
#include "DrawnText.h"
#include "dbctrls/GridActions.h"
#include "ib/IbTestModule.h"
#include "support/EnvSetting.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

using namespace fbtest;

namespace {

struct GridData {
    GridData(const QString& sql, const QString& table) : db(Location::Embedded, sql)
    {
        module = std::make_unique<IbModule>(db, table);
        w = std::make_unique<ControlsWindow>(module->table.get());
        module->button1Click();
    }
    ~GridData()
    {
        w.reset();
        module.reset();
    }
    GridActions* actions() const { return w->grid()->findChild<GridActions*>(); }
    QString clipboardText() const { return QApplication::clipboard()->text(); }
    QByteArray clipboardCsv() const { return QApplication::clipboard()->mimeData()->data(QStringLiteral("text/csv")); }
    void paste(const QString& text)
    {
        QApplication::clipboard()->setText(text);
        w->key(Qt::Key_V, Qt::ControlModifier);
    }
    // Closes the table (committing) and reads the database.
    Rows committed(const QString& sql)
    {
        if (module->table->active())
            module->button1Click();
        return db.query(sql);
    }

    TempDatabase db;
    std::unique_ptr<IbModule> module;
    std::unique_ptr<ControlsWindow> w;
};

struct CountryGrid : GridData {
    CountryGrid() : GridData(countryTableSql(), QStringLiteral("COUNTRY")) {}
};

QByteArray readFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("(cannot read ") + path.toUtf8() + ')';
}

} // namespace

TEST(GridData, CopiesTheCellAndRowsAndLeavesTheEditorItsOwnCopy)
{
    CountryGrid t;
    t.w->clickCell(1, 1);
    const QString country = t.w->cellText(1, 0), currency = t.w->cellText(1, 1);
    t.w->key(Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(t.clipboardText(), currency);
    QApplication::clipboard()->clear();
    t.w->key(Qt::Key_Insert, Qt::ControlModifier);
    EXPECT_EQ(t.clipboardText(), currency);

    t.w->key(Qt::Key_C, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(t.clipboardText(), QStringLiteral("COUNTRY\tCURRENCY\n%1\t%2\n").arg(country, currency));
    EXPECT_EQ(t.clipboardCsv(), QStringLiteral("COUNTRY,CURRENCY\r\n%1,%2\r\n").arg(country, currency).toUtf8());

    // A range: three rows from the current one.
    t.actions()->copyRows(3);
    const QStringList lines = t.clipboardText().split(QLatin1Char('\n'));
    ASSERT_EQ(lines.size(), 5);
    EXPECT_EQ(lines[3], t.w->cellText(3, 0) + QLatin1Char('\t') + t.w->cellText(3, 1));

    // While the editor edits, Ctrl+C is the editor's: it copies the selected typed text.
    t.w->type(QStringLiteral("Xyz"));
    ASSERT_TRUE(t.w->grid()->editorMode());
    t.w->key(Qt::Key_A, Qt::ControlModifier);
    t.w->key(Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(t.clipboardText(), QLatin1String("Xyz"));
    EXPECT_EQ(t.module->table->state(), DataSetState::Edit) << "nothing posted or dropped by the copy";
    EXPECT_TRUE(t.w->errors.isEmpty()) << t.w->errors.join('\n').toStdString();
}

TEST(GridData, OneValuePastesAsTyping)
{
    CountryGrid t;
    t.w->clickCell(0, 1);
    t.paste(QStringLiteral("Shells\n"));  // a spreadsheet's single cell ends in a line end
    ASSERT_TRUE(t.w->grid()->editorMode());
    EXPECT_EQ(t.w->grid()->cellEditor()->text(), QLatin1String("Shells"));
    EXPECT_TRUE(t.w->grid()->hasPendingText()) << "written when the cell is left, as typed text";
    // The column's room applies as to typing: VARCHAR(10) takes ten characters, with a beep.
    t.w->key(Qt::Key_Escape);
    t.w->key(Qt::Key_Escape);
    t.paste(QStringLiteral("0123456789ABC"));
    EXPECT_EQ(t.w->grid()->cellEditor()->text(), QLatin1String("0123456789"));
    EXPECT_EQ(t.w->beeps, 1);
    t.w->key(Qt::Key_Return);
    t.module->table->post();
    const QString country = t.w->cellText(0, 0);
    const Rows rows = t.committed(QStringLiteral("select currency from country where country = '%1'").arg(country));
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].value(0), QLatin1String("0123456789"));
}

TEST(GridData, ABlockPastedAtTheEndAppendsEveryRow)
{
    CountryGrid t;
    t.w->key(Qt::Key_End, Qt::ControlModifier);
    t.w->key(Qt::Key_Down);  // the new row past the end
    ASSERT_EQ(t.module->table->state(), DataSetState::Insert);
    // As a copy of this grid gives it: the titles first (left out), a quoted value with a tab.
    t.paste(QStringLiteral("COUNTRY\tCURRENCY\r\nAtlantis\tShell\r\nMu\t\"Pe\"\"arl\"\r\nLemuria\tCoral\r\n"));
    EXPECT_TRUE(t.w->errors.isEmpty()) << t.w->errors.join('\n').toStdString();
    EXPECT_EQ(t.module->table->state(), DataSetState::Browse);
    const Rows rows = t.committed(
        QStringLiteral("select country, currency from country where country in ('Atlantis', 'Mu', 'Lemuria') order by 1"));
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0], (QStringList{"Atlantis", "Shell"}));
    EXPECT_EQ(rows[1], (QStringList{"Lemuria", "Coral"}));
    EXPECT_EQ(rows[2], (QStringList{"Mu", "Pe\"arl"}));
    EXPECT_EQ(t.db.scalar(QStringLiteral("select count(*) from country")), QString::number(countryRowCount + 3));
}

TEST(GridData, ABlockOverExistingRowsEditsThemAndTheFirstRefusalStopsIt)
{
    CountryGrid t;
    const QString first = t.w->cellText(0, 0), second = t.w->cellText(1, 0), third = t.w->cellText(2, 0);
    t.w->clickCell(0, 0);
    t.w->key(Qt::Key_F2);
    ASSERT_TRUE(t.w->grid()->editorMode());
    // The second row's new key is the first's: the server refuses it. In the open editor, Ctrl+V
    // is the editor's, which refuses rows with a beep as it refuses a tab; the menu's Paste takes them.
    t.paste(QStringLiteral("Avalon\tA1\nAvalon\tA2\nShangri-La\tA3\n"));
    EXPECT_EQ(t.w->beeps, 1);
    EXPECT_EQ(t.module->table->state(), DataSetState::Browse);
    t.actions()->pasteAction()->trigger();
    ASSERT_EQ(t.w->errors.size(), 1);
    EXPECT_TRUE(t.w->errors[0].startsWith(QLatin1String("1 row of 3 pasted; the next one was not posted")))
        << t.w->errors[0].toStdString();
    // The refused row waits with its values for the user to mend.
    EXPECT_EQ(t.module->table->state(), DataSetState::Edit);
    EXPECT_EQ(t.module->table->currentRow(), 1);
    EXPECT_EQ(t.w->cellText(1, 0), QLatin1String("Avalon"));
    EXPECT_EQ(t.w->cellText(1, 1), QLatin1String("A2"));
    EXPECT_EQ(t.w->rowMark(1), QLatin1String("Editing"));
    t.module->table->cancel();
    const auto currencyOf = [&t](const QString& country) {
        return t.db.scalar(QStringLiteral("select currency from country where country = ?"), {country});
    };
    t.committed(QStringLiteral("select 1 from rdb$database"));
    EXPECT_EQ(currencyOf(QStringLiteral("Avalon")), QLatin1String("A1")) << "the first row went in (" << first.toStdString() << ")";
    EXPECT_TRUE(t.db.query(QStringLiteral("select 1 from country where country = ?"), {first}).empty());
    EXPECT_FALSE(t.db.query(QStringLiteral("select 1 from country where country = ?"), {second}).empty())
        << "the refused row kept its old values";
    EXPECT_TRUE(t.db.query(QStringLiteral("select 1 from country where country = 'Shangri-La'")).empty())
        << "the third row was not sent";
    EXPECT_FALSE(t.db.query(QStringLiteral("select 1 from country where country = ?"), {third}).empty());
}

TEST(GridData, ABlockWiderThanTheColumnsLeftIsRefusedWhole)
{
    CountryGrid t;
    t.w->clickCell(0, 1);
    t.paste(QStringLiteral("a\tb\nc\td\n"));
    ASSERT_EQ(t.w->errors.size(), 1);
    EXPECT_TRUE(t.w->errors[0].endsWith(QLatin1String("Nothing was pasted."))) << t.w->errors[0].toStdString();
    EXPECT_EQ(t.module->table->state(), DataSetState::Browse);
}

TEST(GridData, ExportWritesTheWholeTableByteForByte)
{
    CountryGrid t;
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("COUNTRY.csv"));
    ASSERT_LT(t.module->table->displayRowCount(), countryRowCount) << "some rows are still on the server";
    t.actions()->exportCsvTo(path);
    EXPECT_TRUE(t.w->errors.isEmpty()) << t.w->errors.join('\n').toStdString();
    EXPECT_EQ(readFile(path), readFile(QStringLiteral(PROJECT1_SOURCE_DIR "/tests/dbctrls/expected/COUNTRY.csv")));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"COUNTRY.csv"}) << "no temporary file left";

    // A place that cannot take the file says why and leaves nothing.
    const QString blocked = path + QStringLiteral("/inside.csv");
    const QString message = errorOf([&] { t.actions()->exportCsvTo(blocked); });
    EXPECT_TRUE(message.startsWith(QStringLiteral("Cannot write ") + blocked)) << message.toStdString();
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"COUNTRY.csv"});
}

TEST(GridData, TheMenuListsTheActionsWithTheirKeysAndWhatCanActNow)
{
    CountryGrid t;
    auto items = [&t] {
        std::unique_ptr<QMenu> menu(t.actions()->makeMenu());
        QStringList out;
        for (QAction* a : menu->actions())
            if (!a->isSeparator())
                out << a->text() + QLatin1Char('|') + a->shortcut().toString() + QLatin1Char('|')
                           + QLatin1Char(a->isEnabled() ? '1' : '0');
        return out;
    };
    t.actions()->updateEnabled();
    EXPECT_EQ(items(), (QStringList{"Copy cell|Ctrl+C|1", "Copy row|Ctrl+Shift+C|1", "Copy rows...||1", "Paste|Ctrl+V|1",
                                    "Set to NULL|Ctrl+0|0", "Set to empty text||1", "Export to CSV...||1",
                                    "Sort by this column|Ctrl+Shift+S|1", "Find...|Ctrl+F|1", "Find next|F3|1",
                                    "Find previous|Shift+F3|1", "Filter this column...|Ctrl+Shift+F|1", "Clear filter|Ctrl+Shift+X|0"}))
        << "COUNTRY is NOT NULL: no NULL for it";
    t.module->button1Click();
    t.module->table->setReadOnly(true);
    t.module->button1Click();
    // A table that cannot be changed says why at the head of the menu.
    EXPECT_EQ(items(), (QStringList{"Read-only: COUNTRY is opened read-only (ReadOnly is set).||0",
                                    "Copy cell|Ctrl+C|1", "Copy row|Ctrl+Shift+C|1", "Copy rows...||1", "Paste|Ctrl+V|0",
                                    "Set to NULL|Ctrl+0|0", "Set to empty text||0", "Export to CSV...||1",
                                    "Sort by this column|Ctrl+Shift+S|1", "Find...|Ctrl+F|1", "Find next|F3|1",
                                    "Find previous|Shift+F3|1", "Filter this column...|Ctrl+Shift+F|1", "Clear filter|Ctrl+Shift+X|0"}));
    t.module->button1Click();
    EXPECT_EQ(items(), (QStringList{"Copy cell|Ctrl+C|0", "Copy row|Ctrl+Shift+C|0", "Copy rows...||0", "Paste|Ctrl+V|0",
                                    "Set to NULL|Ctrl+0|0", "Set to empty text||0", "Export to CSV...||0",
                                    "Sort by this column|Ctrl+Shift+S|0", "Find...|Ctrl+F|0", "Find next|F3|0",
                                    "Find previous|Shift+F3|0", "Filter this column...|Ctrl+Shift+F|0", "Clear filter|Ctrl+Shift+X|0"}));
    // Closed, the chords do what they did before: nothing.
    QApplication::clipboard()->setText(QStringLiteral("kept"));
    t.w->key(Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(t.clipboardText(), QLatin1String("kept"));

    // The menu key and Shift+F10 open it at the current cell.
    t.module->button1Click();
    for (auto [key, mods] : {std::pair{Qt::Key_Menu, Qt::NoModifier}, std::pair{Qt::Key_F10, Qt::ShiftModifier}}) {
        t.w->key(key, mods);
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        ASSERT_NE(menu, nullptr);
        // The grid's actions, after the read-only line and its separator (the table is still
        // read-only here).
        const QList<QAction*> listed = menu->actions();
        const QList<QAction*> own = t.w->grid()->actions();
        ASSERT_EQ(listed.size(), own.size() + 2);
        EXPECT_EQ(listed.mid(2), own);
        menu->close();
    }
    // So does the menu key in the open cell editor, which leaves it to the grid.
    t.w->key(Qt::Key_F2);
    ASSERT_TRUE(t.w->grid()->editorMode());
    t.w->key(Qt::Key_Menu);
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    ASSERT_NE(menu, nullptr);
    menu->close();
}

namespace {
// S is nullable text, N nullable NONE text, D a nullable decimal.
const char* const nullTableSql =
    "create table t (id integer not null primary key, s varchar(40) character set utf8, n varchar(10), d numeric(9,2));\n"
    "insert into t values (1, 'one', 'x', 1.50);\n"
    "insert into t values (2, 'two', 'y', 2.00);\n";
constexpr int S = 1, N = 2, D = 3;
} // namespace

TEST(GridData, NullIsDrawnApartAndSetByKeyEmptyTextByTheMenu)
{
    GridData t(QString::fromLatin1(nullTableSql), QStringLiteral("T"));
    TDBGrid* grid = t.w->grid();
    t.w->clickCell(0, S);
    t.w->key(Qt::Key_0, Qt::ControlModifier);
    EXPECT_EQ(t.module->table->state(), DataSetState::Edit);
    // Typed text is dropped for the NULL.
    t.w->key(Qt::Key_Right);
    t.w->key(Qt::Key_Right);
    t.w->type(QStringLiteral("7"));
    t.w->key(Qt::Key_0, Qt::ControlModifier);
    EXPECT_FALSE(grid->hasPendingText());
    t.w->key(Qt::Key_Down);  // posts the first row
    // The second row: an empty text by the menu's action; Backspace empties N, which makes it NULL.
    t.w->key(Qt::Key_Left);
    t.w->key(Qt::Key_Left);
    t.actions()->setEmptyAction()->trigger();
    t.w->key(Qt::Key_Right);
    t.w->key(Qt::Key_Backspace);
    t.w->key(Qt::Key_Return);
    t.w->key(Qt::Key_Up);  // posts the second row
    t.w->key(Qt::Key_Down);
    EXPECT_TRUE(t.w->errors.isEmpty()) << t.w->errors.join('\n').toStdString();
    EXPECT_EQ(t.module->table->state(), DataSetState::Browse);

    const std::vector<DrawnText> texts = drawnTexts(grid->viewport());
    auto drawn = [&](int row, int column) {
        return drawnTextIn(texts, grid->visualRect(grid->model()->index(row, column))).text;
    };
    EXPECT_EQ(drawn(0, S), QLatin1String("(NULL)"));
    EXPECT_EQ(drawn(0, D), QLatin1String("(NULL)"));
    EXPECT_EQ(drawn(1, S), QString()) << "an empty text shows nothing";
    EXPECT_EQ(drawn(1, N), QLatin1String("(NULL)"));
    EXPECT_EQ(drawn(1, D), QLatin1String("2.00"));
    // Copied, the NULL is an empty field and the empty text "".
    t.actions()->copyRows(1);
    EXPECT_EQ(t.clipboardText(), QLatin1String("ID\tS\tN\tD\n2\t\"\"\t\t2.00\n"));

    const Rows rows = t.committed(QStringLiteral(
        "select id, coalesce('[' || s || ']', 'null'), coalesce('[' || n || ']', 'null'), coalesce(cast(d as varchar(20)), 'null') "
        "from t order by id"));
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0], (QStringList{"1", "null", "[x]", "null"}));
    EXPECT_EQ(rows[1], (QStringList{"2", "[]", "null", "2.00"}));
}

TEST(GridData, AwkwardTextRoundTripsThroughCopyPasteAndExport)
{
    // N is of character set NONE, its bytes windows-1251 ("Привет"); S holds a tab, a line break,
    // quotes and CJK.
    EnvSetting codePage("PROJECT1_CODE_PAGE", "windows-1251");
    GridData t(QString::fromUtf8(
                   "create table t (id integer not null primary key, s varchar(40) character set utf8, "
                   "n varchar(10), d numeric(9,2));\n"
                   "insert into t values (1, 'tab\tand\nline \"q\" \xE6\x97\xA5\xE6\x9C\xAC', x'CFF0E8E2E5F2', 12.30);\n"),
               QStringLiteral("T"));
    t.w->clickCell(0, 0);
    t.w->key(Qt::Key_C, Qt::ControlModifier | Qt::ShiftModifier);
    // A new row with the copy pasted, its key changed after.
    t.w->key(Qt::Key_Down);
    ASSERT_EQ(t.module->table->state(), DataSetState::Insert);
    QString copied = t.clipboardText();
    EXPECT_EQ(copied, QString::fromUtf8("ID\tS\tN\tD\n1\t\"tab\tand\nline \"\"q\"\" \xE6\x97\xA5\xE6\x9C\xAC\"\t"
                                        "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82\t12.30\n"));
    t.paste(copied.replace(QLatin1String("\n1\t"), QLatin1String("\n2\t")));
    EXPECT_TRUE(t.w->errors.isEmpty()) << t.w->errors.join('\n').toStdString();

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("T.csv"));
    t.actions()->exportCsvTo(path);
    const QByteArray row = "\"tab\tand\nline \"\"q\"\" \xE6\x97\xA5\xE6\x9C\xAC\",\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82,12.30\r\n";
    EXPECT_EQ(readFile(path), "ID,S,N,D\r\n1," + row + "2," + row);

    const Rows rows = t.committed(QStringLiteral(
        "select count(distinct s), count(distinct cast(n as varchar(10) character set octets)), cast(min(d) as varchar(20)), "
        "max(cast(n as varchar(10) character set octets)) from t"));
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].mid(0, 3), (QStringList{"1", "1", "12.30"})) << "both rows hold the same values";
    EXPECT_EQ(rows[0].value(3).toUpper(), QLatin1String("CFF0E8E2E5F2")) << "the NONE bytes kept";
}
