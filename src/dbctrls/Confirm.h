#pragma once
// The delete confirmation asked by both data-aware controls.

class QWidget;

// The modal question "Delete record?" captioned "Confirm" with "OK" (default) and "Cancel" (Esc).
// True only when the user chose "OK"; Cancel, Esc and the close box answer false.
bool confirmDelete(QWidget* parent);
