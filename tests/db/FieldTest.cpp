// Field kinds: what each accepts as text, what it refuses and with which message, and how it
// shows its values.
#include "db/DataSet.h"

#include <QDateTime>
#include <gtest/gtest.h>

namespace {

// The size is the number of characters for text and the precision for decimals; maxBytes is the
// room in storage. Every field is named F, which is the name the expected messages contain.
FieldDef def(FieldKind kind, Storage storage, int size = 0, int scale = 0, int maxBytes = 0)
{
    FieldDef d;
    d.name = QStringLiteral("F");
    d.kind = kind;
    d.storage = {storage, maxBytes};
    d.size = size;
    d.scale = scale;
    return d;
}

// Sixty bytes allow four UTF-8 bytes for each of the 15 characters, so the character limit is the
// one a text meets first. Fifteen letters of two bytes each take 30 bytes and fit.
const FieldDef Varchar15 = def(FieldKind::String, Storage::VarText, 15, 0, 60);
const FieldDef Char3 = def(FieldKind::FixedChar, Storage::FixedText, 3, 0, 3);
const FieldDef SmallInt = def(FieldKind::Integer, Storage::Int16);
const FieldDef Integer = def(FieldKind::Integer, Storage::Int32);
const FieldDef BigInt = def(FieldKind::LargeInt, Storage::Int64);
// The storage reaches further than the precision: the largest 64-bit integer at scale 4 is
// 922337203685477.5807, which has 19 digits, not 18.
const FieldDef Numeric18_4 = def(FieldKind::Decimal, Storage::Int64, 18, 4);
// A 16-bit integer at scale 2 runs from -327.68 to 327.67, so 100 is accepted although 100.00 has
// five digits.
const FieldDef Numeric4_2 = def(FieldKind::Decimal, Storage::Int16, 4, 2);
const FieldDef Double = def(FieldKind::Float, Storage::Float64);
const FieldDef Date = def(FieldKind::Date, Storage::Date);
const FieldDef Time = def(FieldKind::Time, Storage::Time);
const FieldDef Timestamp = def(FieldKind::DateTime, Storage::Timestamp);
const FieldDef Bool = def(FieldKind::Boolean, Storage::Boolean);
// Four bytes shown as eight hex digits, hence size 8 beside maxBytes 4. The length message counts
// bytes.
const FieldDef Octets4 = [] {
    FieldDef d = def(FieldKind::FixedChar, Storage::FixedText, 8, 0, 4);
    d.storage.encoding = TextEncoding::Hex;
    return d;
}();
// One byte per character, so both limits are 15. A character above U+00FF has no byte to go into
// and must be refused, not replaced.
const FieldDef Latin1Text = [] {
    FieldDef d = def(FieldKind::String, Storage::VarText, 15, 0, 15);
    d.storage.encoding = TextEncoding::Latin1;
    return d;
}();

// Character set NONE, ten bytes, in the code page of the setting (unset in tests: UTF-8).
const FieldDef NoneText = [] {
    FieldDef d = def(FieldKind::String, Storage::VarText, 10, 0, 10);
    // With this encoding the limit is counted in bytes, not characters, as the cases for length
    // and for the prefix show.
    d.storage.encoding = TextEncoding::AnsiCodePage;
    return d;
}();

// One text typed into one kind of field. The flag at the end decides how the expected text is
// read.
struct ParseCase {
    const char* what;
    FieldDef def;
    QString text;
    // For a valid text: the edit text it gives back; for an invalid one: the message.
    QString expected;
    bool valid;
};

// GoogleTest finds this through the namespace of ParseCase, so it has to stay beside the type.
// Without it a failure would print the raw bytes of the struct.
void PrintTo(const ParseCase& c, std::ostream* os)
{
    *os << c.what;
}

class FieldParse : public ::testing::TestWithParam<ParseCase> {};

}  // namespace

