#pragma once
// The grid's cell editor: a line edit over the current cell that owns what typing into a cell
// means. It takes typed, pasted and composed text only as far as the field accepts it and the
// column holds it, starts the edit through its host at the first accepted change, and knows
// whether text waits to be written. Keys that are the grid's (Tab, Esc, rows, and
// Home/Left/End/Right from their end of the text) go to the host's key table. The grid's delegate
// (GridCellDelegate) hands it to the view, fills it from the field, writes its text into the field
// and places it.

#include <QClipboard>
#include <QLineEdit>

class QKeyEvent;
class TField;

class CellEditor : public QLineEdit {
    Q_OBJECT
public:
    // What the editor asks of the grid it edits in.
    class Host {
    public:
        virtual ~Host() = default;
        // The field of the current cell; null for the closed grid's empty editor.
        virtual TField* editedField() const = 0;
        // Whether the current cell can be changed at all (open, modifiable, a text kind).
        virtual bool canChangeCell() const = 0;
        // Starts editing the row (AutoEdit); false when the row did not become pending.
        virtual bool startEditing() = 0;
        // A key that is the grid's, for its key table.
        virtual void gridKey(QKeyEvent* event) = 0;
        // The editor is being hidden while it has the keyboard focus: the focus goes back to the
        // grid (hidden, the editor would pass it on to the next control of the window).
        virtual void editorHiding() = 0;
    };

    CellEditor(Host& host, QWidget* parent);

    // Whether a key types its text into a cell (not a shortcut; AltGr characters do).
    static bool typesText(const QKeyEvent* event);

    // Whether typed text waits to be written into the field (or the edit for it is starting).
    bool hasPendingText() const { return pending_ || starting_; }
    // Whether typed text is ready to be written: pending, and the edit for it under way.
    bool hasTextToWrite() const { return pending_ && !starting_; }
    // Forgets the typed text (the editor keeps showing it until it is filled again).
    void discardText() { pending_ = false; }

    // The first key typed while the editor was closed: the editor has just been shown for it.
    void typeFirstKey(QKeyEvent* event);
    // Pastes `text` by the paste rules (as Ctrl+V in the editor does), in place of the selection.
    void pasteText(const QString& text);

protected:
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void inputMethodEvent(QInputMethodEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    // True when the editor keeps the key (handled or dropped), false when the line edit's own
    // handling (caret moves, selection, copy) should run.
    bool handleKey(QKeyEvent* event);
    QString textWith(const QString& inserted) const;
    bool accepts(const QString& inserted) const;
    bool admitTypedText(const QString& text);
    bool beginChange();
    void paste(QClipboard::Mode mode);

    Host& host_;
    bool pending_ = false;   // typed text waits to be written
    bool starting_ = false;  // the first change is starting the edit
};
