/*
 * Turns a locale's short date and time formats into the patterns, separators and character sets by
 * which typed dates and times are judged. fromLocale() cuts each format into letter runs with
 * formatRuns() and builds its patterns from the text between them. parseDate() and parseTime()
 * then match text against those patterns and check the ranges. A date format that doesn't fit the
 * expected shape leaves localeDate empty, and then ISO dates alone are read. Neither parser raises
 * an error: the result tells whether the text could be read.
 */
#include "db/LocaleForms.h"

#include <QLocale>
#include <vector>

namespace {
// The letters of a format such as "dd.MM.yy" in runs ('d', 'M', 'y'), each with the text before it.
struct FormatRun {
    QChar letter;
    QString before;
};

// "d. M. yyyy" gives d with nothing before it, then M and y each with ". " before them. Letters
// inside quotes count as separator text and start no run; text after the last letter is dropped.
std::vector<FormatRun> formatRuns(const QString& format)
{
    std::vector<FormatRun> runs;
    QString pending;
    bool quoted = false;
    for (qsizetype i = 0; i < format.size(); ++i) {
        const QChar c = format.at(i);
        if (c == u'\'') {
            quoted = !quoted;
            continue;
        }
        if (!quoted && c.isLetter()) {
            // The same letter again extends its run only when nothing stands between the two, so
            // "dd" is one run.
            if (runs.empty() || runs.back().letter != c || !pending.isEmpty())
                runs.push_back({c, pending});
            pending.clear();
            continue;
        }
        pending += c;
    }
    return runs;
}

} // namespace

LocaleForms LocaleForms::fromLocale(const QLocale& locale)
{
    LocaleForms forms;
    const QString point = locale.decimalPoint();
    const QString group = locale.groupSeparator();
    if (point.size() == 1)
        forms.decimal = point.at(0);
    forms.decimals = forms.decimal;
    // With a decimal comma and a point for grouping, only the comma is accepted; where a space
    // groups the digits, both are.
    for (const QChar other : {QChar(u'.'), QChar(u',')})
        if (other != forms.decimal && group != QString(other))
            forms.decimals += other;

    // The locale's short date: three runs of d, M and y with a separator between them.
    const std::vector<FormatRun> date = formatRuns(locale.dateFormat(QLocale::ShortFormat));
    if (date.size() == 3) {
        QString pattern = QStringLiteral("^");
        QChar separator;
        bool complete = true;
        for (size_t i = 0; i < date.size(); ++i) {
            const QString between = date[i].before.trimmed();
            if (i > 0) {
                // A separator must be one character that is no letter or digit; a format with
                // words between its parts keeps ISO only.
                if (between.size() != 1 || between.at(0).isLetterOrNumber())
                    complete = false;
                else
                    separator = between.at(0);
                // Blanks around a separator are optional, so "18.12.2026" fits a format written
                // with ". ".
                pattern += QStringLiteral(" *") + QRegularExpression::escape(between) + QStringLiteral(" *");
            }
            switch (date[i].letter.unicode()) {
            case u'd': pattern += QStringLiteral("(?<day>[0-9]{1,2})"); break;
            case u'M': pattern += QStringLiteral("(?<month>[0-9]{1,2})"); break;
            // Four digits are required even where the format itself has "yy".
            case u'y': pattern += QStringLiteral("(?<year>[0-9]{4})"); break;
            default: complete = false;
            }
        }
        // A separator after the last part ("2026. 12. 18.") may be typed or left out.
        pattern += QStringLiteral(" *(?:") + QRegularExpression::escape(QString(separator)) + QStringLiteral(")?$");
        // Year-month-day with hyphens is already read by the ISO pattern in parseDate().
        const bool iso = separator == u'-' && date[0].letter == u'y' && date[1].letter == u'M';
        if (complete && !separator.isNull() && !iso) {
            forms.localeDate.setPattern(pattern);
            forms.dateCharacters += separator;
            if (locale.dateFormat(QLocale::ShortFormat).contains(u' '))
                forms.dateCharacters += u' ';
        }
    }

    // The locale's clock: the separator after the hours, and AM/PM when its format has them.
    const QString timeFormat = locale.timeFormat(QLocale::ShortFormat);
    QString timeSeparators = QStringLiteral(":");
    const std::vector<FormatRun> time = formatRuns(timeFormat);
    if (time.size() >= 2 && (time[0].letter == u'H' || time[0].letter == u'h')) {
        const QString between = time[1].before.trimmed();
        if (between.size() == 1 && !between.at(0).isLetterOrNumber() && between.at(0) != u':')
            timeSeparators += between.at(0);
    }
    QString fractions;
    // A character that separates hours from minutes cannot also start the fraction: "H.mm" with a
    // decimal comma gives ":." as separators and "," for the fraction.
    for (const QChar c : QString(QStringLiteral(".")) + forms.decimal)
        if (!timeSeparators.contains(c) && !fractions.contains(c))
            fractions += c;
    if (timeFormat.contains(u'A') || timeFormat.contains(u'a')) {
        forms.am = locale.amText();
        forms.pm = locale.pmText();
        forms.timeCharacters += u' ';
        for (const QString& designator : {forms.am, forms.pm, QStringLiteral("AMPMampm")})
            for (const QChar c : designator)
                if (!c.isSpace() && !forms.timeCharacters.contains(c))
                    forms.timeCharacters += c;
    }
    for (const QChar c : timeSeparators + fractions)
        if (!forms.timeCharacters.contains(c))
            forms.timeCharacters += c;
    const QString sep = QLatin1Char('[') + QRegularExpression::escape(timeSeparators) + QLatin1Char(']');
    const QString frac = QLatin1Char('[') + QRegularExpression::escape(fractions) + QLatin1Char(']');
    // Groups 1 to 4 are hours, minutes, seconds and fraction. A fraction is possible only after
    // seconds.
    forms.time.setPattern(QStringLiteral("^([0-9]{1,2})%1([0-9]{2})(?:%1([0-9]{2})(?:%2([0-9]{1,4}))?)?$").arg(sep, frac));
    return forms;
}

