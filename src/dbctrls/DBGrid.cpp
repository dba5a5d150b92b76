// TDBGrid: how the grid is put together and follows its data set (the data link's calls), its
// published properties, the cell editor shown and hidden, and what leaving the grid settles. The
// key table is in DBGridKeys.cpp, the mouse rules in DBGridMouse.cpp, placement and scrolling in
// DBGridPlacement.cpp, the drawing of cells and row marks in GridCells.cpp.

#include "dbctrls/DBGrid.h"

#include "db/DataSet.h"
#include "dbctrls/CellEditor.h"
#include "dbctrls/DBGridModel.h"
#include "dbctrls/GridAccessible.h"
#include "dbctrls/GridActions.h"
#include "dbctrls/GridCellDelegate.h"
#include "dbctrls/GridCells.h"
#include "dbctrls/GridShaping.h"
#include "forms/Controls.h"
#include "forms/ErrorGuard.h"

#include <QAccessible>
#include <QApplication>
#include <QHeaderView>
#include <QLineEdit>
#include <QScopedValueRollback>
#include <QScrollBar>

class TDBGrid::Link : public TDataLink {
public:
    explicit Link(TDBGrid* grid) : grid_(grid) {}
    void activeChanged() override { grid_->linkActiveChanged(); }
    // A pending row came or went; the rows that came or went with it are told on their own.
    void editingChanged() override { grid_->linkEditingChanged(); }
    void dataSetChanged() override { grid_->linkRowsChanged(); }
    void rowsAboutToBeInserted(int first, int count) override { grid_->model_->rowsAboutToBeInserted(first, count); }
    void rowsInserted(int, int) override { grid_->linkRowsChanging([this] { grid_->model_->finishChange(); }); }
    void rowsAboutToBeRemoved(int first, int count) override { grid_->model_->rowsAboutToBeRemoved(first, count); }
    void rowsRemoved(int, int) override { grid_->linkRowsChanging([this] { grid_->model_->finishChange(); }); }
    void rowAboutToBeMoved(int from, int to) override { grid_->model_->rowAboutToBeMoved(from, to); }
    void rowMoved(int, int) override { grid_->linkRowsChanging([this] { grid_->model_->finishChange(); }); }
    void rowsFetched(int first, int count) override
    {
        grid_->linkRowsChanging([=, this] { grid_->model_->rowsFetched(first, count); });
    }
    void dataSetScrolled(int) override { grid_->linkScrolled(); }
    void recordChanged(TField*) override { grid_->linkRecordChanged(); }
    void layoutChanged() override { grid_->linkLayoutChanged(); }
    void updateData() override { grid_->linkUpdateData(); }
    void focusControl(TField* field) override { grid_->linkFocusControl(field); }

private:
    TDBGrid* grid_;
};

