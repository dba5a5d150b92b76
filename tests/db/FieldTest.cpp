// Field kinds: what each accepts as text, what it refuses and with which message, and how it
// shows its values.
#include "db/DataSet.h"

#include <QDateTime>
#include <gtest/gtest.h>

namespace {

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

const FieldDef Varchar15 = def(FieldKind::String, Storage::VarText, 15, 0, 60);
const FieldDef Char3 = def(FieldKind::FixedChar, Storage::FixedText, 3, 0, 3);
const FieldDef SmallInt = def(FieldKind::Integer, Storage::Int16);
const FieldDef Integer = def(FieldKind::Integer, Storage::Int32);
const FieldDef BigInt = def(FieldKind::LargeInt, Storage::Int64);
const FieldDef Numeric18_4 = def(FieldKind::Decimal, Storage::Int64, 18, 4);
const FieldDef Numeric4_2 = def(FieldKind::Decimal, Storage::Int16, 4, 2);
const FieldDef Double = def(FieldKind::Float, Storage::Float64);
const FieldDef Date = def(FieldKind::Date, Storage::Date);
const FieldDef Time = def(FieldKind::Time, Storage::Time);
const FieldDef Timestamp = def(FieldKind::DateTime, Storage::Timestamp);
const FieldDef Bool = def(FieldKind::Boolean, Storage::Boolean);
const FieldDef Octets4 = [] {
    FieldDef d = def(FieldKind::FixedChar, Storage::FixedText, 8, 0, 4);
    d.storage.encoding = TextEncoding::Hex;
    return d;
}();
const FieldDef Latin1Text = [] {
    FieldDef d = def(FieldKind::String, Storage::VarText, 15, 0, 15);
    d.storage.encoding = TextEncoding::Latin1;
    return d;
}();

struct ParseCase {
    const char* what;
    FieldDef def;
    QString text;
    // For a valid text: the edit text it gives back; for an invalid one: the message.
    QString expected;
    bool valid;
};

void PrintTo(const ParseCase& c, std::ostream* os)
{
    *os << c.what;
}

class FieldParse : public ::testing::TestWithParam<ParseCase> {};

}  // namespace

TEST_P(FieldParse, AcceptsOrRefuses)
{
    const ParseCase& c = GetParam();
    const std::unique_ptr<TField> field = createField(nullptr, c.def, 0);
    if (c.valid) {
        const QVariant v = field->parse(c.text);
        EXPECT_EQ(field->format(v, true), c.expected);
    } else {
        try {
            field->parse(c.text);
            FAIL() << "accepted " << c.text.toStdString();
        } catch (const EConvertError& e) {
            EXPECT_EQ(e.message(), c.expected);
        }
    }
}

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
        ParseCase{"letter in decimal", Numeric18_4, QStringLiteral("1,5"), QStringLiteral("'1,5' is not a valid decimal value"),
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
        EXPECT_FALSE(field->parse(QString()).isValid()) << int(d.kind);
        EXPECT_EQ(field->format(QVariant(), false), QString()) << int(d.kind);
    }
}

TEST(Field, DecimalIsExactNotDouble)
{
    const std::unique_ptr<TField> field = createField(nullptr, Numeric18_4, 0);
    const QVariant v = field->parse(QStringLiteral("99999999999999.9999"));
    ASSERT_EQ(v.metaType(), QMetaType::fromType<Decimal>());
    EXPECT_EQ(v.value<Decimal>(), (Decimal{999999999999999999LL, 4}));
    // A number handed in as a double becomes the decimal it reads as, not the double's binary value.
    EXPECT_EQ(field->normalized(QVariant(0.1)).value<Decimal>(), (Decimal{1000, 4}));
}

TEST(Field, PresentationByKind)
{
    struct Case {
        FieldDef def;
        int width;
        bool right;
        QString validChars, invalidChars;
    };
    const Case cases[] = {
        {Varchar15, 15, false, QStringLiteral("aZ 1-"), QStringLiteral("\t")},
        {Integer, 11, true, QStringLiteral("09-+"), QStringLiteral("a.e ")},
        {SmallInt, 6, true, QStringLiteral("5"), QStringLiteral("x")},
        {Numeric18_4, 20, true, QStringLiteral("09-+."), QStringLiteral("a,e")},
        {Double, 24, true, QStringLiteral("09-.eE"), QStringLiteral("a,")},
        {Date, 10, false, QStringLiteral("09-"), QStringLiteral("a.:")},
        {Timestamp, 19, false, QStringLiteral("09-: ."), QStringLiteral("a/")},
    };
    for (const Case& c : cases) {
        const std::unique_ptr<TField> field = createField(nullptr, c.def, 0);
        EXPECT_EQ(field->displayWidth(), c.width) << int(c.def.kind);
        EXPECT_EQ(bool(field->alignment() & Qt::AlignRight), c.right) << int(c.def.kind);
        for (QChar ch : c.validChars)
            EXPECT_TRUE(field->isValidChar(ch)) << int(c.def.kind) << " " << ch.toLatin1();
        for (QChar ch : c.invalidChars)
            EXPECT_FALSE(field->isValidChar(ch)) << int(c.def.kind) << " " << ch.toLatin1();
    }
}

TEST(Field, BlobsShowTheirKindAndAreNotTextEditable)
{
    const std::unique_ptr<TField> memo = createField(nullptr, def(FieldKind::Memo, Storage::BlobId), 0);
    const std::unique_ptr<TField> blob = createField(nullptr, def(FieldKind::Blob, Storage::BlobId), 0);
    EXPECT_EQ(memo->format(QByteArray(8, '\1'), false), QStringLiteral("(MEMO)"));
    EXPECT_EQ(blob->format(QByteArray(8, '\1'), false), QStringLiteral("(BLOB)"));
    EXPECT_FALSE(memo->isTextEditable());
    EXPECT_FALSE(blob->isTextEditable());
    EXPECT_THROW(memo->parse(QStringLiteral("x")), EConvertError);
}
