// The grid's accessible table: its children laid out as Qt's own table interface lays them out
// (the corner, the titles, then each row's mark and cells: child (row + 1) * (columns + 1) +
// column + 1), so that the events the view sends about a child by its place (selection) name the
// child this interface gives. The cells are made on demand, kept by their place while the rows
// stay, and dropped whenever the view tells of a change of its rows or columns (after which a
// place may hold another row).

#include "dbctrls/GridAccessible.h"

#include "dbctrls/DBGrid.h"

#include <QAccessibleWidget>
#include <QHash>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QPoint>
#include <QPointer>
#include <QWindow>

namespace {

// A title (row -1), a row mark (column -1), the corner (both -1) or a cell of the grid.
class GridCellAccessible : public QAccessibleInterface, public QAccessibleTableCellInterface {
public:
    GridCellAccessible(TDBGrid* grid, int row, int column) : grid_(grid), row_(row), column_(column) {}

    // Only the upper bounds are checked, because -1 is a proper place here: titles and the corner
    // stay valid in a grid without rows. A cell whose row or column has gone turns invalid, as
    // does each one once the grid is destroyed.
    bool isValid() const override
    {
        return grid_ && row_ < grid_->model()->rowCount() && column_ < grid_->model()->columnCount();
    }
    // A cell has no QObject of its own; clients reach the grid through parent().
    QObject* object() const override { return nullptr; }
    QWindow* window() const override { return grid_ ? grid_->window()->windowHandle() : nullptr; }
    QAccessibleInterface* parent() const override
    {
        return grid_ ? QAccessible::queryAccessibleInterface(grid_.data()) : nullptr;
    }
    QAccessibleInterface* child(int) const override { return nullptr; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    void setText(QAccessible::Text, const QString&) override {}

    QAccessible::Role role() const override
    {
        if (row_ >= 0 && column_ >= 0)
            return QAccessible::Cell;
        if (row_ >= 0)
            return QAccessible::RowHeader;
        return column_ >= 0 ? QAccessible::ColumnHeader : QAccessible::Pane;
    }

    // The text comes from the model under Qt's accessible roles, not the display role, so the
    // model decides what is read out for cells, titles and marks alike. The corner matches neither
    // branch and gives an empty string.
    QString text(QAccessible::Text t) const override
    {
        if (!isValid() || (t != QAccessible::Name && t != QAccessible::Description))
            return {};
        const int role = t == QAccessible::Name ? Qt::AccessibleTextRole : Qt::AccessibleDescriptionRole;
        const QAbstractItemModel* model = grid_->model();
        QVariant value;
        if (row_ >= 0 && column_ >= 0)
            value = model->index(row_, column_).data(role);
        else if (row_ >= 0 || column_ >= 0)
            value = model->headerData(row_ >= 0 ? row_ : column_, row_ >= 0 ? Qt::Vertical : Qt::Horizontal, role);
        return value.toString();
    }

    // Screen coordinates, as accessibility clients expect. Cells are measured in the viewport,
    // titles and marks in their header, since each of these widgets has its own origin.
    QRect rect() const override
    {
        if (!isValid())
            return {};
        if (row_ >= 0 && column_ >= 0) {
            const QRect r = grid_->visualRect(grid_->model()->index(row_, column_));
            return QRect(grid_->viewport()->mapToGlobal(r.topLeft()), r.size());
        }
        const QHeaderView* header = row_ >= 0 ? grid_->verticalHeader() : grid_->horizontalHeader();
        // The corner belongs to neither header, so it has no rectangle.
        if (row_ < 0 && column_ < 0)
            return {};
        // The section position already allows for scrolling, so a mark scrolled out of sight gets
        // a place outside the grid, which state() relies on.
        if (row_ >= 0)
            return QRect(header->mapToGlobal(QPoint(0, header->sectionViewportPosition(row_))),
                         QSize(header->width(), header->sectionSize(row_)));
        return QRect(header->mapToGlobal(QPoint(header->sectionViewportPosition(column_), 0)),
                     QSize(header->sectionSize(column_), header->height()));
    }

    // Selected is the current cell (the grid's only selection); focused only while the grid itself
    // has the keyboard (not its editor, not another control) and the cell is current.
    QAccessible::State state() const override
    {
        QAccessible::State st;
        if (!isValid())
            return st;
        // Compared with the whole grid, headers included, not just the viewport, so that titles
        // and marks count as visible. The corner's empty rectangle intersects nothing, so it is
        // reported invisible.
        if (!QRect(grid_->mapToGlobal(QPoint(0, 0)), grid_->size()).intersects(rect()))
            st.invisible = true;
        if (row_ < 0 || column_ < 0)
            return st;
        const QModelIndex index = grid_->model()->index(row_, column_);
        st.focusable = true;
        st.selected = grid_->selectionModel()->isSelected(index);
        st.focused = grid_->hasFocus() && grid_->currentIndex() == index;
        return st;
    }

    // Only real cells offer the table cell interface; titles, marks and the corner answer null
    // although the class implements it.
    void* interface_cast(QAccessible::InterfaceType type) override
    {
        if (type == QAccessible::TableCellInterface && row_ >= 0 && column_ >= 0)
            return static_cast<QAccessibleTableCellInterface*>(this);
        return nullptr;
    }

    bool isSelected() const override
    {
        return isValid() && grid_->selectionModel()->isSelected(grid_->model()->index(row_, column_));
    }
    QList<QAccessibleInterface*> columnHeaderCells() const override { return headerCell(-1, column_); }
    QList<QAccessibleInterface*> rowHeaderCells() const override { return headerCell(row_, -1); }
    int columnIndex() const override { return column_; }
    int rowIndex() const override { return row_; }
    int columnExtent() const override { return 1; }
    int rowExtent() const override { return 1; }
    QAccessibleInterface* table() const override { return parent(); }

    const TDBGrid* grid() const { return grid_; }
    int row() const { return row_; }
    int column() const { return column_; }

private:
    // Finds a header through the table's child numbering, so the caller gets the same kept
    // interface as by walking the children. With 3 columns, the cell at row 2, column 1 has its
    // title at (-1 + 1) * 4 + 1 + 1 = 2 and its mark at (2 + 1) * 4 - 1 + 1 = 12.
    QList<QAccessibleInterface*> headerCell(int row, int column) const
    {
        QAccessibleInterface* table = parent();
        // This also covers a destroyed grid: parent() is null then, and grid_ must not be followed
        // below.
        if (!table)
            return {};
        QAccessibleInterface* header = table->child((row + 1) * (grid_->model()->columnCount() + 1) + column + 1);
        return header ? QList<QAccessibleInterface*>{header} : QList<QAccessibleInterface*>{};
    }

    // Becomes null by itself when the grid is destroyed, which the checks above test for.
    QPointer<TDBGrid> grid_;
    int row_;
    int column_;
};

// The table itself. It holds only the ids of its cells; the interfaces are registered with
// QAccessible, and it must delete them there, which it does on each model change and on its own
// destruction.
class GridAccessible : public QAccessibleWidget, public QAccessibleTableInterface {
public:
    explicit GridAccessible(TDBGrid* grid) : QAccessibleWidget(grid, QAccessible::Table) {}
    ~GridAccessible() override { dropCells(); }

