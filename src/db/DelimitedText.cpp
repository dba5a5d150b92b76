/*
 * Appends records to a caller's string and scans tab-separated text back into cells in one forward
 * pass. Both directions share a convention: quotes alone tell an empty text from a null. No state
 * is kept between calls, and malformed quoting is read as plain text instead of failing.
 */
#include "db/DelimitedText.h"

namespace {

bool needsQuotes(const QString& text, QChar delimiter)
{
    for (const QChar c : text)
        if (c == delimiter || c == QLatin1Char('"') || c == QLatin1Char('\n') || c == QLatin1Char('\r'))
            return true;
    return false;
}

} // namespace

void appendRecord(QString& out, const std::vector<TextCell>& cells, TextDelimiter delimiter)
{
    const QChar sep = delimiter == TextDelimiter::Comma ? QLatin1Char(',') : QLatin1Char('\t');
    bool first = true;
    for (const TextCell& cell : cells) {
        if (!first)
            out += sep;
        // Cleared before the null check, so a leading null still gets its separator: null, then
        // "a", gives ",a".
        first = false;
        if (cell.null)
            continue;
        if (cell.text.isEmpty() || needsQuotes(cell.text, sep)) {
            out += QLatin1Char('"');
            for (const QChar c : cell.text) {
                if (c == QLatin1Char('"'))
                    out += QLatin1Char('"');
                out += c;
            }
            out += QLatin1Char('"');
        } else {
            out += cell.text;
        }
    }
    out += delimiter == TextDelimiter::Comma ? QStringLiteral("\r\n") : QStringLiteral("\n");
}

std::vector<std::vector<TextCell>> parseTabSeparated(const QString& text)
{
    std::vector<std::vector<TextCell>> rows;
    std::vector<TextCell> row;
    const qsizetype n = text.size();
    qsizetype i = 0;
    // Length of the line end at `at`, or 0 if there is none; a lone "\r" is ordinary text.
    auto lineEndAt = [&](qsizetype at) {
        if (at < n && text[at] == QLatin1Char('\n'))
            return 1;
        if (at + 1 < n && text[at] == QLatin1Char('\r') && text[at + 1] == QLatin1Char('\n'))
            return 2;
        return 0;
    };
    while (i < n) {
        TextCell cell;
        if (text[i] == QLatin1Char('"')) {
            // Quoted: up to the quote that is not doubled.
            qsizetype j = i + 1;
            bool closed = false;
            while (j < n) {
                if (text[j] == QLatin1Char('"')) {
                    if (j + 1 < n && text[j + 1] == QLatin1Char('"')) {
                        cell.text += QLatin1Char('"');
                        j += 2;
                        continue;
                    }
                    closed = true;
                    ++j;
                    break;
                }
                cell.text += text[j++];
            }
            // The closing quote must end the field. For `"a"b` it does not, and since `i` still
            // stands on the opening quote, the fallback rereads the field with its quotes.
            if (closed && (j == n || text[j] == QLatin1Char('\t') || lineEndAt(j))) {
                i = j;
            } else {
                // Not a quoted field after all: the text up to the delimiter as it stands.
                cell.text.clear();
                while (i < n && text[i] != QLatin1Char('\t') && !lineEndAt(i))
                    cell.text += text[i++];
            }
        } else {
            while (i < n && text[i] != QLatin1Char('\t') && !lineEndAt(i))
                cell.text += text[i++];
            cell.null = cell.text.isEmpty();
        }
        row.push_back(std::move(cell));
        if (i < n && text[i] == QLatin1Char('\t')) {
            ++i;
            // After a tab that ends the text the loop stops, so the empty last field is added
            // here: "a\t" gives "a" and a null.
            if (i == n)
                row.push_back(TextCell{QString(), true});
            continue;
        }
        i += lineEndAt(i);
        rows.push_back(std::move(row));
        row.clear();
    }
    // Reached with cells only when the text ended in a tab; other rows were stored in the loop.
    if (!row.empty())
        rows.push_back(std::move(row));
    return rows;
}
