#pragma once
// A ServerWait that never shows anything. Installed, it makes the data layer send its remote calls
// from the connection's call thread, as under the application's window, without a window: for
// tests and benchmarks of that path.

#include "rtl/ServerWait.h"

class SilentWait : public ServerWait {
public:
    void begin() override {}
    void end() override {}
    bool waiting() const override { return false; }
    bool askWaitOn(int) override { return true; }
    void dismissQuestion() override {}
};

// Installs a SilentWait for its scope and puts the previous wait back.
class InstalledSilentWait {
public:
    InstalledSilentWait() : previous_(setServerWait(&wait_)) {}
    ~InstalledSilentWait() { setServerWait(previous_); }
    InstalledSilentWait(const InstalledSilentWait&) = delete;
    InstalledSilentWait& operator=(const InstalledSilentWait&) = delete;

private:
    SilentWait wait_;
    ServerWait* previous_;
};
