#include "dbctrls/CellEditor.h"

#include "db/DataSet.h"
#include "db/Field.h"
#include "dbctrls/Beep.h"
#include "forms/ErrorGuard.h"

#include <QApplication>
#include <QClipboard>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScopedValueRollback>

namespace {
bool isPrintableText(const QString& text)
{
    if (text.isEmpty())
        return false;
    for (const char32_t c : text.toUcs4())
        if (!QChar::isPrint(c))
            return false;
    return true;
}

// A letter held with Alt or Meta that is no AltGr character: the line edit would type it (it
// refuses only Ctrl's letters), so the editor drops it.
bool isShortcutLetter(const QKeyEvent* event)
{
    return (event->modifiers() & (Qt::AltModifier | Qt::MetaModifier)) && isPrintableText(event->text())
        && !CellEditor::typesText(event);
}

bool isTextKind(const TField* f)
{
    return f && (f->kind() == FieldKind::String || f->kind() == FieldKind::FixedChar);
}

// Keys of an open cell editor that change its text.
bool isModifyingKey(QKeyEvent* event)
{
    const int key = event->key();
    if (key == Qt::Key_Backspace || (key == Qt::Key_Delete && !(event->modifiers() & Qt::ControlModifier)))
        return true;
    for (auto sequence : {QKeySequence::Paste, QKeySequence::Cut, QKeySequence::Undo, QKeySequence::Redo,
                          QKeySequence::DeleteEndOfWord, QKeySequence::DeleteStartOfWord,
                          QKeySequence::DeleteEndOfLine, QKeySequence::DeleteCompleteLine})
        if (event->matches(sequence))
            return true;
    return false;
}
} // namespace

// Whether a key types text: every character of it printable, a character beyond U+FFFF (an
// emoji: two QChars) as a whole. A key held with Alt, Ctrl or Meta is a shortcut on every desktop
// and types nothing. AltGr types: X11 reports its character with no modifier (or with the group
// switch, which is no shortcut), Windows as Ctrl+Alt; Ctrl+Alt counts as AltGr only when the text
// is not the key's own letter, which a real Ctrl+Alt shortcut would give.
bool CellEditor::typesText(const QKeyEvent* event)
{
    const QString text = event->text();
    if (!isPrintableText(text))
        return false;
    const Qt::KeyboardModifiers mods = event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
    if (mods == (Qt::ControlModifier | Qt::AltModifier)) {
        const int key = event->key();
        return !(key >= Qt::Key_A && key <= Qt::Key_Z && text.size() == 1 && text.at(0).toUpper().unicode() == char16_t(key));
    }
    return mods == Qt::NoModifier;
}

CellEditor::CellEditor(Host& host, QWidget* parent) : QLineEdit(parent), host_(host)
{
    setFrame(false);
    setContextMenuPolicy(Qt::NoContextMenu);
    setDragEnabled(false);
    setAcceptDrops(false);
    hide();
}

void CellEditor::typeFirstKey(QKeyEvent* event)
{
    if (!handleKey(event))
        QLineEdit::keyPressEvent(event);
}

bool CellEditor::event(QEvent* event)
{
    // Tab and Shift+Tab are the grid's moves between cells, never a move of the focus.
    if (event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab) {
            keyPressEvent(key);
            return true;
        }
    }
    return QLineEdit::event(event);
}

void CellEditor::keyPressEvent(QKeyEvent* event)
{
    bool kept = true;
    runGuarded([&] { kept = handleKey(event); });
    if (!kept)
        QLineEdit::keyPressEvent(event);
}

bool CellEditor::handleKey(QKeyEvent* event)
{
    const int key = event->key();
    const Qt::KeyboardModifiers mods = event->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier);
    const bool ctrl = mods & Qt::ControlModifier;
    // The caret's place alone: with text selected (all of it, after F2) the key is the editor's.
    const bool leftSide = !hasSelectedText() && cursorPosition() == 0;
    const bool rightSide = !hasSelectedText() && cursorPosition() == text().length();

    bool gridKey = false;
    switch (key) {
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
        gridKey = !(mods & Qt::AltModifier);
        break;
    case Qt::Key_Escape:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_Return:
    case Qt::Key_Enter:
        gridKey = true;
        break;
    case Qt::Key_Insert:
        gridKey = mods == Qt::NoModifier;
        break;
    case Qt::Key_Delete:
        gridKey = ctrl;
        break;
    case Qt::Key_Home:
    case Qt::Key_Left:
        gridKey = !ctrl && !(mods & Qt::ShiftModifier) && leftSide;
        break;
    case Qt::Key_End:
    case Qt::Key_Right:
        gridKey = !ctrl && !(mods & Qt::ShiftModifier) && rightSide;
        break;
    case Qt::Key_F2:
        return true;
    default:
        break;
    }
    if (gridKey) {
        host_.gridKey(event);
        return true;
    }
    if (isShortcutLetter(event))
        return true;
    const bool typed = typesText(event);
    if (!typed && !isModifyingKey(event))
        return false;  // moves of the caret, selection, copy: the line edit's own
    // A cell that cannot change at all (a memo or blob, a read-only field or table) drops the
    // change without a sound; only a character the cell could take otherwise beeps. The closed
    // grid's empty editor has no field and refuses every character with a beep.
    if (typed) {
        // Inserted here, not by the line edit, which takes a key's text only when its first
        // QChar is printable, and half an emoji is not.
        if (admitTypedText(event->text()))
            insert(event->text());
        return true;
    }
    if (host_.editedField() && !host_.canChangeCell())
        return true;
    if (event->matches(QKeySequence::Paste)) {
        paste(QClipboard::Clipboard);
        return true;
    }
    // Backspace, Delete, cut, undo: the line edit changes the text once the edit is under way.
    return !beginChange();
}

