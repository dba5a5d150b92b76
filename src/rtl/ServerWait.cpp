#include "rtl/ServerWait.h"

#include "platform/CommandLine.h"
#include "platform/Settings.h"

#include <QCoreApplication>
#include <QThread>
#include <QtGlobal>
#include <atomic>
#include <utility>

namespace {
ServerWait* g_wait = nullptr;
std::atomic<bool> g_changesNotCommitted{false};
std::atomic<bool> g_commitOutcomeUnknown{false};
} // namespace

void ServerWait::setEnding()
{
    ending_ = true;
    if (wake_)
        wake_();
}

void ServerWait::setEndingWithoutDisplay()
{
    withoutLoop_ = true;
    setEnding();
}

void ServerWait::askNow()
{
    askNow_ = true;
    if (wake_)
        wake_();
}

bool ServerWait::takeAskNow()
{
    return std::exchange(askNow_, false);
}

void ServerWait::setWaiter(std::function<void()> wake, std::function<void()> finishWithoutUser)
{
    wake_ = std::move(wake);
    finish_ = std::move(finishWithoutUser);
    if (!finish_)
        askNow_ = false;
}

void ServerWait::finishWithoutUser()
{
    if (finish_)
        std::exchange(finish_, nullptr)();
}

ServerWait* serverWait()
{
    return g_wait;
}

ServerWait* serverWaitOnThisThread()
{
    const QCoreApplication* app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread() ? g_wait : nullptr;
}

ServerWait* setServerWait(ServerWait* wait)
{
    return std::exchange(g_wait, wait);
}

int serverWaitSeconds()
{
    return settings::serverWaitSeconds.number().value_or(15);
}

void noteChangesNotCommitted()
{
    g_changesNotCommitted.store(true);
}

bool changesNotCommitted()
{
    return g_changesNotCommitted.load();
}

void noteCommitOutcomeUnknown()
{
    g_commitOutcomeUnknown.store(true);
}

bool commitOutcomeUnknown()
{
    return g_commitOutcomeUnknown.load();
}

int postedChangesExitCode()
{
    // Changes known to be lost must be made again; those of an unknown outcome must be looked at
    // first: the first says more, and wins.
    if (changesNotCommitted())
        return ExitFailure;
    return commitOutcomeUnknown() ? ExitOutcomeUnknown : ExitSuccess;
}

QString postedChangesOutcomeText()
{
    switch (postedChangesExitCode()) {
    case ExitFailure: return QStringLiteral("the changes posted were not committed.");
    case ExitOutcomeUnknown: return QStringLiteral("whether the changes posted were committed is unknown (the commit was sent, "
                                  "no answer came); open the table again to see.");
    default: return {};
    }
}
