#pragma once
// A window with a navigator, a grid, a plain edit box and a push button (somewhere for the focus to
// go), bound through a data source to a data set; errors and beeps are collected instead of shown.

#include "db/DataSet.h"
#include "dbctrls/DBGrid.h"
#include "dbctrls/DBNavigator.h"
#include "support/BoxWatcher.h"

#include <QString>
#include <QStringList>
#include <memory>

class QLineEdit;
class QPushButton;
class QWidget;

class ControlsWindow {
public:
    // Binds the controls to `dataSet` (not owned) and shows the window, active, with the grid focused.
    explicit ControlsWindow(TDataSet* dataSet);
    ~ControlsWindow();

    QWidget* window() const { return window_.get(); }
    TDBGrid* grid() const { return grid_; }
    TDBNavigator* navigator() const { return navigator_; }
    TDataSource* source() const { return source_.get(); }
    QLineEdit* other() const { return other_; }
    QPushButton* button() const { return button_; }

    // What reached the error display, and how often the controls beeped.
    QStringList errors;
    int beeps = 0;
    // How often the push button was clicked.
    int buttonClicks = 0;

    // The ten enabled flags of the navigator as "0011101001".
    QString navigatorFlags() const;
    // Clicks a navigator button as the mouse does.
    void press(TDBNavigator::Button button);
    // Keys and text to the widget that has the focus; text is typed a character at a time.
    void key(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier);
    void type(const QString& text);
    // Clicks a cell of the grid (row and column of the view).
    void clickCell(int row, int column);
    // The text of a cell as the grid shows it.
    QString cellText(int row, int column) const;
    // The row mark the grid shows on a row: "", "Current", "Editing" or "Inserting".
    QString rowMark(int row) const;

private:
    std::unique_ptr<QWidget> window_;
    std::unique_ptr<TDataSource> source_;
    TDBGrid* grid_ = nullptr;
    TDBNavigator* navigator_ = nullptr;
    QLineEdit* other_ = nullptr;
    QPushButton* button_ = nullptr;
};
