// The grid's actions and its context menu; setting a cell to NULL or to an empty text.

#include "dbctrls/GridActions.h"

#include "db/DataSet.h"
#include "dbctrls/DBGrid.h"
#include "dbctrls/DBGridModel.h"
#include "forms/ErrorGuard.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>

GridActions::GridActions(TDBGrid* grid) : QObject(grid), grid_(grid)
{
    copyCell_ = addGridAction(tr("Copy cell"), {QKeySequence(Qt::CTRL | Qt::Key_C), QKeySequence(Qt::CTRL | Qt::Key_Insert)},
                              [this] { copyCell(); });
    copyRow_ = addGridAction(tr("Copy row"), {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_C)}, [this] { copyRows(1); });
    copyRows_ = addGridAction(tr("Copy rows..."), {}, [this] { askAndCopyRows(); });
    paste_ = addGridAction(tr("Paste"), {QKeySequence(Qt::CTRL | Qt::Key_V), QKeySequence(Qt::SHIFT | Qt::Key_Insert)},
                           [this] { paste(); });
    addSeparator();
    setNull_ = addGridAction(tr("Set to NULL"), {QKeySequence(Qt::CTRL | Qt::Key_0)}, [this] { setNull(); });
    setEmpty_ = addGridAction(tr("Set to empty text"), {}, [this] { setEmptyText(); });
    addSeparator();
    export_ = addGridAction(tr("Export to CSV..."), {}, [this] { exportCsv(); });
    addSeparator();
    connect(grid_, &TDBGrid::cellStateChanged, this, &GridActions::updateEnabled);
    updateEnabled();
}

QAction* GridActions::addGridAction(const QString& text, const QList<QKeySequence>& keys, std::function<void()> run)
{
    auto* action = new QAction(text, this);
    action->setShortcuts(keys);
    action->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    connect(action, &QAction::triggered, this, [run = std::move(run)] { runGuarded(run); });
    grid_->addAction(action);
    return action;
}

void GridActions::addSeparator()
{
    auto* separator = new QAction(this);
    separator->setSeparator(true);
    grid_->addAction(separator);
}

TDataSet* GridActions::openDataSet() const
{
    return grid_->model_->openDataSet();
}

std::vector<TField*> GridActions::columns() const
{
    std::vector<TField*> out;
    for (int c = 0; c < grid_->model_->columnCount(); ++c)
        if (TField* f = grid_->columnField(c))
            out.push_back(f);
    return out;
}

std::vector<TextCell> GridActions::rowCells(const TDataSet& ds, const std::vector<TField*>& fields, int row)
{
    std::vector<TextCell> cells;
    cells.reserve(fields.size());
    for (TField* f : fields) {
        const QVariant value = ds.rowValue(row, f->index());
        cells.push_back(value.isValid() ? TextCell{f->format(value, true), false} : TextCell{QString(), true});
    }
    return cells;
}

// Whether the current cell can take a NULL: the cell can change and the column allows no value.
void GridActions::updateEnabled()
{
    TDataSet* ds = openDataSet();
    const bool hasRow = ds && ds->displayRowCount() > 0;
    const bool modifiable = ds && ds->canModify();
    const TField* f = grid_->selectedField();
    const bool cellChanges = grid_->canChangeCell();
    copyCell_->setEnabled(hasRow && f);
    copyRow_->setEnabled(hasRow);
    copyRows_->setEnabled(hasRow);
    paste_->setEnabled(modifiable && cellChanges);
    setNull_->setEnabled(cellChanges && !f->required());
    setEmpty_->setEnabled(cellChanges && (f->kind() == FieldKind::String || f->kind() == FieldKind::FixedChar));
    export_->setEnabled(ds != nullptr);
}

bool GridActions::isMenuKey(const QKeyEvent* event)
{
    const Qt::KeyboardModifiers mods = event->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier);
    return (event->key() == Qt::Key_Menu && mods == Qt::NoModifier)
        || (event->key() == Qt::Key_F10 && mods == Qt::ShiftModifier);
}

QMenu* GridActions::makeMenu() const
{
    auto* menu = new QMenu(grid_);
    // A table that cannot be changed says why at the head of the menu, whose changing items are
    // disabled: the keys stay silent, as they are for such a table, but the reason is findable.
    if (const TDataSet* ds = openDataSet()) {
        const QString reason = ds->readOnlyReason().simplified();
        if (!reason.isEmpty()) {
            QAction* why = menu->addAction(tr("Read-only: %1").arg(reason));
            why->setEnabled(false);
            menu->addSeparator();
        }
    }
    // Each action shows its first shortcut; one that cannot act now is shown disabled.
    for (QAction* action : grid_->actions())
        menu->addAction(action);
    return menu;
}

void GridActions::popup(const QPoint& globalPos)
{
    updateEnabled();
    QMenu* menu = makeMenu();
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(globalPos);
}

void GridActions::popupAtCurrentCell()
{
    const QRect cell = grid_->visualRect(grid_->currentIndex());
    const QPoint at = cell.isValid() ? cell.bottomLeft() : QPoint(0, 0);
    popup(grid_->viewport()->mapToGlobal(at));
}

void TDBGrid::contextMenuEvent(QContextMenuEvent* event)
{
    event->accept();
    if (event->reason() == QContextMenuEvent::Mouse)
        actions_->popup(event->globalPos());
    else
        actions_->popupAtCurrentCell();
}

// ---- NULL and empty text ----

// Typed text is dropped (the value replaces it); the edit starts as typing would start it.
void GridActions::setNull()
{
    if (!grid_->canChangeCell())
        return;
    TField* f = grid_->selectedField();
    grid_->editor_->discardText();
    if (!grid_->startEditing())
        return;
    f->clear();
    grid_->updateEditorData();
}

void GridActions::setEmptyText()
{
    if (!grid_->canChangeCell())
        return;
    TField* f = grid_->selectedField();
    if (f->kind() != FieldKind::String && f->kind() != FieldKind::FixedChar)
        return;
    grid_->editor_->discardText();
    if (!grid_->startEditing())
        return;
    f->setValue(QString(QLatin1String("")));
    grid_->updateEditorData();
}

GridActions::HeldControls::HeldControls(TDataSet* ds) : dataSet(ds)
{
    dataSet->disableControls();
}

GridActions::HeldControls::~HeldControls()
{
    // The grid's own failures in taking the rows in reach the error display; none travels on.
    runGuarded([this] { dataSet->enableControls(); });
}

void GridActions::settleEditor()
{
    grid_->writePendingText();
    grid_->hideEditor();
}
