// `cmake --install` into a fresh prefix: the program, a menu entry that desktop-file-validate
// accepts and that names the installed program by its full path and the icon, the icon in every
// theme size, the manual pages, and the demo database maker working from the installation.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QMap>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QXmlStreamReader>
#include <gtest/gtest.h>

namespace {

// Each test runs the real cmake install into a temporary folder of its own, then reads the
// installed files or runs the installed command, so no test depends on another. Every child
// process goes through run, which reduces it to an exit code and its output, with -1 for a child
// that did not end normally. cmake --install does not build anything, so the build directory must
// be built beforehand.
struct Outcome { int exitCode; QString output; };

Outcome run(const QString& program, const QStringList& args,
            const QProcessEnvironment& env = QProcessEnvironment::systemEnvironment())
{
    QProcess p;
    // With stderr merged in, the tests that compare the output with an exact text also notice
    // anything written there.
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.setProcessEnvironment(env);
    p.start(program, args);
    // The wait also returns false for a program that could not be started, so that case gives the
    // same -1 and text. After the two minutes the QProcess destructor kills the child.
    if (!p.waitForFinished(120000))
        return {-1, QStringLiteral("did not finish")};
    // The exit code means nothing after a crash, hence -1, which no normal exit on Linux yields.
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, QString::fromLocal8Bit(p.readAll())};
}

// The keys of a desktop entry's main group (QSettings cannot read them: it takes ';' for a comment).
QMap<QString, QString> desktopEntry(const QString& file)
{
    QMap<QString, QString> keys;
    QFile f(file);
    // An unreadable file gives an empty map, so the callers see empty values and fail on those.
    if (!f.open(QIODevice::ReadOnly | QIODevice::Text))
        return keys;
    QString group;
    for (const QString& line : QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'))) {
        // Keys before the first header or in other groups are skipped. Only the first '='
        // separates, so "Exec=env A=b" gives the key "Exec" and the value "env A=b"; a repeated
        // key keeps its last value.
        if (line.startsWith(QLatin1Char('[')))
            group = line;
        else if (group == QLatin1String("[Desktop Entry]") && line.contains(QLatin1Char('=')))
            keys.insert(line.section(QLatin1Char('='), 0, 0).trimmed(), line.section(QLatin1Char('='), 1).trimmed());
    }
    return keys;
}

Outcome install(const QString& prefix)
{
    // The prefix given here overrides the one the build was configured with.
    return run(QStringLiteral(PROJECT1_CMAKE),
               {QStringLiteral("--install"), QStringLiteral(PROJECT1_BUILD_DIR), QStringLiteral("--prefix"), prefix});
}

}  // namespace

TEST(InstallTest, PrefixHoldsProgramMenuEntryAndIcons)
{
    const QString validator = QStandardPaths::findExecutable(QStringLiteral("desktop-file-validate"));
    ASSERT_FALSE(validator.isEmpty()) << "desktop-file-validate (desktop-file-utils) is not installed";
    QTemporaryDir prefix;
    ASSERT_TRUE(prefix.isValid());
    const Outcome installed = install(prefix.path());
    ASSERT_EQ(installed.exitCode, 0) << installed.output.toStdString();
    const QDir root(prefix.path());

    const QFileInfo program(root.filePath(QStringLiteral("bin/Project1")));
    EXPECT_TRUE(program.isFile() && program.isExecutable()) << program.filePath().toStdString();

    const QString entryFile = root.filePath(QStringLiteral("share/applications/project1.desktop"));
    ASSERT_TRUE(QFileInfo(entryFile).isFile());
    const Outcome validate = run(validator, {entryFile});
    EXPECT_EQ(validate.exitCode, 0);
    // The validator can print warnings and still exit with 0, so its silence is checked as well.
    EXPECT_EQ(validate.output.toStdString(), "");
    const QMap<QString, QString> entry = desktopEntry(entryFile);
    EXPECT_EQ(entry.value(QStringLiteral("Type")), QStringLiteral("Application"));
    EXPECT_FALSE(entry.value(QStringLiteral("Name")).isEmpty());
    EXPECT_FALSE(entry.value(QStringLiteral("Comment")).isEmpty());
    // A closing ';' leaves an empty last element, which the contains checks ignore.
    const QStringList categories = entry.value(QStringLiteral("Categories")).split(QLatin1Char(';'));
    EXPECT_TRUE(categories.contains(QStringLiteral("Office")) && categories.contains(QStringLiteral("Database")))
        << categories.join(QLatin1Char(';')).toStdString();
    // The full path: the menu finds the program before the prefix's bin folder is on PATH.
    EXPECT_EQ(entry.value(QStringLiteral("Exec")), program.absoluteFilePath());
    // The size of a missing file is 0, so this covers both a missing and an empty page.
    for (const char* page : {"share/man/man1/Project1.1.gz", "share/man/man1/project1-create-demo-database.1.gz"})
        EXPECT_TRUE(QFileInfo(root.filePath(QLatin1String(page))).size() > 0) << page;
    // The value serves as a bare theme name, without folder or extension, and the icon paths below
    // are built from it.
    const QString icon = entry.value(QStringLiteral("Icon"));
    ASSERT_FALSE(icon.isEmpty());

    // Each fixed size holds a drawing of that size: some pixels covered, the corners clear.
    for (int size : {16, 22, 24, 32, 48, 64, 128, 256}) {
        SCOPED_TRACE(size);
        // The first arg fills both %1 places: size 48 gives "48x48".
        const QImage image(root.filePath(QStringLiteral("share/icons/hicolor/%1x%1/apps/%2.png").arg(size).arg(icon)));
        ASSERT_FALSE(image.isNull());
        EXPECT_EQ(image.size(), QSize(size, size));
        EXPECT_EQ(qAlpha(image.pixel(0, 0)), 0);
        // The probe lies a third across and halfway down, (5, 8) at size 16 and (85, 128) at 256;
        // a changed drawing must stay fully opaque there.
        EXPECT_EQ(qAlpha(image.pixel(size / 3, size / 2)), 255);
    }
    QFile svg(root.filePath(QStringLiteral("share/icons/hicolor/scalable/apps/%1.svg").arg(icon)));
    ASSERT_TRUE(svg.open(QIODevice::ReadOnly));
    QXmlStreamReader xml(&svg);
    ASSERT_TRUE(xml.readNextStartElement());
    EXPECT_EQ(xml.name(), QStringLiteral("svg"));
    // The reader parses as it goes, so only reading to the end brings out errors behind the root
    // tag. atEnd is also true after an error, which ends the loop.
    while (!xml.atEnd())
        xml.readNext();
    EXPECT_FALSE(xml.hasError()) << xml.errorString().toStdString();
}

