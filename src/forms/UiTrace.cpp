#include "forms/UiTrace.h"

#include "platform/Settings.h"

#include <cstdio>

namespace {
// "1": the trace, and every message box closes itself once shown; "watch": the trace only, the
// boxes wait for an answer as they do for a user.
const QString& uiTraceSwitch()
{
    static const QString value = settings::testUiTrace.text();
    return value;
}
} // namespace

bool uiTraceClosesBoxes()
{
    return uiTraceSwitch() == QLatin1String("1");
}

bool uiTraceEnabled()
{
    return uiTraceClosesBoxes() || uiTraceSwitch() == QLatin1String("watch");
}

void traceMessageBoxShown(const QString& caption, const QString& text)
{
    if (!uiTraceEnabled())
        return;
    std::fprintf(stderr, "PROJECT1_TEST_UI_TRACE message box shown\ncaption: %s\ntext: %s\nend of message box\n",
                 caption.toLocal8Bit().constData(), text.toLocal8Bit().constData());
    std::fflush(stderr);
}

void traceWindowShown(const QString& windowName)
{
    traceUiLine(QStringLiteral("window shown: ") + windowName);
}

void traceUiLine(const QString& line)
{
    if (!uiTraceEnabled())
        return;
    std::fprintf(stderr, "PROJECT1_TEST_UI_TRACE %s\n", line.toLocal8Bit().constData());
    std::fflush(stderr);
}
