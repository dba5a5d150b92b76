#include "dbctrls/DBGrid.h"

#include "db/DataSet.h"
#include "dbctrls/CellEditor.h"
#include "dbctrls/Confirm.h"
#include "forms/Controls.h"
#include "dbctrls/DBGridModel.h"
#include "dbctrls/Glyphs.h"
#include "forms/ErrorGuard.h"

#include <QApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QScopedValueRollback>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QStyledItemDelegate>
#include <QWheelEvent>
#include <cmath>
#include <utility>

namespace {
constexpr int rowMarkWidth = 11;
constexpr int closedColumnWidth = 64;

// The row-mark column: the mark of the data set's state on the current row only.
class RowMarkHeader : public QHeaderView {
public:
    explicit RowMarkHeader(TDBGrid* grid) : QHeaderView(Qt::Vertical, grid) {}

protected:
    void paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const override
    {
        // The style may leave its own clip behind after drawing the section.
        painter->save();
        QHeaderView::paintSection(painter, rect, logicalIndex);
        painter->restore();
        // The mark is designed for the column's width at 96 dpi and grows with the column, so it
        // keeps its proportions at a higher density.
        painter->save();
        painter->translate(QRectF(rect).center());
        const qreal scale = qreal(width()) / rowMarkWidth;
        painter->scale(scale, scale);
        drawRowMark(*painter, QRect(-rowMarkWidth / 2, -rowMarkWidth / 2, rowMarkWidth, rowMarkWidth),
                    static_cast<const DBGridModel*>(model())->rowMark(logicalIndex),
                    palette().color(QPalette::ButtonText));
        painter->restore();
    }
};

// Free text may hold any character; a text column's default width is its length in the widest of
// these, so that any text of ASCII letters and digits fits whole. Wider characters (ideographs,
// emoji) are the exception, and are elided visibly when they do not fit.
const QString freeTextCharacters = QStringLiteral(
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789");

// The room an item view leaves on each side of a cell's text (the style's focus frame margin and
// one pixel), as the style draws the text.
int cellTextMargin(const QWidget* widget)
{
    return widget->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, widget) + 1;
}

// Kinds whose text is a number, a date or a time: cut or elided, it would read as another value,
// so one that does not fit shows as a row of '#', as spreadsheets do.
bool showsHashes(const TField* field)
{
    switch (field->kind()) {
    case FieldKind::Integer:
    case FieldKind::LargeInt:
    case FieldKind::Decimal:
    case FieldKind::Float:
    case FieldKind::Date:
    case FieldKind::Time:
    case FieldKind::DateTime:
        return true;
    default:
        return false;
    }
}

// Cells: the current cell in the highlight colours while the grid has the focus; no other
// selection is ever shown. A value is drawn whole or visibly not at all: a text that does not fit
// its cell ends in an ellipsis, a number or date becomes "###"; never a part that reads as another.
class CellDelegate : public QStyledItemDelegate {
public:
    explicit CellDelegate(TDBGrid* grid) : QStyledItemDelegate(grid), grid_(grid) {}

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        QStyleOptionViewItem opt = option;
        initStyleOption(&opt, index);
        fitText(opt, grid_->columnField(index.column()));
        // The least mark of a value may be wider than its cell: it is cut at the cell's edges.
        painter->save();
        painter->setClipRect(option.rect, Qt::IntersectClip);
        grid_->style()->drawControl(QStyle::CE_ItemViewItem, &opt, painter, grid_);
        painter->restore();
    }

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override
    {
        QStyledItemDelegate::initStyleOption(option, index);
        // Should the style measure more finely than fitText, it still never draws a part.
        option->textElideMode = Qt::ElideRight;
        option->state &= ~QStyle::State_Selected;
        if (grid_->hasFocus() && index == grid_->currentIndex())
            option->state |= QStyle::State_Selected;
    }

private:
    void fitText(QStyleOptionViewItem& opt, const TField* field) const
    {
        if (opt.text.isEmpty())
            return;
        const QRect textRect = grid_->style()->subElementRect(QStyle::SE_ItemViewItemText, &opt, grid_);
        const qreal room = textRect.width() - 2 * cellTextMargin(grid_);
        const QFontMetricsF metrics(opt.font);
        if (metrics.horizontalAdvance(opt.text) <= room)
            return;
        if (field && showsHashes(field)) {
            const qreal hash = metrics.horizontalAdvance(QLatin1Char('#'));
            opt.text = QString(hash > 0 ? std::max(1, int(room / hash)) : 1, QLatin1Char('#'));
        } else {
            opt.text = metrics.elidedText(opt.text, Qt::ElideRight, std::max<qreal>(0, room));
        }
        // A value is never drawn as nothing, which would read as null: at least one "#" or the
        // ellipsis, drawn as it is (the style would elide it away) and cut at the cell's edges.
        if (opt.text.isEmpty())
            opt.text = QString(QChar(0x2026));
        if (metrics.horizontalAdvance(opt.text) > room)
            opt.textElideMode = Qt::ElideNone;
    }

