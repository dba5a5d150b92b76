/*
 * Asks the delete question in a two-button message box run through execMessageBox, and reduces the
 * outcome to a bool.
 */
#include "dbctrls/Confirm.h"

#include "forms/MessageBox.h"

#include <QMessageBox>
#include <QPushButton>

bool confirmDelete(QWidget* parent)
{
    QMessageBox box(QMessageBox::Question, QStringLiteral("Confirm"), QStringLiteral("Delete record?"),
                    QMessageBox::NoButton, parent);
    QPushButton* ok = box.addButton(QStringLiteral("OK"), QMessageBox::AcceptRole);
    QPushButton* cancel = box.addButton(QStringLiteral("Cancel"), QMessageBox::RejectRole);
    box.setDefaultButton(ok);
    box.setEscapeButton(cancel);
    execMessageBox(box);
    // Compared by button identity, so a null or escape-button result also counts as no.
    return box.clickedButton() == ok;
}
