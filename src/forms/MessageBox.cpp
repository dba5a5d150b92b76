#include "forms/MessageBox.h"

#include <QAbstractButton>
#include <QMessageBox>
#include <QTimer>
#include <cstdio>

namespace {
bool uiTraceEnabled()
{
    static const bool enabled = qEnvironmentVariable("PROJECT1_TEST_UI_TRACE") == QLatin1String("1");
    return enabled;
}
} // namespace

int execMessageBox(QMessageBox& box)
{
    if (uiTraceEnabled()) {
        QTimer::singleShot(0, &box, [&box] {
            std::fprintf(stderr, "PROJECT1_TEST_UI_TRACE message box shown\ncaption: %s\ntext: %s\nend of message box\n",
                         box.windowTitle().toLocal8Bit().constData(), box.text().toLocal8Bit().constData());
            std::fflush(stderr);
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
    if (!uiTraceEnabled())
        return;
    std::fprintf(stderr, "PROJECT1_TEST_UI_TRACE window shown: %s\n", windowName.toLocal8Bit().constData());
    std::fflush(stderr);
}