void CellEditor::inputMethodEvent(QInputMethodEvent* event)
{
    // Composed text goes by the typing rules.
    const QString committed = event->commitString();
    bool admitted = true;
    if (!committed.isEmpty())
        runGuarded([&] { admitted = admitTypedText(committed); });
    if (admitted)
        QLineEdit::inputMethodEvent(event);
}

void CellEditor::hideEvent(QHideEvent* event)
{
    // Hidden itself (not with its window), while the keyboard is in it.
    if (isHidden() && hasFocus())
        host_.editorHiding();
    QLineEdit::hideEvent(event);
}

void CellEditor::mouseReleaseEvent(QMouseEvent* event)
{
    // The middle button's paste of the selection goes by the paste rules.
    if (event->button() == Qt::MiddleButton && QGuiApplication::clipboard()->supportsSelection()) {
        runGuarded([this] {
            if (!host_.editedField() || host_.canChangeCell())
                paste(QClipboard::Selection);
        });
        return;
    }
    QLineEdit::mouseReleaseEvent(event);
}

// The editor's text with `inserted` in place of the selection, or at the caret.
QString CellEditor::textWith(const QString& inserted) const
{
    QString result = text();
    if (hasSelectedText())
        return result.replace(selectionStart(), selectionLength(), inserted);
    return result.insert(cursorPosition(), inserted);
}

// Whether the current cell takes `inserted`: every character one its field accepts, and the
// result within what the column holds, counted as the column counts (characters, or bytes of
// the code page for text of character set NONE), so no character is ever split.
bool CellEditor::accepts(const QString& inserted) const
{
    const TField* f = host_.editedField();
    if (!f || !f->acceptsText(inserted))
        return false;
    return !isTextKind(f) || f->size() <= 0 || f->textLength(textWith(inserted)) <= f->size();
}

// Whether the cell may change; if so, the edit is under way and the text pending.
bool CellEditor::beginChange()
{
    if (!host_.canChangeCell())
        return false;
    {
        // Starting the edit tells the grid of a pending row: the editor's text is not written
        // (there is none yet) nor reloaded meanwhile.
        const QScopedValueRollback<bool> starting(starting_, true);
        if (!host_.startEditing())
            return false;
    }
    pending_ = true;
    return true;
}

// Typed text about to go into the editor (a key's or an input method's): true when the editor may
// take it, editing then under way. Refused otherwise, with a beep when the cell could change but
// not take this text (a character the field refuses, or no room left for it).
bool CellEditor::admitTypedText(const QString& text)
{
    if (host_.editedField() && !host_.canChangeCell())
        return false;
    if (!accepts(text)) {
        beep();
        return false;
    }
    return beginChange();
}

// A paste goes by the typing rules: text holding a character typing refuses (a tab, a line
// break, a NUL) is refused whole, with a beep; text longer than the room left goes in as far as
// whole characters fit, with a beep for the rest. Each step is one pass over the text, so a
// clipboard of many megabytes is checked and cut at once.
void CellEditor::paste(QClipboard::Mode mode)
{
    pasteText(QGuiApplication::clipboard()->text(mode));
}

void CellEditor::pasteText(const QString& text)
{
    if (text.isEmpty())
        return;
    TField* f = host_.editedField();
    if (!f || !f->acceptsText(text)) {
        beep();
        return;
    }
    // The room left beside what stays of the editor's text: the column's size for text, and
    // for every kind the line edit's own limit, which would otherwise cut through a character.
    const QString kept = textWith(QString());
    qsizetype take = std::min(text.size(), qsizetype(std::max(0, maxLength() - int(kept.size()))));
    if (take > 0 && take < text.size() && text.at(take - 1).isHighSurrogate() && text.at(take).isLowSurrogate())
        --take;
    if (isTextKind(f) && f->size() > 0)
        take = std::min(take, f->prefixWithin(text, std::max(0, f->size() - f->textLength(kept))));
    const QString fitting = text.left(take);
    if (fitting.isEmpty() || !accepts(fitting)) {
        beep();
        return;
    }
    if (!beginChange())
        return;
    insert(fitting);
    if (fitting.size() < text.size())
        beep();
}
