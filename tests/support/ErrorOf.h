#pragma once
// The message of the error a call raised, for tests that check what the user would be told.

#include "rtl/Exception.h"

#include <QString>

// Runs `f` and returns the message of the error it raised (class name in `cls`); empty if none.
template <class F>
QString errorOf(F&& f, QString* cls = nullptr)
{
    try {
        f();
    } catch (const Exception& e) {
        if (cls)
            *cls = QString::fromLatin1(e.className());
        return e.message();
    }
    return {};
}
