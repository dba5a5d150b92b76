// TDBGrid's keyboard: the key table (which key, with which modifiers, in which state of the grid,
// does what) and the moves it makes. The table is data, read top to bottom, first match wins; a
// key that matches no rule types into the cell when it types text.

#include "dbctrls/DBGrid.h"

#include "db/DataSet.h"
#include "dbctrls/Confirm.h"
#include "dbctrls/GridActions.h"
#include "forms/ErrorGuard.h"

#include <QKeyEvent>
#include <optional>

namespace {

// What a key does.
enum class KeyAction {
    Nothing,         // taken, and nothing happens
    ShowEditor,
    HideEditor,
    ReturnKey,       // the editor's text written and the editor closed, or the editor opened
    EscapeKey,       // typed text dropped; with none, the pending row cancelled
    PriorRow,
    NextRow,
    PageUp,
    PageDown,
    FirstColumn,     // Home: the first column, or the first row when there is one column
    LastColumn,      // End: the last column, or the last row when there is one column
    ColumnLeft,
    ColumnRight,
    TabForward,
    TabBackward,
    InsertRow,
    FirstRow,
    LastRow,
    DeleteRow,
};

// The modifiers a rule asks for. Control rules are the chords of Ctrl that type no text; with the
// table open every other rule takes any modifiers but Ctrl (Shift+Up is Up).
enum class KeyMods { Any, Plain, Shift, Control };

struct KeyRule {
    bool open;  // the rule holds while the table is open, else while it is closed
    int key;
    KeyMods mods;
    KeyAction action;
};

constexpr KeyRule keyTable[] = {
    // Closed: only an editor that takes nothing.
    {false, Qt::Key_Return, KeyMods::Any, KeyAction::ShowEditor},
    {false, Qt::Key_Enter, KeyMods::Any, KeyAction::ShowEditor},
    {false, Qt::Key_Escape, KeyMods::Any, KeyAction::HideEditor},
    // Open, with Ctrl.
    {true, Qt::Key_Home, KeyMods::Control, KeyAction::FirstRow},
    {true, Qt::Key_End, KeyMods::Control, KeyAction::LastRow},
    {true, Qt::Key_Delete, KeyMods::Control, KeyAction::DeleteRow},
    // Open.
    {true, Qt::Key_Up, KeyMods::Any, KeyAction::PriorRow},
    {true, Qt::Key_Down, KeyMods::Any, KeyAction::NextRow},
    {true, Qt::Key_PageUp, KeyMods::Any, KeyAction::PageUp},
    {true, Qt::Key_PageDown, KeyMods::Any, KeyAction::PageDown},
    {true, Qt::Key_Home, KeyMods::Any, KeyAction::FirstColumn},
    {true, Qt::Key_End, KeyMods::Any, KeyAction::LastColumn},
    {true, Qt::Key_Left, KeyMods::Any, KeyAction::ColumnLeft},
    {true, Qt::Key_Right, KeyMods::Any, KeyAction::ColumnRight},
    {true, Qt::Key_Tab, KeyMods::Shift, KeyAction::TabBackward},
    {true, Qt::Key_Tab, KeyMods::Any, KeyAction::TabForward},
    {true, Qt::Key_Backtab, KeyMods::Any, KeyAction::TabBackward},
    {true, Qt::Key_Insert, KeyMods::Plain, KeyAction::InsertRow},
    {true, Qt::Key_Insert, KeyMods::Any, KeyAction::Nothing},
    {true, Qt::Key_F2, KeyMods::Any, KeyAction::ShowEditor},
    {true, Qt::Key_Return, KeyMods::Any, KeyAction::ReturnKey},
    {true, Qt::Key_Enter, KeyMods::Any, KeyAction::ReturnKey},
    {true, Qt::Key_Escape, KeyMods::Any, KeyAction::EscapeKey},
};

Qt::KeyboardModifiers keyModifiers(const QKeyEvent* event)
{
    return event->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier);
}

