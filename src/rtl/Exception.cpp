/*
 * Carries an error's text in both QString and UTF-8 form and hands errors to one process-wide
 * sink, with standard error as the fallback.
 */
#include "rtl/Exception.h"

#include <cstdio>
#include <utility>

// utf8_ is converted from message_, so message_ must stay declared first.
Exception::Exception(QString message)
    : message_(std::move(message)), utf8_(message_.toUtf8()), address_(__builtin_return_address(0))
{
}

Exception::~Exception() = default;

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
    if (currentSink()) {
        try {
            currentSink()(error);
            return;
        } catch (...) {
        }
    }
    std::fprintf(stderr, "%s: %s\n", error.className(), error.what());
}
