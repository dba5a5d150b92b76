// The settings' declarations: each value checked as declared, the drive letters, and no read of
// the environment anywhere in the program but the one room that declares them.
#include "support/EnvSetting.h"

#include "platform/Settings.h"

#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <QSet>
#include <gtest/gtest.h>

#include <optional>

// Checks the settings declarations from three sides: how a value is validated, what the list of
// declared settings contains, and whether other sources bypass them. The first test builds its own
// probe Setting, so the validation rules are exercised without touching a real one. The last test
// runs none of the program's code; it reads the source tree as text, so it needs the sources at
// PROJECT1_SOURCE_DIR when it runs.
TEST(SettingsTest, ValuesAreCheckedAsDeclared)
{
    using settings::Check;
    struct Case { Check check; const char* value; bool set; std::optional<int> number; };
    // A refused value looks the same as an unset one: isSet is false and number is empty. Integers
    // may have white space around them but no other text, and 99999999999 is refused because it
    // does not fit an int.
    const Case cases[] = {
        {Check::Text, nullptr, false, std::nullopt},
        {Check::Text, "", false, std::nullopt},
        {Check::Text, " a b ", true, std::nullopt},
        {Check::Bytes, "\xff\x01", true, std::nullopt},
        {Check::Integer, "3", true, 3},
        {Check::Integer, " 7\n", true, 7},
        {Check::Integer, "-4", true, -4},
        {Check::Integer, "0", true, 0},
        {Check::Integer, "3x", false, std::nullopt},
        {Check::Integer, "", false, std::nullopt},
        {Check::PositiveInteger, "15", true, 15},
        {Check::PositiveInteger, "0", false, std::nullopt},
        {Check::PositiveInteger, "-2", false, std::nullopt},
        {Check::PositiveInteger, "0x10", false, std::nullopt},
        {Check::PositiveInteger, "99999999999", false, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.value ? c.value : "(unset)") + " as check " + std::to_string(int(c.check)));
        const settings::Setting s("PROJECT1_SETTINGS_TEST_PROBE", settings::Audience::Test, c.check, "a probe", "none");
        EnvSetting env(s.name(), c.value);
        EXPECT_EQ(s.isSet(), c.set);
        EXPECT_EQ(s.number(), c.number);
        // An accepted value comes back byte for byte: " 7\n" reads as the number 7, yet bytes()
        // keeps the blank and the line break.
        EXPECT_EQ(s.bytes(), c.set ? QByteArray(c.value) : QByteArray());
    }
}

TEST(SettingsTest, EachNameIsDeclaredOnceAndDocumented)
{
    QSet<QByteArray> names;
    for (const settings::Setting* s : settings::all()) {
        EXPECT_FALSE(names.contains(s->name())) << s->name();
        names << s->name();
        EXPECT_GT(qstrlen(s->meaning()), 0u) << s->name();
        EXPECT_GT(qstrlen(s->byDefault()), 0u) << s->name();
    }
    // A sample from the declarations, to catch a setting that exists as an object but is left out
    // of all().
    for (const settings::Setting* s : {&settings::databasePassword, &settings::serverWaitSeconds, &settings::testUiTrace,
                                       &settings::display})
        EXPECT_TRUE(names.contains(s->name())) << s->name();
}

TEST(SettingsTest, DriveLettersCThroughZHaveASettingEach)
{
    struct Case { char16_t letter; const char* name; };
    const Case cases[] = {{u'c', "PROJECT1_DRIVE_C"}, {u'C', "PROJECT1_DRIVE_C"}, {u'd', "PROJECT1_DRIVE_D"},
                          {u'Z', "PROJECT1_DRIVE_Z"}, {u'a', nullptr},            {u'b', nullptr},
                          {u'1', nullptr},            {u'\u00e9', nullptr}};
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.letter));
        const settings::Setting* s = settings::drive(QChar(c.letter));
        // Null in the table means the letter has no setting: A, B, digits and accented letters.
        if (!c.name) {
            EXPECT_EQ(s, nullptr);
            continue;
        }
        ASSERT_NE(s, nullptr);
        EXPECT_STREQ(s->name(), c.name);
    }
}

TEST(SettingsTest, OnlyTheSettingsRoomReadsOrWritesTheEnvironment)
{
    // Any of the C library's, Qt's or the process's ways to the environment.
    const QRegularExpression access(QStringLiteral(
        "\\b(getenv|secure_getenv|setenv|unsetenv|putenv|clearenv|environ|qgetenv|qputenv|qunsetenv|"
        "qEnvironmentVariable\\w*|QProcessEnvironment)\\b"));
    QStringList readers;
    QDirIterator it(QStringLiteral(PROJECT1_SOURCE_DIR "/src"), {QStringLiteral("*.cpp"), QStringLiteral("*.h")},
                    QDir::Files, QDirIterator::Subdirectories);
    int files = 0;
    while (it.hasNext()) {
        const QString path = it.next();
        ++files;
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
        const QString text = QString::fromUtf8(file.readAll());
        // The raw text is searched, so even a comment that mentions one of these names counts as
        // an access.
        if (access.match(text).hasMatch())
            readers << path.mid(qstrlen(PROJECT1_SOURCE_DIR "/"));
    }
    // Guards against a walk that covers too little of the tree and would miss a reader.
    EXPECT_GT(files, 50);
    // QDirIterator promises no order; sorting keeps the failure text stable, and joining the paths
    // makes it name each offender.
    readers.sort();
    EXPECT_EQ(readers.join(QLatin1Char(' ')).toStdString(), "src/platform/Settings.cpp");
}