TEST_P(FieldParse, AcceptsOrRefuses)
{
    const ParseCase& c = GetParam();
    // The field is made without a data set and at index 0: parsing and formatting need nothing but
    // the definition. The caller owns the field.
    const std::unique_ptr<TField> field = createField(nullptr, c.def, 0);
    if (c.valid) {
        // The value is checked through its edit text, so each valid case covers parse() and
        // format() together. The text may come back in another form: "+42" gives "42" and "7:05"
        // gives "07:05:00".
        const QVariant v = field->parse(c.text);
        EXPECT_EQ(field->format(v, true), c.expected);
    } else {
        try {
            field->parse(c.text);
            // Reached only when parse() did not throw; FAIL() then leaves the test. An exception
            // of another type is not caught below and fails the test too.
            FAIL() << "accepted " << c.text.toStdString();
        } catch (const EConvertError& e) {
            // The whole message is compared, so a change of wording, limits or range in it has to
            // be made in the table as well.
            EXPECT_EQ(e.message(), c.expected);
        }
    }
}

// A malformed number and one out of range get different messages, and the range follows from the
// storage and scale. Length is counted in the field's own unit: "AŽŽŽŽŽ" is six characters but 1 +
// 5 × 2 = 11 bytes in UTF-8, one over the limit of ten. The stray byte 0x9A is carried as the lone
// surrogate U+DC9A, that is 0xDC00 + 0x9A, and must survive the round trip. No case sets a locale,
// so the table counts on a default one whose decimal separator is the point.
INSTANTIATE_TEST_SUITE_P(
    Kinds, FieldParse,
    ::testing::Values(
        ParseCase{"text", Varchar15, QStringLiteral("fifteen chars!!"), QStringLiteral("fifteen chars!!"), true},
        ParseCase{"text of non-Latin characters counts characters", Varchar15, QStringLiteral("ČćŽšđČćŽšđČćŽšđ"),
                  QStringLiteral("ČćŽšđČćŽšđČćŽšđ"), true},
        ParseCase{"16th character", Varchar15, QStringLiteral("sixteen chars!!!"),
                  QStringLiteral("'sixteen chars!!!' is too long for field 'F' (at most 15 characters)"), false},
        ParseCase{"char", Char3, QStringLiteral("EUR"), QStringLiteral("EUR"), true},
        ParseCase{"char too long", Char3, QStringLiteral("EURO"),
                  QStringLiteral("'EURO' is too long for field 'F' (at most 3 characters)"), false},
        ParseCase{"integer", Integer, QStringLiteral(" -2147483648 "), QStringLiteral("-2147483648"), true},
        ParseCase{"integer with plus", Integer, QStringLiteral("+42"), QStringLiteral("42"), true},
        ParseCase{"letter in integer", Integer, QStringLiteral("abc"), QStringLiteral("'abc' is not a valid integer value"),
                  false},
        ParseCase{"decimal point in integer", Integer, QStringLiteral("1.5"),
                  QStringLiteral("'1.5' is not a valid integer value"), false},
        ParseCase{"integer out of range", Integer, QStringLiteral("2147483648"),
                  QStringLiteral("2147483648 is not a valid value for field 'F'. The allowed range is -2147483648 to 2147483647"),
                  false},
        ParseCase{"smallint out of range", SmallInt, QStringLiteral("-32769"),
                  QStringLiteral("-32769 is not a valid value for field 'F'. The allowed range is -32768 to 32767"), false},
        ParseCase{"bigint extreme", BigInt, QStringLiteral("-9223372036854775808"),
                  QStringLiteral("-9223372036854775808"), true},
        ParseCase{"bigint overflow", BigInt, QStringLiteral("9223372036854775808"),
                  QStringLiteral("9223372036854775808 is not a valid value for field 'F'. The allowed range is "
                                 "-9223372036854775808 to 9223372036854775807"),
                  false},
        // Decimals take what their storage holds, as the server does, not 10^precision - 1.
        ParseCase{"decimal max", Numeric18_4, QStringLiteral("922337203685477.5807"),
                  QStringLiteral("922337203685477.5807"), true},
        ParseCase{"decimal min", Numeric18_4, QStringLiteral("-922337203685477.5808"),
                  QStringLiteral("-922337203685477.5808"), true},
        ParseCase{"decimal smallest step", Numeric18_4, QStringLiteral("0.0001"), QStringLiteral("0.0001"), true},
        ParseCase{"decimal negative below one", Numeric18_4, QStringLiteral("-.0001"), QStringLiteral("-0.0001"), true},
        ParseCase{"decimal pads its scale", Numeric18_4, QStringLiteral("123.45"), QStringLiteral("123.4500"), true},
        ParseCase{"decimal trailing zeros beyond scale", Numeric18_4, QStringLiteral("1.500000"),
                  QStringLiteral("1.5000"), true},
        ParseCase{"decimal too many decimals", Numeric18_4, QStringLiteral("0.00001"),
                  QStringLiteral("'0.00001' has more than 4 decimals for field 'F'"), false},
        ParseCase{"decimal over its storage", Numeric18_4, QStringLiteral("922337203685477.5808"),
                  QStringLiteral("'922337203685477.5808' is out of range for field 'F' "
                                 "(-922337203685477.5808 to 922337203685477.5807)"),
                  false},
        ParseCase{"decimal under its storage", Numeric18_4, QStringLiteral("-922337203685477.5809"),
                  QStringLiteral("'-922337203685477.5809' is out of range for field 'F' "
                                 "(-922337203685477.5808 to 922337203685477.5807)"),
                  false},
        ParseCase{"decimal in a smallint", Numeric4_2, QStringLiteral("-327.68"), QStringLiteral("-327.68"), true},
        ParseCase{"decimal over its precision but in its storage", Numeric4_2, QStringLiteral("100"),
                  QStringLiteral("100.00"), true},
        ParseCase{"decimal over its smallint", Numeric4_2, QStringLiteral("327.68"),
                  QStringLiteral("'327.68' is out of range for field 'F' (-327.68 to 327.67)"), false},
        ParseCase{"comma in decimal", Numeric18_4, QStringLiteral("1,5"), QStringLiteral("'1,5' is not a valid decimal value (the decimal separator is '.', digits are not grouped)"),
                  false},
        ParseCase{"sign alone", Numeric18_4, QStringLiteral("-"), QStringLiteral("'-' is not a valid decimal value"), false},
        ParseCase{"float", Double, QStringLiteral("-1.25e3"), QStringLiteral("-1250"), true},
        ParseCase{"float refuses infinity", Double, QStringLiteral("inf"),
                  QStringLiteral("'inf' is not a valid floating point value"), false},
        ParseCase{"date", Date, QStringLiteral("2024-2-29"), QStringLiteral("2024-02-29"), true},
        ParseCase{"impossible date", Date, QStringLiteral("2024-02-31"),
                  QStringLiteral("'2024-02-31' is not a valid date (yyyy-MM-dd)"), false},
        ParseCase{"date in another form", Date, QStringLiteral("31.02.2024"),
                  QStringLiteral("'31.02.2024' is not a valid date (yyyy-MM-dd)"), false},
        ParseCase{"not a leap year", Date, QStringLiteral("2023-02-29"),
                  QStringLiteral("'2023-02-29' is not a valid date (yyyy-MM-dd)"), false},
        ParseCase{"time", Time, QStringLiteral("7:05"), QStringLiteral("07:05:00"), true},
        ParseCase{"time with milliseconds", Time, QStringLiteral("23:59:59.5"), QStringLiteral("23:59:59.500"), true},
        ParseCase{"time to the database's precision", Time, QStringLiteral("12:00:00.1234"),
                  QStringLiteral("12:00:00.1234"), true},
        ParseCase{"time beyond the database's precision", Time, QStringLiteral("12:00:00.12345"),
                  QStringLiteral("'12:00:00.12345' is not a valid time (HH:mm:ss)"), false},
        ParseCase{"date and time to the database's precision", Timestamp, QStringLiteral("2024-02-29 23:59:59.0001"),
                  QStringLiteral("2024-02-29 23:59:59.0001"), true},
        ParseCase{"binary as hex", Octets4, QStringLiteral("00ff"), QStringLiteral("00FF"), true},
        ParseCase{"binary odd hex", Octets4, QStringLiteral("0FF"),
                  QStringLiteral("'0FF' is not a valid value for binary field 'F' (two hex digits per byte)"), false},
        ParseCase{"binary too long", Octets4, QStringLiteral("0011223344"),
                  QStringLiteral("'0011223344' is too long for field 'F' (at most 4 bytes)"), false},
        ParseCase{"byte-for-byte text", Latin1Text, QStringLiteral("\u00C8asa"), QStringLiteral("\u00C8asa"), true},
        ParseCase{"byte-for-byte text refuses a wider character", Latin1Text, QStringLiteral("\u010Casa"),
                  QStringLiteral("'\u010Casa' has a character that field 'F' cannot hold"), false},
        ParseCase{"code page text keeps a stray byte", NoneText, QStringLiteral("A") + QChar(0xDC9A) + QStringLiteral("Z"),
                  QStringLiteral("A") + QChar(0xDC9A) + QStringLiteral("Z"), true},
        ParseCase{"code page text counts bytes", NoneText, QString::fromUtf8("AŽŽŽŽŽ"),
                  QString::fromUtf8("'AŽŽŽŽŽ' is too long for field 'F' (at most 10 bytes)"), false},
        ParseCase{"impossible time", Time, QStringLiteral("24:00:00"),
                  QStringLiteral("'24:00:00' is not a valid time (HH:mm:ss)"), false},
        ParseCase{"date and time", Timestamp, QStringLiteral("2024-03-01 08:30:00"),
                  QStringLiteral("2024-03-01 08:30:00"), true},
        ParseCase{"date alone is midnight", Timestamp, QStringLiteral("2024-03-01"),
                  QStringLiteral("2024-03-01 00:00:00"), true},
        ParseCase{"impossible date and time", Timestamp, QStringLiteral("2024-13-01 08:30:00"),
                  QStringLiteral("'2024-13-01 08:30:00' is not a valid date and time (yyyy-MM-dd HH:mm:ss)"), false},
        ParseCase{"Boolean", Bool, QStringLiteral("true"), QStringLiteral("True"), true},
        ParseCase{"not a Boolean", Bool, QStringLiteral("maybe"), QStringLiteral("'maybe' is not a valid Boolean value"),
                  false}),
    [](const ::testing::TestParamInfo<ParseCase>& info) {
        // GoogleTest takes only ASCII letters, digits and underscores in a name, and each name
        // must occur once. Since every other character becomes an underscore, two descriptions
        // that differ only in punctuation or spacing would collide. The cast to unsigned char is
        // needed because isalnum() is undefined for negative values.
        std::string name = info.param.what;
        for (char& ch : name)
            if (!std::isalnum(static_cast<unsigned char>(ch)))
                ch = '_';
        return name;
    });

