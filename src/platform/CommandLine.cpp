/*
 * Checks the command line, prints the help text from the lists here and the settings table, and
 * turns a failed display into one line and an exit code. answerCommandLine walks the arguments in
 * order, recognises Qt's options through qtOption, and returns an exit code or, when start-up
 * should go on, nothing. DisplayFailureExit works through a message handler: while it lives,
 * duringStart gathers platform messages in the shared list, and the destructor replays them
 * through passOn. That state is global, so only one such object may live at a time.
 */
#include "platform/CommandLine.h"

#include "platform/Settings.h"

#include <QByteArray>
#include <QList>
#include <QMessageLogContext>
#include <QString>

#include <cstdlib>
#include <cstring>
#include <utility>

const std::vector<ExitStatus>& exitStatuses()
{
    // Built on the first call and kept until the process ends, so a caller may hold on to the
    // reference.
    static const std::vector<ExitStatus> list{
        {ExitSuccess, "the window was closed, or the desktop session ended, and every change posted was committed"},
        {ExitFailure, "the program could not start (no display, a start-up error), or changes posted were not "
                      "committed (a connection lost or given up, a refused commit)"},
        {ExitUsage, "the command line holds an unknown option or an argument"},
        {ExitOutcomeUnknown, "a commit of posted changes was sent but its answer never came, so whether they were "
                             "committed is unknown (open the table again to see)"},
    };
    return list;
}

const std::vector<CommandLineOption>& commandLineOptions()
{
    static const std::vector<CommandLineOption> list{
        {"-h, --help", "print the options, settings and exit codes, and exit"},
        {"--version", "print the version and exit"},
    };
    return list;
}

// takesValue decides whether answerCommandLine steps over the next argument. Were it false for
// platform, the xcb in "-platform xcb" would be refused as an unexpected argument.
const std::vector<QtOption>& qtOptions()
{
    // QGuiApplication's, QApplication's and those of the X11 platform (where -geometry, -title
    // and -icon are short for -qwindowgeometry, -qwindowtitle and -qwindowicon).
    static const std::vector<QtOption> list{
        {"platform", true},        {"platformpluginpath", true}, {"platformtheme", true}, {"plugin", true},
        {"qwindowgeometry", true}, {"geometry", true},           {"qwindowtitle", true},  {"title", true},
        {"qwindowicon", true},     {"icon", true},               {"session", true},       {"display", true},
        {"name", true},            {"visual", true},             {"style", true},         {"stylesheet", true},
        {"qmljsdebugger", false},  {"reverse", false},           {"widgetcount", false},  {"sync", false},
        {"nograb", false},         {"dograb", false},
    };
    return list;
}

namespace {
// Finds the entry that arg spells, or nullptr. In --style=fusion the name starts after two dashes
// and ends at the equals sign, giving length 5, which matches style. Comparing the length too
// keeps -plat from matching platform. The caller must have checked that arg is a dash with
// something after it; valueAttached is written only on a match.
const QtOption* qtOption(const char* arg, bool* valueAttached)
{
    const char* name = arg + (arg[1] == '-' ? 2 : 1);
    const char* equals = std::strchr(name, '=');
    const std::size_t length = equals ? std::size_t(equals - name) : std::strlen(name);
    for (const QtOption& o : qtOptions())
        if (std::strlen(o.name) == length && std::strncmp(o.name, name, length) == 0) {
            *valueAttached = equals != nullptr;
            return &o;
        }
    return nullptr;
}

void printHelp(std::FILE* out)
{
    std::fprintf(out, "Usage: Project1 [option...]\n"
                      "A desktop front end to the COUNTRY table of a Firebird database.\n\nOptions:\n");
    for (const CommandLineOption& o : commandLineOptions())
        std::fprintf(out, "  %-12s %s\n", o.names, o.meaning);
    std::fprintf(out, "  Qt's own options are passed on to Qt:");
    for (const QtOption& o : qtOptions())
        std::fprintf(out, " -%s", o.name);
    std::fprintf(out, "\n\nEnvironment:\n");
    const std::vector<const settings::Setting*>& all = settings::all();
    for (std::size_t i = 0; i < all.size(); ++i) {
        const settings::Setting& s = *all[i];
        if (s.audience() != settings::Audience::User)
            continue;
        // A run of settings with the same words (the drive letters) is shown as one range.
        std::size_t last = i;
        // Only neighbours are compared, so the run depends on the order of settings::all(): from
        // drive D, last moves on to Z, and one line stands for 23 settings.
        while (last + 1 < all.size() && std::strcmp(all[last + 1]->meaning(), s.meaning()) == 0)
            ++last;
        if (last > i)
            std::fprintf(out, "  %s ... %s\n", s.name(), all[last]->name());
        else
            std::fprintf(out, "  %s\n", s.name());
        std::fprintf(out, "      %s; default: %s\n", s.meaning(), s.byDefault());
        // The loop's own increment then moves to the first setting after the run.
        i = last;
    }
    std::fprintf(out, "\nExit status:\n");
    for (const ExitStatus& e : exitStatuses())
        std::fprintf(out, "  %d  %s\n", e.code, e.meaning);
}

int usageError(std::FILE* err, const char* what, const char* arg)
{
    std::fprintf(err, "Project1: %s '%s'\nTry 'Project1 --help' for more information.\n", what, arg);
    return ExitUsage;
}
} // namespace

