// What the table reads is what the database holds, and what a post writes back is what was read:
// text in every character set byte for byte, binary (OCTETS) columns, times to the database's
// 1/10000 s, decimals over the whole range their storage holds. The database is read through
// the fixture's own connection, text as octets, so a wrong transliteration cannot hide.
#include "IbTestModule.h"

#include <cfloat>
#include <gtest/gtest.h>
#include <limits>

using namespace fbtest;

namespace {

const char* const textTableSql =
    "create table txt (id integer not null primary key, w varchar(15) character set win1250, "
    "u varchar(15) character set utf8, n varchar(15), o char(4) character set octets, "
    "fw char(6) character set win1250, tag varchar(10));\n"
    // Časa in WIN1250; Čćžšđ in UTF-8; in the NONE column a byte that is no UTF-8 at all.
    "insert into txt values (1, x'C8617361', x'C48CC487C5BEC5A1C491', x'E961', x'00FF1080', x'C8617361', 'a');\n";

// Every text column of TXT row `id` as the bytes the database holds (hex, upper case).
QStringList storedBytes(TempDatabase& db, int id)
{
    const Rows rows = db.query(
        "select cast(w as varchar(15) character set octets), cast(u as varchar(60) character set octets), "
        "cast(n as varchar(15) character set octets), o, cast(fw as char(6) character set octets) from txt where id = ?",
        {id});
    if (rows.empty())
        return {};
    QStringList out;
    for (const QString& v : rows[0])
        out << v.toUpper();
    return out;
}

const QStringList originalBytes{"C8617361", "C48CC487C5BEC5A1C491", "E961", "00FF1080", "C86173612020"};

}  // namespace

TEST(IBValueFidelity, TextInEveryCharacterSetSurvivesAPostOfAnotherColumn)
{
    TempDatabase db(Location::Embedded, textTableSql);
    ASSERT_EQ(storedBytes(db, 1), originalBytes);
    IbModule m(db, "TXT");
    m.button1Click();
    EXPECT_EQ(m.table->fieldByName("W")->value().toString(), QString::fromUtf8("Časa"));
    EXPECT_EQ(m.table->fieldByName("U")->value().toString(), QString::fromUtf8("Čćžšđ"));
    EXPECT_EQ(m.table->fieldByName("FW")->value().toString(), QString::fromUtf8("Časa"));
    // Binary columns show their bytes in hex, all of them, padding included.
    EXPECT_EQ(m.table->fieldByName("O")->displayText(), "00FF1080");
    // Sizes are characters whatever the bytes per character; hex takes two per byte.
    EXPECT_EQ(m.table->fieldByName("W")->size(), 15);
    EXPECT_EQ(m.table->fieldByName("U")->size(), 15);
    EXPECT_EQ(m.table->fieldByName("N")->size(), 15);
    EXPECT_EQ(m.table->fieldByName("O")->size(), 8);
    EXPECT_EQ(m.table->fieldByName("FW")->size(), 6);

    m.table->edit();
    m.table->fieldByName("TAG")->setText("edited");
    m.table->post();
    m.button1Click();  // commits
    EXPECT_EQ(storedBytes(db, 1), originalBytes);
    EXPECT_EQ(db.scalar("select tag from txt where id = 1"), "edited");
}

TEST(IBValueFidelity, TypedTextIsStoredInTheColumnsCharacterSetAndReadBackTheSame)
{
    struct Case {
        const char* field;
        QString typed;
        int storedColumn;  // in storedBytes()
        QString bytes;
        QString shown;     // after a new opening
    };
    const std::vector<Case> cases = {
        {"W", QString::fromUtf8("Žluťoučký"), 0, "8E6C759D6F75E86B FD", QString::fromUtf8("Žluťoučký")},
        {"U", QString::fromUtf8("Ђурђевак ĆŽ"), 1, "D082D183D180D192D0B5D0B2D0B0D0BA20C486C5BD",
         QString::fromUtf8("Ђурђевак ĆŽ")},
        {"N", QString::fromUtf8("é"), 2, "C3A9", QString::fromUtf8("é")},
        {"O", "0a0B", 3, "0A0B0000", "0A0B0000"},
        {"FW", QString::fromUtf8("Šiš"), 4, "8A699A202020", QString::fromUtf8("Šiš")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.field);
        TempDatabase db(Location::Embedded, textTableSql);
        IbModule m(db, "TXT");
        m.button1Click();
        m.table->edit();
        m.table->fieldByName(c.field)->setText(c.typed);
        m.table->post();
        m.button1Click();
        QStringList expected = originalBytes;
        expected[c.storedColumn] = QString(c.bytes).remove(' ');
        EXPECT_EQ(storedBytes(db, 1), expected);
        m.button1Click();
        EXPECT_EQ(m.table->fieldByName(c.field)->displayText(), c.shown);
    }
}

