#include "db/Field.h"

#include "db/DataSet.h"
#include "platform/CodePage.h"

#include <QDate>
#include <QDateTime>
#include <QLocale>
#include <QRegularExpression>
#include <QTime>
#include <cfloat>
#include <charconv>
#include <cmath>
#include <limits>
#include <vector>

namespace {

QString quoted(const QString& text)
{
    return QLatin1Char('\'') + text + QLatin1Char('\'');
}

// The characters of `text`: a surrogate pair as one, a lone surrogate (an escaped byte of NONE
// text) as itself. QString::toUcs4() would turn the latter into U+FFFD.
std::vector<char32_t> codePoints(QStringView text)
{
    std::vector<char32_t> out;
    out.reserve(size_t(text.size()));
    int units = 0;
    for (qsizetype i = 0; i < text.size(); i += units)
        out.push_back(CodePage::codePointAt(text, i, &units));
    return out;
}

bool isDigit(QChar c)
{
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}

// ---- text ----

class TStringField : public TField {
public:
    TStringField(TDataSet* ds, const FieldDef& def, int index) : TField(ds, def, index)
    {
        setDisplayWidth(def.size > 0 ? def.size : 10);
    }
    QString displayCharacters() const override
    {
        return def().storage.encoding == TextEncoding::Hex ? QStringLiteral("0123456789ABCDEF") : QString();
    }
    bool isValidChar(QChar c) const override { return isValidCodePoint(c.unicode()); }
    bool isValidCodePoint(char32_t c) const override
    {
        if (def().storage.encoding == TextEncoding::Hex)
            return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
        // A surrogate is half a character; an escaped byte of code page text is never typed.
        return c != 0 && QChar::category(c) != QChar::Other_Control && !QChar::isSurrogate(c) && canHold(c);
    }
    // NONE text counts the bytes it takes in the code page (escaped bytes one each); other text
    // counts characters, a character beyond U+FFFF one, not two.
    int textLength(QStringView text) const override
    {
        if (def().storage.encoding == TextEncoding::Hex)
            return int(text.size());
        if (def().storage.encoding != TextEncoding::AnsiCodePage)
            return TField::textLength(text);
        const CodePage& page = CodePage::ansi();
        int bytes = 0;
        for (const char32_t c : codePoints(text))
            bytes += std::max(1, page.byteCount(c));
        return bytes;
    }
    QString format(const QVariant& value, bool) const override { return value.toString(); }
    QVariant normalized(const QVariant& value) const override
    {
        if (value.metaType() == QMetaType::fromType<QString>()
            && (def().storage.encoding == TextEncoding::AnsiCodePage || !def().charsetName.isEmpty()))
            checkHoldable(value.toString());
        return value;
    }
    QVariant parse(const QString& text) const override
    {
        if (text.isEmpty())
            return {};
        if (def().storage.encoding == TextEncoding::Hex) {
            // Binary: hex digits, two to a byte, at most the column's bytes.
            static const QRegularExpression hex(QStringLiteral("^([0-9A-Fa-f]{2})*$"));
            if (!hex.match(text).hasMatch())
                invalidText(text, QStringLiteral("'%1' is not a valid value for binary field '%2' (two hex digits per byte)")
                                      .arg(text, fieldName()));
            if (size() > 0 && text.size() > size())
                invalidText(text, QStringLiteral("'%1' is too long for field '%2' (at most %3 bytes)")
                                      .arg(text, fieldName()).arg(size() / 2));
            return text.toUpper();
        }
        checkHoldable(text);
        // Characters, not UTF-16 units: a VARCHAR(n) holds n characters; NONE text n bytes.
        if (size() > 0 && textLength(text) > size())
            invalidText(text, QStringLiteral("'%1' is too long for field '%2' (at most %3 %4)")
                                  .arg(text, fieldName()).arg(size())
                                  .arg(def().storage.encoding == TextEncoding::AnsiCodePage ? QLatin1String("bytes")
                                                                                            : QLatin1String("characters")));
        return text;
    }

private:
    // Whether the column's encoding has character `c`; an escaped byte of NONE text is its own.
    // `ansi`: the ANSI code page when the caller has it already (a loop over a text's characters).
    bool canHold(char32_t c, const CodePage* ansi = nullptr) const
    {
        switch (def().storage.encoding) {
        case TextEncoding::Latin1: return c <= 0xFF;
        case TextEncoding::AnsiCodePage: return (ansi ? *ansi : CodePage::ansi()).byteCount(c) > 0;
        case TextEncoding::Utf8:
            // Unicode on the way; the column's own set decides what it can store.
            return !QChar::isSurrogate(c) && (def().charsetName.isEmpty() || charset().byteCount(c) > 0);
        case TextEncoding::Hex: return true;
        }
        return true;
    }
    // The column's character set, looked up once: each typed or pasted character is checked.
    const CodePage& charset() const
    {
        if (!charset_)
            charset_ = &CodePage::named(def().charsetName);
        return *charset_;
    }
    mutable const CodePage* charset_ = nullptr;