TDBGrid::TDBGrid(TComponent* owner)
    : QTableView(nullptr), TComponent(owner), link_(std::make_unique<Link>(this))
{
    static const bool accessibleInstalled = (QAccessible::installFactory(gridAccessibleFactory), true);
    (void)accessibleInstalled;
    model_ = new DBGridModel(*link_, *this, titleFont_, this);
    setModel(model_);
    setVerticalHeader(makeRowMarkHeader(this));
    // One cell editor for the grid's life; the view opens it over a cell through the delegate.
    editor_ = new CellEditor(*this, viewport());
    delegate_ = new GridCellDelegate(this, editor_);
    setItemDelegate(delegate_);
    setSelectionMode(QAbstractItemView::NoSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setTabKeyNavigation(false);
    setCornerButtonEnabled(false);
    setWordWrap(false);
    setTextElideMode(Qt::ElideNone);
    setAutoScroll(false);
    setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
    // The vertical bar is the current row's place among the rows fetched, not the view's offset:
    // always there, so that the user sees at once whether there are more rows than shown.
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setFocusPolicy(Qt::StrongFocus);
    setShowGrid(true);

    QHeaderView* marks = verticalHeader();
    marks->setFixedWidth(rowMarkWidth);
    marks->setSectionResizeMode(QHeaderView::Fixed);
    marks->setSectionsClickable(false);
    marks->setHighlightSections(false);
    marks->viewport()->installEventFilter(this);

    QHeaderView* titles = horizontalHeader();
    titles->setSectionsClickable(false);
    titles->setHighlightSections(false);
    titles->setStretchLastSection(false);
    titles->setMinimumSectionSize(1);
    titles->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    titles->setSectionResizeMode(QHeaderView::Interactive);
    connect(titles, &QHeaderView::sectionMoved, this, &TDBGrid::titleMoved);
    connect(titles, &QHeaderView::sectionResized, this, &TDBGrid::titleResized);

    // A drag, step or page of the bar moves the table (verticalScrollbarAction); the thumb let go
    // at the bottom goes to the end.
    connect(verticalScrollBar(), &QAbstractSlider::sliderReleased, this, &TDBGrid::scrollBarDropped);

    // Typed text may outgrow the cell: the view places the editor anew, and it grows with it.
    connect(editor_, &QLineEdit::textChanged, this, &TDBGrid::updateEditorGeometries);

    focusConnection_ = connect(qApp, &QApplication::focusChanged, this, &TDBGrid::focusMoved);
    actions_ = new GridActions(this);

    titleFont_ = font();
    layoutColumns();
    syncCurrentCell();
    nameForTable();
    // Sort, find and filter: the grid's actions, the title clicks and the bottom bar.
    new GridShaping(this);
}

// A title dragged to another place: the view's order is the field order, so the section goes back
// and the field moves, which lays the columns out anew.
void TDBGrid::titleMoved(int, int from, int to)
{
    if (settingLayout_)
        return;
    {
        const QScopedValueRollback<bool> ours(settingLayout_, true);
        horizontalHeader()->moveSection(to, from);
    }
    runGuarded([this, from, to] {
        TField* moving = model_->field(from);
        TField* target = model_->field(to);
        if (!moving || !target)
            return;
        writePendingText();
        if (column_ == from)
            column_ = to;
        else if (from < column_ && column_ <= to)
            --column_;
        else if (to <= column_ && column_ < from)
            ++column_;
        moving->dataSet()->moveField(moving->index(), target->index());
    });
}

// Only a move to another control of the same window counts: a modal box (the delete confirmation,
// an error) or another window leaves the grid's input where it is.
void TDBGrid::focusMoved(QWidget* old, QWidget* now)
{
    if (old && now && ownsFocusWidget(old) && !ownsFocusWidget(now) && now->window() == window())
        focusLeaving();
}

TDBGrid::~TDBGrid()
{
    disconnect(focusConnection_);
    link_.reset();
    delete editor_;
    editor_ = nullptr;
}

bool TDBGrid::setNestedProperty(const QByteArray& path, const QVariant& value)
{
    static const QByteArray prefix = "TitleFont.";
    if (!path.startsWith(prefix))
        return TComponent::setNestedProperty(path, value);
    QFont font = titleFont_;
    QColor color = titleColor_;
    if (!applyNestedFontValue(font, color, path.mid(prefix.size()), value))
        return false;
    if (color != titleColor_) {
        titleColor_ = color;
        QPalette p = horizontalHeader()->palette();
        p.setColor(QPalette::ButtonText, color);
        p.setColor(QPalette::WindowText, color);
        horizontalHeader()->setPalette(p);
    }
    setTitleFont(font);
    return true;
}

void TDBGrid::setTitleFont(const QFont& font)
{
    titleFont_ = font;
    horizontalHeader()->setFont(font);
    layoutColumns();
}

void TDBGrid::scaleForDensity(int numerator, int denominator)
{
    QFont font = titleFont_;
    scaleFontPixels(font, numerator, denominator);
    setTitleFont(font);
    verticalHeader()->setFixedWidth(std::max(rowMarkWidth, mulDiv(rowMarkWidth, numerator, denominator)));
}

TDataSource* TDBGrid::dataSource() const
{
    return link_ ? link_->dataSource() : nullptr;
}

TDataSet* TDBGrid::activeDataSet() const
{
    return link_ ? link_->activeDataSet() : nullptr;
}

void TDBGrid::setDataSource(TDataSource* source)
{
    link_->setDataSource(source);
    nameForTable();
}

bool TDBGrid::isActive() const
{
    return model_->openDataSet() != nullptr;
}

TField* TDBGrid::columnField(int column) const
{
    return model_->field(column);
}

void TDBGrid::setSelectedIndex(int index)
{
    if (index >= 0 && index < model_->columnCount())
        moveColumn(index);
}

TField* TDBGrid::selectedField() const
{
    return model_->field(column_);
}

bool TDBGrid::hasPendingText() const
{
    return editor_ && editor_->hasPendingText();
}

bool TDBGrid::editorMode() const
{
    return editing_;
}

int TDBGrid::viewRow() const
{
    TDataSet* ds = model_->openDataSet();
    return ds ? std::max(0, ds->currentRow()) : 0;
}

// ---- following the data set ----

void TDBGrid::linkActiveChanged()
{
    // The keys that would change a row of a data set that cannot be changed do nothing; the
    // reason is where a screen reader (and a user who asks) finds it.
    TDataSet* ds = model_->openDataSet();
    setAccessibleDescription(ds ? ds->readOnlyReason() : QString());
    hideEditor();
    userWidths_.clear();
    column_ = 0;
    topRow_ = 0;
    model_->resetAll();
    horizontalHeader()->setSectionsMovable(isActive());
    layoutColumns();
    syncCurrentCell();
    nameForTable();
    model_->fetchWanted();  // the table holds as many rows as the view shows completely
}

void TDBGrid::linkLayoutChanged()
{
    hideEditor();
    model_->resetAll();
    column_ = std::clamp(column_, 0, model_->columnCount() - 1);
    layoutColumns();
    syncCurrentCell();
}

void TDBGrid::afterRowsChanged(bool wasReset)
{
    if (wasReset)
        layoutColumns();
    dropEndedText();
    syncCurrentCell();
}

void TDBGrid::dropEndedText()
{
    // Typed text belongs to the pending row. When that row ended without the grid writing the
    // text (the navigator's cancel, a delete that cancels a new row), the text goes with it:
    // written later, it would hit a row that is no longer being edited.
    TDataSet* ds = model_->openDataSet();
    if (!ds || !ds->hasPendingRow())
        editor_->discardText();
    updateEditorData();  // the open editor shows its field's value again, unless text is pending
}

void TDBGrid::linkEditingChanged()
{
    dropEndedText();
    syncCurrentCell();
}

void TDBGrid::linkRowsChanged()
{
    model_->resetRows();
    afterRowsChanged(true);
}

template <class ModelChange>
void TDBGrid::linkRowsChanging(ModelChange&& change)
{
    // A change the model could not follow row by row ends in a reset, which also resets the
    // view's column widths.
    const int resets = model_->resets();
    change();
    afterRowsChanged(model_->resets() != resets);
}

void TDBGrid::linkScrolled()
{
    hideEditor();
    syncCurrentCell();
}

void TDBGrid::linkRecordChanged()
{
    // The view hands the changed values to the open editor too (unless text is pending in it).
    model_->rowChanged(viewRow());
}

void TDBGrid::linkUpdateData()
{
    writePendingText();
}

void TDBGrid::linkFocusControl(TField* field)
{
    for (int c = 0; c < model_->columnCount(); ++c) {
        if (model_->field(c) != field)
            continue;
        if (c != column_) {
            hideEditor();
            column_ = c;
            syncCurrentCell();
        }
        setFocus();
        showEditor();
        return;
    }
}

// ---- Qt events ----

void TDBGrid::focusInEvent(QFocusEvent* event)
{
    QTableView::focusInEvent(event);
    if (editorMode() && !editor_->isHidden() && !closingEditor_)
        editor_->setFocus();
    else
        reportCellFocusLater();
}

void TDBGrid::currentChanged(const QModelIndex& current, const QModelIndex& previous)
{
    QAbstractItemView::currentChanged(current, previous);
    reportCellFocus();
}

// ---- what a screen reader is told ----

// The grid bears the name of its data set's table ("COUNTRY"), and says when it is closed: the
// closed grid's single empty cell would otherwise read as a table of one blank cell.
void TDBGrid::nameForTable()
{
    TDataSet* ds = link_ ? link_->dataSet() : nullptr;
    QString name;
    if (ds) {
        name = ds->asObject()->property("TableName").toString();
        if (name.isEmpty())
            name = ds->asObject()->objectName();
    }
    if (!isActive())
        name = name.isEmpty() ? QStringLiteral("closed") : name + QStringLiteral(" (closed)");
    if (accessibleName() != name)
        setAccessibleName(name);
}

// The editor names the cell it edits: its column's title and its row.
void TDBGrid::nameEditor()
{
    const TField* field = selectedField();
    const QString name = field ? QStringLiteral("%1, row %2").arg(field->displayLabel()).arg(viewRow() + 1) : QString();
    if (editor_->accessibleName() != name)
        editor_->setAccessibleName(name);
}

// Reports the current cell as the focused object, when the grid itself has the keyboard focus
// and the table is open (the closed grid's empty cell is no place to report).
void TDBGrid::reportCellFocus()
{
    cellFocusPending_ = false;  // this report is the one a queued report was for
    if (!QAccessible::isActive() || !hasFocus() || !isActive())
        return;
    const QModelIndex index = currentIndex();
    QAccessibleInterface* table = QAccessible::queryAccessibleInterface(this);
    if (!index.isValid() || !table || !table->tableInterface())
        return;
    if (QAccessibleInterface* cell = table->tableInterface()->cellAt(index.row(), index.column())) {
        QAccessibleEvent event(cell, QAccessible::Focus);
        QAccessible::updateAccessibility(&event);
    }
}

// The widget's own focus report (the whole table) follows its focus-in event: the cell's report
// must come after it to be the one the screen reader keeps. A move of the current cell in the
// meantime reports the cell itself, and this one is dropped.
void TDBGrid::reportCellFocusLater()
{
    if (!QAccessible::isActive() || cellFocusPending_)
        return;
    cellFocusPending_ = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            if (cellFocusPending_)
                reportCellFocus();
        },
        Qt::QueuedConnection);
}

