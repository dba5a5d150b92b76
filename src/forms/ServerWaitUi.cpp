#include "forms/ServerWaitUi.h"

#include "forms/MessageBox.h"
#include "forms/UiTrace.h"

#include <QAbstractButton>
#include <QApplication>
#include <QEvent>
#include <QKeyEvent>
#include <QMessageBox>
#include <QProgressDialog>
#include <QPushButton>
#include <QShortcut>
#include <QWidget>
#include <QWindow>

ServerWaitUi::ServerWaitUi(QString title)
    : title_(std::move(title))
{
}

ServerWaitUi::~ServerWaitUi()
{
    while (depth_ > 0)
        end();
}

void ServerWaitUi::begin()
{
    if (depth_++ > 0)
        return;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // A button held down when the wait began would repeat (the navigator's prior and next) or
    // click on its release; it is let go, as a modal box that takes the mouse lets it go.
    for (QWidget* w : QApplication::allWidgets())
        if (auto* button = qobject_cast<QAbstractButton*>(w); button && button->isDown())
            button->setDown(false);
    qApp->installEventFilter(this);
}

void ServerWaitUi::end()
{
    if (depth_ == 0 || --depth_ > 0)
        return;
    qApp->removeEventFilter(this);
    QApplication::restoreOverrideCursor();
    if (onWaitOver_)
        onWaitOver_();
}

namespace {
// "1 second", "2 seconds": the close box asks at once, so the question can come after one second.
QString counted(qint64 n, QLatin1String one, QLatin1String many)
{
    return QStringLiteral("%1 ").arg(n) + (n == 1 ? one : many);
}
} // namespace

QString ServerWaitUi::questionText(int seconds, WaitingCall call)
{
    const QString silent = QStringLiteral("The database server has not answered for %1.")
                               .arg(counted(seconds, QLatin1String("second"), QLatin1String("seconds")));
    const QString lost = QStringLiteral("Giving up closes the table, and the changes posted since the table was "
                                        "opened are not committed.");
    switch (call) {
    case WaitingCall::Commit:
        return silent + QStringLiteral("\n\nWait for it, or give up the connection? The commit has been sent: "
                                       "given up, whether the changes posted since the table was opened were "
                                       "committed cannot be known until the table is opened again.");
    case WaitingCall::Change:
        // The server holds a change while another user's uncommitted change locks the row, and
        // says nothing until that lock goes or the lock timeout ends the wait.
        return silent + QStringLiteral(" The row may be locked by another user's change that is not committed "
                                       "yet.\n\nWait for it, cancel this change (the table stays open with "
                                       "the changes posted before), or give up the connection? ")
            + lost;
    case WaitingCall::Other:
        break;
    }
    return silent + QStringLiteral("\n\nWait for it, or give up the connection? ") + lost;
}

WaitAnswer ServerWaitUi::askWaitOn(int seconds, WaitingCall call)
{
    QMessageBox box(QMessageBox::Warning, title_, questionText(seconds, call), QMessageBox::NoButton,
                    QApplication::activeWindow());
    box.setTextFormat(Qt::PlainText);
    box.setWindowModality(Qt::ApplicationModal);
    QPushButton* waitButton = box.addButton(QStringLiteral("Wait"), QMessageBox::AcceptRole);
    QPushButton* cancelButton = call == WaitingCall::Change
                                    ? box.addButton(QStringLiteral("Cancel change"), QMessageBox::RejectRole)
                                    : nullptr;
    QPushButton* giveUpButton = box.addButton(QStringLiteral("Give up"), QMessageBox::DestructiveRole);
    box.setDefaultButton(waitButton);
    box.setEscapeButton(waitButton);
    question_ = &box;
    QApplication::setOverrideCursor(Qt::ArrowCursor);  // the question is answered with the mouse
    execMessageBox(box);
    QApplication::restoreOverrideCursor();
    question_ = nullptr;
    if (box.clickedButton() == giveUpButton)
        return WaitAnswer::GiveUp;
    if (cancelButton && box.clickedButton() == cancelButton)
        return WaitAnswer::CancelCall;
    return WaitAnswer::WaitOn;
}

void ServerWaitUi::dismissQuestion()
{
    if (question_)
        question_->done(0);
}

QString ServerWaitUi::progressText(qint64 done, const QString& countText)
{
    if (!countText.isEmpty())
        return countText.arg(done);
    return counted(done, QLatin1String("row"), QLatin1String("rows")) + QStringLiteral(" fetched so far.");
}

