/*
 * Holds the table of environment variables the program reads, and the checks that decide whether a
 * value counts. Each Setting pairs a variable's name with its audience, the kind of value it takes
 * and the words shown for it. The readers go through raw() to the environment at each call and
 * through passes() for validity, so a value written by assign() is seen by the next read. all()
 * lists the settings for documentation such as --help, and drive() picks one by letter.
 */
#include "platform/Settings.h"

#include <array>
#include <cstdlib>

namespace settings {

namespace {
constexpr Audience U = Audience::User;
constexpr Audience D = Audience::Desktop;
constexpr Audience T = Audience::Test;

constexpr const char* otherDrive = "the target of another drive letter";

// Drive letters C-Z, one setting each; D-Z share their words, and the documentation names them as
// one range.
constinit const std::array<Setting, 24> drives{{
    {"PROJECT1_DRIVE_C", U, Check::Text, "the folder, or server location such as dbhost:/srv/firebird, that drive C: maps to",
     "$XDG_DATA_HOME/project1/drive_c"},
    {"PROJECT1_DRIVE_D", U, Check::Text, otherDrive, "unmapped"},
    {"PROJECT1_DRIVE_E", U, Check::Text, otherDrive, "unmapped"},
    {"PROJECT1_DRIVE_F", U, Check::Text, otherDrive, "unmapped"},
    {"PROJECT1_DRIVE_G", U, Check::Text, otherDrive, "unmapped"},
    {"PROJECT1_DRIVE_H", U, Check::Text, otherDrive, "unmapped"},
    {"PROJECT1_DRIVE_I", U, Check::Text, otherDrive, "unmapped"},
    {"PROJECT1_DRIVE_J", U, Check::Text, otherDrive, "unmapped"},
    {"PROJECT1_DRIVE_K", U, Check::Text, otherDrive, "unmapped"},
    {"PROJECT1_DRIVE_L", U, Check::Text, otherDrive, "unmapped"},
    {"PROJECT1_DRIVE_M", U, Check::Text, otherDrive, "unmapped"},
    {"PROJECT1_DRIVE_N", U, Check::Text, otherDrive, "unmapped"},
    {"PROJECT1_DRIVE_O", U, Check::Text, otherDrive, "unmapped"},
    {"PROJECT1_DRIVE_P", U, Check::Text, otherDrive, "unmapped"},
    {"PROJECT1_DRIVE_Q", U, Check::Text, otherDrive, "unmapped"},
    {"PROJECT1_DRIVE_R", U, Check::Text, otherDrive, "unmapped"},
    {"PROJECT1_DRIVE_S", U, Check::Text, otherDrive, "unmapped"},
    {"PROJECT1_DRIVE_T", U, Check::Text, otherDrive, "unmapped"},
    {"PROJECT1_DRIVE_U", U, Check::Text, otherDrive, "unmapped"},
    {"PROJECT1_DRIVE_V", U, Check::Text, otherDrive, "unmapped"},
    {"PROJECT1_DRIVE_W", U, Check::Text, otherDrive, "unmapped"},
    {"PROJECT1_DRIVE_X", U, Check::Text, otherDrive, "unmapped"},
    {"PROJECT1_DRIVE_Y", U, Check::Text, otherDrive, "unmapped"},
    {"PROJECT1_DRIVE_Z", U, Check::Text, otherDrive, "unmapped"},
}};

// Whether a value counts as set. Null and empty never do, and a number that does not parse is
// treated like an unset variable, so callers fall back to their default instead of reporting an
// error.
bool passes(Check check, const char* value)
{
    if (!value || !*value)
        return false;
    if (check == Check::Text || check == Check::Bytes)
        return true;
    bool ok = false;
    // Spaces around the number are allowed: " 15 " gives 15. "15s" and a value too large for int
    // fail, and 0 passes as Integer but not as PositiveInteger.
    const int n = QByteArray(value).trimmed().toInt(&ok, 10);
    return ok && (check == Check::Integer || n > 0);
}
} // namespace

// The README's settings table and the manual page list the User settings in this order.
constinit const Setting databasePassword{"ISC_PASSWORD", U, Check::Bytes, "the database password (Firebird's own setting)",
                                         "~/.config/project1/settings"};
constinit const Setting databaseUser{"ISC_USER", U, Check::Bytes,
                                     "the user name the connection logs in with (Firebird's own setting)", "sysdba"};
// The last string of a setting is only text for the reader. The fallback itself is applied where
// the setting is used, here in libraryFileForWindowsName, so the two must be changed together.
constinit const Setting clientLibrary{"PROJECT1_CLIENT_LIBRARY", U, Check::Text,
                                      "the file loaded in place of the client library gds32.dll", "libfbclient.so.2"};
constinit const Setting codePage{"PROJECT1_CODE_PAGE", U, Check::Text, "the code page of text of character set NONE",
                                 "UTF-8"};
// Integer rather than PositiveInteger, so 0 and negative numbers also count as set.
constinit const Setting showCommand{"PROJECT1_SHOW_COMMAND", U, Check::Integer,
                                    "the start-up show command: 3 maximised, 7 minimised, else normal", "10 (normal)"};
constinit const Setting screenDpi{"PROJECT1_SCREEN_DPI", U, Check::PositiveInteger,
                                  "the screen density the window scales for", "the screen's"};
constinit const Setting serverWaitSeconds{
    "PROJECT1_SERVER_WAIT_SECONDS", U, Check::PositiveInteger,
    "seconds a server may leave a call unanswered before the user is asked to wait on or give up", "15"};
// Also written by the program: prepareEmbeddedLockFolder assigns it when it is unset, and from
// then on it reads as set.
constinit const Setting firebirdLock{"FIREBIRD_LOCK", U, Check::Text,
                                     "the folder of the embedded engine's lock files (Firebird's own setting)",
                                     "$XDG_RUNTIME_DIR/project1/firebird"};

constinit const Setting dataHome{"XDG_DATA_HOME", D, Check::Text, "the user's data folder", "~/.local/share"};
constinit const Setting runtimeDir{"XDG_RUNTIME_DIR", D, Check::Text, "the user's runtime folder", "none"};
constinit const Setting cacheHome{"XDG_CACHE_HOME", D, Check::Text, "the user's cache folder", "~/.cache"};
// leaveDensityScalingToTheWindows assigns "0" only when this is unset or empty, so a user's own
// value stays.
constinit const Setting qtDensityScaling{"QT_ENABLE_HIGHDPI_SCALING", D, Check::Text,
                                         "whether Qt scales windows for the screen density itself", "0"};
constinit const Setting display{"DISPLAY", D, Check::Text, "the X display the window opens on", "none"};

constinit const Setting testUiTrace{"PROJECT1_TEST_UI_TRACE", T, Check::Text,
                                    "1: boxes, the window and the table's states print a trace and boxes close "
                                    "themselves; watch: the trace only",
                                    "off"};
constinit const Setting testServerPort{"PROJECT1_TEST_SERVER_PORT", T, Check::PositiveInteger,
                                       "the port on 127.0.0.1 of the server the tests use", "3050"};
constinit const Setting testServerPassword{"PROJECT1_TEST_SERVER_PASSWORD", T, Check::Bytes,
                                           "the SYSDBA password of the server the tests use",
                                           "/etc/firebird/3.0/SYSDBA.password"};

// The order here is the order in which --help prints. A new setting must be added to this list by
// hand, or the help will not show it. The pointers stay valid because the settings are static
// objects.
const std::vector<const Setting*>& all()
{
    static const std::vector<const Setting*> list = [] {
        std::vector<const Setting*> out{&databasePassword, &databaseUser};
        for (const Setting& d : drives)
            out.push_back(&d);
        for (const Setting* s : {&clientLibrary, &codePage, &showCommand, &screenDpi, &serverWaitSeconds, &firebirdLock,
                                 &dataHome, &runtimeDir, &cacheHome, &qtDensityScaling, &display, &testUiTrace, &testServerPort,
                                 &testServerPassword})
            out.push_back(s);
        return out;
    }();
    return list;
}

const Setting* drive(QChar letter)
{
    // The array must stay in letter order without gaps, since the letter is the index: 'e' becomes
    // 'E' and gives 2, and 'Z' gives 23, the last of 24. A and B fall below the range and give
    // nullptr.
    const char16_t c = letter.toUpper().unicode();
    return c >= u'C' && c <= u'Z' ? &drives[c - u'C'] : nullptr;
}

// The pointer leads into the environment itself and may go stale once a variable is changed, so it
// should not be kept across assign().
const char* Setting::raw() const
{
    return std::getenv(name_);
}

bool Setting::isSet() const
{
    return passes(check_, raw());
}

// Returns a copy of the value exactly as the environment holds it, without decoding, which suits
// passwords whose bytes need not be valid text. Unset and invalid values both come back empty.
QByteArray Setting::bytes() const
{
    const char* value = raw();
    return passes(check_, value) ? QByteArray(value) : QByteArray();
}

// Decodes with the local 8-bit encoding, so an unset setting gives an empty string.
QString Setting::text() const
{
    return QString::fromLocal8Bit(bytes());
}

// Empty for settings of kind Text or Bytes even when their value looks like a number.
std::optional<int> Setting::number() const
{
    if ((check_ != Check::Integer && check_ != Check::PositiveInteger) || !isSet())
        return std::nullopt;
    // The result needs no check of its own, because isSet() has just parsed the same text with the
    // same rules.
    return QByteArray(raw()).trimmed().toInt(nullptr, 10);
}

// Const because the value lives in the process environment, not in the object. Libraries that read
// the variable later see it too, so it must be assigned before they do. The value is not checked
// here: one that fails passes() still reads as unset.
void Setting::assign(const QByteArray& value) const
{
    qputenv(name_, value);
}

} // namespace settings
