/*
 * Converts between the bytes of a named character set and UTF-16 text. decode() turns a byte it
 * cannot read into an escape character, and encode() writes an escape as a single byte. UTF-8 is
 * handled by the routines here; for another page the constructor tries all 256 bytes and keeps the
 * results in a table, and longer sequences go through Qt's converters as they turn up. named()
 * builds each page once and shares it between threads, and ansi() picks the page the settings
 * name.
 */
#include "platform/CodePage.h"

#include <QHash>
#include <QStringDecoder>
#include <QStringEncoder>
#include <array>
#include <map>
#include <mutex>
#include <string>

namespace {

void appendCodePoint(QString& out, char32_t c)
{
    if (c > 0xFFFF) {
        out += QChar(QChar::highSurrogate(c));
        out += QChar(QChar::lowSurrogate(c));
    } else {
        out += QChar(char16_t(c));
    }
}

// One UTF-8 sequence at `p` (n bytes available): its code point and length, or 0 when it is none
// (overlong forms, surrogates and values past U+10FFFF are none).
int utf8Sequence(const unsigned char* p, qsizetype n, char32_t* c)
{
    const unsigned char b = p[0];
    if (b < 0x80) {
        *c = b;
        return 1;
    }
    int length;
    char32_t least;
    // C0, C1 and F5 to FF start no valid sequence. The masks keep the lead byte's payload bits,
    // and least is the smallest code point that needs this length.
    if (b >= 0xC2 && b <= 0xDF) { length = 2; least = 0x80; *c = b & 0x1F; }
    else if (b >= 0xE0 && b <= 0xEF) { length = 3; least = 0x800; *c = b & 0x0F; }
    else if (b >= 0xF0 && b <= 0xF4) { length = 4; least = 0x10000; *c = b & 0x07; }
    else return 0;
    if (n < length)
        return 0;
    // Each further byte adds six bits: E2 82 AC goes from 0x2 through 0x82 to U+20AC.
    for (int k = 1; k < length; ++k) {
        if ((p[k] & 0xC0) != 0x80)
            return 0;
        *c = (*c << 6) | (p[k] & 0x3F);
    }
    // least catches the overlong forms: E0 80 AF yields 0x2F, below 0x800, and is refused. *c has
    // been written by then, so a caller may use it only when the result is above 0.
    if (*c < least || *c > 0x10FFFF || (*c >= 0xD800 && *c <= 0xDFFF))
        return 0;
    return length;
}

int utf8Length(char32_t c)
{
    if (c >= 0xD800 && c <= 0xDFFF)
        return 0;  // a lone surrogate is no character
    return c < 0x80 ? 1 : c < 0x800 ? 2 : c < 0x10000 ? 3 : 4;
}

void appendUtf8(QByteArray& out, char32_t c)
{
    if (c < 0x80) {
        out += char(c);
    } else if (c < 0x800) {
        out += char(0xC0 | (c >> 6));
        out += char(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += char(0xE0 | (c >> 12));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    } else {
        out += char(0xF0 | (c >> 18));
        out += char(0x80 | ((c >> 12) & 0x3F));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    }
}

}  // namespace

// Joins a surrogate pair into one code point and sets *units to the number of units to advance. A
// surrogate without its partner comes back as it is, with one unit. i has to lie inside text.
char32_t CodePage::codePointAt(QStringView text, qsizetype i, int* units)
{
    const char16_t c = text[i].unicode();
    if (QChar::isHighSurrogate(c) && i + 1 < text.size() && QChar::isLowSurrogate(text[i + 1].unicode())) {
        *units = 2;
        return QChar::surrogateToUcs4(c, text[i + 1].unicode());
    }
    *units = 1;
    return c;
}

struct CodePage::Impl {
    QByteArray name;
    bool valid = true;
    bool utf8 = true;
    // Another page: what each byte is alone (-1: no character by itself, a lead byte or unused).
    std::array<qint32, 256> single{};
    bool multiByte = false;  // some byte only starts a longer sequence
    QHash<char32_t, unsigned char> singleOf;

    // One character made of exactly these bytes, which encodes back to the same bytes; else -1.
    qint64 probe(const char* p, qsizetype n) const
    {
        QStringDecoder decoder(name.constData(), QStringDecoder::Flag::Stateless);
        const QString s = decoder.decode(QByteArrayView(p, n));
        if (decoder.hasError() || s.isEmpty())
            return -1;
        int units = 0;
        const char32_t c = codePointAt(s, 0, &units);
        if (units != s.size() || QChar::isSurrogate(c))
            return -1;
        QStringEncoder encoder(name.constData(), QStringEncoder::Flag::Stateless);
        const QByteArray back = encoder.encode(QStringView(s));
        if (encoder.hasError() || back != QByteArrayView(p, n))
            return -1;
        return c;
    }

