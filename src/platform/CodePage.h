#pragma once
// The ANSI code page: how text of character set NONE (bytes with no declared character set) is
// shown and typed. A Windows program shows such bytes in the machine's ANSI code page; here
// PROJECT1_CODE_PAGE names it (e.g. windows-1250), UTF-8 by default.
//
// Decoding is reversible: a byte that is no character of the page (a stray byte in UTF-8 text)
// becomes a lone low surrogate U+DC00..U+DCFF standing for that byte (as Python's
// "surrogateescape" does), and encoding turns it back
// into the same byte. So bytes the user did not change go back exactly as they came, even when
// other characters of the same value were edited.

#include "platform/Settings.h"

#include <QByteArray>
#include <QString>
#include <QStringView>
#include <memory>

class CodePage {
public:
    // The page named `name` as Qt's converters know it ("UTF-8", "windows-1250", "ISO-8859-2").
    // An unknown name gives an invalid page, which decodes and encodes as UTF-8.
    explicit CodePage(const QByteArray& name);
    ~CodePage();
    CodePage(const CodePage&) = delete;
    CodePage& operator=(const CodePage&) = delete;

    // The page PROJECT1_CODE_PAGE names now (UTF-8 when unset or empty). Pages are made once per
    // name and live until the process ends.
    static const CodePage& ansi();
    // The page `name` names (one made per name, living until the process ends): e.g. the
    // character set of a column, to know which characters it can hold.
    static const CodePage& named(const QByteArray& name);
    // The setting's name, for messages.
    static const char* settingName() { return settings::codePage.name(); }

    bool isValid() const;
    QByteArray name() const;  // as given

    QString decode(const char* data, qsizetype length) const;
    QString decode(const QByteArray& bytes) const { return decode(bytes.constData(), bytes.size()); }
    // Appends the bytes of `text` to `out`; false (and `out` as it was) when the page cannot hold
    // one of its characters.
    bool encode(QStringView text, QByteArray* out) const;
    // The bytes character `c` takes in the page (an escaped byte: 1); 0 when the page cannot hold it.
    int byteCount(char32_t c) const;

    // The code point at `i` of `text` (a surrogate pair as one, a lone surrogate such as an
    // escaped byte as itself) and how many UTF-16 units it takes.
    static char32_t codePointAt(QStringView text, qsizetype i, int* units);

    // The character that stands for an undecodable byte, and back (-1 for any other character).
    static char32_t escapeOf(unsigned char byte) { return 0xDC00u + byte; }
    static int escapedByte(char32_t c) { return c >= 0xDC00u && c <= 0xDCFFu ? int(c - 0xDC00u) : -1; }

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};
