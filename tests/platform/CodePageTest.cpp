// The ANSI code page: bytes read as its characters, and every byte sequence, even one that is no
// text of the page, encoded back to exactly the same bytes.
#include "platform/CodePage.h"
#include "support/EnvSetting.h"

#include <gtest/gtest.h>

namespace {
// Gives the expected text for a byte the page cannot read: one QChar holding its escape. The
// narrowing to char16_t keeps it whole only while escapes lie below U+10000.
QString escaped(unsigned char byte)
{
    return QString(QChar(char16_t(CodePage::escapeOf(byte))));
}
}  // namespace

TEST(CodePageTest, DecodesReversibly)
{
    struct Case {
        const char* page;
        QByteArray bytes;
        QString shown;
    };
    // ED B2 9A is U+DC9A, the escape of 9A, written out as UTF-8. Read as that one character it
    // would encode back to the single byte 9A, so each of the three bytes needs its own escape.
    const std::vector<Case> cases = {
        {"UTF-8", "A\xC5\xBD\xF0\x9F\x98\x80", QString::fromUtf8("AŽ\xF0\x9F\x98\x80")},
        {"UTF-8", "A\x9A" "b", "A" + escaped(0x9A) + "b"},
        {"UTF-8", "\xC5", escaped(0xC5)},                          // cut short
        {"UTF-8", "\xC0\xAF", escaped(0xC0) + escaped(0xAF)},      // overlong '/'
        {"UTF-8", "\xED\xB2\x9A", escaped(0xED) + escaped(0xB2) + escaped(0x9A)},  // an encoded escape
        {"UTF-8", "\xF4\x90\x80\x80", escaped(0xF4) + escaped(0x90) + escaped(0x80) + escaped(0x80)},  // past U+10FFFF
        {"UTF-8", QByteArray("a\0b", 3), QString::fromLatin1("a\0b", 3)},
        {"windows-1250", "A\x9A\x8E", QString::fromUtf8("AšŽ")},
        {"windows-1250", "\x81\x98", QString::fromUtf8("\xC2\x81\xC2\x98")},  // unassigned: C1 controls, kept
        {"Shift_JIS", "a\x88\xEA", QString::fromUtf8("a一")},
        {"Shift_JIS", "a\x88", "a" + escaped(0x88)},              // a lead byte alone
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.page) + " " + c.bytes.toHex().toStdString());
        const CodePage page(c.page);
        ASSERT_TRUE(page.isValid());
        const QString shown = page.decode(c.bytes);
        EXPECT_EQ(shown, c.shown);
        QByteArray back;
        // What goes back in is the decoded text itself, not the expected one, so the round trip is
        // checked even where the text differs.
        EXPECT_TRUE(page.encode(shown, &back));
        EXPECT_EQ(back.toHex(), c.bytes.toHex());
    }
}

TEST(CodePageTest, BytesEachCharacterTakesAndWhatThePageCannotHold)
{
    struct Case {
        const char* page;
        char32_t c;
        int bytes;  // 0: the page cannot hold it
    };
    // A lone surrogate such as U+D800 has no UTF-8 form and counts 0, yet an escape counts 1,
    // because it stands for the one raw byte it came from.
    const std::vector<Case> cases = {
        {"UTF-8", U'A', 1}, {"UTF-8", U'Ž', 2}, {"UTF-8", U'一', 3}, {"UTF-8", U'\U0001F600', 4},
        {"UTF-8", 0xD800, 0}, {"UTF-8", CodePage::escapeOf(0x9A), 1},
        {"windows-1250", U'Ž', 1}, {"windows-1250", U'一', 0}, {"windows-1250", U'\U0001F600', 0},
        {"windows-1250", CodePage::escapeOf(0x9A), 1}, {"Shift_JIS", U'一', 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.page) + " U+" + std::to_string(unsigned(c.c)));
        const CodePage page(c.page);
        EXPECT_EQ(page.byteCount(c.c), c.bytes);
        // The leading x can always be encoded, so a refusal comes after a good character and would
        // show any half-written output.
        QString text = "x";
        text += QString::fromUcs4(&c.c, 1);
        // Encoding appends: 4 bytes of "kept", 1 for x, then the character, so Ž in UTF-8 ends at
        // 7. Refused text must leave the 4.
        QByteArray out = "kept";
        EXPECT_EQ(page.encode(text, &out), c.bytes > 0);
        EXPECT_EQ(out.size(), c.bytes > 0 ? 5 + c.bytes : 4) << "a refused text leaves nothing behind";
    }
}

// All three settings are tried in one process, so ansi() has to follow the setting's present value
// and not keep the page of its first call. The blocks end one EnvSetting before the next begins.
TEST(CodePageTest, TheSettingNamesThePage)
{
    {
        EnvSetting unset(CodePage::settingName(), nullptr);
        EXPECT_EQ(CodePage::ansi().decode("\xC5\xA1"), QString::fromUtf8("š"));
    }
    {
        EnvSetting cp1250(CodePage::settingName(), "windows-1250");
        EXPECT_EQ(CodePage::ansi().decode("\x9A"), QString::fromUtf8("š"));
    }
    // An unknown name must give an invalid page, not quietly fall back to the page used when
    // nothing is set.
    EnvSetting unknown(CodePage::settingName(), "no-such-page");
    EXPECT_FALSE(CodePage::ansi().isValid());
}
