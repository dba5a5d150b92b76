// Text typed or pasted into the grid over a real table reaches the database byte for byte: text of
// character set NONE in the code page the setting names, with every byte nobody changed kept;
// characters beyond U+FFFF whole; pasted text by the rules of typed text. The database is read
// back through the fixture's own connection, as octets.
#include "ControlsFixture.h"
#include "ib/IbTestModule.h"
#include "support/EnvSetting.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QTest>
#include <gtest/gtest.h>

using namespace fbtest;

namespace {
constexpr int ID = 0, N = 1, U = 2;  // grid columns

// N is of character set NONE and holds a byte that is no UTF-8 ("š" in windows-1250).
const char* const tableSql =
    "create table t (id integer not null primary key, n varchar(10), u varchar(10) character set utf8);\n"
    "insert into t values (1, x'419A', 'x');\n"
    "insert into t values (2, 'second', 'second');\n";

struct TextGrid {
    explicit TextGrid(const char* codePage) : codePageSetting("PROJECT1_CODE_PAGE", codePage)
    {
        module = std::make_unique<IbModule>(db, QStringLiteral("T"));
        w = std::make_unique<ControlsWindow>(module->table.get());
        module->button1Click();
    }
    ~TextGrid()
    {
        w.reset();
        module.reset();
    }
    QLineEdit* editor() const { return w->grid()->cellEditor(); }
    // Closes the table (which commits) and reads a column of row 1 as the database holds it.
    QString committedHex(const char* column)
    {
        if (module->table->active())
            module->button1Click();
        return db.scalar(QStringLiteral("select cast(%1 as varchar(40) character set octets) from t where id = 1")
                             .arg(QLatin1String(column)))
            .toUpper();
    }

    EnvSetting codePageSetting;
    TempDatabase db{Location::Embedded, tableSql};
    std::unique_ptr<IbModule> module;
    std::unique_ptr<ControlsWindow> w;
};

const QString emoji = QString::fromUtf8("\xF0\x9F\x98\x80");  // U+1F600, two QChars

}  // namespace

TEST(TextFidelity, TypedTextIsStoredAsTheColumnHoldsIt)
{
    struct Case {
        const char* what;
        const char* codePage;  // nullptr: the setting unset (UTF-8)
        int column;
        bool append;           // F2 and the caret to the end; else the first key replaces the value
        QString typed;
        QString edited;        // the editor's text after typing
        int beeps;
        const char* stored;    // the column's bytes in hex after leaving the cell and closing
    };
    const QString z = QString::fromUtf8("Ž");
    const std::vector<Case> cases = {
        {"NONE, UTF-8: the stray byte stays when a letter is appended", nullptr, N, true, "x",
         QStringLiteral("A") + QChar(0xDC9A) + QStringLiteral("x"), 0, "419A78"},
        {"NONE, windows-1250: the byte shows as \xC5\xA1, a typed \xC5\xBD is its byte", "windows-1250", N, true, z,
         QString::fromUtf8("AšŽ"), 0, "419A8E"},
        {"NONE, windows-1250: a character the page lacks beeps, ten \xC5\xBD fill ten bytes", "windows-1250", N, false,
         QString::fromUtf8("一") + z.repeated(10), z.repeated(10), 1, "8E8E8E8E8E8E8E8E8E8E"},
        {"NONE, UTF-8: the editor stops at five \xC5\xBD (ten bytes)", nullptr, N, false, z.repeated(10), z.repeated(5), 5,
         "C5BDC5BDC5BDC5BDC5BD"},
        {"UTF8: an emoji is the tenth character", nullptr, U, false, "abcdefghi" + emoji, "abcdefghi" + emoji, 0,
         "616263646566676869F09F9880"},
        {"UTF8: no room for an emoji after ten characters", nullptr, U, false, "abcdefghij" + emoji, "abcdefghij", 1,
         "6162636465666768696A"},
        {"UTF8: an emoji as the first key starts the edit", nullptr, U, false, emoji, emoji, 0, "F09F9880"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TextGrid t(c.codePage);
        ASSERT_EQ(t.w->cellText(0, ID), "1");
        t.w->clickCell(0, c.column);
        if (c.append) {
            t.w->key(Qt::Key_F2);
            t.editor()->end(false);  // as a click at the end of the text
        }
        t.w->type(c.typed);
        EXPECT_EQ(t.editor()->text(), c.edited);
        EXPECT_EQ(t.w->beeps, c.beeps);
        t.w->clickCell(1, ID);  // leaving the row posts it
        EXPECT_TRUE(t.w->errors.isEmpty()) << t.w->errors.join('\n').toStdString();
        EXPECT_EQ(t.committedHex(c.column == N ? "n" : "u"), QLatin1String(c.stored));
    }
}

TEST(TextFidelity, NoneTextShowsInTheCodePageAndAnUnknownPageIsRefused)
{
    {
        TextGrid t("windows-1250");
        EXPECT_EQ(t.w->cellText(0, N), QString::fromUtf8("Aš"));
    }
    EnvSetting bogus("PROJECT1_CODE_PAGE", "no-such-page");
    TempDatabase db(Location::Embedded, tableSql);
    IbModule m(db, QStringLiteral("T"));
    EXPECT_EQ(errorOf([&] { m.button1Click(); }), "Code page no-such-page (set by PROJECT1_CODE_PAGE) is unknown");
    EXPECT_FALSE(m.db->connected());
}

TEST(TextFidelity, PastedAndInputMethodTextFollowTheTypingRules)
{
    TextGrid t(nullptr);
    t.w->clickCell(0, U);
    t.w->key(Qt::Key_F2);  // "x", selected
    int beeps = 0;
    for (const QString& refused : {QStringLiteral("a\tb"), QStringLiteral("a\nb"), QString::fromLatin1("a\0b", 3)}) {
        QGuiApplication::clipboard()->setText(refused);
        t.w->key(Qt::Key_V, Qt::ControlModifier);
        EXPECT_EQ(t.w->beeps, ++beeps) << refused.toStdString();
        EXPECT_EQ(t.editor()->text(), "x");
    }
    // So is text an input method commits.
    QInputMethodEvent committed;
    committed.setCommitString(QStringLiteral("a\tb"));
    QCoreApplication::sendEvent(t.editor(), &committed);
    EXPECT_EQ(t.w->beeps, ++beeps);
    EXPECT_EQ(t.editor()->text(), "x");
    EXPECT_FALSE(t.w->grid()->hasPendingText());
    // Text longer than the room goes in as far as it fits, with a beep.
    QGuiApplication::clipboard()->setText("0123456789" + emoji);
    t.w->key(Qt::Key_Insert, Qt::ShiftModifier);
    EXPECT_EQ(t.editor()->text(), "0123456789");
    EXPECT_EQ(t.w->beeps, ++beeps);
    t.w->clickCell(1, ID);
    EXPECT_TRUE(t.w->errors.isEmpty()) << t.w->errors.join('\n').toStdString();
    EXPECT_EQ(t.committedHex("u"), "30313233343536373839");
}
