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
    WaitAnswer askWaitOn(int, WaitingCall) override { return WaitAnswer::WaitOn; }
    void dismissQuestion() override {}
};

// Installs `wait` for its scope and puts the previous wait back.
class InstalledWait {
public:
    explicit InstalledWait(ServerWait* wait) : previous_(setServerWait(wait)) {}
    ~InstalledWait() { setServerWait(previous_); }
    InstalledWait(const InstalledWait&) = delete;
    InstalledWait& operator=(const InstalledWait&) = delete;

private:
    ServerWait* previous_;
};

// Installs a SilentWait for its scope and puts the previous wait back.
class InstalledSilentWait {
private:
    SilentWait wait_;
    InstalledWait installed_{&wait_};
};
