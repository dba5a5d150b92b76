/*
 * Lays out the find line and turns its keys into signals; the searching is left to whoever is
 * connected, who reads the text and the check box and hands the outcome back through setStatus().
 * Editing the text or switching the box clears that outcome.
 */
#include "dbctrls/GridFindBar.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>

GridFindBar::GridFindBar(QWidget* parent) : QWidget(parent)
{
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(2, 2, 2, 2);
    auto* label = new QLabel(tr("Find:"), this);
    field_ = new QLineEdit(this);
    field_->setObjectName(QStringLiteral("findField"));
    field_->setAccessibleName(tr("Find"));
    field_->setClearButtonEnabled(true);
    label->setBuddy(field_);
    everyColumn_ = new QCheckBox(tr("&Every column"), this);
    everyColumn_->setObjectName(QStringLiteral("findEveryColumn"));
    status_ = new QLabel(this);
    status_->setObjectName(QStringLiteral("findStatus"));
    layout->addWidget(label);
    layout->addWidget(field_, 1);
    layout->addWidget(status_);
    layout->addWidget(everyColumn_);
    // A new text is a new search: what the last one came to no longer holds.
    connect(field_, &QLineEdit::textEdited, this, [this] { setStatus({}); });
    connect(everyColumn_, &QCheckBox::toggled, this, [this] { setStatus({}); });
}

QString GridFindBar::status() const
{
    return status_->text();
}

void GridFindBar::setStatus(const QString& text)
{
    status_->setText(text);
    // Said to a screen reader with the field it belongs to.
    field_->setAccessibleDescription(text);
}

void GridFindBar::keyPressEvent(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // Only Shift is looked at: Enter sends false for forward, Shift+Enter true for backward.
        emit findRequested(event->modifiers() & Qt::ShiftModifier);
        break;
    case Qt::Key_Escape:
        emit closeRequested();
        break;
    default:
        break;
    }
    // Accepted even where nothing was done: an ignored key would go on to the parent widgets, and
    // the grid is among them.
    event->accept();
}
