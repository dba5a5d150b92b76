#include "rtl/ServerWait.h"

#include "platform/Settings.h"

#include <QCoreApplication>
#include <QThread>
#include <QtGlobal>
#include <atomic>
#include <utility>

namespace {
ServerWait* g_wait = nullptr;
std::atomic<bool> g_changesNotCommitted{false};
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
