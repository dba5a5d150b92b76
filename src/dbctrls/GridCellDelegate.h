#pragma once
// The grid's item delegate: how a cell is drawn (GridCells.cpp) and how it is edited
// (GridCellDelegate.cpp). Editing goes through the view's own editor mechanism: the grid opens a
// persistent editor on its current cell and closes it again; the view asks this delegate for the
// editor, fills it, places it over its cell after every layout and scroll, and lets it go when its
// row goes or the rows are reset. There is one editor, the grid's CellEditor, for the grid's whole
// life: createEditor hands it out and destroyEditor takes it back, so that its state (the text
// waiting to be written) is the grid's and only one editor ever exists.
//
// The view's own commit path is never taken: the editor is persistent (a move of the current cell
// does not commit it) and this delegate emits neither commitData nor closeEditor. The grid writes
// the text through setModelData when its rules say so, and a value the field refuses throws to
// the grid, never through Qt. Keys and focus are the editor's and the grid's key table's: the
// delegate's event filter leaves them alone.

#include <QPersistentModelIndex>
#include <QStyledItemDelegate>

class CellEditor;
class TDBGrid;
class TField;

class GridCellDelegate : public QStyledItemDelegate {
public:
    GridCellDelegate(TDBGrid* grid, CellEditor* editor);

    // GridCells.cpp: a value whole or visibly not at all, NULL marked, the current cell highlighted.
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;

    // The grid's single editor, over the cell `index`.
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    // The view is done with the editor: it stays the grid's, hidden, for the next cell.
    void destroyEditor(QWidget* editor, const QModelIndex& index) const override;
    // The field's edit text, all selected, its edit mask and its alignment; the closed grid's empty
    // cell shows nothing. Text typed and not yet written stays: the field's value changing under it
    // (or the view filling the editor again) does not replace what the user typed.
    void setEditorData(QWidget* editor, const QModelIndex& index) const override;
    // Writes typed text into the cell's field (not posting the row) and shows the field's text
    // back. A mask's separators alone are no value: the field becomes empty. On refusal the field's
    // error goes on to the caller and the text stays pending.
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override;
    // Over the cell, wider where its text needs it (toward the side the text is aligned away
    // from), covering each neighbour it reaches whole, never past the view.
    void updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option, const QModelIndex& index) const override;

    // The cell the view has the editor open on; invalid while it is closed.
    QModelIndex editedIndex() const { return edited_; }

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // GridCells.cpp.
    void markNull(QStyleOptionViewItem& opt, const QModelIndex& index) const;
    void fitText(QStyleOptionViewItem& opt, const TField* field) const;
    // GridCellDelegate.cpp.
    QRect coverWholeCells(QRect editor, const QRect& cell) const;

    TDBGrid* grid_;
    CellEditor* editor_;
    mutable QPersistentModelIndex edited_;
};