    // One more row for the titles and one more column for the marks: 5 rows of 3 columns give 6 *
    // 4 = 24 children, and a grid without rows still has its corner and titles.
    int childCount() const override { return (rowCount() + 1) * (columnCount() + 1); }

    QAccessibleInterface* child(int index) const override
    {
        if (index < 0 || index >= childCount())
            return nullptr;
        // Kept by place, not by child number: the number of a place changes with the columns.
        const QPoint place(index % (columnCount() + 1) - 1, index / (columnCount() + 1) - 1);
        // The place holds the column in x and the row in y. With 3 columns, child 6 is x = 6 % 4 -
        // 1 = 1 and y = 6 / 4 - 1 = 0, the cell at row 0, column 1.
        if (const auto it = cells_.constFind(place); it != cells_.constEnd())
            return QAccessible::accessibleInterface(*it);
        auto* cell = new GridCellAccessible(grid(), place.y(), place.x());
        // Registering gives the cell a lasting id and puts it in QAccessible's keeping, so a later
        // call for this place returns the same object until dropCells() runs.
        cells_.insert(place, QAccessible::registerAccessibleInterface(cell));
        return cell;
    }

    // The inverse of child(), worked out with the present column count. The cast turns away null
    // and interfaces of other kinds, and the grid comparison turns away cells of another grid.
    int indexOfChild(const QAccessibleInterface* child) const override
    {
        const auto* cell = dynamic_cast<const GridCellAccessible*>(child);
        if (!cell || cell->grid() != grid())
            return -1;
        return (cell->row() + 1) * (columnCount() + 1) + cell->column() + 1;
    }

    // Takes screen coordinates, while indexAt() wants viewport ones. It answers with cells only,
    // never with a title, a mark or the corner.
    QAccessibleInterface* childAt(int x, int y) const override
    {
        const QModelIndex index = grid()->indexAt(grid()->viewport()->mapFromGlobal(QPoint(x, y)));
        return index.isValid() ? cellAt(index.row(), index.column()) : nullptr;
    }

