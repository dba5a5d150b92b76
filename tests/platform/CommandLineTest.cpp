// The command line, read before the application object exists: the program's own options
// answered, Qt's passed on, anything else refused.
#include "platform/CommandLine.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {
struct Answer {
    std::optional<int> code;
    std::string out;
    std::string err;
};

Answer answer(std::vector<const char*> args)
{
    args.insert(args.begin(), "Project1");
    std::FILE* out = std::tmpfile();
    std::FILE* err = std::tmpfile();
    Answer a;
    a.code = answerCommandLine(int(args.size()), args.data(), out, err);
    for (auto [file, text] : {std::pair{out, &a.out}, std::pair{err, &a.err}}) {
        std::rewind(file);
        for (int c; (c = std::fgetc(file)) != EOF;)
            text->push_back(char(c));
        std::fclose(file);
    }
    return a;
}
} // namespace

TEST(CommandLineTest, OwnOptionsAreAnsweredAndQtsArePassedOn)
{
    struct Case { std::vector<const char*> args; std::optional<int> code; const char* out; const char* err; };
    const Case cases[] = {
        {{}, std::nullopt, "", ""},
        {{"--help"}, ExitSuccess, "Usage: Project1", ""},
        {{"-h"}, ExitSuccess, "PROJECT1_SERVER_WAIT_SECONDS", ""},
        {{"--version"}, ExitSuccess, "Project1 1.", ""},
        {{"-platform", "offscreen", "--help"}, ExitSuccess, "Usage: Project1", ""},
        {{"--version", "--help"}, ExitSuccess, "Project1 1.", ""},  // the first of them answers
        // Qt's own options, with one dash or two, with their values in either form.
        {{"-platform", "xcb", "-display", ":3", "-style", "fusion"}, std::nullopt, "", ""},
        {{"--platform", "offscreen", "-style=Fusion", "-reverse", "--stylesheet=a.qss"}, std::nullopt, "", ""},
        {{"-title", "--help"}, std::nullopt, "", ""},  // a value, not a request for help
        // What the program does not know: refused before anything starts, even with --help.
        {{"--bogus"}, ExitUsage, "", "Project1: unknown option '--bogus'\nTry 'Project1 --help'"},
        {{"--help", "-x"}, ExitUsage, "", "unknown option '-x'"},
        {{"file.fdb"}, ExitUsage, "", "unexpected argument 'file.fdb'"},
        {{"-"}, ExitUsage, "", "unexpected argument '-'"},
        {{"-platform"}, ExitUsage, "", "missing value after '-platform'"},
        {{"-platformx", "xcb"}, ExitUsage, "", "unknown option '-platformx'"},
    };
    for (const Case& c : cases) {
        std::string line;
        for (const char* a : c.args)
            line += std::string(a) + ' ';
        SCOPED_TRACE(line);
        const Answer a = answer(c.args);
        EXPECT_EQ(a.code, c.code);
        EXPECT_NE(a.out.find(c.out), std::string::npos) << a.out;
        EXPECT_NE(a.err.find(c.err), std::string::npos) << a.err;
        if (!*c.out)
            EXPECT_EQ(a.out, "");
        if (!*c.err)
            EXPECT_EQ(a.err, "");
    }
}
