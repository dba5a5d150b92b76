/*
 * Sorts, filters and searches a grid's rows from its title clicks, its actions and the find line.
 * A sort or filter change takes a copy of the data set's row shape, alters it and passes it to
 * applyShape(), which sets it and then has showShape() read the shape back. The arrow, the filter
 * line and the enabled actions thus follow the data set, and no second copy of the shape is kept
 * here. The filter line and the find line share one bar at the grid's bottom, shown while either
 * of them is.
 */
#include "dbctrls/GridShaping.h"

#include "db/DataSet.h"
#include "db/DataSource.h"
#include "dbctrls/DBGrid.h"
#include "dbctrls/GridFilterDialog.h"
#include "dbctrls/GridFindBar.h"
#include "forms/ErrorGuard.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QStyle>
#include <QVBoxLayout>

#include <algorithm>

GridShaping::GridShaping(TDBGrid* grid) : QObject(grid), grid_(grid)
{
    setObjectName(QStringLiteral("gridShaping"));
    bar_ = new QWidget(grid);
    bar_->setObjectName(QStringLiteral("gridBottomBar"));
    bar_->setAutoFillBackground(true);
    bar_->setBackgroundRole(QPalette::Window);
    auto* layout = new QVBoxLayout(bar_);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    filterLine_ = new QLabel(bar_);
    filterLine_->setObjectName(QStringLiteral("filterLine"));
    filterLine_->setContentsMargins(4, 2, 4, 2);
    filterLine_->hide();
    findBar_ = new GridFindBar(bar_);
    findBar_->hide();
    layout->addWidget(filterLine_);
    layout->addWidget(findBar_);
    bar_->hide();
    grid->setBottomBar(bar_);

    sort_ = addAction(QStringLiteral("sortAction"), tr("Sort by this column"), QKeySequence(tr("Ctrl+Shift+S")));
    find_ = addAction(QStringLiteral("findAction"), tr("Find..."), QKeySequence::Find);
    findNext_ = addAction(QStringLiteral("findNextAction"), tr("Find next"), QKeySequence(Qt::Key_F3));
    findPrevious_ = addAction(QStringLiteral("findPreviousAction"), tr("Find previous"), QKeySequence(Qt::SHIFT | Qt::Key_F3));
    filter_ = addAction(QStringLiteral("filterAction"), tr("Filter this column..."), QKeySequence(tr("Ctrl+Shift+F")));
    clearFilter_ = addAction(QStringLiteral("clearFilterAction"), tr("Clear filter"), QKeySequence(tr("Ctrl+Shift+X")));
    connect(sort_, &QAction::triggered, this, [this] {
        if (grid_->selectedField())
            stepSort(grid_->selectedIndex());
    });
    connect(find_, &QAction::triggered, this, &GridShaping::openFind);
    // The direction is given outright: triggered carries the action's checked state, which a
    // direct connection would pass on as "backward".
    connect(findNext_, &QAction::triggered, this, [this] { findNext(false); });
    connect(findPrevious_, &QAction::triggered, this, [this] { findNext(true); });
    connect(filter_, &QAction::triggered, this, &GridShaping::editFilter);
    connect(clearFilter_, &QAction::triggered, this, &GridShaping::clearFilter);
    connect(findBar_, &GridFindBar::findRequested, this, &GridShaping::findNext);
    connect(findBar_, &GridFindBar::closeRequested, this, &GridShaping::closeFind);

    // The model is reset whenever the rows or columns change as a whole (open, close, a new
    // shape, a moved column): the arrow follows its field.
    QAbstractItemModel* model = grid->model();
    connect(model, &QAbstractItemModel::modelReset, this, &GridShaping::showShape);
    connect(model, &QAbstractItemModel::rowsInserted, this, &GridShaping::updateActions);
    connect(model, &QAbstractItemModel::rowsRemoved, this, &GridShaping::updateActions);
    connect(grid->selectionModel(), &QItemSelectionModel::currentChanged, this, &GridShaping::updateActions);

    QHeaderView* titles = grid->horizontalHeader();
    titlesViewport_ = titles->viewport();
    titlesViewport_->installEventFilter(this);
    // A move or resize between press and release marks the gesture as a drag, so that its release
    // does not sort; the next press clears the mark.
    connect(titles, &QHeaderView::sectionMoved, this, [this] { titleDragged_ = true; });
    connect(titles, &QHeaderView::sectionResized, this, [this] { titleDragged_ = true; });
    // Comes last because it uses the bar, the lines and the actions made above; it also shows the
    // shape of a table that is already open.
    showShape();
}

QAction* GridShaping::addAction(const QString& name, const QString& text, const QKeySequence& key)
{
    auto* action = new QAction(text, grid_);
    action->setObjectName(name);
    action->setShortcut(key);
    // The keys work while the focus is in the grid or in a widget inside it, such as the find
    // field, and two grids in one window do not compete for them.
    action->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    grid_->addAction(action);
    return action;
}