    TDBGrid* grid_;
};

bool isReturn(int key)
{
    return key == Qt::Key_Return || key == Qt::Key_Enter;
}

} // namespace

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
    model_ = new DBGridModel(*link_, *this, titleFont_, this);
    setModel(model_);
    setVerticalHeader(new RowMarkHeader(this));
    setItemDelegate(new CellDelegate(this));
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

    // A drag, step or page of the bar moves the table.
    connect(verticalScrollBar(), &QAbstractSlider::actionTriggered, this, &TDBGrid::scrollBarMoved);
    connect(verticalScrollBar(), &QAbstractSlider::sliderReleased, this, &TDBGrid::scrollBarDropped);

    editor_ = new CellEditor(*this, viewport());
    // Typed text may outgrow the cell: the editor grows with it.
    connect(editor_, &QLineEdit::textChanged, this, &TDBGrid::placeEditor);

    focusConnection_ = connect(qApp, &QApplication::focusChanged, this, &TDBGrid::focusMoved);

    titleFont_ = font();
    layoutColumns();
    syncCurrentCell();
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

// A column resized by the user: its width is kept while the table is open, and the field's display
// width follows: the characters of the field's kind that the new width holds.
void TDBGrid::titleResized(int column, int, int size)
{
    if (settingLayout_)
        return;
    TField* f = model_->field(column);
    if (!f)
        return;
    userWidths_[f] = size;
    const qreal perCharacter = std::max<qreal>(1, characterWidth(f));
    f->setDisplayWidth(std::max(1, int((size - cellChrome()) / perCharacter + 0.5)));
    placeEditor();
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
    return editor_ && !editor_->isHidden();
}

int TDBGrid::viewRow() const
{
    TDataSet* ds = model_->openDataSet();
    return ds ? std::max(0, ds->currentRow()) : 0;
}

int TDBGrid::visibleRowCount() const
{
    const int rowHeight = std::max(1, verticalHeader()->defaultSectionSize());
    int height = viewport()->height();
    // Columns wider than the view bring the horizontal scroll bar, which the view shows only
    // after its next layout: the rows do not have that height even now.
    const QScrollBar* bar = horizontalScrollBar();
    if (!bar->isVisibleTo(this) && horizontalScrollBarPolicy() != Qt::ScrollBarAlwaysOff
        && horizontalHeader()->length() > viewport()->width())
        height -= bar->sizeHint().height();
    return std::max(1, height / rowHeight);
}

int TDBGrid::rowsToHold() const
{
    return topRow_ + visibleRowCount();
}

// ---- following the data set ----

void TDBGrid::linkActiveChanged()
{
    hideEditor();
    userWidths_.clear();
    column_ = 0;
    topRow_ = 0;
    model_->resetAll();
    horizontalHeader()->setSectionsMovable(isActive());
    layoutColumns();
    syncCurrentCell();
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
    if (editorMode() && !editor_->hasPendingText())
        editor_->load();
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
    model_->rowChanged(viewRow());
    if (editorMode() && !editor_->hasPendingText())
        editor_->load();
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

// The advance of the widest character the field's text is made of, in the grid's font.
qreal TDBGrid::characterWidth(const TField* field) const
{
    QString characters = field->displayCharacters();
    if (characters.isEmpty())
        characters = freeTextCharacters;
    const QFontMetricsF metrics(font());
    qreal widest = 0;
    for (const QChar c : characters)
        widest = std::max(widest, metrics.horizontalAdvance(c));
    return widest;
}

// What a column takes beside its text: the cell's text margins and the grid line.
int TDBGrid::cellChrome() const
{
    return 2 * cellTextMargin(this) + (showGrid() ? 1 : 0);
}

// A column is wide enough for the widest text of the field's display width in the grid's font
// (measured by its real glyphs, not an average character), and for its title.
int TDBGrid::defaultColumnWidth(TField* field) const
{
    const int forData = int(std::ceil(field->displayWidth() * characterWidth(field))) + cellChrome();
    const int margin = style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, horizontalHeader());
    const int forTitle = QFontMetrics(titleFont_).horizontalAdvance(field->displayLabel()) + 2 * margin + 2;
    return std::max(forData, forTitle);
}

