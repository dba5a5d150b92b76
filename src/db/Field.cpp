#include "db/Field.h"

#include "db/DataSet.h"
#include "db/LocaleForms.h"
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
#include <optional>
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

// A point or comma: the decimal or group separator of one locale or another. Number kinds let it
// be typed and leave it to the parse, which takes it or refuses the whole text: a separator
// dropped as it is typed would make another number of what remains.
bool isNumberSeparator(QChar c)
{
    return c == QLatin1Char('.') || c == QLatin1Char(',');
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
    qsizetype prefixWithin(QStringView text, int room) const override
    {
        if (def().storage.encoding != TextEncoding::AnsiCodePage)
            return TField::prefixWithin(text, room);
        const CodePage& page = CodePage::ansi();
        qsizetype at = 0;
        int units = 0;
        while (at < text.size()) {
            const char32_t c = CodePage::codePointAt(text, at, &units);
            room -= std::max(1, page.byteCount(c));
            if (room < 0)
                break;
            at += units;
        }
        return at;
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
    // A point or comma is typed and refused by the parse: dropped as it is typed, "3,5" would
    // become 35.
    bool isValidChar(QChar c) const override
    {
        return isDigit(c) || c == QLatin1Char('-') || c == QLatin1Char('+') || isNumberSeparator(c);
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
    QString displayCharacters() const override { return QStringLiteral("0123456789-") + forms_.decimal; }
    bool isValidChar(QChar c) const override
    {
        return isDigit(c) || c == QLatin1Char('-') || c == QLatin1Char('+') || forms_.isDecimal(c) || isNumberSeparator(c);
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
            text += forms_.decimal + digits.right(valueScale);
        return negative ? QLatin1Char('-') + text : text;
    }
    QVariant parse(const QString& input) const override
    {
        const QString typed = input.trimmed();
        if (typed.isEmpty())
            return {};
        const QString text = forms_.canonicalNumber(typed);
        if (text.isEmpty())
            invalidText(input, QStringLiteral("%1 is not a valid decimal value (the decimal separator is '%2', digits are not grouped)")
                                   .arg(quoted(input), forms_.decimal));
        return parseCanonical(text, input);
    }
    // A decimal written with a point, as a caller's own text or number gives it.
    QVariant parseCanonical(const QString& text, const QString& input) const
    {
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
        if (value.metaType() == QMetaType::fromType<double>() || value.metaType() == QMetaType::fromType<float>()) {
            const QString text = QString::number(value.toDouble(), 'f', def().scale);
            return parseCanonical(text, text);
        }
        const QString text = value.toString().trimmed();
        return text.isEmpty() ? QVariant() : parseCanonical(text, text);
    }

private:
    quint64 storageMax_ = 0;
    LocaleForms forms_ = LocaleForms::fromLocale(QLocale());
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
    QString displayCharacters() const override { return QStringLiteral("0123456789-e+") + forms_.decimal; }
    bool isValidChar(QChar c) const override
    {
        return isDigit(c) || c == QLatin1Char('-') || c == QLatin1Char('+') || forms_.isDecimal(c)
            || isNumberSeparator(c) || c == QLatin1Char('e') || c == QLatin1Char('E');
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
        return forms_.localNumber(QString::fromLatin1(text, r.ptr - text));
    }
    QVariant parse(const QString& input) const override
    {
        const QString typed = input.trimmed();
        if (typed.isEmpty())
            return {};
        const QString text = forms_.canonicalNumber(typed);
        if (text.isEmpty())
            invalidText(input, QStringLiteral("%1 is not a valid floating point value (the decimal separator is '%2', digits are not grouped)")
                                   .arg(quoted(input), forms_.decimal));
        return parseCanonical(text, input);
    }
    QVariant parseCanonical(const QString& text, const QString& input) const
    {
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
        if (value.metaType() == QMetaType::fromType<QString>()) {
            const QString text = value.toString().trimmed();
            return text.isEmpty() ? QVariant() : parseCanonical(text, text);
        }
        return single_ ? QVariant(value.toFloat()) : QVariant(value.toDouble());
    }

private:
    bool single_ = false;
    LocaleForms forms_ = LocaleForms::fromLocale(QLocale());
};

// ---- dates and times ----

class TDateField : public TField {
public:
    TDateField(TDataSet* ds, const FieldDef& def, int index) : TField(ds, def, index) { setDisplayWidth(10); }
    QString displayCharacters() const override { return QStringLiteral("0123456789-"); }
    bool isValidChar(QChar c) const override { return forms_.dateCharacters.contains(c); }
    QString format(const QVariant& value, bool) const override
    {
        return value.isValid() ? value.toDate().toString(QStringLiteral("yyyy-MM-dd")) : QString();
    }
    QVariant parse(const QString& input) const override
    {
        const QString text = input.trimmed();
        if (text.isEmpty())
            return {};
        const QDate d = forms_.parseDate(text);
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

private:
    LocaleForms forms_ = LocaleForms::fromLocale(QLocale());
};

class TTimeField : public TField {
public:
    // "HH:mm:ss.zzzz": with the fraction of the database's precision.
    TTimeField(TDataSet* ds, const FieldDef& def, int index) : TField(ds, def, index) { setDisplayWidth(13); }
    QString displayCharacters() const override { return QStringLiteral("0123456789:."); }
    bool isValidChar(QChar c) const override { return forms_.timeCharacters.contains(c); }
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
        if (!forms_.parseTime(text, &units))
            invalidText(input, QStringLiteral("%1 is not a valid time (HH:mm:ss)").arg(quoted(input)));
        return QVariant::fromValue(TimeValue{units});
    }
    QVariant normalized(const QVariant& value) const override
    {
        if (value.metaType() == QMetaType::fromType<QString>())
            return parse(value.toString());
        return value.isValid() ? QVariant::fromValue(TimeValue::fromVariant(value)) : QVariant();
    }

private:
    LocaleForms forms_ = LocaleForms::fromLocale(QLocale());
};

class TDateTimeField : public TField {
public:
    // "yyyy-MM-dd HH:mm:ss.zzzz"
    TDateTimeField(TDataSet* ds, const FieldDef& def, int index) : TField(ds, def, index) { setDisplayWidth(24); }
    QString displayCharacters() const override { return QStringLiteral("0123456789-:. "); }
    bool isValidChar(QChar c) const override
    {
        return forms_.dateCharacters.contains(c) || forms_.timeCharacters.contains(c) || c == QLatin1Char(' ');
    }
    QString format(const QVariant& value, bool) const override
    {
        return value.isValid() ? TimestampValue::fromVariant(value).toString() : QString();
    }
    QVariant parse(const QString& input) const override
    {
        const QString text = input.simplified();
        if (text.isEmpty())
            return {};
        // The date alone, or a date and a time split at one of the spaces (a locale's date or
        // clock may have spaces of its own): the text is taken only when one reading fits.
        std::optional<TimestampValue> found;
        bool ambiguous = false;
        const auto consider = [&](const QString& datePart, const QString& timePart) {
            const QDate d = forms_.parseDate(datePart);
            quint32 units = 0;
            if (!d.isValid() || (!timePart.isNull() && !forms_.parseTime(timePart, &units)))
                return;
            // A wall-clock value, as the row cache keeps it.
            TimestampValue ts = TimestampValue::fromQDateTime(QDateTime(d, QTime(0, 0), Qt::UTC));
            ts.units = units;
            ambiguous = ambiguous || (found && !(*found == ts));
            found = ts;
        };
        consider(text, QString());
        for (qsizetype space = text.indexOf(u' '); space >= 0; space = text.indexOf(u' ', space + 1))
            consider(text.left(space), text.mid(space + 1));
        if (!found || ambiguous)
            invalidText(input, QStringLiteral("%1 is not a valid date and time (yyyy-MM-dd HH:mm:ss)").arg(quoted(input)));
        return QVariant::fromValue(*found);
    }
    QVariant normalized(const QVariant& value) const override
    {
        if (value.metaType() == QMetaType::fromType<QString>())
            return parse(value.toString());
        return value.isValid() ? QVariant::fromValue(TimestampValue::fromVariant(value)) : QVariant();
    }

private:
    LocaleForms forms_ = LocaleForms::fromLocale(QLocale());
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
    // Walked in place: a pasted text may be many megabytes.
    int units = 0;
    for (qsizetype i = 0; i < text.size(); i += units)
        if (!isValidCodePoint(CodePage::codePointAt(text, i, &units)))
            return false;
    return true;
}

int TField::textLength(QStringView text) const
{
    return int(codePoints(text).size());
}

qsizetype TField::prefixWithin(QStringView text, int room) const
{
    qsizetype at = 0;
    int units = 0;
    for (; room > 0 && at < text.size(); --room) {
        CodePage::codePointAt(text, at, &units);
        at += units;
    }
    return at;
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
