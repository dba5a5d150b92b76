// The main program: the application object, the window Form1, the data module DataModul1, the
// event loop. A failure while the modules are created ends the process with exit code 1 after
// the "Application Error" box; a normal close with exit code 0, or 1 when changes posted in the
// session were not committed (a connection lost or given up, a refused commit), or 3 when a commit
// was sent and its answer never came; 2 for a command line it does not understand.

#include "app/AppIcon.h"
#include "app/Unit1.h"
#include "app/Unit2.h"
#include "db/DbClasses.h"
#include "dbctrls/DbCtrlsClasses.h"
#include "forms/Application.h"
#include "forms/FormsClasses.h"
#include "ib/IbClasses.h"
#include "platform/CommandLine.h"
#include "platform/CLocale.h"
#include "rtl/Exception.h"
#include "rtl/ServerWait.h"

#include <cstdio>
#include <cstdlib>
#include <optional>

int main(int argc, char** argv)
{
    // Answered before any display is needed: --help, --version, a wrong option.
    if (const std::optional<int> answered = answerCommandLine(argc, argv))
        return *answered;
    std::optional<DisplayFailureExit> noDisplay(std::in_place);
    GuardedApplication qtApplication(argc, argv);
    noDisplay.reset();
    // The user's locale is Qt's (numbers, dates); the client library's is the neutral one.
    keepNeutralCLocale();
    QApplication::setWindowIcon(applicationIcon());
    // The installed menu entry (project1.desktop), so a desktop pairs the window with it.
    QGuiApplication::setDesktopFileName(QStringLiteral("project1"));
    registerFormsClasses();
    registerDbClasses();
    registerIbClasses();
    registerDbCtrlsClasses();

    int exitCode = 0;
    {
        // Its error display stays installed while it destroys the modules: a commit refused as
        // the data module goes is shown before the process ends, so the user learns the changes
        // were lost.
        TApplication application;
        bool created = false;
        try {
            application.createForm(Form1);
            application.createForm(DataModul1);
            created = true;
        } catch (const Exception& e) {
            // Leaving this block destroys the modules created so far.
            TApplication::showStartupError(e);
            exitCode = 1;
        } catch (const std::exception& e) {
            // Not one of the system's own errors (e.g. out of memory): shown the same way.
            TApplication::showStartupError(Exception(QString::fromLocal8Bit(e.what())));
            exitCode = 1;
        }
        if (created) {
            const std::unique_ptr<TDataLink> stateTrace = traceTableStates(DataModul1->DataSource1);
            exitCode = application.run();
        }
    }
    // What the exit code becomes is the wait rule's (rtl/ServerWait.h): the user or standard
    // error has been told which changes were not committed, or that a commit's outcome is unknown.
    const ServerWaitRule& rule = serverWaitRule();
    exitCode = rule.exitCode(exitCode);
    if (rule.callsLeftBehind()) {
        // The client library's exit-time shutdown would wait on the call still blocked in it.
        std::fflush(nullptr);
        std::_Exit(exitCode);
    }
    return exitCode;
}