void TDBGrid::layoutColumns()
{
    {
        const QScopedValueRollback<bool> ours(settingLayout_, true);
        QHeaderView* titles = horizontalHeader();
        for (int c = 0; c < model_->columnCount(); ++c) {
            TField* f = model_->field(c);
            titles->resizeSection(c, f ? userWidths_.value(f, defaultColumnWidth(f)) : closedColumnWidth);
        }
        const int rowHeight = fontMetrics().height() + 4;
        verticalHeader()->setMinimumSectionSize(1);
        verticalHeader()->setDefaultSectionSize(rowHeight);
        titles->setFixedHeight(QFontMetrics(titleFont_).height() + 6);
    }
    placeEditor();
}

void TDBGrid::syncCurrentCell()
{
    const int row = std::clamp(viewRow(), 0, std::max(0, model_->rowCount() - 1));
    const int column = std::clamp(column_, 0, std::max(0, model_->columnCount() - 1));
    model_->markMoved(std::exchange(shownRow_, row), row);
    const QModelIndex index = model_->index(row, column);
    if (index.isValid()) {
        selectionModel()->setCurrentIndex(index, QItemSelectionModel::NoUpdate);
        scrollTo(index);
    }
    viewport()->update();
    verticalHeader()->viewport()->update();
    placeEditor();
}

// The thumb was dragged, stepped or paged: the table goes to the row the thumb stands for. A step
// or a page moves the table as Down or Page Down does (beyond the rows held too); a drag goes to
// the row dragged to, and the place after the rows held (while more may come) fetches one row.
void TDBGrid::scrollBarMoved(int action)
{
    QScrollBar* bar = verticalScrollBar();
    const int target = bar->sliderPosition();
    // The move to the bottom fetches a little and so lengthens the bar under the thumb: whether
    // the drag reached the bottom is known here, before that.
    thumbAtBottom_ = action == QAbstractSlider::SliderMove && bar->isSliderDown() && target >= bar->maximum();
    runGuarded([this, action, target, page = bar->pageStep()] {
        TDataSet* ds = model_->openDataSet();
        if (!ds || ds->isEmpty())
            return;
        switch (action) {
        case QAbstractSlider::SliderSingleStepAdd:
            ds->moveBy(1);
            break;
        case QAbstractSlider::SliderSingleStepSub:
            ds->moveBy(-1);
            break;
        case QAbstractSlider::SliderPageStepAdd:
            ds->moveBy(page);
            break;
        case QAbstractSlider::SliderPageStepSub:
            ds->moveBy(-page);
            break;
        default:
            if (target != ds->currentRow())
                ds->moveToDisplayRow(target);
            break;
        }
    });
    syncScrollBar();
}

// The thumb dropped at the bottom of the bar while rows remain unfetched: the user asks for the
// end of the table, as Ctrl+End does. Dropped anywhere else it stays where the drag took it,
// which never fetches the whole table.
void TDBGrid::scrollBarDropped()
{
    const bool atBottom = std::exchange(thumbAtBottom_, false);
    if (!atBottom)
        return;
    runGuarded([this] {
        TDataSet* ds = model_->openDataSet();
        if (ds && !ds->isEmpty() && ds->canFetchMore())
            goToLastRow();
    });
    syncScrollBar();
}

// Ctrl+End, and the thumb dropped at the bottom: every remaining row is fetched, under the busy
// cursor.
void TDBGrid::goToLastRow()
{
    TDataSet* ds = model_->openDataSet();
    if (!ds)
        return;
    const WaitCursor wait;
    ds->last();
}

