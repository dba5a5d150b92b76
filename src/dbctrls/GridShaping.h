#pragma once
// Sort, find and filter for a TDBGrid, made of the grid's own actions (each with its shortcut,
// added to the grid, enabled while it can act) and its bottom bar: a click on a column title (a
// press and release that neither moved nor resized the column) sorts by that column ascending,
// then descending, then back to the table's own order, and the title shows the direction; the
// find field (GridFindBar) and the filter line, which says that a filter is on and on what.
// Nothing of it changes the grid while unused.

#include "db/RowShape.h"

#include <QObject>
#include <QPoint>

class GridFindBar;
class QAction;
class QLabel;
class QWidget;
class TDataSet;
class TDBGrid;
class TField;

class GridShaping : public QObject {
    Q_OBJECT
public:
    explicit GridShaping(TDBGrid* grid);

    GridFindBar* findBar() const { return findBar_; }
    QLabel* filterLine() const { return filterLine_; }

    // The title click: the sort of the field in view column `column` goes one step on.
    void stepSort(int column);
    // F3 and Shift+F3 (and Enter in the find field): the next or previous match.
    void findNext(bool backward);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QAction* addAction(const QString& name, const QString& text, const QKeySequence& key);
    TDataSet* openDataSet() const;
    void applyShape(const RowShape& shape);
    void openFind();
    void closeFind();
    void editFilter();
    void clearFilter();
    // The title's arrow, the filter line and which actions can act, from the data set as it is.
    void showShape();
    void updateActions();
    void updateBar();
    bool onSectionHandle(int section, QPoint at) const;

    TDBGrid* grid_;
    QWidget* bar_;
    GridFindBar* findBar_;
    QLabel* filterLine_;
    QAction* sort_;
    QAction* find_;
    QAction* findNext_;
    QAction* findPrevious_;
    QAction* filter_;
    QAction* clearFilter_;
    // The title press under way: its section, where it began, and whether it moved or resized.
    int pressedSection_ = -1;
    QPoint pressedAt_;
    bool titleDragged_ = false;
    QObject* titlesViewport_ = nullptr;
};