TEST(Field, EmptyTextIsNullForEveryKind)
{
    for (const FieldDef& d : {Varchar15, Integer, BigInt, Numeric18_4, Double, Date, Time, Timestamp, Bool}) {
        const std::unique_ptr<TField> field = createField(nullptr, d, 0);
        // An invalid QVariant is NULL, so clearing a text field gives NULL and not a text of
        // length zero. The kind is printed as a number to tell which definition failed.
        EXPECT_FALSE(field->parse(QString()).isValid()) << int(d.kind);
        // The way back: NULL shows as empty text for these kinds. Blobs differ, as their own test
        // shows.
        EXPECT_EQ(field->format(QVariant(), false), QString()) << int(d.kind);
    }
}

TEST(Field, DecimalIsExactNotDouble)
{
    const std::unique_ptr<TField> field = createField(nullptr, Numeric18_4, 0);
    // Eighteen nines, far above 2^53 (9007199254740992), up to which a double holds every integer.
    // Through a double the value would round to 100000000000000.
    const QVariant v = field->parse(QStringLiteral("99999999999999.9999"));
    // Asserted first because value<Decimal>() on a variant of another type may convert it or give
    // a default, and the next check would then mislead.
    ASSERT_EQ(v.metaType(), QMetaType::fromType<Decimal>());
    EXPECT_EQ(v.value<Decimal>(), (Decimal{999999999999999999LL, 4}));
    // A number handed in as a double becomes the decimal it reads as, not the double's binary value.
    EXPECT_EQ(field->normalized(QVariant(0.1)).value<Decimal>(), (Decimal{1000, 4}));
}