// The bar's range is the rows fetched so far, with one place more while the cursor has more; the
// thumb stands at the current row.
void TDBGrid::syncScrollBar()
{
    QScrollBar* bar = verticalScrollBar();
    // Quietly: the view's own handlers of the bar would scroll or fetch by it.
    const QSignalBlocker quiet(bar);
    TDataSet* ds = model_->openDataSet();
    const int rows = ds ? ds->displayRowCount() : 0;
    const int last = std::max(0, rows - 1 + (ds && ds->canFetchMore() ? 1 : 0));
    bar->setRange(0, last);
    bar->setSingleStep(1);
    bar->setPageStep(visibleRowCount());
    bar->setValue(ds ? std::max(0, ds->currentRow()) : 0);
    bar->setEnabled(last > 0);
}

// The view shows whole rows from its top edge: the top row is a row's start, never a part of it
// (as Qt's own scrolling leaves when it brings the last row to the bottom edge).
void TDBGrid::applyTopRow()
{
    const int rows = model_->rowCount();
    topRow_ = std::clamp(topRow_, 0, std::max(0, rows - visibleRowCount()));
    QHeaderView* marks = verticalHeader();
    const int offset = rows > 0 ? marks->sectionPosition(topRow_) : 0;
    if (marks->offset() != offset) {
        marks->setOffset(offset);
        viewport()->update();
    }
    placeEditor();
}

void TDBGrid::scrollTo(const QModelIndex& index, ScrollHint hint)
{
    if (!scrollToWideColumn(index)) {
        // The columns as the view scrolls them; the rows are placed below.
        const QSignalBlocker quiet(verticalScrollBar());
        QTableView::scrollTo(index, hint);
    }
    if (index.isValid()) {
        const int visible = visibleRowCount();
        if (index.row() < topRow_)
            topRow_ = index.row();
        else if (index.row() >= topRow_ + visible)
            topRow_ = index.row() - visible + 1;
    }
    applyTopRow();
    syncScrollBar();
}

// ---- Qt events ----

bool TDBGrid::event(QEvent* event)
{
    // Tab and Shift+Tab move between the cells and never take the focus out of the grid;
    // Ctrl+Tab and Ctrl+Shift+Tab do.
    if (event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (leavesGrid(key)) {
            leaveByKeyboard(key);
            return true;
        }
        if (key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab) {
            keyPressEvent(key);
            return true;
        }
    }
    return QTableView::event(event);
}

void TDBGrid::keyPressEvent(QKeyEvent* event)
{
    event->accept();
    runGuarded([this, event] { handleKey(event); });
}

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

void TDBGrid::resizeEvent(QResizeEvent* event)
{
    QTableView::resizeEvent(event);
    model_->fetchWanted();  // the table holds as many rows as the view shows completely
}

void TDBGrid::changeEvent(QEvent* event)
{
    QTableView::changeEvent(event);
    if (event->type() == QEvent::FontChange)
        layoutColumns();
}

void TDBGrid::focusInEvent(QFocusEvent* event)
{
    QTableView::focusInEvent(event);
    if (editorMode() && !closingEditor_)
        editor_->setFocus();
}

void TDBGrid::updateGeometries()
{
    {
        const QSignalBlocker quiet(verticalScrollBar());
        QTableView::updateGeometries();
    }
    applyTopRow();
    syncScrollBar();
}

void TDBGrid::scrollContentsBy(int dx, int dy)
{
    // Only the columns scroll by the bars: the rows' place is the top row's (applyTopRow).
    (void)dy;
    if (dx != 0)
        QTableView::scrollContentsBy(dx, 0);
    placeEditor();
}

// ---- keys ----

