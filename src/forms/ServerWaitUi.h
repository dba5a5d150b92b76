#pragma once
// The application's side of a wait for a slow database server (rtl/ServerWait.h): the busy
// cursor, the user's input held back (as a modal box holds it) while the windows keep painting,
// and the question whether to wait on or give the connection up. A window's close box during the
// wait is kept for the application (carried out once the wait is over) and brings the question at
// once, as Escape does.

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

    // Called when a wait is over, for the application to act on what was kept during it (a close
    // request: takeKeptClose()).
    void setOnWaitOver(std::function<void()> onWaitOver) { onWaitOver_ = std::move(onWaitOver); }
    bool takeKeptClose() { return std::exchange(closeKept_, false); }
    bool closeKept() const { return closeKept_; }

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
    bool closeKept_ = false;
    std::function<void()> onWaitOver_;
};