// ---- the cell editor ----

namespace {
// While it lives, the focus report an open grid sends for itself as it takes the keyboard back
// from its editor (the whole table, sent by QWidget::setFocus) goes nowhere: the grid reports
// its current cell instead, and the two reports one after the other would be heard as two moves.
// A closed grid has no cell to report, and keeps its own. Every other accessibility event goes
// on to where it went before. One at a time: a nested one leaves the outer one in charge.
class TableFocusUnreported {
public:
    TableFocusUnreported() : active_(QAccessible::isActive() && !installed_)
    {
        if (active_) {
            installed_ = true;
            previous_ = QAccessible::installUpdateHandler(&filter);
        }
    }
    ~TableFocusUnreported()
    {
        if (active_) {
            QAccessible::installUpdateHandler(previous_);
            installed_ = false;
        }
    }
    TableFocusUnreported(const TableFocusUnreported&) = delete;
    TableFocusUnreported& operator=(const TableFocusUnreported&) = delete;

private:
    static void filter(QAccessibleEvent* event)
    {
        const auto* grid = qobject_cast<TDBGrid*>(event->object());
        if (grid && event->type() == QAccessible::Focus && event->child() < 0 && grid->selectedField())
            return;
        // On to the previous handler, or to the platform's accessibility when there was none.
        QAccessible::installUpdateHandler(previous_);
        QAccessible::updateAccessibility(event);
        QAccessible::installUpdateHandler(&filter);
    }