TEST(IBValueFidelity, BinaryTextRefusesWhatIsNoHexOrTooLong)
{
    TempDatabase db(Location::Embedded, textTableSql);
    IbModule m(db, "TXT");
    m.button1Click();
    m.table->edit();
    for (const char* text : {"0G", "ABC", "0011223344"}) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(errorOf([&] { m.table->fieldByName("O")->setText(text); }).isEmpty());
    }
    EXPECT_EQ(m.table->fieldByName("O")->displayText(), "00FF1080");
}

TEST(IBValueFidelity, ExplicitConnectionCharacterSetIsHonoured)
{
    // With lc_ctype NONE the server sends every column's own bytes; they are shown one byte to a
    // character (Latin-1) and written back unchanged.
    TempDatabase db(Location::Embedded, textTableSql);
    IbModule m(db, "TXT");
    m.db->setParams(m.db->params() << "lc_ctype=NONE");
    m.button1Click();
    EXPECT_EQ(m.table->fieldByName("W")->value().toString(), QString::fromLatin1("\xC8" "asa"));
    EXPECT_EQ(m.table->fieldByName("U")->value().toString(), QString::fromUtf8("Čćžšđ"));
    m.table->edit();
    m.table->fieldByName("TAG")->setText("edited");
    m.table->fieldByName("FW")->setText(QString::fromLatin1("\xC8" "asa"));
    m.table->post();
    m.button1Click();
    EXPECT_EQ(storedBytes(db, 1), originalBytes);
    // The parameter list stays as it was set: no line was added for the connection.
    EXPECT_EQ(m.db->params().filter("lc_ctype", Qt::CaseInsensitive).size(), 1);
}

TEST(IBValueFidelity, ConnectionIsUtf8UnlessTheParamsSayOtherwise)
{
    TempDatabase db(Location::Embedded, textTableSql);
    IbModule m(db, "TXT");
    const QStringList params = m.db->params();
    m.button1Click();
    EXPECT_EQ(m.db->params(), params);
    EXPECT_EQ(m.db->catalogueQuery("select c.rdb$character_set_name from mon$attachments a join rdb$character_sets c "
                                   "on c.rdb$character_set_id = a.mon$character_set_id "
                                   "where a.mon$attachment_id = current_connection")
                  .at(0).at(0).toString().trimmed(),
              "UTF8");
}

TEST(IBValueFidelity, TimesKeepTheirTenThousandthsOfASecond)
{
    TempDatabase db(Location::Embedded,
                    "create table tms (id integer not null primary key, t time, ts timestamp, tag varchar(10));\n"
                    "insert into tms values (1, '12:00:00.1234', '2024-02-29 23:59:59.9999', 'a');\n");
    IbModule m(db, "TMS");
    m.button1Click();
    EXPECT_EQ(m.table->fieldByName("T")->displayText(), "12:00:00.1234");
    EXPECT_EQ(m.table->fieldByName("TS")->displayText(), "2024-02-29 23:59:59.9999");
    // An untouched column keeps its bytes.
    m.table->edit();
    m.table->fieldByName("TAG")->setText("b");
    m.table->post();
    // A value shown and typed back unchanged keeps every digit.
    m.table->edit();
    for (const char* name : {"T", "TS"}) {
        TField* f = m.table->fieldByName(name);
        f->setText(f->editText());
    }
    m.table->post();
    m.button1Click();
    EXPECT_EQ(db.scalar("select cast(t as varchar(20)) from tms"), "12:00:00.1234");
    EXPECT_EQ(db.scalar("select cast(ts as varchar(30)) from tms"), "2024-02-29 23:59:59.9999");
    // Typed with four decimals.
    m.button1Click();
    m.table->edit();
    m.table->fieldByName("T")->setText("01:02:03.0005");
    m.table->post();
    m.button1Click();
    EXPECT_EQ(db.scalar("select cast(t as varchar(20)) from tms"), "01:02:03.0005");
}

TEST(IBValueFidelity, DecimalsTypedAsTextOverTheWholeStorageRange)
{
    TempDatabase db(Location::Embedded,
                    "create table decs (id integer not null primary key, n numeric(18,4), s numeric(4,2), tag integer default 0)");
    IbModule m(db, "DECS");
    m.button1Click();
    struct Case {
        const char* n;
        const char* s;
    };
    // NUMERIC(4,2) is stored in 16 bits, so it holds -327.68 to 327.67 whatever its precision.
    const std::vector<Case> cases = {
        {"922337203685477.5807", "327.67"},
        {"-922337203685477.5808", "-327.68"},
        {"0.0001", "100.00"},
    };
    int id = 0;
    for (const Case& c : cases) {
        m.table->append();
        m.table->fieldByName("ID")->setValue(++id);
        m.table->fieldByName("N")->setText(c.n);
        m.table->fieldByName("S")->setText(c.s);
        m.table->post();  // read back (TAG has a default)
        EXPECT_EQ(m.table->fieldByName("N")->displayText(), c.n);
        EXPECT_EQ(m.table->fieldByName("S")->displayText(), c.s);
    }
    m.table->edit();
    for (const auto& [field, text] : std::vector<std::pair<const char*, const char*>>{
             {"N", "922337203685477.5808"}, {"N", "-922337203685477.5809"}, {"S", "327.68"}, {"S", "-327.69"}}) {
        SCOPED_TRACE(text);
        const QString message = errorOf([&, field = field, text = text] { m.table->fieldByName(field)->setText(text); });
        EXPECT_TRUE(message.contains("out of range")) << message.toStdString();
    }
    m.table->cancel();
    m.button1Click();
    m.button1Click();
    for (int i = 0; i < int(cases.size()); ++i) {
        EXPECT_EQ(db.scalar("select n from decs where id = ?", {i + 1}), cases[size_t(i)].n);
        EXPECT_EQ(m.table->fieldByName("N")->displayText(), cases[size_t(i)].n);
        EXPECT_EQ(m.table->fieldByName("S")->displayText(), cases[size_t(i)].s);
        m.table->next();
    }
}

