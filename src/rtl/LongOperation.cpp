/*
 * Paces progress reports by elapsed time: nothing before the first second, then at least 100 ms
 * apart.
 */
#include "rtl/LongOperation.h"

#include "rtl/ServerWait.h"

LongOperation::LongOperation(QString countText)
    : wait_(serverWaitOnThisThread()), countText_(std::move(countText))
{
    clock_.start();
}

LongOperation::~LongOperation()
{
    // shown_ becomes true only past step()'s null check, so wait_ is valid here.
    if (shown_)
        wait_->endProgress();
}

bool LongOperation::step(qint64 done)
{
    if (!wait_ || clock_.elapsed() < nextReport_)
        return true;
    nextReport_ = clock_.elapsed() + 100;
    if (!shown_) {
        shown_ = true;
        wait_->beginProgress(countText_);
    }
    return wait_->progress(done);
}
