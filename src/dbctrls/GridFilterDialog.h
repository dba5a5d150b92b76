#pragma once
// The filter of one column of a TDBGrid, asked for in a small dialog: a condition (contains,
// equals, less than, greater than, is empty, is NULL), "not", and the value, checked as the
// field's own text before the dialog closes. Apply sets the column's condition, Remove drops it.

#include "db/RowShape.h"

#include <QDialog>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class TField;

class GridFilterDialog : public QDialog {
    Q_OBJECT
public:
    // `current`: the column's condition now, if it has one.
    GridFilterDialog(const TField& field, const FilterCondition* current, QWidget* parent);
    // After Apply: the condition as chosen (column, op, negation, value in the field's kind).
    FilterCondition condition() const { return condition_; }
    // After the dialog closed: whether Remove was chosen.
    bool removeChosen() const { return remove_; }

    // The words of a condition on a field, as the filter line and the dialog show them.
    static QString describe(const TField& field, const FilterCondition& condition);

private:
    void apply();
    void updateValue();

    const TField& field_;
    QComboBox* op_;
    QCheckBox* negated_;
    QLineEdit* value_;
    QLabel* problem_;
    FilterCondition condition_;
    bool remove_ = false;
};
