#pragma once
// Every setting the program takes from its environment, declared in one place: its name, what it
// means, its default and how its value is checked. No other file of the program reads the
// environment; each asks the setting declared here. The README's settings table, the manual
// page's ENVIRONMENT section and --help are written from (and tested against) this list.
//
// A value is read afresh at every call (a test may change it between two calls); a caller that
// must see one value for the whole run keeps the first it reads.

#include <QByteArray>
#include <QString>

#include <optional>
#include <vector>

namespace settings {

// Who a setting is for, and so where it is documented.
enum class Audience {
    User,     // the README's settings table, the manual page's ENVIRONMENT and --help
    Desktop,  // a convention of the desktop or of Qt that the program follows; named where the
              // default it shapes is described
    Test,     // a hook for the tests only: the README's paragraph on test settings, no more
};

// How a value is checked; a value that fails counts as unset, so the default applies.
enum class Check {
    Text,             // any text; empty counts as unset
    Bytes,            // any bytes, passed on as they are; empty counts as unset
    Integer,          // a whole number in decimal, blanks around it allowed
    PositiveInteger,  // the same, greater than zero
};

class Setting {
public:
    constexpr Setting(const char* name, Audience audience, Check check, const char* meaning, const char* byDefault)
        : name_(name), audience_(audience), check_(check), meaning_(meaning), default_(byDefault)
    {
    }
    const char* name() const { return name_; }
    Audience audience() const { return audience_; }
    Check check() const { return check_; }
    const char* meaning() const { return meaning_; }
    // The default as the documentation words it.
    const char* byDefault() const { return default_; }

    // True when set to a value that passes the check.
    bool isSet() const;
    // The value's bytes as set (empty when unset or empty).
    QByteArray bytes() const;
    // The value decoded as the system encodes file names and text (empty when unset).
    QString text() const;
    // The number of an Integer or PositiveInteger setting when set and valid.
    std::optional<int> number() const;
    // The value as the C library holds it (nullptr when unset): no copy, for a caller that reads
    // it for every value it paints.
    const char* raw() const;
    // Sets the value for this process and the programs it starts (a default made concrete so
    // that a library or a child process finds it).
    void assign(const QByteArray& value) const;

private:
    const char* name_;
    Audience audience_;
    Check check_;
    const char* meaning_;
    const char* default_;
};

// Every setting, in the order the documentation lists them.
const std::vector<const Setting*>& all();

// The settings of the program.
extern const Setting databasePassword;     // ISC_PASSWORD
extern const Setting databaseUser;         // ISC_USER
extern const Setting clientLibrary;        // PROJECT1_CLIENT_LIBRARY
extern const Setting codePage;             // PROJECT1_CODE_PAGE
extern const Setting showCommand;          // PROJECT1_SHOW_COMMAND
extern const Setting screenDpi;            // PROJECT1_SCREEN_DPI
extern const Setting serverWaitSeconds;    // PROJECT1_SERVER_WAIT_SECONDS
extern const Setting firebirdLock;         // FIREBIRD_LOCK
// PROJECT1_DRIVE_C ... PROJECT1_DRIVE_Z; nullptr for anything but a letter A-Z (a and b have
// none: they are not drives a database lives on).
const Setting* drive(QChar letter);
// Conventions of the desktop and of Qt.
extern const Setting dataHome;             // XDG_DATA_HOME
extern const Setting runtimeDir;           // XDG_RUNTIME_DIR
extern const Setting cacheHome;            // XDG_CACHE_HOME
extern const Setting qtDensityScaling;     // QT_ENABLE_HIGHDPI_SCALING
extern const Setting display;              // DISPLAY (read by Qt; named when there is none)
// Hooks of the tests.
extern const Setting testUiTrace;          // PROJECT1_TEST_UI_TRACE
extern const Setting testServerPort;       // PROJECT1_TEST_SERVER_PORT
extern const Setting testServerPassword;   // PROJECT1_TEST_SERVER_PASSWORD

} // namespace settings
