#include "forms/MessageBox.h"

#include "platform/Settings.h"

#include <QAbstractButton>
#include <QMessageBox>
#include <QTimer>
#include <cstdio>

namespace {
// "1": the trace, and every message box closes itself once shown; "watch": the trace only, the
// boxes wait for an answer as they do for a user.
const QString& uiTraceSwitch()
{
    static const QString value = settings::testUiTrace.text();
    return value;
}

bool boxesCloseThemselves()
{
    return uiTraceSwitch() == QLatin1String("1");
}
} // namespace

bool uiTraceEnabled()
{
    return boxesCloseThemselves() || uiTraceSwitch() == QLatin1String("watch");
}

int execMessageBox(QMessageBox& box)
{
    if (uiTraceEnabled()) {
        QTimer::singleShot(0, &box, [&box] {
            std::fprintf(stderr, "PROJECT1_TEST_UI_TRACE message box shown\ncaption: %s\ntext: %s\nend of message box\n",
                         box.windowTitle().toLocal8Bit().constData(), box.text().toLocal8Bit().constData());
            std::fflush(stderr);
            if (!boxesCloseThemselves())
                return;
            if (QAbstractButton* ok = box.button(QMessageBox::Ok))
                ok->click();
            else
                box.done(0);
        });
    }
    return box.exec();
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