TEST(Field, PresentationByKind)
{
    // What a grid or editor asks of a field before any value is involved: its width in characters,
    // its side, and which keys it takes.
    struct Case {
        FieldDef def;
        int width;
        bool right;
        QString validChars, invalidChars;
    };
    // The widths fit the longest text of the kind: "-2147483648" has 11 characters, "-32768" has
    // 6, "-922337203685477.5808" has 21, and a timestamp with four decimals of a second has 19 + 1
    // + 4 = 24. A double needs 24 for a sign, 17 digits, a point and an exponent such as e-308.
    // The keys are wider than the values: an integer field takes the point and the comma as
    // characters, and parse() refuses them later.
    const Case cases[] = {
        {Varchar15, 15, false, QStringLiteral("aZ 1-"), QStringLiteral("\t")},
        {Integer, 11, true, QStringLiteral("09-+.,"), QStringLiteral("ae ")},
        {SmallInt, 6, true, QStringLiteral("5"), QStringLiteral("x")},
        {Numeric18_4, 21, true, QStringLiteral("09-+.,"), QStringLiteral("ae")},
        {Double, 24, true, QStringLiteral("09-.,eE"), QStringLiteral("a")},
        {Date, 10, false, QStringLiteral("09-./"), QStringLiteral("a:")},
        {Timestamp, 24, false, QStringLiteral("09-: ./"), QStringLiteral("a")},
    };
    for (const Case& c : cases) {
        const std::unique_ptr<TField> field = createField(nullptr, c.def, 0);
        EXPECT_EQ(field->displayWidth(), c.width) << int(c.def.kind);
        // alignment() returns flags that may also hold a vertical part, so the right-hand bit is
        // tested alone instead of comparing the whole value.
        EXPECT_EQ(bool(field->alignment() & Qt::AlignRight), c.right) << int(c.def.kind);
        // Characters are judged one at a time, without the text around them; whether they make up
        // a value is left to parse().
        for (QChar ch : c.validChars)
            EXPECT_TRUE(field->isValidChar(ch)) << int(c.def.kind) << " " << ch.toLatin1();
        for (QChar ch : c.invalidChars)
            EXPECT_FALSE(field->isValidChar(ch)) << int(c.def.kind) << " " << ch.toLatin1();
    }
}

