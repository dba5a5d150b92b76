#include "forms/ErrorGuard.h"

#include "rtl/Exception.h"

#include <QString>
#include <utility>

namespace {
ErrorSink& currentSink()
{
    static ErrorSink sink;
    return sink;
}
} // namespace

ErrorSink setErrorSink(ErrorSink sink)
{
    return std::exchange(currentSink(), std::move(sink));
}

bool runGuarded(const std::function<void()>& action)
{
    try {
        action();
        return true;
    } catch (const Exception& e) {
        if (currentSink())
            currentSink()(e);
    } catch (const std::exception& e) {
        const Exception wrapped(QString::fromLocal8Bit(e.what()));
        if (currentSink())
            currentSink()(wrapped);
    }
    return false;
}
