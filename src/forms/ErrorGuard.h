#pragma once
// The one catch of the event loop. Every entry from Qt into the system's code (a click handler, a
// key or mouse event of a data control, a timer) runs through runGuarded(), so an error raised
// inside it reaches the error display and the loop goes on, as if the loop itself had caught it.

#include "rtl/Exception.h"

#include <QString>
#include <exception>
#include <utility>

// Runs `action`; an error it raises goes to the error sink (reportError). Returns false when it raised one.
// A template, not a std::function parameter: every Qt event passes through here, and a capturing
// lambda wider than std::function's small buffer would cost a heap allocation per event.
template <class Action>
bool runGuarded(Action&& action)
{
    try {
        std::forward<Action>(action)();
        return true;
    } catch (const Exception& e) {
        reportError(e);
    } catch (const std::exception& e) {
        reportError(Exception(QString::fromLocal8Bit(e.what())));
    }
    return false;
}
