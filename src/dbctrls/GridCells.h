#pragma once
// How the grid's row marks are drawn (the row-mark column, made for one TDBGrid), and the measures
// that placement shares with the cells' delegate (GridCellDelegate, which GridCells.cpp draws).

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
