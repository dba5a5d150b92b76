#pragma once
// The delete confirmation asked by both data-aware controls, and the beep they give for a refused
// character. Tests may watch the beep through a hook.

#include <functional>

class QWidget;

// The modal question "Delete record?" captioned "Confirm" with "OK" (default) and "Cancel" (Esc).
// True only when the user chose "OK"; Cancel, Esc and the close box answer false.
bool confirmDelete(QWidget* parent);

// Sounds the warning beep (through the hook when one is installed).
void beep();
using BeepHook = std::function<void()>;
BeepHook setBeepHook(BeepHook hook);  // returns the previous hook

// Shows the wait cursor for as long as it lives (a long fetch blocks the window).
class WaitCursor {
public:
    WaitCursor();
    ~WaitCursor();
    WaitCursor(const WaitCursor&) = delete;
    WaitCursor& operator=(const WaitCursor&) = delete;
};