    bool active_;
    static inline bool installed_ = false;
    static inline QAccessible::UpdateHandler previous_ = nullptr;
};
} // namespace

void TDBGrid::showEditor()
{
    if (editorMode())
        return;
    editing_ = true;
    editor_->discardText();
    openEditor(currentCell());
    editor_->setFocus();
}

// The view opens its editor over `index`: the delegate hands it out, places it and fills it from
// the field; the view shows it and keeps it placed. Placed once more for the text it was filled
// with (the view places an editor before filling it).
void TDBGrid::openEditor(const QModelIndex& index)
{
    nameEditor();
    openPersistentEditor(index);
    updateEditorGeometries();
}

void TDBGrid::hideEditor()
{
    editor_->discardText();
    if (!editorMode())
        return;
    editing_ = false;
    closeEditorWidget();
}

// The view closes its editor; the keyboard, when the editor had it, goes back to the grid (the
// view's closing gives it, and editorHiding catches the editor hidden any other way).
void TDBGrid::closeEditorWidget()
{
    const QModelIndex at = delegate_->editedIndex();
    if (!at.isValid())
        return;
    const QScopedValueRollback<bool> closing(closingEditor_, true);
    // Closing the editor over the current cell, the view gives the grid the keyboard when the
    // editor had it: the cell is reported (the move's own report, or the one focusInEvent
    // queues), not the whole table first.
    const TableFocusUnreported unreported;
    closePersistentEditor(at);
}

