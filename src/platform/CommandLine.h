#pragma once
// The program's command line and exit codes, declared in one place. The manual page's OPTIONS and
// EXIT STATUS, the README and --help are written from (and tested against) these lists.
//
// The command line is read before the application object exists, so --help, --version and a
// wrong option are answered without a display. Qt's own options (-platform, -display, -style, ...)
// are left in place for Qt to take.

#include <cstdio>
#include <optional>
#include <vector>

enum ExitCode : int {
    ExitSuccess = 0,
    ExitFailure = 1,  // could not start, or changes posted were not committed
    ExitUsage = 2,    // the command line was not understood
    ExitOutcomeUnknown = 3,  // a commit was sent and its answer never came
};

struct ExitStatus {
    int code;
    const char* meaning;
};
const std::vector<ExitStatus>& exitStatuses();

struct CommandLineOption {
    const char* names;  // as the documentation shows them: "-h, --help"
    const char* meaning;
};
// The program's own options.
const std::vector<CommandLineOption>& commandLineOptions();
// Qt's options that the program passes on (each also with two dashes); `takesValue` when the
// next argument is its value (or it is written -name=value).
struct QtOption {
    const char* name;  // without the dash: "platform"
    bool takesValue;
};
const std::vector<QtOption>& qtOptions();

// Answers --help and --version on `out`, and a wrong option or an argument on `err` with a hint;
// the exit code to end with, or nothing when the program is to run.
std::optional<int> answerCommandLine(int argc, const char* const* argv, std::FILE* out = stdout,
                                     std::FILE* err = stderr);

// While one lives: a display that cannot be opened as the application object is made ends the
// process with one line on standard error and ExitFailure, where Qt itself would abort. Other
// messages of Qt's platform layer meanwhile are held and passed on when it goes, unless the
// display failed, so that they do not bury the one line.
class DisplayFailureExit {
public:
    DisplayFailureExit();
    ~DisplayFailureExit();
    DisplayFailureExit(const DisplayFailureExit&) = delete;
    DisplayFailureExit& operator=(const DisplayFailureExit&) = delete;
};
