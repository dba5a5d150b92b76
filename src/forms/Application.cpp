#include "forms/Application.h"

#include "forms/ErrorGuard.h"
#include "forms/Form.h"
#include "forms/MessageBox.h"
#include "forms/ServerWaitUi.h"
#include "platform/Title.h"
#include "rtl/DescriptionLoader.h"
#include "rtl/Exception.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QMessageBox>
#include <QWidget>
#include <dlfcn.h>

TApplication* Application = nullptr;

namespace {
// An application-modal box with the stop icon and one OK button.
void showErrorBox(const QString& caption, const QString& text, QWidget* parent)
{
    QMessageBox box(QMessageBox::Critical, caption, text, QMessageBox::Ok, parent);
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
}

TApplication::~TApplication()
{
    // The error display is removed only after the modules are gone: an error raised while they
    // are destroyed (a commit refused by the server) has no user action to return to and is
    // shown here.
    destroyComponents();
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
    switch (startupShowCommand()) {
    case ShowMaximized: mainForm_->showMaximized(); break;
    case ShowMinNoActive: mainForm_->showMinimized(); break;
    default: mainForm_->show(); break;
    }
    if (!mainForm_->isMinimized())
        mainForm_->activateWindow();
    QApplication::exec();
    return 0;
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

GuardedApplication::GuardedApplication(int& argc, char** argv) : QApplication(argc, argv) {}

bool GuardedApplication::notify(QObject* receiver, QEvent* event)
{
    bool result = false;
    runGuarded([&] { result = QApplication::notify(receiver, event); });
    return result;
}
