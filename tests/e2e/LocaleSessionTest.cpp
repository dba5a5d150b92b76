// The real Project1 under a Turkish locale, where the C library's upper case of 'i' is not 'I':
// the client library reads its configuration with the C character classes, and once failed on
// its first line ("databases.conf: illegal line"). Opened, edited and closed through the embedded
// engine and through the server, the row is committed and no error box appears. The locale is
// made for the run with localedef into a folder of its own (LOCPATH), so no system locale is
// needed. (A sanitizer build cannot show the old failure here: the sanitizer's own strcasecmp
// ignores the locale. PlatformTest checks the C library's locale the program leaves itself.)
#include "e2e/Session.h"
#include "support/CompiledLocale.h"

#include <gtest/gtest.h>

using namespace e2e;

namespace {

class TurkishLocaleTest : public testing::TestWithParam<bool> {};

TEST_P(TurkishLocaleTest, OpensEditsAndCommits)
{
    const bool throughServer = GetParam();
    if (throughServer && !fbtest::serverAvailable())
        GTEST_SKIP() << "no loopback Firebird server";
    QString why;
    const QString locales = compiledLocaleFolder(QStringLiteral("tr_TR.UTF-8"), &why);
    ASSERT_FALSE(locales.isEmpty()) << why.toStdString();
    {
        // The locale is the real thing: its upper case of 'i' is no 'I' (tr, byte by byte, as
        // the client library's configuration reader goes). Asked of a process of its own: the C
        // library keeps a little of a locale loaded through LOCPATH for good.
        QProcess upper;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("LOCPATH"), locales);
        env.insert(QStringLiteral("LC_ALL"), QStringLiteral("tr_TR.UTF-8"));
        upper.setProcessEnvironment(env);
        upper.start(QStringLiteral("tr"), {QStringLiteral("[:lower:]"), QStringLiteral("[:upper:]")});
        upper.write("id");
        upper.closeWriteChannel();
        ASSERT_TRUE(upper.waitForFinished(30000));
        EXPECT_EQ(upper.readAllStandardOutput(), QByteArray("iD"));
    }

    const SampleDatabase database(throughServer);
    ASSERT_TRUE(database.valid()) << database.error().toStdString();
    fbtest::Rows expected = database.countryRows();
    ASSERT_EQ(expected.size(), 16u);
    expected[0][1] = QStringLiteral("Lira");

    VirtualDisplay display;
    ASSERT_FALSE(display.name().isEmpty()) << "no virtual display";
    const QString d = display.name();
    QProcess app;
    QProcessEnvironment env = database.environment(d);
    env.insert(QStringLiteral("LOCPATH"), locales);
    env.insert(QStringLiteral("LANG"), QStringLiteral("tr_TR.UTF-8"));
    env.insert(QStringLiteral("LC_ALL"), QStringLiteral("tr_TR.UTF-8"));
    env.insert(QStringLiteral("PROJECT1_TEST_UI_TRACE"), QStringLiteral("1"));
    app.setProcessEnvironment(env);
    ErrorOutput output(app);
    const QString win = startAndFocus(app, d);
    ASSERT_FALSE(win.isEmpty()) << "Project1 did not start, or its window did not show";
    ASSERT_TRUE(openAtFirstCurrency(d, output, 60000)) << output.text();
    ASSERT_TRUE(typeAndPost(d, output, QStringLiteral("Lira"), 60000)) << output.text();
    sendCloseRequest(d, win.toULong());
    const bool ended = endsWithin(app, 60000);
    const std::string err = output.text();
    ASSERT_TRUE(ended) << "Project1 did not end\n" << err;
    EXPECT_EQ(app.exitCode(), 0) << err;
    EXPECT_EQ(err.find("message box shown"), std::string::npos) << err;
    EXPECT_EQ(err.find("illegal line"), std::string::npos) << err;
    EXPECT_EQ(database.countryRows(), expected);
}

INSTANTIATE_TEST_SUITE_P(Locale, TurkishLocaleTest, testing::Values(false, true),
                         [](const testing::TestParamInfo<bool>& info) { return info.param ? "Server" : "Embedded"; });

}  // namespace