QDate LocaleForms::parseDate(const QString& text) const
{
    static const QRegularExpression iso(QStringLiteral("^([0-9]{4})-([0-9]{1,2})-([0-9]{1,2})$"));
    const QRegularExpressionMatch m = iso.match(text);
    // Text in ISO form is decided here: 2026-02-30 gives an invalid QDate and is not tried in the
    // locale's form.
    if (m.hasMatch())
        return QDate(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
    // A default-made QRegularExpression is valid and its empty pattern matches any text, so the
    // pattern has to be tested too.
    if (!localeDate.isValid() || localeDate.pattern().isEmpty())
        return {};
    const QRegularExpressionMatch local = localeDate.match(text);
    if (!local.hasMatch())
        return {};
    return QDate(local.captured(u"year").toInt(), local.captured(u"month").toInt(), local.captured(u"day").toInt());
}

bool LocaleForms::parseTime(const QString& input, quint32* units) const
{
    QString text = input.trimmed();
    int designator = 0;  // 1: AM, 2: PM
    if (!am.isEmpty()) {
        const std::pair<QString, int> designators[] = {{am, 1}, {pm, 2}, {QStringLiteral("AM"), 1}, {QStringLiteral("PM"), 2}};
        for (const auto& [name, which] : designators) {
            // Every text ends with an empty string, so an empty designator would match whatever
            // was typed.
            if (!name.isEmpty() && text.endsWith(name, Qt::CaseInsensitive)) {
                text = text.chopped(name.size()).trimmed();
                designator = which;
                break;
            }
        }
    }
    const QRegularExpressionMatch m = time.match(text);
    if (!m.hasMatch())
        return false;
    int h = m.captured(1).toInt();
    const int min = m.captured(2).toInt(), sec = m.captured(3).isEmpty() ? 0 : m.captured(3).toInt();
    if (designator != 0) {
        if (h < 1 || h > 12)
            return false;
        // 12 AM becomes 0, 12 PM stays 12 and 3 PM becomes 15.
        h = h % 12 + (designator == 2 ? 12 : 0);
    }
    if (h > 23 || min > 59 || sec > 59)
        return false;
    // The digits are padded on the right: "25" becomes 2500 units. So 07:05:09.25 is 25509 * 10000
    // + 2500 = 255092500; `units` is written only on success.
    const quint32 fraction = m.captured(4).isEmpty() ? 0 : m.captured(4).leftJustified(4, QLatin1Char('0')).toUInt();
    *units = quint32((h * 3600 + min * 60 + sec)) * 10000 + fraction;
    return true;
}
