#include "forms/Application.h"

#include "forms/ErrorGuard.h"
#include "forms/Form.h"
#include "forms/MessageBox.h"
#include "forms/ServerWaitUi.h"
#include "platform/ScreenDensity.h"
#include "platform/Title.h"
#include "rtl/DescriptionLoader.h"
#include "rtl/Exception.h"
#include "rtl/ServerWait.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QMessageBox>
#include <QSocketNotifier>
#include <QThread>
#include <QWidget>
#include <QtGui/qguiapplication_platform.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <dlfcn.h>
#include <fcntl.h>
#include <iterator>
#include <unistd.h>
#include <utility>
#include <xcb/xcb.h>

TApplication* Application = nullptr;

namespace {
// An application-modal box with the stop icon and one OK button.
void showErrorBox(const QString& caption, const QString& text, QWidget* parent)
{
    // The messages join their lines with CR LF; a box shows (and a screen reader reads) plain
    // line breaks, not a carriage return before each.
    QString lines = text;
    lines.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    lines.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    QMessageBox box(QMessageBox::Critical, caption, lines, QMessageBox::Ok, parent);
    // Messages carry server and user text: shown as written, never read as markup.
    box.setTextFormat(Qt::PlainText);
    box.setWindowModality(Qt::ApplicationModal);
    execMessageBox(box);
}

// The text of an error box: the message, with a period appended when it is not empty and its
// last character has a greater code than the period (0x2E).
QString messageWithClosingPeriod(const QString& message)
{
    if (!message.isEmpty() && message.back().unicode() > u'.')
        return message + QLatin1Char('.');
    return message;
}

// The signals that end a desktop session under a running program: SIGTERM (logout, shutdown, a
// plain kill), SIGHUP (the terminal or session went away), SIGINT (Ctrl+C in a terminal).
constexpr int sessionSignals[] = {SIGTERM, SIGINT, SIGHUP};

// The self-pipe that brings such a signal into the event loop: the handler may run on any thread
// and may call nothing but async-signal-safe functions, so it only writes a byte.
int signalPipe[2] = {-1, -1};

void onSessionSignal(int signal)
{
    const int savedErrno = errno;
    const char byte = char(signal);
    [[maybe_unused]] const ssize_t written = write(signalPipe[1], &byte, 1);
    errno = savedErrno;
}

// Whether the connection to the X display is broken; false on any other platform.
bool displayConnectionBroken()
{
    auto* x11 = qApp ? qApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    xcb_connection_t* connection = x11 ? x11->connection() : nullptr;
    return connection && xcb_connection_has_error(connection) != 0;
}

// What the signals and Qt's messages went to before the loop ran; put back after the shutdown.
struct sigaction previousActions[std::size(sessionSignals)];
QtMessageHandler previousMessageHandler = nullptr;

// Qt's X11 platform reports a broken display connection with a warning and then calls exit()
// from the event loop, which would end the process with exit code 1 and leave the connection to
// the client library's own exit-time shutdown (a crash with a remote cursor open). The warning
// is the last moment the application is still whole, so the end is taken here.
void watchForLostDisplay(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (previousMessageHandler)
        previousMessageHandler(type, context, message);
    else
        std::fprintf(stderr, "%s\n", qPrintable(qFormatLogMessage(type, context, message)));
    if (qApp && QThread::currentThread() == qApp->thread() && Application && Application->eventLoopRunning()
        && displayConnectionBroken())
        Application->endWithoutDisplay();
}

// The message line of the start-up "Application Error" box: a period appended when the message
// is not empty and does not already end with one.
QString startupMessageWithPeriod(const QString& message)
{
    if (!message.isEmpty() && !message.endsWith(QLatin1Char('.')))
        return message + QLatin1Char('.');
    return message;
}
} // namespace

TApplication::TApplication()
    : TComponent(nullptr), title_(applicationTitleFromPath(QCoreApplication::applicationFilePath()))
{
    Application = this;
    setErrorSink([this](const Exception& e) { showException(e); });
    serverWait_ = std::make_unique<ServerWaitUi>(title_);
    setServerWait(serverWait_.get());
    serverWait_->setOnWaitOver([this] { actOnKeptRequestsLater(); });
}

TApplication::~TApplication()
{
    // The error display is removed only after the modules are gone: an error raised while they
    // are destroyed (a commit refused by the server) has no user action to return to and is
    // shown here.
    destroyComponents();
    // Only now: a second signal while the modules go (the closing commit) must not end the
    // process half way.
    stopWatchingSessionEnd();
    serverWait_->setOnWaitOver(nullptr);
    if (serverWait() == serverWait_.get())
        setServerWait(nullptr);
    setErrorSink({});
    if (Application == this)
        Application = nullptr;
}

void TApplication::initializeModule(TComponent* module)
{
    loadModuleDescription(module);
    if (!mainForm_)
        if (auto* form = dynamic_cast<TForm*>(module))
            mainForm_ = form;
}

int TApplication::run()
{
    // The main window ends the loop (closeEvent); closing the last box or window does not.
    QGuiApplication::setQuitOnLastWindowClosed(false);
    if (!mainForm_ || terminated_)
        return 0;
    // Before the window shows: a signal that comes as soon as it is up (a session ending at once)
    // ends the program as closing the window does, not by the signal's default action.
    watchSessionEnd();
    // The taskbar names the application, as the window's title names the window.
    mainForm_->setWindowIconText(title_);
    switch (startupShowCommand()) {
    case ShowMaximized: mainForm_->showMaximized(); break;
    case ShowMinNoActive: mainForm_->showMinimized(); break;
    default: mainForm_->show(); break;
    }
    if (!mainForm_->isMinimized())
        mainForm_->activateWindow();
    eventLoopRunning_ = true;
    QApplication::exec();
    eventLoopRunning_ = false;
    return 0;
}

