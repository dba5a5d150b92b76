#include "rtl/ServerWait.h"

#include <QtGlobal>
#include <utility>

namespace {
ServerWait* g_wait = nullptr;
} // namespace

ServerWait* serverWait()
{
    return g_wait;
}

ServerWait* setServerWait(ServerWait* wait)
{
    return std::exchange(g_wait, wait);
}

int serverWaitSeconds()
{
    bool ok = false;
    const int seconds = qEnvironmentVariableIntValue("PROJECT1_SERVER_WAIT_SECONDS", &ok);
    return ok && seconds > 0 ? seconds : 15;
}