TEST(InstallTest, AMenuEntryUnderAPrefixWithBlanksQuotesTheProgramsPath)
{
    const QString validator = QStandardPaths::findExecutable(QStringLiteral("desktop-file-validate"));
    ASSERT_FALSE(validator.isEmpty()) << "desktop-file-validate (desktop-file-utils) is not installed";
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // Unquoted, a blank in Exec separates arguments, so the program's path would end at "my". The
    // folder does not exist yet; the installation creates it.
    const QString prefix = dir.filePath(QStringLiteral("my programs"));
    const Outcome installed = install(prefix);
    ASSERT_EQ(installed.exitCode, 0) << installed.output.toStdString();
    const QString entryFile = prefix + QStringLiteral("/share/applications/project1.desktop");
    const Outcome validate = run(validator, {entryFile});
    EXPECT_EQ(validate.exitCode, 0);
    EXPECT_EQ(validate.output.toStdString(), "");
    // The whole value is compared, so nothing may follow the closing quote.
    EXPECT_EQ(desktopEntry(entryFile).value(QStringLiteral("Exec")),
              QLatin1Char('"') + prefix + QStringLiteral("/bin/Project1\""));
}

TEST(InstallTest, TheInstalledDemoDatabaseCommandMakesTheDatabaseAndNamesWhatIsMissing)
{
    QTemporaryDir prefix;
    ASSERT_TRUE(prefix.isValid());
    const Outcome installed = install(prefix.path());
    ASSERT_EQ(installed.exitCode, 0) << installed.output.toStdString();
    const QString command = prefix.filePath(QStringLiteral("bin/project1-create-demo-database"));
    ASSERT_TRUE(QFileInfo(command).isExecutable());

    // From the installation alone (it finds its lock-folder helper in share/project1).
    QTemporaryDir driveC;
    ASSERT_TRUE(driveC.isValid());
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The variable is set for the child only, which keeps the demo database inside the temporary
    // folder.
    env.insert(QStringLiteral("PROJECT1_DRIVE_C"), driveC.path());
    const Outcome made = run(command, {}, env);
    EXPECT_EQ(made.exitCode, 0) << made.output.toStdString();
    EXPECT_GT(QFileInfo(driveC.filePath(QStringLiteral("my_app/employee.fdb"))).size(), 0);

    // Without isql-fb on PATH (only what runs before the check): an error naming the package.
    QTemporaryDir bin;
    ASSERT_TRUE(bin.isValid());
    for (const char* tool : {"bash", "dirname", "readlink"}) {
        // This searches the test's own PATH, not the reduced one the child gets.
        const QString found = QStandardPaths::findExecutable(QLatin1String(tool));
        ASSERT_FALSE(found.isEmpty()) << tool;
        ASSERT_TRUE(QFile::link(found, bin.filePath(QLatin1String(tool))));
    }
    // A second, empty folder, because the first already holds my_app from the successful run.
    QTemporaryDir emptyDriveC;
    env.insert(QStringLiteral("PROJECT1_DRIVE_C"), emptyDriveC.path());
    // The links become the child's whole PATH. The command itself is started by its full path, so
    // it is still found.
    env.insert(QStringLiteral("PATH"), bin.path());
    const Outcome refused = run(command, {}, env);
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_EQ(refused.output.toStdString(),
              "project1-create-demo-database: isql-fb is missing; install the package firebird3.0-utils "
              "(sudo apt-get install firebird3.0-utils)\n");
    // The refusal must come before anything is created.
    EXPECT_FALSE(QFileInfo::exists(emptyDriveC.filePath(QStringLiteral("my_app"))));
}