    // The current cell while the grid has the keyboard.
    QAccessibleInterface* focusChild() const override
    {
        const QModelIndex index = grid()->currentIndex();
        if (grid()->hasFocus() && index.isValid())
            return cellAt(index.row(), index.column());
        // Reached when the grid has no current cell or the keyboard is elsewhere, such as in an
        // editor within the grid, which the base class finds.
        return QAccessibleWidget::focusChild();
    }

    void* interface_cast(QAccessible::InterfaceType type) override
    {
        if (type == QAccessible::TableInterface)
            return static_cast<QAccessibleTableInterface*>(this);
        return QAccessibleWidget::interface_cast(type);
    }

    // The bounds are checked here because child() would accept a wrong column and give another
    // place: with 3 columns, row 0 and column 3 make child 8, which is the mark of row 1.
    QAccessibleInterface* cellAt(int row, int column) const override
    {
        if (row < 0 || row >= rowCount() || column < 0 || column >= columnCount())
            return nullptr;
        return child((row + 1) * (columnCount() + 1) + column + 1);
    }
    QAccessibleInterface* caption() const override { return nullptr; }
    QAccessibleInterface* summary() const override { return nullptr; }
    // Uses the display role, so this is the title as shown, which may differ from the accessible
    // name that text() gives.
    QString columnDescription(int column) const override
    {
        return grid()->model()->headerData(column, Qt::Horizontal).toString();
    }
    QString rowDescription(int row) const override { return grid()->model()->headerData(row, Qt::Vertical).toString(); }
    int columnCount() const override { return grid()->model()->columnCount(); }
    int rowCount() const override { return grid()->model()->rowCount(); }
    int selectedCellCount() const override { return int(grid()->selectionModel()->selectedIndexes().size()); }
    // Qt lists a column here only if it is selected in every row, so one selected cell counts as
    // no column unless the grid has a single row. The same holds for rows below, with a single
    // column.
    int selectedColumnCount() const override { return int(grid()->selectionModel()->selectedColumns().size()); }
    int selectedRowCount() const override { return int(grid()->selectionModel()->selectedRows().size()); }
    QList<QAccessibleInterface*> selectedCells() const override
    {
        QList<QAccessibleInterface*> cells;
        for (const QModelIndex& index : grid()->selectionModel()->selectedIndexes())
            if (QAccessibleInterface* cell = cellAt(index.row(), index.column()))
                cells << cell;
        return cells;
    }
    QList<int> selectedColumns() const override
    {
        QList<int> columns;
        for (const QModelIndex& index : grid()->selectionModel()->selectedColumns())
            columns << index.column();
        return columns;
    }
    QList<int> selectedRows() const override
    {
        QList<int> rows;
        for (const QModelIndex& index : grid()->selectionModel()->selectedRows())
            rows << index.row();
        return rows;
    }
    bool isColumnSelected(int column) const override { return grid()->selectionModel()->isColumnSelected(column); }
    bool isRowSelected(int row) const override { return grid()->selectionModel()->isRowSelected(row); }
    // The user selects nothing: the current cell is the grid's only selection.
    bool selectRow(int) override { return false; }
    bool selectColumn(int) override { return false; }
    bool unselectRow(int) override { return false; }
    bool unselectColumn(int) override { return false; }
    // The kind of change does not matter: after an insertion or removal a kept cell could stand
    // for another row, so the whole set goes and child() makes new cells, with new ids, when
    // asked.
    void modelChange(QAccessibleTableModelChangeEvent*) override { dropCells(); }

private:
    // The constructor takes nothing but a TDBGrid, so the cast down from QWidget holds.
    TDBGrid* grid() const { return static_cast<TDBGrid*>(widget()); }

    void dropCells()
    {
        // The table is emptied before the deletions, so a call to child() in the meantime cannot
        // find an id that is about to go.
        const QHash<QPoint, QAccessible::Id> cells = std::exchange(cells_, {});
        for (const QAccessible::Id id : cells)
            QAccessible::deleteAccessibleInterface(id);
    }

    // Mutable because child() is const in Qt's interface yet fills this on demand.
    mutable QHash<QPoint, QAccessible::Id> cells_;  // by (column, row); -1 for the titles and marks
};

} // namespace

// Qt passes the names of the object's class and then of its base classes, so a class derived from
// TDBGrid is served too. Null leaves the object to other factories; a returned table belongs to
// Qt.
QAccessibleInterface* gridAccessibleFactory(const QString& className, QObject* object)
{
    if (className == QLatin1String("TDBGrid"))
        if (auto* grid = qobject_cast<TDBGrid*>(object))
            return new GridAccessible(grid);
    return nullptr;
}
