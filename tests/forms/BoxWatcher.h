/*
 * A 5 ms timer started in the constructor polls the active modal widget until it is a visible
 * QMessageBox. The poll then stops the timer, copies the box into the SeenBox and clicks Ok, so
 * the code blocked on the box goes on and the test reads box() afterwards.
 */
#pragma once
// Answers the next modal message box from a timer: records what it showed and presses OK.

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

struct SeenBox {
    bool seen = false;
    QString title;
    QString text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    int buttonCount = 0;
    Qt::WindowModality modality = Qt::NonModal;
};

class BoxWatcher : public QObject {
public:
    BoxWatcher()
    {
        timer_.setInterval(5);
        QObject::connect(&timer_, &QTimer::timeout, this, [this] { poll(); });
        timer_.start();
    }
    const SeenBox& box() const { return box_; }

private:
    void poll()
    {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box || !box->isVisible())
            return;
        // Stopped before the click, so one watcher answers one box.
        timer_.stop();
        box_.seen = true;
        box_.title = box->windowTitle();
        box_.text = box->text();
        box_.icon = box->icon();
        box_.buttonCount = int(box->buttons().size());
        box_.modality = box->windowModality();
        box->button(QMessageBox::Ok)->click();
    }

    QTimer timer_;
    SeenBox box_;
};