void ServerWaitUi::beginProgress(const QString& countText)
{
    begin();
    if (progressDepth_++ > 0)
        return;
    stopAsked_ = false;
    countText_ = countText;
    auto* box = new QProgressDialog(progressText(0, countText_), QStringLiteral("Stop"), 0, 0, QApplication::activeWindow());
    box->setWindowTitle(title_);
    box->setWindowModality(Qt::NonModal);  // the wait's filter holds the other windows' input
    box->setMinimumDuration(0);
    box->setAutoClose(false);
    box->setAutoReset(false);
    box->setAttribute(Qt::WA_DeleteOnClose, false);
    // Stop and the box's own close box (which closes the box only, never the program).
    QObject::connect(box, &QProgressDialog::canceled, box, [this] { stopProgress(); });
    progress_ = box;
    box->show();
    // It takes the keyboard, as a box that holds back the other windows' input would.
    box->activateWindow();
}

bool ServerWaitUi::progress(qint64 done)
{
    if (progress_ && progressDepth_ == 1)
        progress_->setLabelText(progressText(done, countText_));
    QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    // (The box's Escape shortcut cancels it without the canceled signal.)
    if (progress_ && progress_->wasCanceled())
        stopAsked_ = true;
    const bool goOn = !stopAsked_ && serverWaitRule().operationMayGoOn();
    if (!goOn)
        traceUiLine(QStringLiteral("fetch stopped at %1 rows").arg(done));
    return goOn;
}

void ServerWaitUi::endProgress()
{
    if (progressDepth_ > 1) {
        --progressDepth_;
        end();
        return;
    }
    progressDepth_ = 0;
    // Out of reach of the event filter before it goes: its children's last events pass the filter.
    QProgressDialog* box = progress_.data();
    progress_ = nullptr;
    // The keyboard goes back to the window the box stood over.
    QWidget* over = box && box->isActiveWindow() ? box->parentWidget() : nullptr;
    delete box;
    end();
    if (over)
        over->activateWindow();
}

bool ServerWaitUi::inProgressBox(QObject* watched) const
{
    if (!progress_)
        return false;
    if (watched->isWidgetType())
        return static_cast<QWidget*>(watched)->window() == progress_.data();
    // The box's own Escape shortcut.
    if (auto* shortcut = qobject_cast<QShortcut*>(watched))
        return shortcut->parent() == progress_.data();
    // What the window system delivers (a click, a key, the close box) reaches the box's native
    // window first, which hands it on to the box's widgets.
    return watched->isWindowType() && watched == static_cast<QObject*>(progress_->windowHandle());
}

void ServerWaitUi::stopProgress()
{
    // The first request stops the fetch after the call under way; should that call not answer,
    // the next one asks at once whether to wait on or give the connection up.
    if (std::exchange(stopAsked_, true) && depth_ > 1)
        serverWaitRule().askNow();
}

bool ServerWaitUi::eventFilter(QObject* watched, QEvent* event)
{
    // Escape, wherever it is typed, stops the fetch whose progress shows.
    if (progress_ && !question_ && event->type() == QEvent::KeyPress
        && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
        stopProgress();
        return true;
    }
    // The progress box takes the user's input: its Stop button (click, Space, Return), its close
    // box.
    if (inProgressBox(watched))
        return false;
    // The focus leaving a control for the question (or another program) must not make the control
    // write its text into the data set in the middle of the call; it gets the focus back unchanged.
    if (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut)
        return watched->isWidgetType() && static_cast<QWidget*>(watched)->window() != question_.data();
    // While the question is up, its modality holds the other windows' input as any modal box does.
    if (question_)
        return false;
    switch (event->type()) {
    case QEvent::KeyPress:
        // Escape is the user's way out of a wait: the question comes at once.
        if (static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape)
            serverWaitRule().askNow();
        return true;
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
    case QEvent::Shortcut:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::Wheel:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TabletPress:
    case QEvent::TabletRelease:
    case QEvent::ContextMenu:
        return true;
    case QEvent::Close:
        // The window's close box waits too (closing would destroy the data module mid-call); the
        // rule keeps it for the end of the wait.
        if (!event->spontaneous())
            return false;
        serverWaitRule().keepClose();
        return true;
    case QEvent::Timer:
        // The widgets' own timers (a button's repetition, a view's delayed layout) fire again
        // once the wait is over; a QTimer's slot is not a widget's and goes on.
        return watched->isWidgetType();
    default:
        return false;
    }
}
