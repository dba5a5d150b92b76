// The README, the manual page and --help say what the code declares: every setting (its name and
// default), every option and every exit code, no more and no fewer.
#include "platform/CommandLine.h"
#include "platform/Settings.h"

#include <QFile>
#include <QRegularExpression>
#include <QSet>
#include <QStringList>
#include <gtest/gtest.h>

#include <cstdio>
#include <map>

namespace {

// The path is built on a folder fixed at compile time, so the working directory does not matter. A
// file that cannot be opened is reported and read as empty text; ASSERT is no choice here, as it
// needs a function returning void.
QString readSource(const char* relative)
{
    QFile file(QStringLiteral(PROJECT1_SOURCE_DIR "/") + QLatin1String(relative));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << relative;
    return QString::fromUtf8(file.readAll());
}

// "A_D ... A_Z" stands for A_D, A_E, ..., A_Z.
QStringList expandRanges(const QString& names)
{
    // The \1 demands the same prefix on both sides, so "A_D ... B_Z" is no range and comes back as
    // one name, which then fails as undeclared.
    static const QRegularExpression range(QStringLiteral("^(\\w*_)([A-Z]) \\.\\.\\. \\1([A-Z])$"));
    const QRegularExpressionMatch m = range.match(names.trimmed());
    if (!m.hasMatch())
        return {names.trimmed()};
    QStringList out;
    // Both ends are included: "A_D ... A_F" gives A_D, A_E and A_F. A range written backwards
    // gives no names at all, and the set comparisons then report them as missing.
    for (QChar c = m.captured(2).at(0); c <= m.captured(3).at(0); c = QChar(c.unicode() + 1))
        out << m.captured(1) + c;
    return out;
}

// A section of a manual page: its text from `.SH NAME` to the next `.SH`.
QString manualSection(const QString& page, const QString& name)
{
    // The closing newline makes the heading match to its end, so asking for "EXIT" would not find
    // "EXIT STATUS".
    const qsizetype start = page.indexOf(QStringLiteral(".SH ") + name + QLatin1Char('\n'));
    EXPECT_GE(start, 0) << name.toStdString();
    if (start < 0)
        return {};
    const qsizetype end = page.indexOf(QStringLiteral("\n.SH "), start + 1);
    // The last section has no following .SH; the length -1 then takes everything to the end of the
    // page.
    return page.mid(start, end < 0 ? -1 : end - start);
}

// A roff line as it reads: macros, font changes, quotes and escapes gone.
QString plainRoff(QString line)
{
    // This has to be settled first, as the next step strips the macro that tells it.
    const bool alternating = line.startsWith(QLatin1String(".BR ")) || line.startsWith(QLatin1String(".IR "))
        || line.startsWith(QLatin1String(".RB ")) || line.startsWith(QLatin1String(".RI "));
    line.remove(QRegularExpression(QStringLiteral("^\\.[A-Z]+ ?")));
    line.replace(QLatin1String("\\-"), QLatin1String("-")).replace(QLatin1String("\\(rs"), QLatin1String("\\"));
    line.remove(QRegularExpression(QStringLiteral("\\\\f[BIRP]")));
    if (alternating) {
        // Words of .BR and the like run together; a quoted word keeps its blanks.
        QString joined;
        // For example, .BR \-h ", " \-\-help has by now become -h ", " --help; its three words are
        // joined without blanks between them, and the quoted one brings its own, giving "-h,
        // --help".
        static const QRegularExpression word(QStringLiteral("\"([^\"]*)\"|(\\S+)"));
        for (auto it = word.globalMatch(line); it.hasNext();) {
            const QRegularExpressionMatch m = it.next();
            joined += m.captured(1).isNull() ? m.captured(2) : m.captured(1);
        }
        return joined;
    }
    return line.remove(QLatin1Char('"'));
}

// The tagged paragraphs of a manual section: tag (the line after .TP) -> its text.
std::map<QString, QString> taggedParagraphs(const QString& section)
{
    std::map<QString, QString> out;
    const QStringList lines = section.split(QLatin1Char('\n'));
    for (qsizetype i = 0; i < lines.size(); ++i) {
        // A .TP on the last line has no tag after it and is skipped.
        if (lines[i] != QLatin1String(".TP") || i + 1 >= lines.size())
            continue;
        const QString tag = plainRoff(lines[i + 1]);
        QStringList text;
        // The text runs to the next .TP or .PP, or to the section's end. The outer loop then
        // passes over these lines again without harm, since none of them is a .TP.
        for (qsizetype j = i + 2; j < lines.size() && lines[j] != QLatin1String(".TP") && lines[j] != QLatin1String(".PP"); ++j)
            text << plainRoff(lines[j]);
        // Joining with a blank lets a phrase broken across lines be found, such as "default:" at
        // the end of one line and its value on the next. A repeated tag keeps only its last text.
        out[tag] = text.join(QLatin1Char(' '));
    }
    return out;
}

// A Markdown table of the README that follows the header row starting `| header |`: first cell ->
// the other cells.
std::map<QString, QStringList> readmeTable(const QString& readme, const QString& header)
{
    std::map<QString, QStringList> out;
    const qsizetype start = readme.indexOf(QStringLiteral("| ") + header + QStringLiteral(" |"));
    EXPECT_GE(start, 0) << header.toStdString();
    if (start < 0)
        return out;
    const QStringList lines = readme.mid(start).split(QLatin1Char('\n'));
    // Rows 0 and 1 are the header and the rule of dashes below it. The table ends at the first
    // line that does not start with a bar.
    for (qsizetype i = 2; i < lines.size() && lines[i].startsWith(QLatin1Char('|')); ++i) {
        QStringList cells = lines[i].split(QLatin1Char('|'));
        // "| a | b |" splits into five pieces less one: an empty one, a, b and another empty one.
        // The outer two are dropped here. A row needs at least one cell, as takeFirst() below must
        // not meet an empty list, and a bar inside a cell would split it.
        cells = cells.mid(1, cells.size() - 2);
        for (QString& c : cells)
            c = c.trimmed().remove(QLatin1Char('`'));
        const QString first = cells.takeFirst();
        out[first] = cells;
    }
    return out;
}

QSet<QString> declaredNames(settings::Audience audience)
{
    QSet<QString> names;
    for (const settings::Setting* s : settings::all())
        if (s->audience() == audience)
            names << QLatin1String(s->name());
    return names;
}

// Looks through settings of every audience, and gives null for an undeclared name. A test hook
// listed among the user settings is therefore found here, and shows up only when the sets are
// compared.
const settings::Setting* declared(const QString& name)
{
    for (const settings::Setting* s : settings::all())
        if (name == QLatin1String(s->name()))
            return s;
    return nullptr;
}

// Runs the program's own --help handling in this process and reads back what it wrote, so the test
// sees the real text.
QString helpText()
{
    std::FILE* out = std::tmpfile();
    const char* argv[] = {"Project1", "--help"};
    EXPECT_EQ(answerCommandLine(2, argv, out, stderr), std::optional<int>(ExitSuccess));
    // The stream was just written to: it must be repositioned before it may be read, and the
    // reading has to start at the beginning.
    std::rewind(out);
    QByteArray text;
    char buffer[4096];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, out)) > 0;)
        text.append(buffer, qsizetype(n));
    std::fclose(out);
    return QString::fromUtf8(text);
}

