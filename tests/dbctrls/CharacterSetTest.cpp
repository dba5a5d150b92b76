// Text columns of character sets narrower than Unicode, over the UTF8 connection: the grid refuses,
// as it is typed or pasted and with a beep, a character the column's own set cannot hold, counts
// the room in characters, and what it posts is stored as typed (read back by a connection of its
// own). An embedded database; the server's transliteration would otherwise refuse the whole row
// at the post without naming the column.
#include "ControlsFixture.h"
#include "ib/IbTestModule.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QLineEdit>
#include <gtest/gtest.h>

TEST(FirebirdCharacterSets, EachColumnTakesOnlyWhatItsOwnSetHolds)
{
    fbtest::TempDatabase db{fbtest::Location::Embedded, QStringLiteral(
        "create table cs (id integer not null primary key, w1251 varchar(5) character set win1251, "
        "w1252 varchar(5) character set win1252, l1 varchar(5) character set iso8859_1, "
        "u8 varchar(3) character set utf8, sj varchar(3) character set sjis_0208, "
        "koi varchar(5) character set koi8r, asc_ varchar(5) character set ascii, "
        "gb varchar(3) character set gb18030, d866 varchar(4) character set dos866);\n"
        "insert into cs (id) values (1);\n")};
    struct Case {
        int column;      // in the grid
        const char* name;
        QString typed;   // a character at a time, or pasted when `paste`
        bool paste;
        QString kept;    // the editor's text, then the stored value
        int beeps;
    };
    const std::vector<Case> cases = {
        {1, "W1251", QStringLiteral("Жé€Ž日😀ё"), false, QStringLiteral("Ж€ё"), 4},
        {2, "W1252", QStringLiteral("éЖŽ€😀ñ"), false, QStringLiteral("éŽ€ñ"), 2},
        {3, "L1", QStringLiteral("é€ЖÿŽ"), false, QStringLiteral("éÿ"), 3},
        // Unicode holds everything; the room is three characters, an emoji being one.
        {4, "U8", QStringLiteral("日😀ЖZ"), false, QStringLiteral("日😀Ж"), 1},
        // JIS X 0208 has kanji, kana and Cyrillic, but no accented Latin letter and no emoji.
        {5, "SJ", QStringLiteral("日é本😀Ж"), false, QStringLiteral("日本Ж"), 2},
        {6, "KOI", QStringLiteral("ЖéЩ"), false, QStringLiteral("ЖЩ"), 1},
        {7, "ASC_", QStringLiteral("aé€b"), false, QStringLiteral("ab"), 2},
        {8, "GB", QStringLiteral("中é😀Ж"), false, QStringLiteral("中é😀"), 1},  // GB18030 is all of Unicode
        // Pasted text with a character the set cannot hold is refused whole; text that fits goes in.
        {9, "D866", QStringLiteral("Жé"), true, QString(), 1},
        {9, "D866", QStringLiteral("Жаба!"), true, QStringLiteral("Жаба"), 1},
    };
    IbModule module(db, QStringLiteral("CS"));
    ControlsWindow w(module.table.get());
    module.button1Click();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed.toStdString());
        ASSERT_EQ(w.grid()->columnField(c.column)->fieldName(), QLatin1String(c.name));
        w.grid()->scrollTo(w.grid()->model()->index(0, c.column));
        w.clickCell(0, c.column);
        w.key(Qt::Key_F2);
        w.grid()->cellEditor()->clear();
        const int beepsBefore = w.beeps;
        if (c.paste) {
            QGuiApplication::clipboard()->setText(c.typed);
            w.key(Qt::Key_V, Qt::ControlModifier);
        } else {
            w.type(c.typed);
        }
        EXPECT_EQ(w.grid()->cellEditor()->text(), c.kept);
        EXPECT_EQ(w.beeps - beepsBefore, c.beeps);
        w.key(Qt::Key_Return);
    }
    EXPECT_EQ(module.table->state(), DataSetState::Edit);
    module.table->post();
    EXPECT_TRUE(w.errors.isEmpty()) << w.errors.join('\n').toStdString();
    module.button1Click();  // commits
    const QStringList stored = db.query(QStringLiteral(
        "select cast(w1251 as varchar(5) character set utf8), cast(w1252 as varchar(5) character set utf8), "
        "cast(l1 as varchar(5) character set utf8), u8, cast(sj as varchar(3) character set utf8), "
        "cast(koi as varchar(5) character set utf8), asc_, cast(gb as varchar(3) character set utf8), "
        "cast(d866 as varchar(4) character set utf8), octet_length(w1251), octet_length(sj) from cs")).at(0);
    EXPECT_EQ(stored, (QStringList{"Ж€ё", "éŽ€ñ", "éÿ", "日😀Ж", "日本Ж", "ЖЩ", "ab", "中é😀", "Жаба", "3", "6"}));
}
