#pragma once
// The find field of a TDBGrid: a line along the grid's bottom edge with the text to look for, a
// choice between the current column and every column, and what the last search came to ("Not
// found") said beside the text, never in a box. Enter finds forward, Shift+Enter backward, Esc
// closes the field; F3 and Shift+F3 are the grid's actions and reach it from here too.

#include <QWidget>

class QCheckBox;
class QLabel;
class QLineEdit;

class GridFindBar : public QWidget {
    Q_OBJECT
public:
    explicit GridFindBar(QWidget* parent);
    QLineEdit* field() const { return field_; }
    QCheckBox* everyColumn() const { return everyColumn_; }
    QString status() const;
    void setStatus(const QString& text);

signals:
    void findRequested(bool backward);
    void closeRequested();

protected:
    // Keys the field and the box leave (Enter, Esc and the rest) end here, not in the grid's key
    // table: typing in the find field never moves the grid's rows or opens its editor.
    void keyPressEvent(QKeyEvent* event) override;

private:
    QLineEdit* field_;
    QCheckBox* everyColumn_;
    QLabel* status_;
};