void TDBGrid::handleKey(QKeyEvent* event)
{
    const int key = event->key();
    const Qt::KeyboardModifiers mods = event->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier);
    TDataSet* ds = model_->openDataSet();
    if (!ds) {
        // Closed: only an editor that takes nothing.
        if (isReturn(key) && !editorMode()) {
            showEditor();
        } else if (key == Qt::Key_Escape) {
            hideEditor();
        } else if (CellEditor::typesText(event) && !editorMode()) {
            showEditor();
            editor_->typeFirstKey(event);
        }
        return;
    }
    if ((mods & Qt::ControlModifier) && !CellEditor::typesText(event)) {
        switch (key) {
        case Qt::Key_Home:
            ds->first();
            break;
        case Qt::Key_End:
            goToLastRow();
            break;
        case Qt::Key_Delete:
            if (!ds->isEmpty() && ds->canModify())
                confirmAndDelete();
            break;
        default:
            break;
        }
        return;
    }
    const int columns = model_->columnCount();
    switch (key) {
    case Qt::Key_Up:
        priorRow();
        break;
    case Qt::Key_Down:
        nextRow();
        break;
    case Qt::Key_PageUp:
        moveRows(-visibleRowCount());
        break;
    case Qt::Key_PageDown:
        moveRows(visibleRowCount());
        break;
    case Qt::Key_Home:
        if (columns == 1)
            ds->first();
        else
            moveColumn(0);
        break;
    case Qt::Key_End:
        if (columns == 1) {
            goToLastRow();
        } else {
            moveColumn(columns - 1);
        }
        break;
    case Qt::Key_Left:
        if (column_ > 0)
            moveColumn(column_ - 1);
        break;
    case Qt::Key_Right:
        if (column_ < columns - 1)
            moveColumn(column_ + 1);
        break;
    case Qt::Key_Tab:
        tab(!(mods & Qt::ShiftModifier));
        break;
    case Qt::Key_Backtab:
        tab(false);
        break;
    case Qt::Key_Insert:
        if (mods == Qt::NoModifier && ds->canModify())
            ds->insert();
        break;
    case Qt::Key_F2:
        showEditor();
        break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (editorMode()) {
            writePendingText();
            hideEditor();
        } else {
            showEditor();
        }
        break;
    case Qt::Key_Escape:
        // Typed text goes first (hiding the editor drops it); with none, the pending row.
        if (!editor_->hasPendingText())
            ds->cancel();
        hideEditor();
        break;
    default:
        if (!editorMode() && (CellEditor::typesText(event) || key == Qt::Key_Backspace)) {
            showEditor();
            editor_->typeFirstKey(event);
        }
        break;
    }
}

void TDBGrid::moveRows(int distance)
{
    if (TDataSet* ds = model_->openDataSet())
        ds->moveBy(distance);
}

void TDBGrid::moveColumn(int column)
{
    column = std::clamp(column, 0, model_->columnCount() - 1);
    if (column == column_)
        return;
    writePendingText();
    hideEditor();
    column_ = column;
    syncCurrentCell();
}

// A new row nothing was changed in nor typed into: Up, Down and leaving the grid drop it rather
// than post an empty row.
bool TDBGrid::isUntouchedNewRow(const TDataSet* ds) const
{
    return ds->state() == DataSetState::Insert && !ds->modified() && !editor_->hasPendingText();
}

// Down: leaves an untouched new row (or stays on it at the end); from the last row, appends.
void TDBGrid::nextRow()
{
    TDataSet* ds = model_->openDataSet();
    if (!ds)
        return;
    if (isUntouchedNewRow(ds)) {
        if (ds->eof())
            return;
        ds->cancel();
        return;
    }
    ds->moveBy(1);
    if (ds->active() && ds->eof() && ds->canModify())
        ds->append();
}

// Up: an untouched new row at the end goes; otherwise one row back.
void TDBGrid::priorRow()
{
    TDataSet* ds = model_->openDataSet();
    if (!ds)
        return;
    if (isUntouchedNewRow(ds) && ds->eof())
        ds->cancel();
    else
        ds->moveBy(-1);
}

// Tab and Shift+Tab: the next or previous tab-stop column, wrapping to the next or previous row by
// the Down and Up rules.
void TDBGrid::tab(bool forward)
{
    const int columns = model_->columnCount();
    int column = column_;
    const int original = column;
    for (;;) {
        column += forward ? 1 : -1;
        if (column >= columns) {
            nextRow();
            column = 0;
        } else if (column < 0) {
            priorRow();
            column = columns - 1;
        }
        if (column == original || !isActive())
            return;
        TField* f = model_->field(column);
        if (f && !f->readOnly() && !f->calculated()) {
            moveColumn(column);
            return;
        }
    }
}

