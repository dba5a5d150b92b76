// How the grid's cells and row marks are drawn: the row-mark column shows the data set's state on
// the current row only; a cell shows its value whole or visibly not at all (an ellipsis, or '#' for
// numbers and dates), never a part that reads as another value.

#include "dbctrls/GridCells.h"

#include "db/DataSet.h"
#include "dbctrls/DBGrid.h"
#include "dbctrls/DBGridModel.h"
#include "dbctrls/GridCellDelegate.h"
#include "dbctrls/Glyphs.h"
#include "forms/Contrast.h"

#include <QHeaderView>
#include <QPainter>

int cellTextMargin(const QWidget* widget)
{
    return widget->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, widget) + 1;
}

namespace {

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
        // Only the current row has a mark: the others need no colour worked out.
        const RowMark mark = static_cast<const DBGridModel*>(model())->rowMark(logicalIndex);
        if (mark == RowMark::None)
            return;
        // The mark is designed for the column's width at 96 dpi and grows with the column, so it
        // keeps its proportions at a higher density.
        painter->save();
        painter->translate(QRectF(rect).center());
        const qreal scale = qreal(width()) / rowMarkWidth;
        painter->scale(scale, scale);
        // In the header's text colour, held to 4.5:1 against its face should a palette fall short.
        drawRowMark(*painter, QRect(-rowMarkWidth / 2, -rowMarkWidth / 2, rowMarkWidth, rowMarkWidth),
                    mark, readableOn(palette().color(QPalette::ButtonText), palette().color(QPalette::Button), 4.5));
        painter->restore();
    }
};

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

} // namespace

// Cells: the current cell in the highlight colours while the grid has the focus; no other
// selection is ever shown. A value is drawn whole or visibly not at all: a text that does not fit
// its cell ends in an ellipsis, a number or date becomes "###"; never a part that reads as another.
void GridCellDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    QStyleOptionViewItem opt = option;
    initStyleOption(&opt, index);
    markNull(opt, index);
    fitText(opt, grid_->columnField(index.column()));
    // The least mark of a value may be wider than its cell: it is cut at the cell's edges.
    painter->save();
    painter->setClipRect(option.rect, Qt::IntersectClip);
    grid_->style()->drawControl(QStyle::CE_ItemViewItem, &opt, painter, grid_);
    painter->restore();
}

void GridCellDelegate::initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const
{
    QStyledItemDelegate::initStyleOption(option, index);
    // Should the style measure more finely than fitText, it still never draws a part.
    option->textElideMode = Qt::ElideRight;
    option->state &= ~QStyle::State_Selected;
    if (grid_->hasFocus() && index == grid_->currentIndex()) {
        option->state |= QStyle::State_Selected;
        // The highlight is the grid's focus mark: where a palette's highlight is too close to
        // its base to be seen (under 3:1), the cell takes the text colour and the base turned
        // round instead.
        QPalette& p = option->palette;
        const QColor base = p.color(QPalette::Base);
        if (contrastRatio(p.color(QPalette::Highlight), base) < 3.0) {
            for (const auto group : {QPalette::Active, QPalette::Inactive}) {
                p.setColor(group, QPalette::Highlight, readableOn(p.color(QPalette::Text), base, 3.0));
                p.setColor(group, QPalette::HighlightedText, base);
            }
        }
    }
}

// A NULL reads as "(NULL)" in dimmed italics, so it is never taken for an empty text (which shows
// nothing). The blanks of a new row are not marked: left so, they take the column's default.
// Memos and blobs show their own marks.
void GridCellDelegate::markNull(QStyleOptionViewItem& opt, const QModelIndex& index) const
{
    const TField* field = grid_->columnField(index.column());
    if (!field || !field->isTextEditable())
        return;
    const TDataSet* ds = field->dataSet();
    const int row = index.row();
    if (row >= ds->displayRowCount() || (ds->state() == DataSetState::Insert && row == ds->currentRow())
        || !ds->rowValueIsNull(row, field->index()))
        return;
    opt.text = QStringLiteral("(NULL)");
    opt.font.setItalic(true);
    opt.fontMetrics = QFontMetrics(opt.font);
    opt.palette.setColor(QPalette::Text, opt.palette.color(QPalette::PlaceholderText));
}

void GridCellDelegate::fitText(QStyleOptionViewItem& opt, const TField* field) const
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

QHeaderView* makeRowMarkHeader(TDBGrid* grid)
{
    return new RowMarkHeader(grid);
}
