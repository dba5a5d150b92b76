#pragma once
// TField: one column of an open data set. Each kind parses, formats and checks its own text;
// a field reads and writes the data set's current row (the pending row while editing or inserting).
//
// Text forms, the same for display and editing: dates "yyyy-MM-dd", times "HH:mm:ss" (with
// ".zzz" when there are milliseconds, ".zzzz" when there are ten-thousandths: the database's
// precision), date and time "yyyy-MM-dd HH:mm:ss"; numbers with the user's locale's decimal
// separator (QLocale() when the field is made) and no grouping; decimals always with exactly
// `scale` decimals, typed over the whole range of their storage; Booleans "True"/"False"; binary
// text (OCTETS) as hex digits, two per byte, and its size is in hex digits. Typing takes the
// locale's forms too: the other of point and comma as a decimal separator unless the locale
// groups digits with it (a group separator is refused, never dropped), a date in the locale's
// order and separator with a four-digit year, a time with the locale's separator, decimal comma
// or AM/PM. No kind uses an input mask: a date is typed free-form and checked when it is written
// into the field. Values given by code (setValue with text) use the point.

#include "db/Row.h"

#include <QString>
#include <QVariant>
#include <Qt>
#include <memory>

class TDataSet;

enum class FieldKind {
    String,    // text of width n (FixedChar: CHAR, blank padded)
    FixedChar,
    Integer,   // SMALLINT, INTEGER
    LargeInt,  // BIGINT
    Decimal,   // exact: a scaled integer with precision and scale
    Float,     // FLOAT, DOUBLE PRECISION
    Date,
    Time,
    DateTime,
    Memo,      // text blob
    Blob,      // any other blob
    Boolean,
};

// What a field is, as the opening learned it from the database.
struct FieldDef {
    QString name;
    FieldKind kind = FieldKind::String;
    ColumnStorage storage{Storage::VarText, 0};
    int size = 0;       // text: characters (binary text: hex digits); decimal: precision
    int scale = 0;      // decimal: digits after the point
    bool required = false;  // NOT NULL without a default
    bool readOnly = false;  // computed: never written
    bool computed = false;
    bool hasDefault = false;
    // Text that travels as Unicode but is stored in a narrower character set of its own: the
    // name of that set as the code page converters know it ("windows-1251", "Shift_JIS"), so that
    // a character it cannot hold is refused as it is typed. Empty: no narrower set (or none known).
    QByteArray charsetName{};
};

class TField {
public:
    TField(TDataSet* dataSet, FieldDef def, int index);
    virtual ~TField();

    TDataSet* dataSet() const { return dataSet_; }
    const FieldDef& def() const { return def_; }
    FieldKind kind() const { return def_.kind; }
    int index() const { return index_; }  // place in the field list, 0-based
    void setIndex(int index) { index_ = index; }
    // The field's column in the packed rows and in RowValues: its place at opening, which moving
    // the field in the field list does not change.
    int column() const { return column_; }

    const QString& fieldName() const { return def_.name; }
    QString displayLabel() const { return displayLabel_.isEmpty() ? def_.name : displayLabel_; }
    void setDisplayLabel(const QString& label) { displayLabel_ = label; }
    // In characters: by default, enough for the longest text the kind shows (a decimal over its
    // whole storage range, a time with its fraction); a text column's declared length.
    int displayWidth() const { return displayWidth_; }
    void setDisplayWidth(int width) { displayWidth_ = width; }
    bool visible() const { return visible_; }
    void setVisible(bool visible) { visible_ = visible; }
    int size() const { return def_.size; }
    bool readOnly() const { return def_.readOnly; }
    bool required() const { return def_.required; }
    bool calculated() const { return false; }  // no calculated fields in this system
    virtual Qt::Alignment alignment() const { return Qt::AlignLeft; }
    // An input mask in Qt's QLineEdit syntax, empty when none fits the kind.
    virtual QString editMask() const { return {}; }
    // The characters the kind's display text is made of, so that a view can measure the widest
    // text of displayWidth() characters; empty for free text, which may hold any character.
    virtual QString displayCharacters() const { return {}; }
    // Whether the kind is edited as text in a cell (not blobs or memos).
    virtual bool isTextEditable() const { return true; }
    // Whether a typed character can be part of a value of this kind.
    virtual bool isValidChar(QChar c) const;
    // The same for a whole character (one beyond U+FFFF too, which is two QChars); by default a
    // character beyond U+FFFF is refused and one within goes to isValidChar().
    virtual bool isValidCodePoint(char32_t c) const;
    // Whether every character of typed or pasted text is valid (a lone surrogate never is).
    bool acceptsText(QStringView text) const;
    // The length of `text` in the units of size(): characters (a character beyond U+FFFF is one),
    // bytes in the code page for text of character set NONE, hex digits for binary text.
    virtual int textLength(QStringView text) const;
    // How many UTF-16 units of `text` make its longest start of at most `room` units of size()
    // (counted as textLength() counts), never half a character. Linear in what it takes.
    virtual qsizetype prefixWithin(QStringView text, int room) const;

    // The current row's value (invalid QVariant when null).
    QVariant value() const;
    bool isNull() const { return !value().isValid(); }
    // Sets the pending row's value; the data set must be editing or inserting.
    void setValue(const QVariant& value);
    void clear() { setValue(QVariant()); }

    QString displayText() const { return format(value(), false); }
    QString editText() const { return format(value(), true); }
    // Parses the text by the kind's rules (empty text is null) and sets it; EConvertError when
    // the kind cannot hold it.
    void setText(const QString& text);

    // Formats and parses a value of this kind, independent of any row.
    virtual QString format(const QVariant& value, bool forEditing) const;
    virtual QVariant parse(const QString& text) const;

    // Brings a value given by a caller into the kind's own value type (e.g. a decimal given as
    // text or a number becomes a Decimal of the field's scale); EConvertError when it cannot.
    virtual QVariant normalized(const QVariant& value) const { return value; }

protected:
    // Raises EConvertError: `why` when given, else that the text is no valid value of the field.
    [[noreturn]] void invalidText(const QString& text, const QString& why = {}) const;

private:
    TDataSet* dataSet_;
    FieldDef def_;
    int index_;
    int column_;
    QString displayLabel_;
    int displayWidth_ = 10;
    bool visible_ = true;
};

// Makes the field of the kind that `def` names.
std::unique_ptr<TField> createField(TDataSet* dataSet, const FieldDef& def, int index);