// Null when there is no source, the source is disabled, it has no data set, or the data set is
// closed; callers treat these cases alike.
TDataSet* GridShaping::openDataSet() const
{
    TDataSource* source = grid_->dataSource();
    TDataSet* ds = source && source->enabled() ? source->dataSet() : nullptr;
    return ds && ds->active() ? ds : nullptr;
}

void GridShaping::updateActions()
{
    TDataSet* ds = openDataSet();
    const bool shapes = ds && ds->canShapeRows();
    const TField* field = grid_->selectedField();
    // "shapes" is false without an open data set, which is what keeps the calls on ds here and for
    // the clear action from a null pointer.
    sort_->setEnabled(shapes && field && ds->canSortBy(field->column()));
    find_->setEnabled(ds != nullptr);
    findNext_->setEnabled(ds != nullptr);
    findPrevious_->setEnabled(ds != nullptr);
    filter_->setEnabled(shapes && field && field->kind() != FieldKind::Blob);
    clearFilter_->setEnabled(shapes && ds->rowShape().filtered());
}

// The shape names columns by the field's own column number, not by the place in the grid, so the
// arrow has to be looked up anew after a column has moved.
void GridShaping::showShape()
{
    TDataSet* ds = openDataSet();
    const RowShape shape = ds ? ds->rowShape() : RowShape{};
    QHeaderView* titles = grid_->horizontalHeader();
    int sortedColumn = -1;
    QStringList conditions;
    for (int c = 0; ds && c < grid_->model()->columnCount(); ++c) {
        const TField* f = grid_->columnField(c);
        if (f && f->column() == shape.sortColumn)
            sortedColumn = c;
    }
    if (ds) {
        // Looked up among the data set's fields, not the grid's columns, so a condition on a field
        // the grid does not show is still named.
        for (const FilterCondition& condition : shape.filter)
            for (int i = 0; i < ds->fieldCount(); ++i)
                if (ds->field(i)->column() == condition.column)
                    conditions << GridFilterDialog::describe(*ds->field(i), condition);
    }
    // With no sorted column in the grid, the index is -1 and the arrow is hidden.
    titles->setSortIndicatorShown(sortedColumn >= 0);
    titles->setSortIndicator(sortedColumn, shape.descending ? Qt::DescendingOrder : Qt::AscendingOrder);
    const QString said = conditions.isEmpty() ? QString() : tr("Filter on: %1").arg(conditions.join(QStringLiteral("; ")));
    filterLine_->setText(said);
    // The whole of it also where the line is too narrow, with the keys that change it.
    filterLine_->setToolTip(said.isEmpty() ? QString()
                                           : said + tr("\nCtrl+Shift+F: the current column's condition; Ctrl+Shift+X: no filter"));
    filterLine_->setVisible(!conditions.isEmpty());
    if (!ds && findBar_->isVisible())
        findBar_->hide();
    updateBar();
    updateActions();
}

void GridShaping::updateBar()
{
    // Asks whether each line would show if the bar did. isVisible() is false for both while the
    // bar is hidden, so the bar could never come up by it.
    const bool shown = filterLine_->isVisibleTo(bar_) || findBar_->isVisibleTo(bar_);
    if (shown != bar_->isVisibleTo(grid_))
        bar_->setVisible(shown);
    // Told even when the bar stays as it was, since a line shown or hidden within it can change
    // its height.
    grid_->bottomBarChanged();
}

void GridShaping::applyShape(const RowShape& shape)
{
    TDataSet* ds = openDataSet();
    if (!ds)
        return;
    runGuarded([&] { ds->setRowShape(shape, grid_->rowsToHold()); });
    // A refused shape left the one before (or a closed table): shown as it is either way.
    showShape();
}

// Steps one column through ascending, descending and unsorted. With column 3 unsorted, the first
// call sets 3 ascending, the second 3 descending, the third -1 for no sort. Another column starts
// at ascending and replaces the old sort. Whether the column can be sorted is checked here too,
// because a title click does not pass through the action and its enabled state.
void GridShaping::stepSort(int column)
{
    TDataSet* ds = openDataSet();
    const TField* field = grid_->columnField(column);
    if (!ds || !field || !ds->canSortBy(field->column()))
        return;
    RowShape shape = ds->rowShape();
    if (shape.sortColumn != field->column()) {
        shape.sortColumn = field->column();
        shape.descending = false;
    } else if (!shape.descending) {
        shape.descending = true;
    } else {
        shape.sortColumn = -1;
        shape.descending = false;
    }
    applyShape(shape);
}

void GridShaping::openFind()
{
    findBar_->show();
    // The bar must be up before the field is given the focus; a field in a hidden bar could not
    // take the keyboard yet. Selecting the text lets typing replace the last search.
    updateBar();
    findBar_->field()->setFocus(Qt::ShortcutFocusReason);
    findBar_->field()->selectAll();
}

void GridShaping::closeFind()
{
    // The text stays in the hidden field, so F3 goes on searching for it.
    findBar_->hide();
    updateBar();
    grid_->setFocus(Qt::OtherFocusReason);
}

