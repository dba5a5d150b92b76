// A paste of many megabytes into a cell: checked and cut in one pass, so the window never
// freezes, and the cell holds what fits; read back from the database.
#include "ControlsFixture.h"
#include "ib/IbTestModule.h"

#include <QClipboard>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QLineEdit>
#include <gtest/gtest.h>

#include <cstdio>

// 10 MB pasted into a VARCHAR(10) cell: the first ten characters go in at once (for character
// set NONE, the first ten bytes in the code page), with a beep for the rest, and that is what is
// stored. Checked and cut in one pass, it takes a blink; checking
// the whole text again for each character cut grew with the square of its length.
TEST(LargePaste, TenMegabytesIntoAVarchar10AreCutAtOnce)
{
    fbtest::TempDatabase db{fbtest::Location::Embedded,
                            QStringLiteral("create table typed (id integer not null primary key, "
                                           "u8 varchar(10) character set utf8, bytes varchar(10));\n"
                                           "insert into typed (id) values (1);\n")};
    IbModule module(db, QStringLiteral("TYPED"));
    ControlsWindow w(module.table.get());
    module.button1Click();
    const struct {
        int column;
        QString unit;
        QString kept;
    } cases[] = {
        {1, QStringLiteral("abcdefghij"), QStringLiteral("abcdefghij")},
        // Characters beyond U+FFFF count one each and are never split.
        {1, QStringLiteral("€😀"), QStringLiteral("€😀€😀€😀€😀€😀")},
        // Character set NONE counts bytes of the code page (UTF-8 in the tests): 3 + 4 + 3.
        {2, QStringLiteral("€😀"), QStringLiteral("€😀€")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.unit.toStdString());
        QString huge;
        const qsizetype units = 10 * 1024 * 1024 / c.unit.size();
        huge.reserve(units * c.unit.size());
        for (qsizetype i = 0; i < units; ++i)
            huge += c.unit;
        QGuiApplication::clipboard()->setText(huge);
        w.clickCell(0, c.column);
        w.key(Qt::Key_F2);
        w.grid()->cellEditor()->clear();
        const int beepsBefore = w.beeps;
        QElapsedTimer clock;
        clock.start();
        w.key(Qt::Key_V, Qt::ControlModifier);
        const qint64 ms = clock.elapsed();
        // Generous for a sanitizer build sharing a busy machine (about a second alone); a check
        // that grows with the square of the length takes hours here.
        EXPECT_LT(ms, 30000);
        std::printf("10 MB paste of \"%s\": %lld ms\n", c.unit.toUtf8().constData(), static_cast<long long>(ms));
        EXPECT_EQ(w.grid()->cellEditor()->text(), c.kept);
        EXPECT_EQ(w.beeps, beepsBefore + 1);
        w.key(Qt::Key_Return);  // writes the text, not posting
    }
    EXPECT_TRUE(w.errors.isEmpty()) << w.errors.join('\n').toStdString();
    module.table->post();
    module.button1Click();
    EXPECT_EQ(db.query(QStringLiteral("select u8, bytes from typed")).at(0),
              (QStringList{QStringLiteral("€😀€😀€😀€😀€😀"), QStringLiteral("€😀€")}));
}
