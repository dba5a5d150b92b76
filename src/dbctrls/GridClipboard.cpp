// Copy and paste of the grid: the current cell's text, rows as tab-separated text (with CSV beside
// it), and pasting one value as typing or a block of rows as a user would type and post them.

#include "dbctrls/GridActions.h"

#include "db/DataSet.h"
#include "dbctrls/DBGrid.h"
#include "dbctrls/DBGridModel.h"
#include "rtl/LongOperation.h"

#include <QApplication>
#include <QClipboard>
#include <QInputDialog>
#include <QMimeData>

void GridActions::copyCell()
{
    TDataSet* ds = openDataSet();
    TField* f = grid_->selectedField();
    if (!ds || !f || ds->displayRowCount() == 0)
        return;
    // The value as it stands in the row (a text pending in the editor is not yet the cell's).
    const QVariant value = ds->rowValue(ds->currentRow(), f->index());
    QApplication::clipboard()->setText(value.isValid() ? f->format(value, true) : QString());
}

void GridActions::copyRows(int count)
{
    TDataSet* ds = openDataSet();
    if (!ds || ds->displayRowCount() == 0 || count < 1)
        return;
    const std::vector<TField*> fields = columns();
    const int first = std::max(0, ds->currentRow());
    // Rows past those fetched are fetched as a move down to them would.
    if (first + count > ds->displayRowCount())
        ds->ensureRows(first + count);
    const int end = std::min(first + count, ds->displayRowCount());
    std::vector<TextCell> titles;
    for (TField* f : fields)
        titles.push_back(TextCell{f->displayLabel(), false});
    QString tsv, csv;
    appendRecord(tsv, titles, TextDelimiter::Tab);
    appendRecord(csv, titles, TextDelimiter::Comma);
    for (int row = first; row < end; ++row) {
        const std::vector<TextCell> cells = rowCells(*ds, fields, row);
        appendRecord(tsv, cells, TextDelimiter::Tab);
        appendRecord(csv, cells, TextDelimiter::Comma);
    }
    auto* data = new QMimeData;
    data->setText(tsv);
    data->setData(QStringLiteral("text/csv"), csv.toUtf8());
    QApplication::clipboard()->setMimeData(data);
}

void GridActions::askAndCopyRows()
{
    TDataSet* ds = openDataSet();
    if (!ds || ds->displayRowCount() == 0)
        return;
    bool ok = false;
    const int count = QInputDialog::getInt(grid_->window(), tr("Copy rows"), tr("Rows to copy, from the current row down:"),
                                           grid_->visibleRowCount(), 1, 1000000, 1, &ok);
    if (ok)
        copyRows(count);
}

void GridActions::paste()
{
    pasteText(QApplication::clipboard()->text());
}

void GridActions::pasteText(const QString& text)
{
    if (text.isEmpty() || !grid_->canChangeCell())
        return;
    std::vector<std::vector<TextCell>> rows = parseTabSeparated(text);
    if (rows.size() == 1 && rows.front().size() == 1) {
        // One value: into the cell editor as if typed, by the column's typing rules; written when
        // the user leaves the cell, as typed text is.
        grid_->showEditor();
        grid_->editor_->pasteText(rows.front().front().text);
        return;
    }
    pasteBlock(std::move(rows));
}

namespace {
QString rowsText(int n)
{
    return n == 1 ? QStringLiteral("1 row") : QStringLiteral("%1 rows").arg(n);
}
} // namespace

// Each line fills one row from the current column rightwards: the current row first, then the
// rows below it, then new rows appended past the end. Each row is posted before the next is
// started, as Down would post it; the first row that is refused (a value its column cannot take,
// or the server's refusal) stops the paste and stays pending with its values for the user to
// mend. A first line naming the columns it would fill (the titles of a copy) is left out.
void GridActions::pasteBlock(std::vector<std::vector<TextCell>> rows)
{
    TDataSet* ds = openDataSet();
    if (!ds || rows.empty())
        return;
    const std::vector<TField*> shown = columns();
    const int firstColumn = grid_->selectedIndex();
    size_t width = 0;
    for (const auto& row : rows)
        width = std::max(width, row.size());
    if (firstColumn + width > shown.size())
        throw EDatabaseError(tr("The pasted rows have %1 values each, but only %2 columns lie from the current one "
                                "rightwards. Nothing was pasted.")
                                 .arg(width)
                                 .arg(shown.size() - size_t(firstColumn)));
    const std::vector<TField*> fields(shown.begin() + firstColumn, shown.begin() + firstColumn + int(width));
    for (TField* f : fields)
        if (f->readOnly() || !f->isTextEditable())
            throw EDatabaseError(tr("Column '%1' cannot be changed. Nothing was pasted.").arg(f->displayLabel()));
    bool titles = rows.front().size() == width;
    for (size_t c = 0; titles && c < width; ++c)
        titles = rows.front()[c].text.compare(fields[c]->displayLabel(), Qt::CaseInsensitive) == 0
            || rows.front()[c].text.compare(fields[c]->fieldName(), Qt::CaseInsensitive) == 0;
    if (titles)
        rows.erase(rows.begin());

    settleEditor();
    const HeldControls held(ds);
    LongOperation wait(tr("%1 rows pasted so far."));
    int posted = 0;
    const int total = int(rows.size());
    for (const std::vector<TextCell>& values : rows) {
        try {
            if (posted > 0) {
                // Down: the next row, or a new one past the last (settling nothing: the row
                // before was posted).
                if (ds->moveBy(1) == 0)
                    ds->append();
            }
            if (!ds->hasPendingRow())
                grid_->dataSource()->edit();
            for (size_t c = 0; c < values.size(); ++c) {
                const TextCell& cell = values[c];
                TField* f = fields[c];
                // An empty text copied as `""` stays an empty text in a text column; a value left
                // empty is no value, as an emptied cell is.
                if (!cell.null && cell.text.isEmpty()
                    && (f->kind() == FieldKind::String || f->kind() == FieldKind::FixedChar))
                    f->setValue(QString(QLatin1String("")));
                else
                    f->setText(cell.text);
            }
            if (ds->modified())
                ds->post();
            else
                ds->cancel();
        } catch (const Exception& e) {
            if (!ds->active())
                throw;
            throw EDatabaseError(tr("%1 of %2 pasted; the next one was not posted and waits to be corrected or "
                                    "cancelled:\n%3")
                                     .arg(rowsText(posted))
                                     .arg(total)
                                     .arg(e.message()));
        }
        ++posted;
        if (posted < total && !wait.step(posted))
            throw EDatabaseError(tr("The paste was stopped: %1 of %2 pasted.").arg(rowsText(posted)).arg(total));
    }
}