// The editor hidden while it has the keyboard (closed, or let go by the view with its row): the
// grid takes the focus, so that it never wanders to the next control of the window.
void TDBGrid::editorHiding()
{
    const QScopedValueRollback<bool> closing(closingEditor_, true);
    const TableFocusUnreported unreported;
    setFocus();
}

TField* TDBGrid::editedField() const
{
    return selectedField();
}

// Whether the current cell can be changed at all: the table open and modifiable, the field
// writable and of a kind edited as text.
bool TDBGrid::canChangeCell() const
{
    TDataSet* ds = model_->openDataSet();
    TField* f = selectedField();
    return ds && f && !f->readOnly() && ds->canModify() && f->isTextEditable();
}

// The first change of a cell starts editing through the data source (AutoEdit).
bool TDBGrid::startEditing()
{
    TDataSet* ds = model_->openDataSet();
    if (!ds)
        return false;
    dataSource()->edit();
    return ds->hasPendingRow();
}

// Typed text into the current field, by the delegate as the view would commit it; a value the field
// refuses throws to the caller, the text still pending.
void TDBGrid::writePendingText()
{
    delegate_->setModelData(editor_, model_, currentCell());
}

bool TDBGrid::ownsFocusWidget(QWidget* widget) const
{
    return widget && (widget == this || isAncestorOf(widget));
}

namespace {
// Eats the mouse press under way outside the grid, and lives until the event loop takes over
// again. A press that gives another control the focus reaches that control only after the focus
// moved; when writing the cell text failed on that move, the error was shown (the press's own
// release went to the error box) and the grid took the focus back, so the press must go no
// further: a button would stay drawn pressed, or act on a value that was refused. The press may
// be bound for any widget of the window, a child of the one that took the focus included: a
// filter on the application, for this one event only, is the only place that sees it first.
class PressEater : public QObject {
public:
    explicit PressEater(TDBGrid* grid) : QObject(grid), grid_(grid)
    {
        qApp->installEventFilter(this);
        deleteLater();
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::MouseButtonPress && event->type() != QEvent::MouseButtonDblClick)
            return false;
        auto* widget = qobject_cast<QWidget*>(watched);
        return widget && widget != grid_ && !grid_->isAncestorOf(widget);
    }

private:
    TDBGrid* grid_;
};
} // namespace

// The focus goes to a control outside the grid: a new row nothing was typed into goes, otherwise
// pending text is written. If writing fails, the grid keeps the focus so the value can be corrected.
void TDBGrid::focusLeaving()
{
    if (handlingFocus_)
        return;
    const QScopedValueRollback<bool> handling(handlingFocus_, true);
    const bool written = runGuarded([this] {
        try {
            TDataSet* ds = model_->openDataSet();
            if (ds && isUntouchedNewRow(ds))
                ds->cancel();
            else
                writePendingText();
        } catch (...) {
            if (editorMode())
                editor_->setFocus();
            else
                setFocus();
            throw;
        }
    });
    if (!written)
        new PressEater(this);
}
