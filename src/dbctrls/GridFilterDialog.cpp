/*
 * Asks for one column's condition in a form and puts conditions into words for the filter line.
 * The word table serves both: its entries fill the list with each operator as item data, which
 * updateValue() and apply() read back, and describe() looks its phrases up there. The form closes
 * as accepted in two ways: apply() stores a condition once its value has parsed, and Remove only
 * raises a flag. A caller therefore asks removeChosen() before it uses condition().
 */
#include "dbctrls/GridFilterDialog.h"

#include "db/Field.h"
#include "rtl/Exception.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace {

struct OpWords {
    FilterOp op;
    const char* name;     // in the dialog's list
    const char* plain;    // in the filter line
    const char* negated;
};

// The list shows the operators in this order, so a column without a condition starts at
// "contains". An operator left out here could not be chosen, and describe() would give it no
// words.
constexpr OpWords opWords[] = {
    {FilterOp::Contains, "contains", "contains", "does not contain"},
    {FilterOp::Equals, "equals", "=", "<>"},
    {FilterOp::Less, "less than", "<", "not <"},
    {FilterOp::Greater, "greater than", ">", "not >"},
    {FilterOp::Empty, "is empty", "is empty", "is not empty"},
    {FilterOp::Null, "is NULL", "is NULL", "is not NULL"},
};

bool takesValue(FilterOp op)
{
    return op != FilterOp::Empty && op != FilterOp::Null;
}

bool isText(const TField& field)
{
    return field.kind() == FieldKind::String || field.kind() == FieldKind::FixedChar;
}

}  // namespace

// A negated Contains on a field labelled City with the value Rome gives: City does not contain
// “Rome”. Empty and Null end after the operator's words.
QString GridFilterDialog::describe(const TField& field, const FilterCondition& c)
{
    QString words;
    for (const OpWords& w : opWords)
        if (w.op == c.op)
            words = QLatin1String(c.negated ? w.negated : w.plain);
    QString text = field.displayLabel() + QLatin1Char(' ') + words;
    if (takesValue(c.op)) {
        // Contains keeps the typed text itself, as apply() stores it; the other values are in the
        // field's kind and need its format.
        const QString value = c.op == FilterOp::Contains ? c.value.toString() : field.format(c.value, false);
        text += QStringLiteral(" \u201c") + value + QStringLiteral("\u201d");
    }
    return text;
}

// The field is held by reference and must outlive the dialog; the current condition is read only
// during construction.
GridFilterDialog::GridFilterDialog(const TField& field, const FilterCondition* current, QWidget* parent)
    : QDialog(parent), field_(field)
{
    setWindowTitle(tr("Filter %1").arg(field.displayLabel()));
    auto* form = new QFormLayout(this);
    op_ = new QComboBox(this);
    op_->setObjectName(QStringLiteral("filterCondition"));
    for (const OpWords& w : opWords)
        op_->addItem(tr(w.name), int(w.op));
    negated_ = new QCheckBox(tr("&Not"), this);
    negated_->setObjectName(QStringLiteral("filterNot"));
    value_ = new QLineEdit(this);
    value_->setObjectName(QStringLiteral("filterValue"));
    // A size of zero sets no limit on the typed text.
    if (isText(field) && field.size() > 0)
        value_->setMaxLength(field.size());
    problem_ = new QLabel(this);
    problem_->setObjectName(QStringLiteral("filterProblem"));
    problem_->setWordWrap(true);
    form->addRow(tr("&Condition:"), op_);
    form->addRow(QString(), negated_);
    form->addRow(tr("&Value:"), value_);
    form->addRow(problem_);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Cancel, this);
    QPushButton* apply = buttons->addButton(tr("&Apply"), QDialogButtonBox::AcceptRole);
    apply->setDefault(true);
    // Apply runs the check instead of accept(), so a refused value leaves the form open with its
    // message.
    connect(apply, &QPushButton::clicked, this, &GridFilterDialog::apply);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    if (current) {
        QPushButton* remove = buttons->addButton(tr("&Remove"), QDialogButtonBox::DestructiveRole);
        remove->setObjectName(QStringLiteral("filterRemove"));
        connect(remove, &QPushButton::clicked, this, [this] {
            remove_ = true;
            accept();
        });
        // Filled in before the change signal is connected; the one updateValue() call below then
        // settles the value field for a new and an existing condition alike.
        op_->setCurrentIndex(op_->findData(int(current->op)));
        negated_->setChecked(current->negated);
        if (takesValue(current->op))
            value_->setText(current->op == FilterOp::Contains ? current->value.toString()
                                                              : field.format(current->value, true));
    }
    form->addRow(buttons);
    connect(op_, &QComboBox::currentIndexChanged, this, &GridFilterDialog::updateValue);
    updateValue();
    value_->setFocus();
}

void GridFilterDialog::updateValue()
{
    // The value is only disabled, not cleared, so going from "contains" to "is empty" and back
    // finds the text still there.
    value_->setEnabled(takesValue(FilterOp(op_->currentData().toInt())));
    problem_->clear();
}

void GridFilterDialog::apply()
{
    FilterCondition c;
    c.column = field_.column();
    c.op = FilterOp(op_->currentData().toInt());
    c.negated = negated_->isChecked();
    if (takesValue(c.op)) {
        const QString text = value_->text();
        if (text.isEmpty()) {
            problem_->setText(tr("Type the value to compare with."));
            return;
        }
        if (c.op == FilterOp::Contains) {
            c.value = text;
        } else {
            // The field's own rules: what is no value of its kind is said here, not by the server.
            try {
                c.value = field_.parse(text);
            } catch (const Exception& e) {
                problem_->setText(e.message());
                return;
            }
        }
    }
    // Reached only when every check has passed, so a refused attempt never changes the stored
    // condition.
    condition_ = c;
    accept();
}