// The rule's action for the key, if a rule holds for it.
std::optional<KeyAction> ruleFor(const QKeyEvent* event, bool open)
{
    const Qt::KeyboardModifiers mods = keyModifiers(event);
    // A chord of Ctrl that types no text is a command of its own; one the table lacks does nothing.
    const bool control = open && (mods & Qt::ControlModifier) && !CellEditor::typesText(event);
    for (const KeyRule& rule : keyTable) {
        if (rule.open != open || rule.key != event->key())
            continue;
        const bool holds = [&] {
            switch (rule.mods) {
            case KeyMods::Control:
                return control;
            case KeyMods::Plain:
                return mods == Qt::NoModifier;
            case KeyMods::Shift:
                return !control && (mods & Qt::ShiftModifier);
            case KeyMods::Any:
                break;
            }
            return !control;
        }();
        if (holds)
            return rule.action;
    }
    if (control)
        return KeyAction::Nothing;
    return std::nullopt;
}

} // namespace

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
        // The menu key and Shift+F10 open the context menu at the current cell (from the cell
        // editor too: it leaves both keys to the grid).
        if (GridActions::isMenuKey(key)) {
            actions_->popupAtCurrentCell();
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

void TDBGrid::gridKey(QKeyEvent* event)
{
    if (leavesGrid(event))
        leaveByKeyboard(event);
    else
        handleKey(event);
}

void TDBGrid::handleKey(QKeyEvent* event)
{
    TDataSet* ds = model_->openDataSet();
    const std::optional<KeyAction> action = ruleFor(event, ds != nullptr);
    if (!action) {
        // Typing starts the editor with the key typed (Backspace too, while the table is open).
        if (!editorMode() && (CellEditor::typesText(event) || (ds && event->key() == Qt::Key_Backspace))) {
            showEditor();
            editor_->typeFirstKey(event);
        }
        return;
    }
    const int columns = model_->columnCount();
    switch (*action) {
    case KeyAction::Nothing:
        break;
    case KeyAction::ShowEditor:
        showEditor();
        break;
    case KeyAction::HideEditor:
        hideEditor();
        break;
    case KeyAction::ReturnKey:
        if (editorMode()) {
            writePendingText();
            hideEditor();
        } else {
            showEditor();
        }
        break;
    case KeyAction::EscapeKey:
        // Typed text goes first: the editor shows the field's value again (a screen reader hears
        // the text restored) and closes. With none, the pending row goes. Either way the cell is
        // reported again, so the value it holds now is read.
        if (editor_->hasPendingText()) {
            editor_->discardText();
            updateEditorData();
            hideEditor();
        } else {
            hideEditor();
            ds->cancel();
        }
        reportCellFocusLater();
        break;
    case KeyAction::PriorRow:
        priorRow();
        break;
    case KeyAction::NextRow:
        nextRow();
        break;
    case KeyAction::PageUp:
        moveRows(-visibleRowCount());
        break;
    case KeyAction::PageDown:
        moveRows(visibleRowCount());
        break;
    case KeyAction::FirstColumn:
        if (columns == 1)
            ds->first();
        else
            moveColumn(0);
        break;
    case KeyAction::LastColumn:
        if (columns == 1)
            goToLastRow();
        else
            moveColumn(columns - 1);
        break;
    case KeyAction::ColumnLeft:
        if (column_ > 0)
            moveColumn(column_ - 1);
        break;
    case KeyAction::ColumnRight:
        if (column_ < columns - 1)
            moveColumn(column_ + 1);
        break;
    case KeyAction::TabForward:
        tab(true);
        break;
    case KeyAction::TabBackward:
        tab(false);
        break;
    case KeyAction::InsertRow:
        if (ds->canModify())
            ds->insert();
        break;
    case KeyAction::FirstRow:
        ds->first();
        break;
    case KeyAction::LastRow:
        goToLastRow();
        break;
    case KeyAction::DeleteRow:
        if (!ds->isEmpty() && ds->canModify())
            confirmAndDelete();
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

bool TDBGrid::leavesGrid(const QKeyEvent* event)
{
    const Qt::KeyboardModifiers mods = keyModifiers(event);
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
