#pragma once
// The C library's locale. Qt shows and reads numbers and dates in the user's locale (QLocale,
// from the environment); the C library and what runs on it (the Firebird client and embedded
// engine parse their configuration with the C character classes) keep the neutral locale, so no
// user's locale changes how a configuration line or a number in C text is read: in a Turkish
// locale the upper case of 'i' is not 'I', in a German one the decimal point of printf is a comma.

// Puts the C library's character classes back to UTF-8 neutral ("C.UTF-8", or "C" where that is
// missing) and its number format to "C". Called once the application object has set the C
// locale from the environment (QCoreApplication does on Unix).
void keepNeutralCLocale();