// Sorted and joined, so that a difference reads as names in a failure.
std::string listed(const QSet<QString>& names)
{
    // A QSet has no fixed order, so without sorting two equal sets could give different strings.
    QStringList sorted(names.begin(), names.end());
    sorted.sort();
    return sorted.join(QLatin1Char(' ')).toStdString();
}

// Turned into standard strings so that a failed comparison prints readable text.
std::map<std::string, std::string> listed(const std::map<QString, QString>& entries)
{
    std::map<std::string, std::string> out;
    for (const auto& [key, value] : entries)
        out[key.toStdString()] = value.toStdString();
    return out;
}

} // namespace

TEST(DocumentationTest, SettingsTableAndManualPageListEveryUserSettingWithItsDefault)
{
    const QString readme = readSource("README.md");
    const QString page = readSource("packaging/Project1.1");
    const QSet<QString> users = declaredNames(settings::Audience::User);
    // Without this, an empty declaration list would agree with tables that were read as empty.
    ASSERT_FALSE(users.isEmpty());

    const auto table = readmeTable(readme, QStringLiteral("Setting"));
    QSet<QString> inReadme;
    for (const auto& [names, cells] : table) {
        // The name was taken off as the key, so a row of three columns leaves two cells and the
        // default is cells[1]. The check also guards that index.
        ASSERT_EQ(cells.size(), 2) << names.toStdString();
        for (const QString& name : expandRanges(names)) {
            inReadme << name;
            const settings::Setting* s = declared(name);
            ASSERT_NE(s, nullptr) << "README lists an undeclared setting " << name.toStdString();
            EXPECT_TRUE(cells[1].contains(QLatin1String(s->byDefault())))
                << name.toStdString() << ": README's default does not say " << s->byDefault();
        }
    }
    // Undeclared names have already stopped the test, so a difference here is a user setting left
    // out or one meant for another audience.
    EXPECT_EQ(listed(inReadme), listed(users));

    QSet<QString> inManual;
    for (const auto& [names, text] : taggedParagraphs(manualSection(page, QStringLiteral("ENVIRONMENT")))) {
        for (const QString& name : expandRanges(names)) {
            inManual << name;
            const settings::Setting* s = declared(name);
            ASSERT_NE(s, nullptr) << "the manual lists an undeclared setting " << name.toStdString();
            // The default is looked for only from "default: " onwards, so the same word earlier in
            // the description does not count.
            const qsizetype said = text.indexOf(QLatin1String("default: "));
            EXPECT_TRUE(said >= 0 && text.indexOf(QLatin1String(s->byDefault()), said) >= 0)
                << name.toStdString() << ": the manual's default does not say " << s->byDefault() << "\n"
                << text.toStdString();
        }
    }
    EXPECT_EQ(listed(inManual), listed(users));

    // --help names them too, a range of the same words as one line.
    QSet<QString> inHelp;
    // Matches a name or range standing alone on a line, indented by exactly two blanks; with
    // MultilineOption, ^ and $ apply to each line. A description on the same line would hide the
    // name from this test.
    static const QRegularExpression helpName(QStringLiteral("^  ([A-Z][A-Z0-9_]+(?: \\.\\.\\. [A-Z0-9_]+)?)$"),
                                             QRegularExpression::MultilineOption);
    for (auto it = helpName.globalMatch(helpText()); it.hasNext();)
        for (const QString& name : expandRanges(it.next().captured(1)))
            inHelp << name;
    EXPECT_EQ(listed(inHelp), listed(users));
}

