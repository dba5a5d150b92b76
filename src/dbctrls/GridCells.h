#pragma once
// How the grid's cells and row marks are drawn: the row-mark column and the cells' delegate, made
// for one TDBGrid, and the measures that placement shares with them.

class QAbstractItemDelegate;
class QHeaderView;
class QWidget;
class TDBGrid;

// The row-mark column's width at 96 dpi; it grows with the window's density.
constexpr int rowMarkWidth = 11;

// The room an item view leaves on each side of a cell's text (the style's focus frame margin and
// one pixel), as the style draws the text.
int cellTextMargin(const QWidget* widget);

// The vertical header that draws the data set's state on the current row.
QHeaderView* makeRowMarkHeader(TDBGrid* grid);
// The delegate that draws a value whole or visibly not at all, and the current cell highlighted.
QAbstractItemDelegate* makeCellDelegate(TDBGrid* grid);
