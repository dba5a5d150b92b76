#pragma once
// Answers the next modal message box from a timer: records what it showed (caption, text, icon,
// buttons, default button, modality), then answers it, by default pressing OK (or, without OK,
// the default button). A BoxWatcher watches for its own life; answerNextBox() watches until a
// box comes and hands back what it saw.

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <functional>
#include <memory>
#include <utility>

struct SeenBox {
    bool seen = false;
    QString title, text, defaultButton;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QStringList buttons;  // the button texts, in the box's order
    Qt::WindowModality modality = Qt::NonModal;
};

using BoxAnswer = std::function<void(QMessageBox*)>;

inline void pressOk(QMessageBox* box)
{
    if (QAbstractButton* ok = box->button(QMessageBox::Ok))
        ok->click();
    else if (QPushButton* byDefault = box->defaultButton())
        byDefault->click();
}

class BoxWatcher : public QObject {
public:
    explicit BoxWatcher(BoxAnswer answer = pressOk) : answer_(std::move(answer))
    {
        timer_.setInterval(5);
        QObject::connect(&timer_, &QTimer::timeout, this, [this] { poll(); });
        timer_.start();
    }
    const SeenBox& box() const { return *seen_; }
    std::shared_ptr<SeenBox> seenBox() const { return seen_; }
    // Ends the watcher once it has answered a box (one made with new, left to itself).
    void deleteWhenAnswered() { deleteWhenAnswered_ = true; }

private:
    void poll()
    {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box || !box->isVisible())
            return;
        timer_.stop();
        seen_->seen = true;
        seen_->title = box->windowTitle();
        seen_->text = box->text();
        seen_->icon = box->icon();
        if (box->defaultButton())
            seen_->defaultButton = box->defaultButton()->text();
        for (QAbstractButton* b : box->buttons())
            seen_->buttons << b->text();
        seen_->modality = box->windowModality();
        answer_(box);
        if (deleteWhenAnswered_)
            deleteLater();
    }

    BoxAnswer answer_;
    std::shared_ptr<SeenBox> seen_ = std::make_shared<SeenBox>();
    bool deleteWhenAnswered_ = false;
    QTimer timer_;
};

// Answers the next modal box as soon as it shows; the result says whether one was seen and what
// it showed.
inline std::shared_ptr<SeenBox> answerNextBox(BoxAnswer answer = pressOk)
{
    auto* watcher = new BoxWatcher(std::move(answer));
    watcher->deleteWhenAnswered();
    return watcher->seenBox();
}
