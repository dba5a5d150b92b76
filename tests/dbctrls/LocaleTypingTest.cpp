// Typing into the grid in the user's locale, read back from the database by a connection of its
// own: a German or Turkish decimal comma is the decimal separator, never a factor of ten; a
// date or time in the locale's form is that date or time; what the locale would read otherwise
// is refused whole.
#include "ControlsFixture.h"
#include "ib/IbTestModule.h"

#include <QLineEdit>
#include <QLocale>
#include <gtest/gtest.h>

namespace {

// The user's locale for the fields made while it lives (Qt's; the C library's stays neutral).
class UserLocale {
public:
    explicit UserLocale(const char* name) { QLocale::setDefault(QLocale(QString::fromLatin1(name))); }
    ~UserLocale() { QLocale::setDefault(before_); }

private:
    QLocale before_;
};

const char* const TableSql =
    "create table typed (id integer not null primary key, amount numeric(9,2), ratio double precision, "
    "on_day date, at_time time, stamp timestamp, qty integer);\n"
    "insert into typed (id) values (1);\n";

// The columns in the grid, after ID.
enum Column { Amount = 1, Ratio, Day, Clock, Stamp, Qty };

}  // namespace

TEST(LocaleTyping, NumbersDatesAndTimesInGermanAndTurkish)
{
    struct Case {
        Column column;
        QString typed;
        QString shown;  // the cell's text once written; empty: refused with an error
    };
    struct LocaleCases {
        const char* locale;
        std::vector<Case> cases;
        QStringList stored;  // amount, ratio, day, clock, stamp, qty as the database turns them into text
    };
    const LocaleCases locales[] = {
        {"de_DE",
         {
             {Amount, QStringLiteral("2.25"), QString()},  // '.' groups digits in German
             {Amount, QStringLiteral("3,5"), QStringLiteral("3,50")},
             {Ratio, QStringLiteral("0,125"), QStringLiteral("0,125")},
             {Day, QStringLiteral("18.12.2026"), QStringLiteral("2026-12-18")},
             {Clock, QStringLiteral("14:30:15,25"), QStringLiteral("14:30:15.250")},
             {Stamp, QStringLiteral("1.2.2027 9:05"), QStringLiteral("2027-02-01 09:05:00")},
             {Qty, QStringLiteral("3,5"), QString()},  // no integer: never 35
         },
         {"3.50", "0.1250000000000000", "2026-12-18", "14:30:15.2500", "01-FEB-2027 9:05:00.0000", ""}},
        {"tr_TR",
         {
             {Amount, QStringLiteral("1.000"), QString()},
             {Amount, QStringLiteral("2,25"), QStringLiteral("2,25")},
             {Ratio, QStringLiteral("-1,5e3"), QStringLiteral("-1500")},
             {Day, QStringLiteral("5.06.2026"), QStringLiteral("2026-06-05")},
             {Clock, QStringLiteral("09:05"), QStringLiteral("09:05:00")},
             {Stamp, QStringLiteral("2026-06-05 23:59:59,5"), QStringLiteral("2026-06-05 23:59:59.500")},
             {Qty, QStringLiteral("1.000"), QString()},
         },
         {"2.25", "-1500.000000000000", "2026-06-05", "09:05:00.0000", "05-JUN-2026 23:59:59.5000", ""}},
    };
    for (const LocaleCases& l : locales) {
        SCOPED_TRACE(l.locale);
        const UserLocale locale(l.locale);
        fbtest::TempDatabase db{fbtest::Location::Embedded, QString::fromLatin1(TableSql)};
        IbModule module(db, QStringLiteral("TYPED"));
        ControlsWindow w(module.table.get());
        module.button1Click();
        for (const Case& c : l.cases) {
            SCOPED_TRACE(c.typed.toStdString());
            w.grid()->scrollTo(w.grid()->model()->index(0, c.column));
            w.clickCell(0, c.column);
            w.key(Qt::Key_F2);
            w.grid()->cellEditor()->selectAll();
            const int beepsBefore = w.beeps;
            const qsizetype errorsBefore = w.errors.size();
            w.type(c.typed);
            EXPECT_EQ(w.grid()->cellEditor()->text(), c.typed) << "every character goes into the cell";
            EXPECT_EQ(w.beeps, beepsBefore);
            w.key(Qt::Key_Return);  // writes the cell's text into the field, not posting
            if (c.shown.isEmpty()) {
                EXPECT_EQ(w.errors.size(), errorsBefore + 1) << "refused whole";
                // Emptied, the cell leaves the column null.
                w.grid()->cellEditor()->selectAll();
                w.key(Qt::Key_Backspace);
                w.key(Qt::Key_Return);
            } else {
                EXPECT_EQ(w.errors.size(), errorsBefore) << w.errors.join('\n').toStdString();
                EXPECT_EQ(w.cellText(0, c.column), c.shown);
            }
        }
        module.table->post();
        module.button1Click();  // commits
        EXPECT_EQ(db.query(QStringLiteral("select amount, ratio, on_day, at_time, stamp, qty from typed")).at(0), l.stored);
    }
}