TEST(Field, BlobsShowTheirKindAndAreNotTextEditable)
{
    // Blob columns need neither size nor scale. Both fields use the same storage, so the
    // difference in what they show comes from the kind alone.
    const std::unique_ptr<TField> memo = createField(nullptr, def(FieldKind::Memo, Storage::BlobId), 0);
    const std::unique_ptr<TField> blob = createField(nullptr, def(FieldKind::Blob, Storage::BlobId), 0);
    // The eight bytes are the column's value, and none of them appear in the cell: the text names
    // the kind only.
    EXPECT_EQ(memo->format(QByteArray(8, '\1'), false), QStringLiteral("(MEMO)"));
    EXPECT_EQ(blob->format(QByteArray(8, '\1'), false), QStringLiteral("(BLOB)"));
    // A null one in lower case, so that an empty cell does not look filled.
    EXPECT_EQ(memo->format(QVariant(), false), QStringLiteral("(memo)"));
    EXPECT_EQ(blob->format(QVariant(), false), QStringLiteral("(blob)"));
    EXPECT_FALSE(memo->isTextEditable());
    EXPECT_FALSE(blob->isTextEditable());
    // Refusing to parse backs up isTextEditable(): a caller that does not ask first gets an
    // exception, not a stored text.
    EXPECT_THROW(memo->parse(QStringLiteral("x")), EConvertError);
}

// The longest start of a text that fits a room, counted as the column counts: characters (one
// beyond U+FFFF is one, never split), or bytes of the code page for text of character set NONE.
TEST(Field, PrefixWithinARoom)
{
    // The room is in the column's unit, the result in UTF-16 units, so it can be used to cut the
    // QString. In "a😀b" a room of 2 takes two characters but 3 units, as the emoji is a surrogate
    // pair. A room larger than the text gives its full length, 4. In "éée" the first letter takes
    // 2 bytes and the second would make 4, so a room of 3 gives 1 unit; 2 + 2 + 1 = 5 bytes fit a
    // room of 5 exactly.
    const struct {
        FieldDef def;
        QString text;
        int room;
        qsizetype units;
    } cases[] = {
        {Varchar15, QStringLiteral("abc"), 2, 2},
        {Varchar15, QStringLiteral("a😀b"), 2, 3},
        {Varchar15, QStringLiteral("a😀b"), 9, 4},
        {Varchar15, QStringLiteral("abc"), 0, 0},
        {NoneText, QStringLiteral("éée"), 3, 1},  // two bytes each in UTF-8, the code page of the tests
        {NoneText, QStringLiteral("éée"), 5, 3},
    };
    for (const auto& c : cases) {
        const std::unique_ptr<TField> field = createField(nullptr, c.def, 0);
        EXPECT_EQ(field->prefixWithin(c.text, c.room), c.units) << c.text.toStdString() << " " << c.room;
    }
}

