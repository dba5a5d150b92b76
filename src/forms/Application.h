#pragma once
// TApplication: the application object. It owns the modules (and destroys the one created last
// first), knows the main window (the first window module created; a data module never is), runs
// the event loop with the start-up show command, and is the error display: every error that
// escapes an event handler is shown in one message box captioned with the application title.

#include "rtl/Component.h"
#include "rtl/Modules.h"

#include <QApplication>
#include <QObject>
#include <QPointer>
#include <QString>
#include <memory>

class QSocketNotifier;

class Exception;
class ServerWaitUi;
class TForm;

class TApplication : public QObject, public TComponent {
    Q_OBJECT
public:
    // Installs itself as Application and as the error display.
    TApplication();
    // Destroys the modules, the one created last first.
    ~TApplication() override;
    QObject* asObject() override { return this; }

    // Creates a module of class T owned by the application: the reference designates it from the
    // moment it is allocated (before its description is applied); when the creation fails the
    // half-built module is destroyed, the reference is reset to null and the error goes on. The
    // reference is also reset when the module is destroyed later.
    template <class T>
    void createForm(T*& reference)
    {
        T* module = new T(this);
        reference = module;
        onModuleDestroyed(module, [&reference, module] {
            if (reference == module)
                reference = nullptr;
        });
        try {
            initializeModule(module);
        } catch (...) {
            delete module;  // leaving the module list, it resets the reference (above)
            throw;
        }
    }

    TForm* mainForm() const { return mainForm_; }
    // From the executable's file name ("Project1").
    const QString& title() const { return title_; }

    // Shows the main window by the start-up show command (3 maximised, 7 minimised, else normal)
    // and takes and dispatches events until the main window is closed. Returns the exit code.
    // While it runs, the end of the desktop session ends the application as closing the main
    // window does: SIGTERM, SIGINT and SIGHUP close the main window (during a wait for the server,
    // once the wait is over: rtl/ServerWait.h; errors then go to standard error); a lost X display
    // destroys the modules and ends the process (see endWithoutDisplay).
    int run();
    // Ends the event loop (the main window was closed).
    void terminate();

    // The error display: releases the mouse capture; EAbort and its subclasses show nothing;
    // otherwise an application-modal box with the message (period rule), the title as caption,
    // the stop icon and one OK button.
    void showException(const Exception& error);

    // The last-resort display of a failure while the modules are created: a task-modal box
    // without owner, "Application Error", "Exception <class> in module <file> at <address>."
    static void showStartupError(const Exception& error);
    static QString startupErrorText(const Exception& error);

    // The X display went away under the running loop (the platform then ends the process on
    // its own): a call waiting for the server is settled by the wait rule (rtl/ServerWait.h); the
    // data modules are destroyed as at a normal shutdown (which commits and disconnects), with
    // errors written to standard error as no box can be shown, and the process ends at once, the
    // windows left as they are, with the rule's exit code and a line on standard error when it
    // is not 0.
    [[noreturn]] void endWithoutDisplay();
    bool eventLoopRunning() const { return eventLoopRunning_; }

private:
    void initializeModule(TComponent* module);
    void watchSessionEnd();
    void stopWatchingSessionEnd();
    void closeMainForm();
    // A close request or the end of the program kept during a wait is carried out once the
    // operation that waited has returned to the event loop.
    void actOnKeptRequestsLater();

    QPointer<TForm> mainForm_;
    QString title_;
    // The wait for a slow database server, installed for the application's whole life (the
    // commit at the destruction of the modules may be slow too).
    std::unique_ptr<ServerWaitUi> serverWait_;
    bool terminated_ = false;
    bool eventLoopRunning_ = false;
    bool displayLost_ = false;
    std::unique_ptr<QSocketNotifier> sessionSignals_;
};

extern TApplication* Application;

// A QApplication whose notify() hands an error escaping any event to the error display, so that
// the loop goes on (a backstop: the system's entries from Qt also run through runGuarded()).
// Built with Qt's own density scaling off: the windows scale themselves (platform/ScreenDensity.h).
class GuardedApplication : public QApplication {
    Q_OBJECT
public:
    GuardedApplication(int& argc, char** argv);
    bool notify(QObject* receiver, QEvent* event) override;
};
