/*
 * Runs a box modally, letting the trace report it and, if asked, close it.
 */
#include "forms/MessageBox.h"

#include "forms/UiTrace.h"

#include <QAbstractButton>
#include <QMessageBox>
#include <QTimer>

int execMessageBox(QMessageBox& box)
{
    if (uiTraceEnabled()) {
        // Queued before exec() blocks, so it runs inside the box's own event loop.
        QTimer::singleShot(0, &box, [&box] {
            traceMessageBoxShown(box.windowTitle(), box.text());
            if (!uiTraceClosesBoxes())
                return;
            if (QAbstractButton* ok = box.button(QMessageBox::Ok))
                ok->click();
            else
                box.done(0);
        });
    }
    return box.exec();
}
