#pragma once
// The grid's actions beyond its key table, and its context menu. Each action is a QAction added to
// the grid (QWidget::addAction) with its shortcut, active while the focus is in the grid or its
// cell editor, and enabled only while it can act; the context menu (right click, the menu key,
// Shift+F10) lists the grid's actions as they stand when it opens, whoever added them. The
// shortcuts are chords the key table leaves unused, so the grid's keys are as they were until one
// is pressed; while the cell editor edits, its own clipboard keys (Ctrl+C, Ctrl+V, Ctrl+Insert,
// Shift+Insert) stay the editor's (its paste refuses rows, as it refuses a tab or a line break);
// the menu's Paste pastes rows then too.
//
// Copy and paste are in GridClipboard.cpp, the export in GridExport.cpp.

#include "db/DelimitedText.h"

#include <QObject>
#include <QKeySequence>
#include <QPoint>
#include <functional>
#include <vector>

class QAction;
class QKeyEvent;
class QMenu;
class TDBGrid;
class TDataSet;
class TField;

class GridActions : public QObject {
    Q_OBJECT
public:
    explicit GridActions(TDBGrid* grid);

    // The menu key, and Shift+F10.
    static bool isMenuKey(const QKeyEvent* event);
    // Opens the context menu at `globalPos`, or at the current cell.
    void popup(const QPoint& globalPos);
    void popupAtCurrentCell();
    // The menu as popup() shows it, made anew from the grid's actions (the caller owns it).
    QMenu* makeMenu() const;

    // Enables each action as the grid stands now.
    void updateEnabled();

    QAction* copyCellAction() const { return copyCell_; }
    QAction* copyRowAction() const { return copyRow_; }
    QAction* copyRowsAction() const { return copyRows_; }
    QAction* pasteAction() const { return paste_; }
    QAction* setNullAction() const { return setNull_; }
    QAction* setEmptyAction() const { return setEmpty_; }
    QAction* exportAction() const { return export_; }

    // GridClipboard.cpp: the current cell's text; `count` rows from the current row down (fewer
    // at the end) as tab-separated text with the titles first, and as CSV.
    void copyCell();
    void copyRows(int count);
    // Asks how many rows to copy, from the current row down.
    void askAndCopyRows();
    // One value pastes into the cell editor as typing would; several lines or tab-separated
    // values fill the cells from the current one rightwards and downwards, posting each row.
    void paste();
    void pasteText(const QString& text);

    // The current cell made NULL, or an empty text (text columns only).
    void setNull();
    void setEmptyText();

    // GridExport.cpp: asks for a file (proposing the table's name) and writes the table to it.
    void exportCsv();
    void exportCsvTo(const QString& path);

private:
    QAction* addGridAction(const QString& text, const QList<QKeySequence>& keys, std::function<void()> run);
    void addSeparator();
    TDataSet* openDataSet() const;
    // The shown columns, in order.
    std::vector<TField*> columns() const;
    // The cells of a display row for `fields` (null where the value is null).
    static std::vector<TextCell> rowCells(const TDataSet& ds, const std::vector<TField*>& fields, int row);
    // GridClipboard.cpp: a block of rows written into the table from the current cell.
    void pasteBlock(std::vector<std::vector<TextCell>> rows);
    // Ends the editor as a move of the current cell does: pending text written, the editor hidden.
    void settleEditor();
    // Holds the grid still while a paste or an export goes through many rows: it takes in the
    // result once, at the end, rather than every row on its way.
    struct HeldControls {
        TDataSet* dataSet;
        explicit HeldControls(TDataSet* ds);
        ~HeldControls();
        HeldControls(const HeldControls&) = delete;
        HeldControls& operator=(const HeldControls&) = delete;
    };

    TDBGrid* grid_;
    QAction* copyCell_ = nullptr;
    QAction* copyRow_ = nullptr;
    QAction* copyRows_ = nullptr;
    QAction* paste_ = nullptr;
    QAction* setNull_ = nullptr;
    QAction* setEmpty_ = nullptr;
    QAction* export_ = nullptr;
};