    void checkHoldable(const QString& text) const
    {
        // The page is looked up once for the text (the lookup reads the setting).
        const CodePage* ansi = def().storage.encoding == TextEncoding::AnsiCodePage ? &CodePage::ansi() : nullptr;
        for (const char32_t c : codePoints(text))
            if (!canHold(c, ansi))
                invalidText(text, QStringLiteral("'%1' has a character that field '%2' cannot hold").arg(text, fieldName()));
    }
};

// ---- integers ----

class TIntegerField : public TField {
public:
    TIntegerField(TDataSet* ds, const FieldDef& def, int index, qint64 min, qint64 max, int width)
        : TField(ds, def, index), min_(min), max_(max)
    {
        setDisplayWidth(width);
    }
    Qt::Alignment alignment() const override { return Qt::AlignRight | Qt::AlignVCenter; }
    QString displayCharacters() const override { return QStringLiteral("0123456789-"); }
    bool isValidChar(QChar c) const override
    {
        return isDigit(c) || c == QLatin1Char('-') || c == QLatin1Char('+');
    }
    QString format(const QVariant& value, bool) const override
    {
        return value.isValid() ? QString::number(value.toLongLong()) : QString();
    }
    QVariant parse(const QString& input) const override
    {
        const QString text = input.trimmed();
        if (text.isEmpty())
            return {};
        static const QRegularExpression form(QStringLiteral("^[+-]?[0-9]+$"));
        if (!form.match(text).hasMatch())
            invalidText(input, QStringLiteral("%1 is not a valid integer value").arg(quoted(input)));
        bool ok = false;
        const qint64 v = text.toLongLong(&ok);
        if (!ok || v < min_ || v > max_)
            invalidText(input, QStringLiteral("%1 is not a valid value for field '%2'. The allowed range is %3 to %4")
                                   .arg(text, fieldName()).arg(min_).arg(max_));
        if (kind() == FieldKind::LargeInt)
            return QVariant(qlonglong(v));
        return QVariant(int(v));
    }
    QVariant normalized(const QVariant& value) const override
    {
        if (!value.isValid() || value.isNull())
            return {};
        return parse(value.toString());
    }

private:
    qint64 min_, max_;
};

// ---- exact decimals ----

class TBCDField : public TField {
public:
    TBCDField(TDataSet* ds, const FieldDef& def, int index) : TField(ds, def, index)
    {
        // The server enforces the storage size, not the declared precision (a NUMERIC(4,2) holds
        // 327.67, a NUMERIC(18,4) 922337203685477.5807), so every value the column can hold
        // can be typed back, and shown whole: the width is that of the storage's lowest value.
        switch (def.storage.storage) {
        case Storage::Int16: storageMax_ = 32767; break;
        case Storage::Int32: storageMax_ = 2147483647; break;
        default: storageMax_ = quint64(std::numeric_limits<qint64>::max()); break;
        }
        const Decimal lowest{qint64(quint64(0) - (storageMax_ + 1)), def.scale};
        setDisplayWidth(int(format(QVariant::fromValue(lowest), false).size()));
    }
    Qt::Alignment alignment() const override { return Qt::AlignRight | Qt::AlignVCenter; }
    QString displayCharacters() const override { return QStringLiteral("0123456789-."); }
    bool isValidChar(QChar c) const override
    {
        return isDigit(c) || c == QLatin1Char('-') || c == QLatin1Char('+') || c == QLatin1Char('.');
    }
    QString format(const QVariant& value, bool) const override
    {
        if (!value.isValid())
            return {};
        Decimal d = value.metaType() == QMetaType::fromType<Decimal>() ? value.value<Decimal>()
                                                                        : Decimal{value.toLongLong(), 0};
        const bool negative = d.value < 0;
        // The magnitude of INT64_MIN does not fit a qint64; work unsigned.
        const quint64 magnitude = negative ? quint64(0) - quint64(d.value) : quint64(d.value);
        const int scale = def().scale;
        // A value stored with another scale is shown at the field's scale without rounding it.
        QString digits = QString::number(magnitude);
        int valueScale = d.scale;
        while (valueScale < scale) {
            digits += QLatin1Char('0');
            ++valueScale;
        }
        if (digits.size() <= valueScale)
            digits = QString(valueScale - digits.size() + 1, QLatin1Char('0')) + digits;
        QString text = digits.left(digits.size() - valueScale);
        if (valueScale > 0)
            text += QLatin1Char('.') + digits.right(valueScale);
        return negative ? QLatin1Char('-') + text : text;
    }
    QVariant parse(const QString& input) const override
    {
        const QString text = input.trimmed();
        if (text.isEmpty())
            return {};
        static const QRegularExpression form(QStringLiteral("^([+-]?)([0-9]*)(?:\\.([0-9]*))?$"));
        const QRegularExpressionMatch m = form.match(text);
        if (!m.hasMatch() || (m.captured(2).isEmpty() && m.captured(3).isEmpty()))
            invalidText(input, QStringLiteral("%1 is not a valid decimal value").arg(quoted(input)));
        const bool negative = m.captured(1) == QLatin1String("-");
        QString whole = m.captured(2);
        QString fraction = m.captured(3);
        const int scale = def().scale;
        // Digits beyond the scale are refused unless they are zeros: a value is never rounded.
        while (fraction.size() > scale && fraction.endsWith(QLatin1Char('0')))
            fraction.chop(1);
        if (fraction.size() > scale)
            invalidText(input, QStringLiteral("%1 has more than %2 decimals for field '%3'")
                                   .arg(quoted(input)).arg(scale).arg(fieldName()));
        fraction = fraction.leftJustified(scale, QLatin1Char('0'));
        while (whole.size() > 1 && whole.startsWith(QLatin1Char('0')))
            whole.remove(0, 1);
        const QString digits = whole + fraction;
        // The negative end of the storage is one further than the positive one.
        const quint64 maxAbs = negative ? storageMax_ + 1 : storageMax_;
        quint64 magnitude = 0;
        bool overflow = false;
        for (QChar c : digits) {
            const quint64 digit = quint64(c.unicode() - '0');
            if (magnitude > (maxAbs - digit) / 10) {
                overflow = true;
                break;
            }
            magnitude = magnitude * 10 + digit;
        }
        if (overflow)
            invalidText(input, QStringLiteral("%1 is out of range for field '%2' (%3 to %4)")
                                   .arg(quoted(input), fieldName(),
                                        format(QVariant::fromValue(Decimal{qint64(quint64(0) - (storageMax_ + 1)), scale}), false),
                                        format(QVariant::fromValue(Decimal{qint64(storageMax_), scale}), false)));
        const qint64 value = negative ? qint64(quint64(0) - magnitude) : qint64(magnitude);
        return QVariant::fromValue(Decimal{value, scale});
    }
    QVariant normalized(const QVariant& value) const override
    {
        if (!value.isValid() || value.isNull())
            return {};
        if (value.metaType() == QMetaType::fromType<Decimal>()) {
            const Decimal d = value.value<Decimal>();
            if (d.scale == def().scale)
                return value;
            return parse(format(value, true));
        }
        // Numbers pass through their text so that 0.1 stays 0.1, not the double nearest to it.
        if (value.metaType() == QMetaType::fromType<double>() || value.metaType() == QMetaType::fromType<float>())
            return parse(QString::number(value.toDouble(), 'f', def().scale));
        return parse(value.toString());
    }

private:
    quint64 storageMax_ = 0;
};

// ---- floating point ----

class TFloatField : public TField {
public:
    TFloatField(TDataSet* ds, const FieldDef& def, int index) : TField(ds, def, index)
    {
        single_ = def.storage.storage == Storage::Float32;
        // A sign, the 9 (17) significant digits that read any value back, the point and an
        // exponent: "-1.17549435e-38", "-2.2250738585072014e-308".
        setDisplayWidth(single_ ? 15 : 24);
    }
    Qt::Alignment alignment() const override { return Qt::AlignRight | Qt::AlignVCenter; }
    QString displayCharacters() const override { return QStringLiteral("0123456789-.e+"); }
    bool isValidChar(QChar c) const override
    {
        return isDigit(c) || c == QLatin1Char('-') || c == QLatin1Char('+') || c == QLatin1Char('.')
            || c == QLatin1Char('e') || c == QLatin1Char('E');
    }
    QString format(const QVariant& value, bool) const override
    {
        if (!value.isValid())
            return {};
        // The shortest text that reads back as the same value (for a FLOAT: the same float), so
        // that retyping what is shown never changes what is stored.
        char text[32];
        const std::to_chars_result r = single_ ? std::to_chars(text, text + sizeof text, value.toFloat(), std::chars_format::general)
                                               : std::to_chars(text, text + sizeof text, value.toDouble(), std::chars_format::general);
        return QString::fromLatin1(text, r.ptr - text);
    }
    QVariant parse(const QString& input) const override
    {
        const QString text = input.trimmed();
        if (text.isEmpty())
            return {};
        static const QRegularExpression form(QStringLiteral("^[+-]?([0-9]+\\.?[0-9]*|\\.[0-9]+)([eE][+-]?[0-9]+)?$"));
        // Read straight into the column's own type: a FLOAT read through a double would be
        // rounded twice. A value beyond the type's range, or so small that it would read as
        // zero, is refused.
        const QByteArray latin = text.toLatin1();
        const char* begin = latin.constData() + (latin.startsWith('+') ? 1 : 0);
        const char* end = latin.constData() + latin.size();
        bool ok = form.match(text).hasMatch();
        float f = 0;
        double d = 0;
        if (ok) {
            const std::from_chars_result r = single_ ? std::from_chars(begin, end, f) : std::from_chars(begin, end, d);
            ok = r.ptr == end && r.ec == std::errc();
        }
        if (!ok)
            invalidText(input, QStringLiteral("%1 is not a valid floating point value").arg(quoted(input)));
        return single_ ? QVariant(f) : QVariant(d);
    }
    QVariant normalized(const QVariant& value) const override
    {
        if (!value.isValid() || value.isNull())
            return {};
        if (value.metaType() == QMetaType::fromType<QString>())
            return parse(value.toString());
        return single_ ? QVariant(value.toFloat()) : QVariant(value.toDouble());
    }

private:
    bool single_ = false;
};

// ---- dates and times ----

QDate parseDate(const QString& text)
{
    static const QRegularExpression form(QStringLiteral("^([0-9]{4})-([0-9]{1,2})-([0-9]{1,2})$"));
    const QRegularExpressionMatch m = form.match(text);
    if (!m.hasMatch())
        return {};
    return QDate(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
}

// "H:mm", "H:mm:ss" or "H:mm:ss.f" with up to four decimals (the database keeps 1/10000 s).
bool parseTime(const QString& text, quint32* units)
{
    static const QRegularExpression form(QStringLiteral("^([0-9]{1,2}):([0-9]{2})(?::([0-9]{2})(?:\\.([0-9]{1,4}))?)?$"));
    const QRegularExpressionMatch m = form.match(text);
    if (!m.hasMatch())
        return false;
    const int h = m.captured(1).toInt(), min = m.captured(2).toInt(), sec = m.captured(3).isEmpty() ? 0 : m.captured(3).toInt();
    if (h > 23 || min > 59 || sec > 59)
        return false;
    const quint32 fraction = m.captured(4).isEmpty() ? 0 : m.captured(4).leftJustified(4, QLatin1Char('0')).toUInt();
    *units = quint32((h * 3600 + min * 60 + sec)) * 10000 + fraction;
    return true;
}

bool isDateChar(QChar c)
{
    return isDigit(c) || c == QLatin1Char('-');
}

bool isTimeChar(QChar c)
{
    return isDigit(c) || c == QLatin1Char(':') || c == QLatin1Char('.');
}

class TDateField : public TField {
public:
    TDateField(TDataSet* ds, const FieldDef& def, int index) : TField(ds, def, index) { setDisplayWidth(10); }
    QString displayCharacters() const override { return QStringLiteral("0123456789-"); }
    bool isValidChar(QChar c) const override { return isDateChar(c); }
    QString format(const QVariant& value, bool) const override
    {
        return value.isValid() ? value.toDate().toString(QStringLiteral("yyyy-MM-dd")) : QString();
    }
    QVariant parse(const QString& input) const override
    {
        const QString text = input.trimmed();
        if (text.isEmpty())
            return {};
        const QDate d = parseDate(text);
        if (!d.isValid())
            invalidText(input, QStringLiteral("%1 is not a valid date (yyyy-MM-dd)").arg(quoted(input)));
        return d;
    }
    QVariant normalized(const QVariant& value) const override
    {
        if (value.metaType() == QMetaType::fromType<QString>())
            return parse(value.toString());
        return value.isValid() ? QVariant(value.toDate()) : QVariant();
    }
};

class TTimeField : public TField {
public:
    // "HH:mm:ss.zzzz": with the fraction of the database's precision.
    TTimeField(TDataSet* ds, const FieldDef& def, int index) : TField(ds, def, index) { setDisplayWidth(13); }
    QString displayCharacters() const override { return QStringLiteral("0123456789:."); }
    bool isValidChar(QChar c) const override { return isTimeChar(c); }
    QString format(const QVariant& value, bool) const override
    {
        return value.isValid() ? formatTimeUnits(TimeValue::fromVariant(value).units) : QString();
    }
    QVariant parse(const QString& input) const override
    {
        const QString text = input.trimmed();
        if (text.isEmpty())
            return {};
        quint32 units = 0;
        if (!parseTime(text, &units))
            invalidText(input, QStringLiteral("%1 is not a valid time (HH:mm:ss)").arg(quoted(input)));
        return QVariant::fromValue(TimeValue{units});
    }
    QVariant normalized(const QVariant& value) const override
    {
        if (value.metaType() == QMetaType::fromType<QString>())
            return parse(value.toString());
        return value.isValid() ? QVariant::fromValue(TimeValue::fromVariant(value)) : QVariant();
    }
};

class TDateTimeField : public TField {
public:
    // "yyyy-MM-dd HH:mm:ss.zzzz"
    TDateTimeField(TDataSet* ds, const FieldDef& def, int index) : TField(ds, def, index) { setDisplayWidth(24); }
    QString displayCharacters() const override { return QStringLiteral("0123456789-:. "); }
    bool isValidChar(QChar c) const override { return isDateChar(c) || isTimeChar(c) || c == QLatin1Char(' '); }
    QString format(const QVariant& value, bool) const override
    {
        return value.isValid() ? TimestampValue::fromVariant(value).toString() : QString();
    }
    QVariant parse(const QString& input) const override
    {
        const QString text = input.simplified();
        if (text.isEmpty())
            return {};
        const qsizetype space = text.indexOf(QLatin1Char(' '));
        const QDate d = parseDate(space < 0 ? text : text.left(space));
        quint32 units = 0;
        const bool timeOk = space < 0 || parseTime(text.mid(space + 1), &units);
        if (!d.isValid() || !timeOk)
            invalidText(input, QStringLiteral("%1 is not a valid date and time (yyyy-MM-dd HH:mm:ss)").arg(quoted(input)));
        // A wall-clock value, as the row cache keeps it.
        TimestampValue ts = TimestampValue::fromQDateTime(QDateTime(d, QTime(0, 0), Qt::UTC));
        ts.units = units;
        return QVariant::fromValue(ts);
    }
    QVariant normalized(const QVariant& value) const override
    {
        if (value.metaType() == QMetaType::fromType<QString>())
            return parse(value.toString());
        return value.isValid() ? QVariant::fromValue(TimestampValue::fromVariant(value)) : QVariant();
    }
};

// ---- blobs ----

class TBlobField : public TField {
public:
    TBlobField(TDataSet* ds, const FieldDef& def, int index, QString shown)
        : TField(ds, def, index), shown_(std::move(shown))
    {
        setDisplayWidth(int(shown_.size()));
    }
    QString displayCharacters() const override { return shown_ + shown_.toLower(); }
    bool isTextEditable() const override { return false; }
    bool isValidChar(QChar) const override { return false; }
    // The kind's name, in lower case for a null value: an empty cell looks unlike a filled one.
    QString format(const QVariant& value, bool) const override { return value.isValid() ? shown_ : shown_.toLower(); }
    QVariant parse(const QString& text) const override
    {
        invalidText(text, QStringLiteral("Field '%1' cannot be edited as text").arg(fieldName()));
    }

private:
    QString shown_;
};

// ---- Boolean ----

class TBooleanField : public TField {
public:
    TBooleanField(TDataSet* ds, const FieldDef& def, int index) : TField(ds, def, index) { setDisplayWidth(5); }
    QString displayCharacters() const override { return QStringLiteral("TrueFalse"); }
    bool isValidChar(QChar c) const override { return c.isLetterOrNumber(); }
    QString format(const QVariant& value, bool) const override
    {
        if (!value.isValid())
            return {};
        return value.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    }
    QVariant parse(const QString& input) const override
    {
        const QString text = input.trimmed();
        if (text.isEmpty())
            return {};
        if (text.compare(QLatin1String("True"), Qt::CaseInsensitive) == 0 || text == QLatin1String("1"))
            return true;
        if (text.compare(QLatin1String("False"), Qt::CaseInsensitive) == 0 || text == QLatin1String("0"))
            return false;
        invalidText(input, QStringLiteral("%1 is not a valid Boolean value").arg(quoted(input)));
    }
    QVariant normalized(const QVariant& value) const override
    {
        if (value.metaType() == QMetaType::fromType<QString>())
            return parse(value.toString());
        return value.isValid() ? QVariant(value.toBool()) : QVariant();
    }
};

}  // namespace

// ---- TField ----

TField::TField(TDataSet* dataSet, FieldDef def, int index)
    : dataSet_(dataSet), def_(std::move(def)), index_(index), column_(index)
{
    registerRowValueTypes();
}

TField::~TField() = default;

bool TField::isValidChar(QChar c) const
{
    return !c.isNull() && c.category() != QChar::Other_Control;
}

bool TField::isValidCodePoint(char32_t c) const
{
    return c <= 0xFFFF && !QChar::isSurrogate(c) && isValidChar(QChar(char16_t(c)));
}

bool TField::acceptsText(QStringView text) const
{
    for (const char32_t c : codePoints(text))
        if (!isValidCodePoint(c))
            return false;
    return true;
}

int TField::textLength(QStringView text) const
{
    return int(codePoints(text).size());
}

QVariant TField::value() const
{
    return dataSet_ ? dataSet_->currentValue(index_) : QVariant();
}

void TField::setValue(const QVariant& value)
{
    if (!dataSet_)
        return;
    if (readOnly())
        throw EDatabaseError(QStringLiteral("Field '%1' cannot be modified").arg(fieldName()));
    dataSet_->setPendingValue(index_, normalized(value));
}

void TField::setText(const QString& text)
{
    if (readOnly())
        throw EDatabaseError(QStringLiteral("Field '%1' cannot be modified").arg(fieldName()));
    setValue(parse(text));
}

QString TField::format(const QVariant& value, bool) const
{
    return value.toString();
}

QVariant TField::parse(const QString& text) const
{
    return text.isEmpty() ? QVariant() : QVariant(text);
}

void TField::invalidText(const QString& text, const QString& why) const
{
    if (!why.isEmpty())
        throw EConvertError(why);
    throw EConvertError(QStringLiteral("%1 is not a valid value for field '%2'").arg(quoted(text), fieldName()));
}

std::unique_ptr<TField> createField(TDataSet* dataSet, const FieldDef& def, int index)
{
    switch (def.kind) {
    case FieldKind::String:
    case FieldKind::FixedChar:
        return std::make_unique<TStringField>(dataSet, def, index);
    case FieldKind::Integer:
        if (def.storage.storage == Storage::Int16)
            return std::make_unique<TIntegerField>(dataSet, def, index, -32768, 32767, 6);
        return std::make_unique<TIntegerField>(dataSet, def, index, std::numeric_limits<qint32>::min(),
                                               std::numeric_limits<qint32>::max(), 11);
    case FieldKind::LargeInt:
        return std::make_unique<TIntegerField>(dataSet, def, index, std::numeric_limits<qint64>::min(),
                                               std::numeric_limits<qint64>::max(), 20);
    case FieldKind::Decimal:
        return std::make_unique<TBCDField>(dataSet, def, index);
    case FieldKind::Float:
        return std::make_unique<TFloatField>(dataSet, def, index);
    case FieldKind::Date:
        return std::make_unique<TDateField>(dataSet, def, index);
    case FieldKind::Time:
        return std::make_unique<TTimeField>(dataSet, def, index);
    case FieldKind::DateTime:
        return std::make_unique<TDateTimeField>(dataSet, def, index);
    case FieldKind::Memo:
        return std::make_unique<TBlobField>(dataSet, def, index, QStringLiteral("(MEMO)"));
    case FieldKind::Blob:
        return std::make_unique<TBlobField>(dataSet, def, index, QStringLiteral("(BLOB)"));
    case FieldKind::Boolean:
        return std::make_unique<TBooleanField>(dataSet, def, index);
    }
    return std::make_unique<TStringField>(dataSet, def, index);
}
