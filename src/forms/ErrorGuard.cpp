/*
 * Keeps one process-wide error sink; setting a sink returns the previous one, and without one
 * errors are dropped.
 */
#include "forms/ErrorGuard.h"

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

void reportError(const Exception& error)
{
    if (currentSink())
        currentSink()(error);
}
