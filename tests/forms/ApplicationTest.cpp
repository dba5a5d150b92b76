// The application object: the error display and its text rule, EAbort silence, the start-up
// error text, and the creation of a module that fails.
#include "support/BoxWatcher.h"

#include "forms/Application.h"
#include "forms/ErrorGuard.h"
#include "forms/Form.h"
#include "platform/Title.h"
#include "rtl/Exception.h"

#include <QRegularExpression>
#include <QTest>
#include <gtest/gtest.h>

// Each test builds its own TApplication and drives one of its error paths directly, through
// showException, runGuarded, startupErrorText or createForm. Where a box is of interest, a
// BoxWatcher is set up before the error is raised and asked afterwards what it saw. The display
// and the start-up text get separate tables because their period rules differ: "Stop!" stays as it
// is in the first and becomes "Stop!." in the second.
PROJECT1_EXCEPTION(ETestAbort, EAbort)

// A window class that has no description.
class TNoDescriptionForm : public TForm {
    Q_OBJECT
public:
    using TForm::TForm;
    // Counting in the destructor lets a test see the destruction without touching the dead object.
    // The counter is static and outlives a test, so it has to be reset before use.
    ~TNoDescriptionForm() override { ++destroyed; }
    static inline int destroyed = 0;
};

TEST(ErrorDisplayTest, PeriodRuleCaptionIconButtonAndModality)
{
    struct Case { const char* message; const char* shown; };
    // A period is added after a letter, a digit or a question mark, so "error code 5" gains one,
    // while other closing punctuation, a trailing space or newline and an empty message stay
    // unchanged.
    const Case cases[] = {
        {"Connection failed", "Connection failed."},
        {"error code 5", "error code 5."},
        {"Delete record?", "Delete record?."},
        {"Done.", "Done."},
        {"Stop!", "Stop!"},
        {"a list,", "a list,"},
        {"(see above)", "(see above)"},
        {"trailing space ", "trailing space "},
        {"two lines\n", "two lines\n"},
        {"", ""},
    };
    TApplication app;
    QWidget owner;
    owner.show();
    owner.activateWindow();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        // A new watcher for each message keeps the box of the previous case from satisfying this
        // one.
        BoxWatcher watcher;
        app.showException(Exception(QString::fromLatin1(c.message)));
        const SeenBox& box = watcher.box();
        ASSERT_TRUE(box.seen);
        EXPECT_EQ(box.text.toStdString(), c.shown);
        EXPECT_EQ(box.title, applicationTitleFromPath(QCoreApplication::applicationFilePath()));
        EXPECT_EQ(box.icon, QMessageBox::Critical);
        EXPECT_EQ(box.buttons.size(), 1);
        EXPECT_EQ(box.modality, Qt::ApplicationModal);
    }
}

TEST(ErrorDisplayTest, ErrorsEscapingHandlersReachTheDisplayAndAbortIsSilent)
{
    TApplication app;
    {
        BoxWatcher watcher;
        // False tells that the callable threw; the exception itself must not leave runGuarded.
        EXPECT_FALSE(runGuarded([] { throw Exception(QStringLiteral("Table unknown")); }));
        EXPECT_TRUE(watcher.box().seen);
        EXPECT_EQ(watcher.box().text, "Table unknown.");
    }
    // The two lambdas have different types, so std::function gives the list one element type.
    for (const auto& raise : {std::function<void()>([] { throw EAbort(QStringLiteral("quiet")); }),
                              std::function<void()>([] { throw ETestAbort(QStringLiteral("quiet too")); })}) {
        BoxWatcher watcher;
        EXPECT_FALSE(runGuarded(raise));
        QTest::qWait(30);  // time for a box to come up, were one shown
        EXPECT_FALSE(watcher.box().seen);
        EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    }
}

TEST(ErrorDisplayTest, MouseCaptureIsReleasedEvenForAbort)
{
    TApplication app;
    QWidget w;
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    w.grabMouse();
    // Without a grab proven here, the null grabber after showException would show nothing.
    ASSERT_EQ(QWidget::mouseGrabber(), &w);
    app.showException(EAbort(QString()));
    EXPECT_EQ(QWidget::mouseGrabber(), nullptr);
}

TEST(ApplicationTest, StartupErrorText)
{
    const EResNotFound error(QStringLiteral("Resource TForm9 not found"));
    const QString text = TApplication::startupErrorText(error);
    const QString exe = QFileInfo(QCoreApplication::applicationFilePath()).fileName();
    // The file name is escaped because characters such as a dot have a meaning of their own in the
    // pattern.
    const QRegularExpression pattern(
        QStringLiteral("^Exception EResNotFound in module %1 at [0-9A-F]{8}\\.\nResource TForm9 not found\\.\n$")
            .arg(QRegularExpression::escape(exe)));
    EXPECT_TRUE(pattern.match(text).hasMatch()) << text.toStdString();
    // The address lies inside this executable, not an absolute address.
    const QString address = text.section(QLatin1String(" at "), 1).left(8);
    // Eight digits could reach FFFFFFFF; the limit lets 0FFFFFFF pass and stops 10000000.
    EXPECT_LT(address.toULongLong(nullptr, 16), 0x10000000ull);

    // The start-up box has its own period rule: only a final period stops one being added.
    const struct {
        const char* message;
        const char* shown;
    } cases[] = {
        {"Already said.", "Already said."}, {"Stop!", "Stop!."}, {"x)", "x)."}, {"x ", "x ."},
        {"Why?", "Why?."}, {"lib", "lib."}, {"", ""},
    };
    for (const auto& c : cases) {
        const QString text = TApplication::startupErrorText(Exception(QString::fromLatin1(c.message)));
        // The leading newline pins the whole last line: "lib" must end the text as a line "lib.",
        // and an empty message leaves an empty line without a period.
        EXPECT_TRUE(text.endsWith(QLatin1Char('\n') + QString::fromLatin1(c.shown) + QLatin1Char('\n')))
            << c.message << " -> " << text.toStdString();
    }
}

TEST(ApplicationTest, FailedCreationDestroysTheModuleAndResetsTheReference)
{
    TApplication app;
    TNoDescriptionForm* reference = nullptr;
    TNoDescriptionForm::destroyed = 0;
    try {
        app.createForm(reference);
        ADD_FAILURE() << "no error";
    } catch (const EResNotFound& e) {
        EXPECT_EQ(e.message(), "Resource TNoDescriptionForm not found");
    }
    EXPECT_EQ(reference, nullptr);
    // Exactly one destruction shows that the form had been constructed before the error and was
    // not deleted twice.
    EXPECT_EQ(TNoDescriptionForm::destroyed, 1);
    // A form left in this list would be a dangling pointer by now.
    EXPECT_TRUE(app.components().empty());
    EXPECT_EQ(app.mainForm(), nullptr);
}

#include "ApplicationTest.moc"
