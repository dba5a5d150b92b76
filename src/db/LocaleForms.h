#pragma once
// How fields read and show numbers, dates and times in the user's locale.

#include <QChar>
#include <QDate>
#include <QRegularExpression>
#include <QString>

class QLocale;

// How the user's locale (QLocale(): the environment's unless set otherwise) writes what a cell
// holds, as far as showing and typing it goes. Numbers: the locale's decimal separator is shown
// and typed; the other of point and comma is typed too unless the locale groups digits with it;
// a group separator is refused, never dropped into another value. Dates: ISO always, and the
// locale's own order and separator with a four-digit year (no century is guessed). Times: ':'
// always and the locale's own separator, the seconds' fraction after a point or the locale's
// decimal separator, AM and PM where the locale's clock has them. Dates and times are shown in
// ISO form, which every locale reads one way.
struct LocaleForms {
    QChar decimal{u'.'};
    QString decimals{QStringLiteral(".")};  // every character typed as the decimal separator
    // Dates and times take every separator some locale writes them with, so that one typed in
    // another locale's form is refused whole, not read as another value once it is dropped.
    QString dateCharacters{QStringLiteral("0123456789-./")};
    QString timeCharacters{QStringLiteral("0123456789:.,")};
    QRegularExpression localeDate;  // day, month, year captured by name; invalid when ISO only
    QRegularExpression time;        // hours, minutes, seconds, fraction; the designator apart
    QString am, pm;                 // empty when the locale's clock has 24 hours

    static LocaleForms fromLocale(const QLocale& locale);
    // A date typed in ISO form (yyyy-MM-dd) or the locale's own with a four-digit year; invalid
    // when the text is neither.
    QDate parseDate(const QString& text) const;
    // "H:mm", "H:mm:ss" or "H:mm:ss.f" with up to four decimals (the database keeps 1/10000 s),
    // with the locale's separators too, and with AM or PM on a twelve-hour clock. False when the
    // text is no time; else `units` holds it in 1/10000 s since midnight.
    bool parseTime(const QString& input, quint32* units) const;
    bool isDecimal(QChar c) const { return decimals.contains(c); }
    // `text` with the accepted decimal separator as a point; empty when it holds a character of
    // no number (a group separator) or two separators.
    QString canonicalNumber(const QString& text) const
    {
        QString out = text;
        for (QChar& c : out) {
            if (isDecimal(c))
                c = u'.';
            else if (c == u'.' || c == u',')
                return {};
        }
        return out;
    }
    // A number written with a point, shown with the locale's decimal separator.
    QString localNumber(QString text) const
    {
        if (decimal != u'.')
            text.replace(u'.', decimal);
        return text;
    }
};