void TApplication::watchSessionEnd()
{
    if (sessionSignals_ || (signalPipe[0] < 0 && pipe2(signalPipe, O_CLOEXEC | O_NONBLOCK) != 0))
        return;
    struct sigaction action {};
    action.sa_handler = onSessionSignal;
    action.sa_flags = SA_RESTART;
    sigemptyset(&action.sa_mask);
    for (int signal : sessionSignals)
        sigaddset(&action.sa_mask, signal);
    for (std::size_t i = 0; i < std::size(sessionSignals); ++i)
        sigaction(sessionSignals[i], &action, &previousActions[i]);
    previousMessageHandler = qInstallMessageHandler(watchForLostDisplay);
    sessionSignals_ = std::make_unique<QSocketNotifier>(signalPipe[0], QSocketNotifier::Read);
    connect(sessionSignals_.get(), &QSocketNotifier::activated, this, [this] {
        char bytes[16];
        while (read(signalPipe[0], bytes, sizeof bytes) > 0) {
        }
        // What a signal does during a wait is the wait rule's (rtl/ServerWait.h): now, or kept.
        if (serverWaitRule().endSession())
            closeMainForm();
    });
}

void TApplication::closeMainForm()
{
    // As the close box does: the main window asks the application to end.
    if (mainForm_)
        mainForm_->close();
    else
        terminate();
}

void TApplication::actOnKeptRequestsLater()
{
    // From the event loop, once the operation whose wait it was has returned to it.
    if (!serverWaitRule().requestKept())
        return;
    QMetaObject::invokeMethod(this, [this] {
        if (serverWait_->waiting())
            return;  // another wait of the same operation: its end brings this back
        if (serverWaitRule().takeKeptRequest())
            closeMainForm();
    }, Qt::QueuedConnection);
}

void TApplication::stopWatchingSessionEnd()
{
    if (!sessionSignals_)
        return;
    for (std::size_t i = 0; i < std::size(sessionSignals); ++i)
        sigaction(sessionSignals[i], &previousActions[i], nullptr);
    qInstallMessageHandler(previousMessageHandler);
    sessionSignals_.reset();
}

void TApplication::endWithoutDisplay()
{
    eventLoopRunning_ = false;
    displayLost_ = true;
    // A call waiting under this one is settled by the wait rule, and every later call waits
    // blocking and bounded (rtl/ServerWait.h).
    serverWaitRule().displayLost();
    // The data modules go, the one created last first, as at a normal shutdown: that commits and
    // disconnects. The windows stay: nothing of them can be shown or taken down without the
    // display, and a handler further down the stack may hold a box that a window owns (a delete
    // confirmation, an error box).
    const std::vector<TComponent*> modules = components();
    for (auto it = modules.rbegin(); it != modules.rend(); ++it)
        if (!dynamic_cast<TForm*>(*it))
            delete *it;
    // Exit code 0 says that what was posted was committed.
    const ServerWaitRule& rule = serverWaitRule();
    if (const QString outcome = rule.postedChanges().outcomeText(); !outcome.isEmpty())
        std::fprintf(stderr, "%s: %s\n", qPrintable(title_), qPrintable(outcome));
    std::fflush(nullptr);
    std::_Exit(rule.exitCode(0));
}

void TApplication::terminate()
{
    terminated_ = true;
    QCoreApplication::quit();
}

void TApplication::showException(const Exception& error)
{
    if (QWidget* grabber = QWidget::mouseGrabber())
        grabber->releaseMouse();
    if (dynamic_cast<const EAbort*>(&error))
        return;
    // With the display gone, or the program ended by a signal, no one is there to answer a box.
    if (displayLost_ || serverWaitRule().ending()) {
        std::fprintf(stderr, "%s: %s\n", qPrintable(title_), qPrintable(messageWithClosingPeriod(error.message())));
        return;
    }
    showErrorBox(title_, messageWithClosingPeriod(error.message()), QApplication::activeWindow());
}

QString TApplication::startupErrorText(const Exception& error)
{
    // The module in which the error arose and the address relative to its start, as %p shows it.
    QString module = QFileInfo(QCoreApplication::applicationFilePath()).fileName();
    quintptr offset = quintptr(error.address());
    Dl_info info{};
    if (error.address() && dladdr(error.address(), &info) && info.dli_fname) {
        module = QFileInfo(QString::fromLocal8Bit(info.dli_fname)).fileName();
        offset = quintptr(error.address()) - quintptr(info.dli_fbase);
    }
    const QString address = QStringLiteral("%1").arg(qulonglong(offset), 8, 16, QLatin1Char('0')).toUpper();
    return QStringLiteral("Exception %1 in module %2 at %3.\n%4\n")
        .arg(QString::fromLatin1(error.className()), module, address, startupMessageWithPeriod(error.message()));
}

void TApplication::showStartupError(const Exception& error)
{
    showErrorBox(QStringLiteral("Application Error"), startupErrorText(error), nullptr);
}

namespace {
// Runs before QApplication's constructor, which reads the scaling settings once.
int& beforeTheGuiStarts(int& argc)
{
    leaveDensityScalingToTheWindows();
    return argc;
}
} // namespace

GuardedApplication::GuardedApplication(int& argc, char** argv) : QApplication(beforeTheGuiStarts(argc), argv) {}

bool GuardedApplication::notify(QObject* receiver, QEvent* event)
{
    bool result = false;
    runGuarded([&] { result = QApplication::notify(receiver, event); });
    return result;
}
