/*
 * Resets two C locale categories, trying a fallback when setlocale returns null.
 */
#include "platform/CLocale.h"

#include <clocale>

void keepNeutralCLocale()
{
    if (!std::setlocale(LC_CTYPE, "C.UTF-8"))
        std::setlocale(LC_CTYPE, "C");
    std::setlocale(LC_NUMERIC, "C");
}
