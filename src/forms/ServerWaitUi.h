#pragma once
// The application's side of a wait for a slow database server (rtl/ServerWait.h): the busy
// cursor, the user's input held back (as a modal box holds it) while the windows keep painting,
// and the question whether to wait on or give the connection up.

#include "rtl/ServerWait.h"

#include <QObject>
#include <QPointer>

class QMessageBox;

class ServerWaitUi : public QObject, public ServerWait {
public:
    explicit ServerWaitUi(QString title);
    ~ServerWaitUi() override;

    void begin() override;
    void end() override;
    bool askWaitOn(int seconds) override;
    void dismissQuestion() override;

    // The question's text, its first line naming how long the server has been silent.
    static QString questionText(int seconds);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QString title_;
    int depth_ = 0;
    QPointer<QMessageBox> question_;
};
