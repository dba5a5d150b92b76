// TDBGrid's placement and scrolling: column widths (from the fields' display widths, or the
// user's), row height, the top row (whole rows from the top edge), the vertical bar as the current
// row's place among the rows fetched, and the cell editor kept over the current cell. The view's
// own mechanisms do the work: its scrollTo and horizontal bar the columns, the vertical header's
// offset the top row, the view's editor geometry (through the delegate) the editor's place. The
// vertical bar is set as the grid means it (the current row among the rows fetched), and the
// view's handlers of that bar (verticalScrollbarAction, verticalScrollbarValueChanged,
// scrollContentsBy) are the grid's.

#include "dbctrls/DBGrid.h"

#include "db/DataSet.h"
#include "dbctrls/GridCellDelegate.h"
#include "dbctrls/GridCells.h"
#include "dbctrls/WaitCursor.h"
#include "forms/ErrorGuard.h"

#include <QApplication>
#include <QEvent>
#include <QHeaderView>
#include <QScopedValueRollback>
#include <QScrollBar>
#include <cmath>
#include <utility>

namespace {
constexpr int closedColumnWidth = 64;

// Free text may hold any character; a text column's default width is its length in the widest of
// these, so that any text of ASCII letters and digits fits whole. Wider characters (ideographs,
// emoji) are the exception, and are elided visibly when they do not fit.
const QString freeTextCharacters = QStringLiteral(
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789");
} // namespace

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
    updateEditorGeometries();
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
    updateEditorGeometries();
}

QModelIndex TDBGrid::currentCell() const
{
    const int row = std::clamp(viewRow(), 0, std::max(0, model_->rowCount() - 1));
    const int column = std::clamp(column_, 0, std::max(0, model_->columnCount() - 1));
    return model_->index(row, column);
}

void TDBGrid::syncCurrentCell()
{
    const QModelIndex index = currentCell();
    model_->markMoved(std::exchange(shownRow_, index.row()), index.row());
    if (index.isValid()) {
        // The current cell is the grid's only selection: drawn highlighted, and reported selected
        // to accessibility. The user selects nothing else (the view's selection mode is none).
        selectionModel()->setCurrentIndex(index, isActive() ? QItemSelectionModel::ClearAndSelect : QItemSelectionModel::Clear);
        scrollTo(index);
        if (editorMode())
            keepEditorOnCurrentCell();
    }
    viewport()->update();
    verticalHeader()->viewport()->update();
    emit cellStateChanged();
}

// In editor mode the editor stands over the current cell. The view keeps it over its own cell,
// which its row takes along when rows come or go before it; and it lets the editor go when its row
// goes or the rows are reset. Then the editor is opened over the current cell again, with the text
// typed into it, and keeps the keyboard if the grid has it.
void TDBGrid::keepEditorOnCurrentCell()
{
    nameEditor();
    const QModelIndex cell = currentCell();
    if (delegate_->editedIndex() == cell)
        return;
    const bool focused = ownsFocusWidget(QApplication::focusWidget());
    // The view selects an editor's whole text as it opens it: typed text keeps its caret.
    const int caret = editor_->cursorPosition();
    const int anchor = editor_->hasSelectedText()
        ? (caret == editor_->selectionStart() ? editor_->selectionEnd() : editor_->selectionStart())
        : caret;
    closeEditorWidget();
    openEditor(cell);
    if (editor_->hasPendingText())
        editor_->setSelection(anchor, caret - anchor);
    if (focused)
        editor_->setFocus();
}

// The thumb was dragged, stepped or paged: the table goes to the row the thumb stands for. A step
// or a page moves the table as Down or Page Down does (beyond the rows held too); a drag goes to
// the row dragged to, and the place after the rows held (while more may come) fetches one row.
void TDBGrid::verticalScrollbarAction(int action)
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

// The bar's value is the current row, not a place the view scrolls to, and reaching its end fetches
// nothing: the table holds the rows the view shows (rowsToHold) and those the current row passed.
void TDBGrid::verticalScrollbarValueChanged(int) {}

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
    updateEditorGeometries();
}

// The rows first: the top row moves as far as brings the row in sight whole. Then the columns as
// the view scrolls them (the row is in sight by then, so the view leaves the rows alone), a column
// wider than the view from its start.
void TDBGrid::scrollTo(const QModelIndex& index, ScrollHint hint)
{
    if (index.isValid()) {
        const int visible = visibleRowCount();
        if (index.row() < topRow_)
            topRow_ = index.row();
        else if (index.row() >= topRow_ + visible)
            topRow_ = index.row() - visible + 1;
    }
    applyTopRow();
    if (!scrollToWideColumn(index))
        QTableView::scrollTo(index, hint);
    syncScrollBar();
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

// The view lays out its headers, bars and editor; the vertical bar and the top row are then set
// as the grid means them (the view sets the bar's range to its rows in view, the top row to the
// bar's value).
void TDBGrid::updateGeometries()
{
    QTableView::updateGeometries();
    // The bottom bar takes its height from under the rows (the view's margins are its own
    // otherwise: the titles' and the row marks').
    const int bar = bottomBar_ && bottomBar_->isVisibleTo(this) ? bottomBar_->sizeHint().height() : 0;
    const QMargins m = viewportMargins();
    if (m.bottom() != bar)
        setViewportMargins(m.left(), m.top(), m.right(), bar);
    if (bar > 0) {
        const QRect rows = viewport()->geometry();
        bottomBar_->setGeometry(frameWidth(), rows.bottom() + 1, rows.right() + 1 - frameWidth(), bar);
    }
    applyTopRow();
    syncScrollBar();
}

void TDBGrid::scrollContentsBy(int dx, int dy)
{
    // Only the columns scroll by the bars: the rows' place is the top row's (applyTopRow), and the
    // vertical bar's value is the current row.
    (void)dy;
    if (dx != 0) {
        QTableView::scrollContentsBy(dx, 0);
        updateEditorGeometries();  // kept inside the view
    }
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

void TDBGrid::setBottomBar(QWidget* bar)
{
    bottomBar_ = bar;
    bottomBarChanged();
}

void TDBGrid::bottomBarChanged()
{
    updateGeometries();
}
