#pragma once
// TDBGrid: a table view of the rows of the data set bound by its DataSource, one column per visible
// field, a row-mark column on the left and in-place editing of the current cell. The data set stays
// the only owner of the current row: the view follows it and every user move goes through it. The
// grid keeps the key table (DBGridKeys.cpp) and the mouse rules (DBGridMouse.cpp); placement and
// scrolling are DBGridPlacement.cpp's; its delegate (GridCellDelegate) draws the cells and fills,
// writes and places the cell editor, which the view opens and closes; typing into a cell is the
// CellEditor's.

#include "db/DataSource.h"
#include "dbctrls/CellEditor.h"
#include "dbctrls/DBGridModel.h"
#include "forms/Controls.h"
#include "rtl/Component.h"

#include <QColor>
#include <QFont>
#include <QHash>
#include <QPointer>
#include <QTableView>
#include <memory>

class GridActions;
class GridCellDelegate;
class QLineEdit;
class TDataSet;
class TField;

class TDBGrid : public QTableView,
                public TComponent,
                public ControlProperties<TDBGrid>,
                public DensityScaled,
                private DBGridModel::FetchPolicy,
                private CellEditor::Host {
    Q_OBJECT
    Q_PROPERTY(TDataSource* DataSource READ dataSource WRITE setDataSource)
    Q_PROPERTY(int Left READ x WRITE setLeft)
    Q_PROPERTY(int Top READ y WRITE setTop)
    Q_PROPERTY(int Width READ width WRITE setWidth)
    Q_PROPERTY(int Height READ height WRITE setHeight)
    Q_PROPERTY(int TabOrder MEMBER tabOrder_)
    Q_PROPERTY(QString Align MEMBER align_)
public:
    explicit TDBGrid(TComponent* owner);
    ~TDBGrid() override;
    QObject* asObject() override { return this; }
    // TitleFont.Charset, .Color, .Height, .Name, .Style.
    bool setNestedProperty(const QByteArray& path, const QVariant& value) override;

    TDataSource* dataSource() const;
    void setDataSource(TDataSource* source);

    const QFont& titleFont() const { return titleFont_; }
    void setTitleFont(const QFont& font);
    // The window's scaling step: the title font grows as the window's font (which the cells take).
    void scaleForDensity(int numerator, int denominator) override;

    // The current data column (0-based among the shown columns) and its field (null when closed).
    int selectedIndex() const { return column_; }
    // Makes another column current, as Left and Right do (pending cell text is written first).
    void setSelectedIndex(int index);
    TField* selectedField() const;
    // The field shown in a column; null for the closed grid's empty column.
    TField* columnField(int column) const;
    // The cell editor (one for the grid's life), and whether the grid is editing: the view has it
    // open over the current cell.
    QLineEdit* cellEditor() const { return editor_; }
    bool editorMode() const;
    // Whether typed text waits to be written into the current field.
    bool hasPendingText() const;
    // Rows that fit completely into the view.
    int visibleRowCount() const;
    // The rows the table must hold for the view: up to the last row it shows completely.
    int rowsToHold() const override;
    // A bar along the grid's bottom edge, under the rows (the find field and the filter line):
    // while it is shown the rows end above it. bottomBarChanged() after it was shown or hidden.
    void setBottomBar(QWidget* bar);
    void bottomBarChanged();

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void updateGeometries() override;
    void scrollContentsBy(int dx, int dy) override;
    // DBGridPlacement.cpp: the vertical bar is the current row's place among the rows fetched: a
    // step, page or drag of it moves the current row, and its value fetches nothing by itself.
    void verticalScrollbarAction(int action) override;
    void verticalScrollbarValueChanged(int value) override;
    // A new current cell is reported focused to accessibility only while the grid has the
    // keyboard focus (QTableView reports it wherever the focus is).
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;

public:
    void scrollTo(const QModelIndex& index, ScrollHint hint = EnsureVisible) override;

public:
    // The view row of the data set's current row (the single empty row while closed or empty).
    int viewRow() const;

signals:
    // The current cell, the data set's state or the table's opening changed: what the grid's
    // actions can do may have changed with it.
    void cellStateChanged();

protected:
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    class Link;
    friend class Link;
    // GridActions.cpp and its neighbours: the context menu and the actions of copy, paste, NULL
    // and export, which go through the editor and the data set as the keys do.
    friend class GridActions;

    // DBGrid.cpp: following the data set.
    void linkActiveChanged();
    void linkLayoutChanged();
    void linkEditingChanged();
    void linkRowsChanged();
    template <class ModelChange>
    void linkRowsChanging(ModelChange&& change);
    void linkScrolled();
    void linkRecordChanged();
    void linkUpdateData();
    void linkFocusControl(TField* field);
    void afterRowsChanged(bool wasReset);
    void dropEndedText();
    // The bound data set while it is open (and its data source enabled), else null.
    TDataSet* activeDataSet() const;
    bool isActive() const;

private slots:
    // DBGrid.cpp: the user moved a column by its title; the application's focus moved (the grid's
    // input is settled when it leaves the grid).
    void titleMoved(int logicalIndex, int from, int to);
    void focusMoved(QWidget* old, QWidget* now);
    // DBGridPlacement.cpp: the user resized a column; the thumb was let go.
    void titleResized(int column, int oldSize, int size);
    void scrollBarDropped();

private:
    // DBGridPlacement.cpp: column widths, the top row, the scroll bar, the current cell in sight.
    void layoutColumns();
    int defaultColumnWidth(TField* field) const;
    qreal characterWidth(const TField* field) const;
    int cellChrome() const;
    // The cell of the data set's current row in the current column (the closed grid's one cell).
    QModelIndex currentCell() const;
    void syncCurrentCell();
    void goToLastRow();
    void syncScrollBar();
    void applyTopRow();
    bool scrollToWideColumn(const QModelIndex& index);
    void keepEditorOnCurrentCell();

    // DBGridKeys.cpp: the key table and the moves it makes, run under the error guard.
    void handleKey(QKeyEvent* event);
    void moveColumn(int column);
    void moveRows(int distance);
    void nextRow();
    void priorRow();
    void tab(bool forward);
    bool isUntouchedNewRow(const TDataSet* ds) const;
    void confirmAndDelete();
    // Ctrl+Tab and Ctrl+Shift+Tab: the focus leaves the grid for the next or previous control.
    static bool leavesGrid(const QKeyEvent* event);
    void leaveByKeyboard(const QKeyEvent* event);

    // DBGridMouse.cpp: the mouse rules, run under the error guard.
    void handleCellPress(const QModelIndex& index);
    void handleRowMarkPress(int row);

    // DBGrid.cpp: the cell editor opened, closed and written (through the view and the delegate);
    // what it asks of the grid.
    void showEditor();
    void openEditor(const QModelIndex& index);
    void closeEditorWidget();
    void hideEditor();
    void writePendingText();
    TField* editedField() const override;
    bool canChangeCell() const override;
    bool startEditing() override;
    void gridKey(QKeyEvent* event) override;
    void editorHiding() override;
    void focusLeaving();
    bool ownsFocusWidget(QWidget* widget) const;

    // DBGrid.cpp: what a screen reader is told. The grid is named for its table and says when it
    // is closed; the editor for its column and row; the current cell is reported focused while
    // the grid (not its editor) has the keyboard focus.
    void nameForTable();
    void nameEditor();
    void reportCellFocus();
    void reportCellFocusLater();

    std::unique_ptr<Link> link_;
    DBGridModel* model_ = nullptr;
    CellEditor* editor_ = nullptr;
    GridCellDelegate* delegate_ = nullptr;
    GridActions* actions_ = nullptr;
    QFont titleFont_;
    QColor titleColor_;
    QHash<const TField*, int> userWidths_;
    int column_ = 0;
    bool settingLayout_ = false;  // while columns are laid out: header signals are ours
    bool handlingFocus_ = false;
    bool thumbAtBottom_ = false;  // the last move of the thumb's drag reached the bottom of the bar
    bool closingEditor_ = false;
    bool editing_ = false;        // in editor mode: the editor stands over the current cell
    bool cellFocusPending_ = false;  // a report of the current cell's focus is queued
    int shownRow_ = 0;            // the view row last made current (its mark is shown)
    int topRow_ = 0;              // the view row shown at the top edge
    int wheelDelta_ = 0;
    QMetaObject::Connection focusConnection_;
    QPointer<QWidget> bottomBar_;
};
