/*
 * Puts a navigator and a grid into a real window over a data set and drives them with synthetic
 * mouse and key events, so that tests pass through the controls' own event handling. Clicks go
 * straight to a button or to the grid's viewport, while keys and text go to whatever widget has
 * the focus, so an earlier click or key decides where the next one lands. The results are read
 * back from the button states and the grid's model. The hooks for errors and beeps refer to this
 * object and are cleared when it goes.
 */
#include "ControlsFixture.h"

#include "dbctrls/Beep.h"
#include "forms/ErrorGuard.h"
#include "rtl/Exception.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

ControlsWindow::ControlsWindow(TDataSet* dataSet)
    : window_(std::make_unique<QWidget>()), source_(std::make_unique<TDataSource>(nullptr))
{
    source_->setDataSet(dataSet);
    window_->resize(480, 300);
    navigator_ = new TDBNavigator(nullptr);
    navigator_->setParent(window_.get());
    navigator_->setLeft(16);
    navigator_->setTop(4);
    navigator_->setWidth(240);
    navigator_->setHeight(25);
    other_ = new QLineEdit(window_.get());
    other_->setGeometry(300, 4, 100, 22);
    button_ = new QPushButton(QStringLiteral("Button1"), window_.get());
    button_->setGeometry(405, 4, 70, 25);
    QObject::connect(button_, &QPushButton::clicked, [this] { ++buttonClicks; });
    grid_ = new TDBGrid(nullptr);
    grid_->setParent(window_.get());
    grid_->setGeometry(1, 40, 478, 258);
    navigator_->setDataSource(source_.get());
    grid_->setDataSource(source_.get());

    // Both hooks capture this object, so it must stay in place while they are set, and the
    // destructor clears them before anything is torn down.
    setErrorSink([this](const Exception& e) { errors << e.message(); });
    setBeepHook([this] { ++beeps; });

    window_->show();
    window_->activateWindow();
    QApplication::setActiveWindow(window_.get());
    // A failed activation only warns and the test goes on; key() and type() then fall back to the
    // grid if no widget has the focus.
    if (!QTest::qWaitForWindowActive(window_.get()))
        qWarning("window did not become active");
    grid_->setFocus();
}

ControlsWindow::~ControlsWindow()
{
    setErrorSink({});
    setBeepHook({});
    // Left to themselves, members are destroyed in reverse order of declaration, which would take
    // source_ before window_.
    window_.reset();   // the controls first, while the data source still exists
    source_.reset();
}

QString ControlsWindow::navigatorFlags() const
{
    QString flags;
    // The character at position i belongs to Button(i), so the string follows the order of the
    // enum.
    for (int i = 0; i < TDBNavigator::buttonCount; ++i)
        flags += navigator_->button(TDBNavigator::Button(i))->isEnabled() ? QLatin1Char('1') : QLatin1Char('0');
    return flags;
}

void ControlsWindow::press(TDBNavigator::Button button)
{
    QTest::mouseClick(navigator_->button(button), Qt::LeftButton);
}

void ControlsWindow::key(int key, Qt::KeyboardModifiers modifiers)
{
    QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : grid_;
    QTest::keyClick(target, Qt::Key(key), modifiers);
}

void ControlsWindow::type(const QString& text)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        // Looked up again for each character, because a key just typed can move the focus, for
        // example into a cell editor.
        QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : grid_;
        if (text[i].unicode() < 0x80) {
            QTest::keyClicks(target, QString(text[i]));
            continue;
        }
        // A key beyond ASCII (QTest's own typing knows Latin-1 only) carries its whole character
        // as its text: an emoji is one key, not two halves.
        const qsizetype units = text[i].isHighSurrogate() && i + 1 < text.size() ? 2 : 1;
        QTest::sendKeyEvent(QTest::Click, target, Qt::Key_unknown, text.mid(i, units), Qt::NoModifier);
        // With the loop's own ++i this steps over both halves: an emoji at 0 has 2 units, so i
        // becomes 1 here and 2 for the next round.
        i += units - 1;
    }
}

void ControlsWindow::clickCell(int row, int column)
{
    // The rectangle is in viewport coordinates, so the click goes to the viewport and not to the
    // grid; the cell has to be scrolled into view.
    const QRect rect = grid_->visualRect(grid_->model()->index(row, column));
    QTest::mouseClick(grid_->viewport(), Qt::LeftButton, Qt::NoModifier, rect.center());
}

QString ControlsWindow::cellText(int row, int column) const
{
    return grid_->model()->index(row, column).data().toString();
}

QString ControlsWindow::rowMark(int row) const
{
    return grid_->model()->headerData(row, Qt::Vertical, Qt::AccessibleDescriptionRole).toString();
}
