#pragma once
// The one catch of the event loop. Every entry from Qt into the system's code (a click handler, a
// key or mouse event of a data control, a timer) runs through runGuarded(), so an error raised
// inside it reaches the error display and the loop goes on, as if the loop itself had caught it.

#include <functional>

class Exception;

// Receives every error that escapes a user action. TApplication installs the error display;
// a test may install its own sink to see the errors.
using ErrorSink = std::function<void(const Exception&)>;
ErrorSink setErrorSink(ErrorSink sink);  // returns the previous sink

// Runs `action`; an error it raises goes to the sink. Returns false when it raised one.
bool runGuarded(const std::function<void()>& action);
