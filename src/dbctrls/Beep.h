#pragma once
// The warning beep both data-aware controls give for a refused character. Tests may watch it
// through a hook.

#include <functional>

// Sounds the warning beep (through the hook when one is installed).
void beep();
using BeepHook = std::function<void()>;
BeepHook setBeepHook(BeepHook hook);  // returns the previous hook