TEST(DocumentationTest, DesktopConventionsAndTestHooksAreNamedWhereTheyBelong)
{
    const QString readme = readSource("README.md");
    const QString page = readSource("packaging/Project1.1");
    for (const QString& name : declaredNames(settings::Audience::Desktop)) {
        EXPECT_TRUE(readme.contains(name)) << name.toStdString() << " is not named in the README";
        EXPECT_TRUE(page.contains(name)) << name.toStdString() << " is not named in the manual page";
    }
    // The tests' hooks: in the README's paragraph for them, never in the manual page; and every
    // hook that paragraph names is declared.
    const qsizetype start = readme.indexOf(QStringLiteral("For tests only:"));
    ASSERT_GE(start, 0);
    // The paragraph ends at the first blank line, so hooks named after it are not counted.
    const QString paragraph = readme.mid(start, readme.indexOf(QStringLiteral("\n\n"), start) - start);
    const QSet<QString> hooks = declaredNames(settings::Audience::Test);
    QSet<QString> named;
    // After the prefix only capitals and underscores are taken. A digit in a hook's name would cut
    // it short and make the comparison fail.
    static const QRegularExpression hookName(QStringLiteral("PROJECT1_TEST_[A-Z_]+"));
    for (auto it = hookName.globalMatch(paragraph); it.hasNext();)
        named << it.next().captured(0);
    EXPECT_EQ(listed(named), listed(hooks));
    for (const QString& name : hooks)
        EXPECT_FALSE(page.contains(name)) << name.toStdString();
}

TEST(DocumentationTest, OptionsAndExitStatusesAgreeEverywhere)
{
    const QString readme = readSource("README.md");
    const QString page = readSource("packaging/Project1.1");
    const QString help = helpText();

    QSet<QString> options;
    // The names string is compared whole, so the README's cell and the manual's tag must spell an
    // option exactly as declared, separators included.
    for (const CommandLineOption& o : commandLineOptions())
        options << QLatin1String(o.names);
    QSet<QString> inReadme;
    for (const auto& [names, cells] : readmeTable(readme, QStringLiteral("Option")))
        inReadme << names;
    EXPECT_EQ(listed(inReadme), listed(options));
    QSet<QString> inManual;
    for (const auto& [names, text] : taggedParagraphs(manualSection(page, QStringLiteral("OPTIONS"))))
        inManual << names;
    EXPECT_EQ(listed(inManual), listed(options));
    // The blank after the names keeps a longer option with the same beginning from passing for
    // this one.
    for (const QString& o : options)
        EXPECT_TRUE(help.contains(QStringLiteral("  ") + o + QLatin1Char(' '))) << o.toStdString();

    std::map<QString, QString> codes;
    for (const ExitStatus& e : exitStatuses())
        codes[QString::number(e.code)] = QLatin1String(e.meaning);
    std::map<QString, QString> readmeCodes;
    for (const auto& [code, cells] : readmeTable(readme, QStringLiteral("Exit status")))
        readmeCodes[code] = cells.value(0);
    EXPECT_EQ(listed(readmeCodes), listed(codes));
    std::map<QString, QString> manualCodes;
    for (const auto& [code, text] : taggedParagraphs(manualSection(page, QStringLiteral("EXIT STATUS"))))
        manualCodes[code] = text.chopped(text.endsWith(QLatin1Char('.')) ? 1 : 0);
    EXPECT_EQ(listed(manualCodes), listed(codes));
    // The whole line must agree: two blanks, the code, two blanks, the meaning and the line's end.
    // Passing both values to one arg() call keeps a percent sign in a meaning from being taken as
    // a place marker.
    for (const auto& [code, meaning] : codes)
        EXPECT_TRUE(help.contains(QStringLiteral("  %1  %2\n").arg(code, meaning))) << code.toStdString();
}
