#pragma once
// The face of a wait for a slow database server (rtl/ServerWait.h, where the rule it shows is
// decided): the busy cursor, the user's input held back (as a modal box holds it) while the
// windows keep painting, the question whether to wait on or give the connection up, and a long
// operation's progress. It reports the user's requests to the rule: Escape asks now, a window's
// close box is kept.

#include "rtl/ServerWait.h"

#include <QObject>
#include <QPointer>

#include <functional>
#include <utility>

class QMessageBox;
class QProgressDialog;

class ServerWaitUi : public QObject, public ServerWait {
public:
    explicit ServerWaitUi(QString title);
    ~ServerWaitUi() override;

    void begin() override;
    void end() override;
    bool waiting() const override { return depth_ > 0; }
    WaitAnswer askWaitOn(int seconds, WaitingCall call) override;
    void dismissQuestion() override;
    // A box with the count so far and a Stop button (Escape and the box's close box too); the
    // program being ended or a close request of the main window stops it as well.
    void beginProgress(const QString& countText = {}) override;
    bool progress(qint64 done) override;
    void endProgress() override;
    // The progress box's text for `done` rows (fetched, or as `countText` words it).
    static QString progressText(qint64 done, const QString& countText = {});

    // Called when a wait is over, for the application to act on what the rule kept during it.
    void setOnWaitOver(std::function<void()> onWaitOver) { onWaitOver_ = std::move(onWaitOver); }

    // The question's text, its first line naming how long the server has been silent; what may
    // hold it and what giving up costs depend on the call.
    static QString questionText(int seconds, WaitingCall call = WaitingCall::Other);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Whether `watched` belongs to the progress box: one of its widgets or its native window.
    bool inProgressBox(QObject* watched) const;
    // The user asked to stop the fetch (Stop, Escape, the box's close box).
    void stopProgress();

    QString title_;
    int depth_ = 0;
    QPointer<QMessageBox> question_;
    QPointer<QProgressDialog> progress_;
    int progressDepth_ = 0;  // nested progresses share the outermost box and its count
    QString countText_;
    bool stopAsked_ = false;
    std::function<void()> onWaitOver_;
};
