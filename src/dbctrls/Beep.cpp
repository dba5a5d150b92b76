/*
 * Beeps through one shared hook, or through QApplication while that is empty.
 */
#include "dbctrls/Beep.h"

#include <QApplication>
#include <utility>

namespace {
BeepHook& beepHook()
{
    static BeepHook hook;
    return hook;
}
} // namespace

void beep()
{
    if (beepHook())
        beepHook()();
    else
        QApplication::beep();
}

// Passing an empty hook restores the application's beep.
BeepHook setBeepHook(BeepHook hook)
{
    return std::exchange(beepHook(), std::move(hook));
}
