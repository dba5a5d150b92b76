// TDBGrid's mouse rules: a press on a cell makes it current (on the current cell, opens the
// editor), a press on a row mark moves to that row, the wheel moves the current row by a row a
// notch; a drag selects nothing and a double click is a press.

#include "dbctrls/DBGrid.h"

#include "db/DataSet.h"
#include "forms/ErrorGuard.h"

#include <QApplication>
#include <QHeaderView>
#include <QMouseEvent>
#include <QWheelEvent>

bool TDBGrid::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == verticalHeader()->viewport()) {
        switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick: {
            auto* mouse = static_cast<QMouseEvent*>(event);
            if (mouse->button() == Qt::LeftButton) {
                if (focusPolicy() != Qt::NoFocus && !ownsFocusWidget(QApplication::focusWidget()))
                    setFocus(Qt::MouseFocusReason);
                const int row = verticalHeader()->logicalIndexAt(mouse->position().toPoint());
                runGuarded([this, row] { handleRowMarkPress(row); });
            }
            return true;
        }
        case QEvent::MouseButtonRelease:
        case QEvent::MouseMove:
            return true;
        default:
            break;
        }
    }
    return QTableView::eventFilter(watched, event);
}

void TDBGrid::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    const QModelIndex index = indexAt(event->position().toPoint());
    if (!index.isValid())
        return;
    runGuarded([this, index] { handleCellPress(index); });
}

void TDBGrid::mouseMoveEvent(QMouseEvent*) {}

void TDBGrid::mouseReleaseEvent(QMouseEvent*) {}

void TDBGrid::mouseDoubleClickEvent(QMouseEvent* event)
{
    mousePressEvent(event);
}

void TDBGrid::wheelEvent(QWheelEvent* event)
{
    event->accept();
    wheelDelta_ += event->angleDelta().y();
    const int notches = wheelDelta_ / 120;
    if (notches == 0)
        return;
    wheelDelta_ -= notches * 120;
    runGuarded([this, notches] {
        if (TDataSet* ds = model_->openDataSet())
            ds->moveBy(-notches);
    });
}

void TDBGrid::handleCellPress(const QModelIndex& index)
{
    TDataSet* ds = model_->openDataSet();
    if (!ds)
        return;
    if (index.row() == viewRow() && index.column() == column_) {
        showEditor();
        return;
    }
    writePendingText();
    if (index.row() != viewRow() && !ds->isEmpty())
        ds->moveToDisplayRow(index.row());
    if (model_->openDataSet())
        moveColumn(index.column());
}

void TDBGrid::handleRowMarkPress(int row)
{
    TDataSet* ds = model_->openDataSet();
    if (!ds || row < 0 || ds->isEmpty() || row == viewRow())
        return;
    writePendingText();
    ds->moveToDisplayRow(row);
}
