// GridCellDelegate's editing: the grid's one cell editor handed to the view, filled from the
// field, written into it, and placed over its cell (the drawing of cells is GridCells.cpp's).

#include "dbctrls/GridCellDelegate.h"

#include "db/DataSet.h"
#include "db/Field.h"
#include "dbctrls/CellEditor.h"
#include "dbctrls/DBGrid.h"

#include <QStyle>
#include <cmath>

namespace {
// Where the editor goes over `cell`: wider where its text needs it, within a view `viewWidth` wide.
QRect rectOver(const QLineEdit* editor, const QRect& cell, int viewWidth)
{
    QRect rect = cell.adjusted(1, 1, -1, -1);
    // The editor shows its whole text, however narrow the column: what QLineEdit needs to show
    // a text without scrolling (its fixed margin of 2 pixels a side, the overhang of glyphs and
    // the caret) around the text itself.
    const QFontMetricsF metrics(editor->font());
    const QMargins margins = editor->textMargins();
    const int needed = int(std::ceil(metrics.horizontalAdvance(editor->text())))
        + std::max(0, -int(std::floor(metrics.minLeftBearing()))) + std::max(0, -int(std::floor(metrics.minRightBearing())))
        + 2 * 2 + margins.left() + margins.right()
        + editor->style()->pixelMetric(QStyle::PM_TextCursorWidth, nullptr, editor) + 1;
    if (rect.width() < needed) {
        // Wider than its cell, toward the side the text is aligned away from, within the view
        // as far as the view is wide.
        if (editor->alignment() & Qt::AlignRight)
            rect.setLeft(rect.right() + 1 - needed);
        else
            rect.setWidth(needed);
        if (rect.right() >= viewWidth)
            rect.moveRight(std::max(viewWidth - 1, rect.width() - 1));
        if (rect.left() < 0)
            rect.moveLeft(0);
    }
    return rect;
}
} // namespace

GridCellDelegate::GridCellDelegate(TDBGrid* grid, CellEditor* editor)
    : QStyledItemDelegate(grid), grid_(grid), editor_(editor)
{
}

// The editor lives on the view's viewport already, where the view asks for it.
QWidget* GridCellDelegate::createEditor(QWidget*, const QStyleOptionViewItem&, const QModelIndex& index) const
{
    edited_ = index;
    return editor_;
}

void GridCellDelegate::destroyEditor(QWidget*, const QModelIndex&) const
{
    edited_ = QPersistentModelIndex();
}

void GridCellDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const
{
    auto* e = static_cast<CellEditor*>(editor);
    if (e->hasPendingText())
        return;
    TField* f = grid_->columnField(index.column());
    e->setInputMask(f ? f->editMask() : QString());
    // The line edit's own limit counts UTF-16 units and would split a character; the column's
    // limit is kept by the editor's typing rules.
    e->setMaxLength(32767);
    QString text;
    if (f && f->dataSet()->displayRowCount() > 0)
        text = f->editText();
    // Aligned first: the editor grows with its new text toward the side its alignment says.
    e->setAlignment(f ? (f->alignment() & Qt::AlignHorizontal_Mask) | Qt::AlignVCenter : Qt::AlignLeft | Qt::AlignVCenter);
    e->setText(text);
    e->selectAll();
}

void GridCellDelegate::setModelData(QWidget* editor, QAbstractItemModel*, const QModelIndex& index) const
{
    auto* e = static_cast<CellEditor*>(editor);
    if (!e->hasTextToWrite())
        return;
    TField* f = grid_->columnField(index.column());
    if (!f) {
        e->discardText();
        return;
    }
    QString value = e->text();
    // An input mask leaves its separators in an otherwise empty text: that is no value.
    if (!e->inputMask().isEmpty()) {
        bool blank = true;
        for (const QChar c : value)
            blank = blank && !c.isLetterOrNumber();
        if (blank)
            value.clear();
    }
    f->setText(value);  // on failure the text stays pending
    e->discardText();
    if (!e->isHidden())
        setEditorData(e, index);
}

void GridCellDelegate::updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option, const QModelIndex&) const
{
    const QRect& cell = option.rect;
    editor->setGeometry(coverWholeCells(rectOver(static_cast<QLineEdit*>(editor), cell, grid_->viewport()->width()), cell));
}

// An editor grown past its cell covers each neighbour it reaches whole (as far as the view shows
// it): a neighbour partly hidden would show part of its value, which reads as another value.
QRect GridCellDelegate::coverWholeCells(QRect editor, const QRect& cell) const
{
    const int viewWidth = grid_->viewport()->width();
    if (editor.left() < cell.left() + 1) {
        const int c = grid_->columnAt(std::max(0, editor.left()));
        if (c >= 0)
            editor.setLeft(std::min(editor.left(), grid_->columnViewportPosition(c) + 1));
    }
    if (editor.right() > cell.right() - 1) {
        const int c = grid_->columnAt(std::min(viewWidth - 1, editor.right()));
        if (c >= 0)
            editor.setRight(std::max(editor.right(), grid_->columnViewportPosition(c) + grid_->columnWidth(c) - 2));
    }
    // Never past the view: wider text scrolls within the editor, its caret in sight.
    editor.setLeft(std::max(0, editor.left()));
    editor.setRight(std::min(viewWidth - 1, editor.right()));
    return editor;
}

// Tab, Enter and Escape are the grid's key table's (the editor hands them on), and a loss of focus
// settles nothing here: the grid writes the text when the focus leaves it for another control of
// its window, and keeps the editor open while an error box or another window has the focus.
bool GridCellDelegate::eventFilter(QObject*, QEvent*)
{
    return false;
}