void GridShaping::findNext(bool backward)
{
    TDataSet* ds = openDataSet();
    if (!ds)
        return;
    const QString text = findBar_->field()->text();
    // Nothing to look for yet: Find next opens the line to ask for it.
    if (text.isEmpty()) {
        openFind();
        return;
    }
    const TField* field = grid_->selectedField();
    // Column -1 stands for every column, and is used as well when the grid has no selected field.
    FindRequest request{text, findBar_->everyColumn()->isChecked() || !field ? -1 : field->column(), backward};
    FindResult result = FindResult::NotFound;
    if (!runGuarded([&] { result = ds->find(request); }))
        return;
    findBar_->setStatus(result == FindResult::Found      ? QString()
                        : result == FindResult::Stopped ? tr("Stopped")
                                                        : tr("Not found"));
    // A search by F3 with the line closed opens it only to show the outcome; the focus stays where
    // it was.
    if (!findBar_->isVisible() && result != FindResult::Found) {
        findBar_->show();
        updateBar();
    }
}

void GridShaping::editFilter()
{
    TDataSet* ds = openDataSet();
    const TField* field = grid_->selectedField();
    if (!ds || !field)
        return;
    // A copy: the dialog is given a pointer into it, and the iterator is used again afterwards, so
    // the copy must stay unchanged until the dialog has closed.
    RowShape shape = ds->rowShape();
    auto it = std::find_if(shape.filter.begin(), shape.filter.end(),
                           [&](const FilterCondition& c) { return c.column == field->column(); });
    GridFilterDialog dialog(*field, it != shape.filter.end() ? &*it : nullptr, grid_->window());
    const int answer = dialog.exec();
    // The keyboard comes back to the grid's window (not every window system gives it back).
    grid_->window()->activateWindow();
    grid_->setFocus(Qt::OtherFocusReason);
    // Remove also comes back as accepted and is told apart below; only a cancelled dialog ends
    // here.
    if (answer != QDialog::Accepted)
        return;
    // The old condition goes in both cases, which keeps one condition per column. A changed one is
    // added at the end: with filters on City and Name, changing City leaves Name first and City
    // second in the filter line.
    if (it != shape.filter.end())
        shape.filter.erase(it);
    if (!dialog.removeChosen())
        shape.filter.push_back(dialog.condition());
    applyShape(shape);
}

void GridShaping::clearFilter()
{
    TDataSet* ds = openDataSet();
    if (!ds || !ds->rowShape().filtered())
        return;
    // Only the conditions are emptied; the sort in the copied shape is kept.
    RowShape shape = ds->rowShape();
    shape.filter.clear();
    applyShape(shape);
}

// Tells whether a point lies where the header would resize instead of click. With a grip of 4 and
// a title from 100 to 180, x from 176 on is this title's own edge and x below 104 belongs to the
// title before it; 104 to 175 counts as the title. The first title shown has no neighbour on its
// left, so its left edge counts as title.
bool GridShaping::onSectionHandle(int section, QPoint at) const
{
    const QHeaderView* titles = grid_->horizontalHeader();
    const int grip = titles->style()->pixelMetric(QStyle::PM_HeaderGripMargin, nullptr, titles);
    const int start = titles->sectionViewportPosition(section);
    const int end = start + titles->sectionSize(section);
    return at.x() >= end - grip || (titles->visualIndex(section) > 0 && at.x() < start + grip);
}

bool GridShaping::eventFilter(QObject* watched, QEvent* event)
{
    // Looks on only: the header moves and resizes as before. (Compared with the viewport kept
    // from the start: while the grid is destroyed its header is no longer one to ask.)
    if (watched == titlesViewport_ && (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonRelease)) {
        if (event->type() == QEvent::MouseButtonPress) {
            auto* mouse = static_cast<QMouseEvent*>(event);
            const QPoint at = mouse->position().toPoint();
            const int section = grid_->horizontalHeader()->logicalIndexAt(at);
            // -1 means that no click is under way: another button, the space past the last title,
            // or a resize edge.
            pressedSection_ = mouse->button() == Qt::LeftButton && section >= 0 && !onSectionHandle(section, at) ? section : -1;
            pressedAt_ = at;
            titleDragged_ = false;
        } else if (event->type() == QEvent::MouseButtonRelease) {
            auto* mouse = static_cast<QMouseEvent*>(event);
            const QPoint at = mouse->position().toPoint();
            // Taken and cleared at once, so one press can lead to one sort at most.
            const int section = pressedSection_;
            pressedSection_ = -1;
            // A click needs the left button, no move or resize since the press, less travel than a
            // drag needs, and a release over the title that was pressed.
            if (section >= 0 && mouse->button() == Qt::LeftButton && !titleDragged_
                && (at - pressedAt_).manhattanLength() < QApplication::startDragDistance()
                && grid_->horizontalHeader()->logicalIndexAt(at) == section) {
                // After the header has finished with its own release.
                QMetaObject::invokeMethod(this, [this, section] { stepSort(section); }, Qt::QueuedConnection);
            }
        }
    }
    // The base class returns false, so the header still receives the press and the release.
    return QObject::eventFilter(watched, event);
}