    // The bytes of character `c` (not an escape) in a page other than UTF-8; empty when none.
    QByteArray bytesOf(char32_t c) const
    {
        if (const auto it = singleOf.constFind(c); it != singleOf.constEnd())
            return QByteArray(1, char(it.value()));
        // When each of the 256 bytes is a character by itself, the table is complete and no
        // converter is needed.
        if (!multiByte)
            return {};
        QString s;
        appendCodePoint(s, c);
        QStringEncoder encoder(name.constData(), QStringEncoder::Flag::Stateless);
        const QByteArray bytes = encoder.encode(QStringView(s));
        // The bytes count only if probe() reads them back as the same character, so a substitute
        // written by the converter is refused.
        if (encoder.hasError() || bytes.isEmpty() || probe(bytes.constData(), bytes.size()) != qint64(c))
            return {};
        return bytes;
    }
};

CodePage::CodePage(const QByteArray& name) : d(std::make_unique<Impl>())
{
    d->name = name;
    const QStringDecoder probe(name.constData());
    d->valid = probe.isValid();
    // An unknown name falls back to UTF-8 handling, while isValid() reports false and name() still
    // returns the name as given.
    d->utf8 = !d->valid || qstrcmp(probe.name(), "UTF-8") == 0;
    if (d->utf8)
        return;
    for (int b = 0; b < 256; ++b) {
        const char byte = char(b);
        const qint64 c = d->probe(&byte, 1);
        d->single[size_t(b)] = qint32(c);
        if (c < 0)
            d->multiByte = true;
        else
            d->singleOf.insert(char32_t(c), static_cast<unsigned char>(b));
    }
}

CodePage::~CodePage() = default;

const CodePage& CodePage::ansi()
{
    // Every NONE value a view paints comes through here: while the setting names the page of the
    // last call, that page is taken without a lock, a lookup or a copy of the name.
    thread_local std::string lastName;
    thread_local const CodePage* lastPage = nullptr;
    const char* setting = settings::codePage.raw();
    const char* name = setting && *setting ? setting : "UTF-8";
    if (lastPage && lastName == name)
        return *lastPage;
    const CodePage& page = named(QByteArray(name));
    lastName = name;
    // The bare pointer can be kept because named() does not remove a page once it is built.
    lastPage = &page;
    return page;
}

const CodePage& CodePage::named(const QByteArray& name)
{
    static std::mutex mutex;
    static std::map<std::string, std::unique_ptr<CodePage>> pages;
    // The lock also covers the construction, so two threads asking for a new name get the same
    // page. The key is the exact spelling: two spellings of one character set make two pages.
    const std::lock_guard lock(mutex);
    std::unique_ptr<CodePage>& page = pages[name.toStdString()];
    if (!page)
        page = std::make_unique<CodePage>(name);
    return *page;
}

bool CodePage::isValid() const
{
    return d->valid;
}

QByteArray CodePage::name() const
{
    return d->name;
}

QString CodePage::decode(const char* data, qsizetype length) const
{
    const auto p = reinterpret_cast<const unsigned char*>(data);
    QString out;
    out.reserve(length);
    for (qsizetype i = 0; i < length;) {
        if (d->utf8) {
            char32_t c;
            const int n = utf8Sequence(p + i, length - i, &c);
            if (n > 0) {
                appendCodePoint(out, c);
                i += n;
                continue;
            }
        } else {
            if (const qint32 c = d->single[p[i]]; c >= 0) {
                appendCodePoint(out, char32_t(c));
                ++i;
                continue;
            }
            if (d->multiByte) {
                qint64 c = -1;
                int n = 2;
                // Tries 2, 3, then 4 bytes and takes the shortest sequence that is one character.
                // n is stepped once more after a hit, so a match of 2 bytes leaves n at 3 and the
                // advance is n - 1.
                for (; n <= 4 && i + n <= length && c < 0; ++n)
                    c = d->probe(data + i, n);
                if (c >= 0) {
                    appendCodePoint(out, char32_t(c));
                    i += n - 1;
                    continue;
                }
            }
        }
        // Only one byte is escaped and reading resumes at the next: 41 FF 42 in UTF-8 gives A, an
        // escape and B.
        appendCodePoint(out, escapeOf(p[i]));
        ++i;
    }
    return out;
}

// Appends to *out, all or nothing: at the first character the page cannot hold, *out is cut back
// to its former length and the result is false.
bool CodePage::encode(QStringView text, QByteArray* out) const
{
    const qsizetype start = out->size();
    for (qsizetype i = 0; i < text.size();) {
        int units = 0;
        const char32_t c = codePointAt(text, i, &units);
        i += units;
        if (const int byte = escapedByte(c); byte >= 0) {
            *out += char(byte);
        } else if (d->utf8) {
            if (!utf8Length(c)) {
                out->truncate(start);
                return false;
            }
            appendUtf8(*out, c);
        } else {
            const QByteArray bytes = d->bytesOf(c);
            if (bytes.isEmpty()) {
                out->truncate(start);
                return false;
            }
            *out += bytes;
        }
    }
    return true;
}

// Gives the number of bytes encode() would append for this character; 0 means that encode() would
// fail on it.
int CodePage::byteCount(char32_t c) const
{
    if (escapedByte(c) >= 0)
        return 1;
    if (d->utf8)
        return utf8Length(c);
    return int(d->bytesOf(c).size());
}