TEST(IBValueFidelity, Dialect1ScaledIntegerShownAsDoubleSurvivesEveryRowFill)
{
    // In dialect 1 the select asks for NUMERIC(9,5) as a double; the defaulted TAG makes every
    // post read its row back, and the insert returns its row: both must fill the same layout.
    TempDatabase db(Location::Embedded,
                    "create table d1 (id integer not null primary key, n numeric(9,5), tag integer default 7, v varchar(5));\n"
                    "insert into d1 (id, n, v) values (1, 1234.56789, 'a');\n",
                    1);
    IbModule m(db, "D1");
    m.button1Click();
    ASSERT_EQ(m.db->sqlDialect(), 1);
    ASSERT_EQ(m.table->fieldByName("N")->kind(), FieldKind::Float);
    for (const char* v : {"b", "c"}) {
        m.table->edit();
        m.table->fieldByName("V")->setText(v);
        m.table->post();
        EXPECT_EQ(m.table->fieldByName("N")->value().toDouble(), 1234.56789);
    }
    m.table->append();
    m.table->fieldByName("ID")->setValue(2);
    m.table->fieldByName("N")->setText("-0.00001");
    m.table->post();
    EXPECT_EQ(m.table->fieldByName("N")->value().toDouble(), -0.00001);
    m.button1Click();
    EXPECT_EQ(db.scalar("select n from d1 where id = 1"), "1234.56789");
    EXPECT_EQ(db.scalar("select n from d1 where id = 2"), "-0.00001");
    EXPECT_EQ(db.scalar("select v from d1 where id = 1"), "c");
}

TEST(IBValueFidelity, FloatingPointTextReadsBackAsTheSameValue)
{
    // Each row is posted by value, then the text shown for it is typed into the twin columns; the
    // database must then hold the same value twice.
    struct Case {
        float f;
        double d;
        const char* shownD;  // the text shown for d
    };
    const std::vector<Case> cases = {
        {0.1f, 0.30000000000000004, "0.30000000000000004"},
        {FLT_MAX, DBL_MAX, "1.7976931348623157e+308"},
        {-FLT_MAX, -DBL_MAX, "-1.7976931348623157e+308"},
        {FLT_MIN, DBL_MIN, "2.2250738585072014e-308"},
        {std::numeric_limits<float>::denorm_min(), std::numeric_limits<double>::denorm_min(), "5e-324"},
        {1.0f / 3, 1.0 / 3, "0.3333333333333333"},
        {16777216.0f, 1e16, "1e+16"},
        {-0.0f, 0.0001, "0.0001"},
    };
    TempDatabase db(Location::Embedded,
                    "create table fl (id integer not null primary key, f float, d double precision, f2 float, d2 double precision)");
    IbModule m(db, "FL");
    m.button1Click();
    for (int i = 0; i < int(cases.size()); ++i) {
        m.table->append();
        m.table->fieldByName("ID")->setValue(i);
        m.table->fieldByName("F")->setValue(cases[size_t(i)].f);
        m.table->fieldByName("D")->setValue(cases[size_t(i)].d);
        m.table->post();
    }
    m.button1Click();
    m.button1Click();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shownD);
        EXPECT_EQ(m.table->fieldByName("D")->displayText().toStdString(), c.shownD);
        m.table->edit();
        EXPECT_EQ(errorOf([&] {
                      m.table->fieldByName("F2")->setText(m.table->fieldByName("F")->displayText());
                      m.table->fieldByName("D2")->setText(m.table->fieldByName("D")->displayText());
                  }),
                  QString());
        m.table->post();
        m.table->next();
    }
    m.button1Click();
    EXPECT_EQ(db.scalar("select count(*) from fl where f is not distinct from f2 and d is not distinct from d2"),
              QString::number(cases.size()));
    EXPECT_EQ(db.scalar("select count(*) from fl where f = 0 or d = 0"), "1");  // only the -0.0f
}