// Typing in the user's locale: its decimal separator, the other one only where the locale does
// not group digits with it, its date order with a four-digit year, its clock. Each text gives
// the value named, or is refused whole by the parse; its characters all go into the cell, since
// one dropped as it is typed would leave another value. Shown text reads back as the same value.
TEST(Field, TypedInTheUsersLocale)
{
    // The scale of 2 must match the one in dec() below, or the expected decimals would not compare
    // equal.
    const FieldDef Numeric9_2 = def(FieldKind::Decimal, Storage::Int32, 9, 2);
    const FieldDef Float = def(FieldKind::Float, Storage::Float32);
    // An invalid variant marks a refusal in the table, so a case that expects NULL cannot be
    // written here.
    const QVariant refused;
    // Counts hundredths: 350 is 3.50 and -1 is -0.01.
    const auto dec = [](qint64 v) { return QVariant::fromValue(Decimal{v, 2}); };
    // Counts ten-thousandths of a second from midnight. 14:30:15,5 is 52215 seconds, so 522150000
    // plus 5000 units. A full day stays below 864000000 and fits an int before the cast.
    const auto time = [](int h, int m, int s, int units = 0) {
        return QVariant::fromValue(TimeValue{quint32((h * 3600 + m * 60 + s) * 10000 + units)});
    };
    const auto stamp = [](QDate d, int h, int m) {
        // Only the date is taken from the conversion; the time is set by hand in the next line.
        // UTC has no clock changes, so midnight exists on every day and the date cannot shift.
        TimestampValue ts = TimestampValue::fromQDateTime(QDateTime(d, QTime(0, 0), Qt::UTC));
        ts.units = quint32((h * 3600 + m * 60) * 10000);
        return QVariant::fromValue(ts);
    };
    // The day is above 12, so day and month cannot be swapped unnoticed: 18/12/2026 read in the
    // order of en_US asks for month 18 and is refused.
    const QDate dec18(2026, 12, 18);
    struct Case {
        const char* locale;
        FieldDef def;
        QString text;
        QVariant value;  // invalid: refused
    };
    // Where the point groups digits, "3.5" is refused and not read as 35, since a silent factor of
    // ten is worse than an error. In fr_FR both separators work, though not in one number. The
    // form yyyy-MM-dd is accepted beside the local order, as the German and Turkish cases show. On
    // the 12-hour clock "12:00 am" is midnight, 0 units, and 13:00 PM is no time at all.
    const Case cases[] = {
        {"de_DE", Numeric9_2, QStringLiteral("3,5"), dec(350)},
        {"de_DE", Numeric9_2, QStringLiteral("2,25"), dec(225)},
        {"de_DE", Numeric9_2, QStringLiteral("-0,01"), dec(-1)},
        {"de_DE", Numeric9_2, QStringLiteral("3.5"), refused},       // '.' groups digits here
        {"de_DE", Numeric9_2, QStringLiteral("1.234,5"), refused},
        {"de_DE", Double, QStringLiteral("2,5e3"), QVariant(2500.0)},
        {"de_DE", Double, QStringLiteral("2.5"), refused},
        {"de_DE", Float, QStringLiteral("0,1"), QVariant(0.1f)},
        {"de_DE", Date, QStringLiteral("18.12.2026"), QVariant(dec18)},
        {"de_DE", Date, QStringLiteral("2026-12-18"), QVariant(dec18)},
        {"de_DE", Date, QStringLiteral("18.12.26"), refused},       // no century is guessed
        {"de_DE", Time, QStringLiteral("14:30:15,5"), time(14, 30, 15, 5000)},
        {"de_DE", Time, QStringLiteral("14:30:15.25"), time(14, 30, 15, 2500)},
        {"de_DE", Timestamp, QStringLiteral("18.12.2026 14:30"), stamp(dec18, 14, 30)},
        {"tr_TR", Numeric9_2, QStringLiteral("3,5"), dec(350)},
        {"tr_TR", Numeric9_2, QStringLiteral("3.5"), refused},
        {"tr_TR", Date, QStringLiteral("18.12.2026"), QVariant(dec18)},
        {"tr_TR", Time, QStringLiteral("09:05"), time(9, 5, 0)},
        {"tr_TR", Timestamp, QStringLiteral("2026-12-18 14:30"), stamp(dec18, 14, 30)},
        {"en_US", Numeric9_2, QStringLiteral("3.5"), dec(350)},
        {"en_US", Numeric9_2, QStringLiteral("3,5"), refused},       // ',' groups digits here
        {"en_US", Date, QStringLiteral("12/18/2026"), QVariant(dec18)},
        {"en_US", Date, QStringLiteral("18/12/2026"), refused},
        {"en_US", Time, QStringLiteral("2:30 PM"), time(14, 30, 0)},
        {"en_US", Time, QStringLiteral("12:00 am"), time(0, 0, 0)},
        {"en_US", Time, QStringLiteral("13:00 PM"), refused},
        {"en_US", Timestamp, QStringLiteral("12/18/2026 2:30 PM"), stamp(dec18, 14, 30)},
        {"fr_FR", Numeric9_2, QStringLiteral("3,5"), dec(350)},
        {"fr_FR", Numeric9_2, QStringLiteral("3.5"), dec(350)},       // the point groups nothing
        {"fr_FR", Numeric9_2, QStringLiteral("3,5.1"), refused},
        {"C", Numeric9_2, QStringLiteral("3,5"), refused},
    };
    // A default-constructed QLocale copies the default in force now, before the loop replaces it.
    const QLocale before;
    for (const Case& c : cases) {
        // Set before the field is created, so creation, parsing and formatting all see the same
        // locale.
        QLocale::setDefault(QLocale(QString::fromLatin1(c.locale)));
        const std::unique_ptr<TField> field = createField(nullptr, c.def, 0);
        // Names the locale as well as the text, since the same text occurs under several locales
        // with different results.
        const std::string what = std::string(c.locale) + " " + c.text.toStdString();
        if (!c.value.isValid()) {
            // acceptsText() looks at the characters, not at the value: "18.12.26" passes here and
            // is turned down as a whole by parse().
            EXPECT_TRUE(field->acceptsText(c.text)) << what;
            EXPECT_THROW(field->parse(c.text), EConvertError) << what;
            continue;
        }
        // Every character is typed into the cell: the whole text is taken or refused.
        EXPECT_TRUE(field->acceptsText(c.text)) << what;
        QVariant v;
        // If parse() throws, v stays invalid and the comparison below fails as well, while the
        // loop goes on to the remaining cases.
        EXPECT_NO_THROW(v = field->parse(c.text)) << what;
        EXPECT_TRUE(v == c.value) << what << " gave " << field->format(v, true).toStdString();
        // What the cell shows is typed back to the same value.
        EXPECT_TRUE(field->parse(field->format(v, true)) == c.value) << what << " shown as "
                                                                      << field->format(v, true).toStdString();
    }
    // A number shows the locale's separator; a caller's own text keeps the point.
    QLocale::setDefault(QLocale(QStringLiteral("de_DE")));
    const std::unique_ptr<TField> numeric = createField(nullptr, Numeric9_2, 0);
    // The text is padded to the scale, so 350 hundredths show as 3,50 and not 3,5.
    EXPECT_EQ(numeric->format(dec(350), false), QStringLiteral("3,50"));
    // normalized() reads "3.5" with the point as its decimal separator even under de_DE, where
    // parse() refuses the same text. Text from code goes through the former and typed text through
    // the latter, so the two must not be exchanged.
    EXPECT_TRUE(numeric->normalized(QStringLiteral("3.5")) == dec(350));
    // -0.25 is exact in binary, so the text shows the separator and the sign without any rounding.
    EXPECT_EQ(createField(nullptr, Double, 0)->format(QVariant(-0.25), false), QStringLiteral("-0,25"));
    // The default locale belongs to the whole process, so tests that run later and expect a
    // decimal point would otherwise run under de_DE. The checks above are EXPECT, not ASSERT: a
    // failed one does not return before this line.
    QLocale::setDefault(before);
}
