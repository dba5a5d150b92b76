// The C library's locale that the program keeps under a user's Turkish locale: the character
// classes and number format of "C" (so the Firebird client reads "dir_secDb" in its configuration
// as the upper case "DIR_SECDB" it means), while the user's other categories stay. Checked in a
// child process made for it, as the locale is the whole process's.
#include "platform/CLocale.h"
#include "support/CompiledLocale.h"

#include <QElapsedTimer>
#include <QThread>
#include <gtest/gtest.h>

#include <cctype>
#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// What the child found, by its exit code.
enum Finding : int {
    Neutral = 0,
    TurkishMissing = 10,
    TurkishNotInForce,  // the locale was loaded, yet 'i' still upper-cases to 'I': no test
    StillTurkishCase,
    StillDecimalComma,
    MessagesChanged,
};

int checkInChild(const QByteArray& locales)
{
    setenv("LOCPATH", locales.constData(), 1);
    // What QApplication does on Unix: the C library takes the user's locale.
    if (!std::setlocale(LC_ALL, "tr_TR.UTF-8"))
        return TurkishMissing;
    char number[16];
    std::snprintf(number, sizeof number, "%.1f", 1.5);
    if (std::toupper('i') == 'I' || std::strcmp(number, "1,5") != 0)
        return TurkishNotInForce;
    keepNeutralCLocale();
    if (std::toupper('i') != 'I' || std::tolower('I') != 'i' || !std::isupper('I'))
        return StillTurkishCase;
    std::snprintf(number, sizeof number, "%.1f", 1.5);
    if (std::strcmp(number, "1.5") != 0)
        return StillDecimalComma;
    if (std::strcmp(std::setlocale(LC_MESSAGES, nullptr), "tr_TR.UTF-8") != 0)
        return MessagesChanged;
    return Neutral;
}

}  // namespace

TEST(CLocaleTest, TurkishUserLocaleLeavesTheCLibraryNeutralCharacterClassesAndNumbers)
{
    QString why;
    const QString locales = compiledLocaleFolder(QStringLiteral("tr_TR.UTF-8"), &why);
    ASSERT_FALSE(locales.isEmpty()) << why.toStdString();
    const QByteArray folder = locales.toLocal8Bit();
    const pid_t child = fork();
    ASSERT_NE(child, -1);
    if (child == 0)
        _exit(checkInChild(folder));  // no exit handlers: the child ends here
    int status = 0;
    QElapsedTimer clock;
    clock.start();
    pid_t done = 0;
    while ((done = waitpid(child, &status, WNOHANG)) == 0 && clock.elapsed() < 60000)
        QThread::msleep(20);
    if (done == 0) {
        kill(child, SIGKILL);
        waitpid(child, &status, 0);
        FAIL() << "the child did not end";
    }
    ASSERT_TRUE(WIFEXITED(status));
    const char* const findings[] = {"", "tr_TR.UTF-8 could not be loaded", "the Turkish locale was not in force",
                                    "the character classes are still Turkish", "numbers still have a decimal comma",
                                    "the messages' locale was changed too"};
    const int code = WEXITSTATUS(status);
    EXPECT_EQ(code, int(Neutral)) << (code >= TurkishMissing && code <= MessagesChanged ? findings[code - TurkishMissing + 1]
                                                                                        : "unexpected exit code");
}