std::optional<int> answerCommandLine(int argc, const char* const* argv, std::FILE* out, std::FILE* err)
{
    // -1 stands for help and -2 for version, inside this function only. The first one given wins,
    // so "--version --help" prints the version, but a wrong option later in the line still ends in
    // ExitUsage with nothing on out.
    std::optional<int> answer;
    for (int i = 1; i < argc; ++i) {
        const char* arg = argv[i];
        if (std::strcmp(arg, "--help") == 0 || std::strcmp(arg, "-h") == 0) {
            if (!answer)
                answer = -1;  // printed once the whole line is known to be right
            continue;
        }
        if (std::strcmp(arg, "--version") == 0) {
            if (!answer)
                answer = -2;
            continue;
        }
        // A lone dash counts as an argument, which also guarantees qtOption a character after the
        // dash.
        if (arg[0] != '-' || arg[1] == '\0')
            return usageError(err, "unexpected argument", arg);
        bool valueAttached = false;
        const QtOption* option = qtOption(arg, &valueAttached);
        if (!option)
            return usageError(err, "unknown option", arg);
        // The order of these tests matters: i advances only when the value is a separate argument.
        // "-platform xcb" skips xcb, "-platform=xcb" skips nothing, and a final "-platform" takes
        // i to argc and is refused. A skipped value is not examined, so in "-title --help" the
        // second word is the title.
        if (option->takesValue && !valueAttached && ++i >= argc)
            return usageError(err, "missing value after", arg);
    }
    if (answer == -1) {
        printHelp(out);
        return ExitSuccess;
    }
    if (answer == -2) {
        std::fprintf(out, "Project1 %s\n", PROJECT1_VERSION);
        return ExitSuccess;
    }
    return std::nullopt;
}

namespace {
QtMessageHandler previousHandler = nullptr;
// The category is copied because a message context only points to it. File, line and function are
// not kept.
struct HeldMessage {
    QtMsgType type;
    QByteArray category;
    QString text;
};
// Null except while a DisplayFailureExit lives.
QList<HeldMessage>* held = nullptr;

void passOn(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (previousHandler)
        previousHandler(type, context, message);
    else
        std::fprintf(stderr, "%s\n", qPrintable(qFormatLogMessage(type, context, message)));
}

void duringStart(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    // A prefix test, so qt.qpa.xcb counts as platform too.
    const bool platform = context.category && std::strncmp(context.category, "qt.qpa", 6) == 0;
    if (type == QtFatalMsg) {
        // Qt's first word on it (e.g. "could not connect to display :5") says most.
        QString reason = held && !held->isEmpty() ? held->first().text : message.section(QLatin1Char('\n'), 0, 0);
        // Trimming comes before the test below: when the display name in Qt's message is empty,
        // the text may end in "display" plus a space, and only then does the hint about DISPLAY
        // apply. A reason ending in ":5" gets no hint.
        reason = reason.trimmed();
        if (reason.endsWith(QLatin1String("display")) && !settings::display.isSet())
            reason += QLatin1String(" (DISPLAY is not set)");
        std::fprintf(stderr, "Project1: cannot open a display: %s\n", qPrintable(reason));
        // _Exit runs no exit handlers or static destructors and may leave buffers unwritten, so
        // every output stream is flushed first.
        std::fflush(nullptr);
        std::_Exit(ExitFailure);
    }
    if (platform && held)
        held->append({type, QByteArray(context.category), message});
    else
        passOn(type, context, message);
}
} // namespace

DisplayFailureExit::DisplayFailureExit()
{
    // The list comes first because messages can reach the handler as soon as it is installed.
    held = new QList<HeldMessage>;
    previousHandler = qInstallMessageHandler(duringStart);
}

DisplayFailureExit::~DisplayFailureExit()
{
    // The old handler goes back before the list is detached, so new messages no longer land in it
    // while the held ones are replayed in the order they came.
    qInstallMessageHandler(previousHandler);
    QList<HeldMessage>* messages = std::exchange(held, nullptr);
    for (const HeldMessage& m : *messages) {
        const QMessageLogContext context(nullptr, 0, nullptr, m.category.constData());
        passOn(m.type, context, m.text);
    }
    delete messages;
}