void TDBGrid::confirmAndDelete()
{
    if (!confirmDelete(window()))
        return;
    if (TDataSet* ds = model_->openDataSet())
        ds->deleteRecord();
}

// ---- mouse ----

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

// ---- the cell editor ----

void TDBGrid::showEditor()
{
    if (editorMode())
        return;
    editor_->load();
    placeEditor();
    editor_->show();
    editor_->setFocus();
}

void TDBGrid::hideEditor()
{
    editor_->discardText();
    if (!editorMode())
        return;
    const QScopedValueRollback<bool> closing(closingEditor_, true);
    if (editor_->hasFocus())
        setFocus();  // before hiding, or the focus would wander off to the next control
    editor_->hide();
}

void TDBGrid::placeEditor()
{
    if (!editor_)
        return;
    const QRect cell = visualRect(model_->index(viewRow(), std::clamp(column_, 0, model_->columnCount() - 1)));
    if (cell.isValid())
        editor_->setGeometry(coverWholeCells(editor_->rectOver(cell, viewport()->width()), cell));
}

// A column wider than the view: the view shows as much of it as it can, from its start (where its
// title and the start of its text are), and leaves it there while it fills the view. The view
// scrolled to make its end visible would show the empty end of the column. True when the column
// was such a one.
bool TDBGrid::scrollToWideColumn(const QModelIndex& index)
{
    if (!index.isValid() || columnWidth(index.column()) <= viewport()->width())
        return false;
    const int left = columnViewportPosition(index.column());
    if (left <= 0 && left + columnWidth(index.column()) >= viewport()->width())
        return true;  // it fills the view already
    QScrollBar* bar = horizontalScrollBar();
    bar->setValue(horizontalScrollMode() == ScrollPerItem ? horizontalHeader()->visualIndex(index.column())
                                                         : horizontalHeader()->sectionPosition(index.column()));
    return true;
}

// An editor grown past its cell covers each neighbour it reaches whole (as far as the view shows
// it): a neighbour partly hidden would show part of its value, which reads as another value.
QRect TDBGrid::coverWholeCells(QRect editor, const QRect& cell) const
{
    const int viewWidth = viewport()->width();
    if (editor.left() < cell.left() + 1) {
        const int c = columnAt(std::max(0, editor.left()));
        if (c >= 0)
            editor.setLeft(std::min(editor.left(), columnViewportPosition(c) + 1));
    }
    if (editor.right() > cell.right() - 1) {
        const int c = columnAt(std::min(viewWidth - 1, editor.right()));
        if (c >= 0)
            editor.setRight(std::max(editor.right(), columnViewportPosition(c) + columnWidth(c) - 2));
    }
    // Never past the view: wider text scrolls within the editor, its caret in sight.
    editor.setLeft(std::max(0, editor.left()));
    editor.setRight(std::min(viewWidth - 1, editor.right()));
    return editor;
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

void TDBGrid::gridKey(QKeyEvent* event)
{
    if (leavesGrid(event))
        leaveByKeyboard(event);
    else
        handleKey(event);
}

bool TDBGrid::leavesGrid(const QKeyEvent* event)
{
    const Qt::KeyboardModifiers mods = event->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier);
    return (event->key() == Qt::Key_Tab || event->key() == Qt::Key_Backtab)
           && (mods == Qt::ControlModifier || mods == (Qt::ControlModifier | Qt::ShiftModifier));
}

// The usual way out of a control that keeps Tab for itself: the focus goes to the next (with
// Shift the previous) control of the window that takes it by Tab, as Tab would elsewhere. The
// focus change settles the editor as any other loss of focus does.
void TDBGrid::leaveByKeyboard(const QKeyEvent* event)
{
    const bool forward = event->key() == Qt::Key_Tab && !(event->modifiers() & Qt::ShiftModifier);
    QWidget* w = this;
    for (;;) {
        w = forward ? w->nextInFocusChain() : w->previousInFocusChain();
        if (!w || w == this)
            return;
        if (isAncestorOf(w) || w->window() != window())
            continue;
        if ((w->focusPolicy() & Qt::TabFocus) && w->isVisible() && w->isEnabled()) {
            w->setFocus(forward ? Qt::TabFocusReason : Qt::BacktabFocusReason);
            return;
        }
    }
}

void TDBGrid::writePendingText()
{
    editor_->writeText();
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
