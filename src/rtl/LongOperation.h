#pragma once
// A user action made of many quick steps (rows pasted, rows exported): once it has run for about
// a second, the installed ServerWait shows its progress with a way to stop it, as a long fetch
// does. Without a wait on this thread (a test of the data layer, a worker) it only counts.

#include <QElapsedTimer>
#include <QString>

class ServerWait;

class LongOperation {
public:
    // `countText` words the count for the progress box, "%1" standing for it.
    explicit LongOperation(QString countText);
    ~LongOperation();
    LongOperation(const LongOperation&) = delete;
    LongOperation& operator=(const LongOperation&) = delete;

    // Between steps, with the steps done so far: false once the user asked to stop.
    bool step(qint64 done);

private:
    ServerWait* wait_;
    QString countText_;
    QElapsedTimer clock_;
    qint64 nextReport_ = 1000;  // ms
    bool shown_ = false;
};
