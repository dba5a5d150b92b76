// The application shell with the real modules: creation order and the binding across modules,
// destruction order, the window's layout, scaling, tab order and focus, the event loop's show
// command and close, and the open/close command against a real database.
#include "support/BoxWatcher.h"
#include "support/EnvSetting.h"
#include "support/FirebirdFixture.h"

#include "app/Unit1.h"
#include "app/Unit2.h"
#include "db/DbClasses.h"
#include "dbctrls/DbCtrlsClasses.h"
#include "forms/Application.h"
#include "forms/FormsClasses.h"
#include "ib/IbClasses.h"
#include "rtl/Modules.h"

#include <QDir>
#include <QFile>
#include <QAbstractButton>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QHeaderView>
#include <QScreen>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <cmath>
#include <gtest/gtest.h>
#include <memory>

using namespace fbtest;

namespace {

class ShellTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        registerFormsClasses();
        registerDbClasses();
        registerIbClasses();
        registerDbCtrlsClasses();
    }
    void SetUp() override
    {
        // Drive C is an empty folder: nothing to connect to unless a test puts a database there.
        ASSERT_TRUE(driveC_.isValid());
        app_ = std::make_unique<TApplication>();
    }
    void TearDown() override
    {
        app_.reset();
        TForm::setScreenPixelsPerInchOverride(0);
    }
    void createBoth()
    {
        app_->createForm(Form1);
        app_->createForm(DataModul1);
    }
    // Puts the database file where the data module's c:\my_app\employee.fdb leads.
    bool placeAsEmployeeDatabase(const TempDatabase& db)
    {
        QDir(driveC_.path()).mkpath(QStringLiteral("my_app"));
        return QFile::link(db.path(), driveC_.filePath(QStringLiteral("my_app/employee.fdb")));
    }

    QTemporaryDir driveC_;
    EnvSetting driveSetting_{"PROJECT1_DRIVE_C", driveC_.path().toLocal8Bit()};
    std::unique_ptr<TApplication> app_;
};

QStringList names(const std::vector<TComponent*>& components)
{
    QStringList list;
    for (TComponent* c : components)
        list << c->name();
    return list;
}

} // namespace

TEST_F(ShellTest, WindowFirstThenDataModuleBindsTheControlsAtTheEnd)
{
    const int pendingBefore = pendingReferenceCount();
    app_->createForm(Form1);
    ASSERT_NE(Form1, nullptr);
    EXPECT_EQ(app_->mainForm(), Form1);
    EXPECT_FALSE(Form1->isVisible());
    EXPECT_EQ(Form1->DBGrid1->dataSource(), nullptr);
    EXPECT_EQ(Form1->DBNavigator1->dataSource(), nullptr);
    EXPECT_EQ(pendingReferenceCount(), pendingBefore + 2);

    app_->createForm(DataModul1);
    ASSERT_NE(DataModul1, nullptr);
    EXPECT_EQ(app_->mainForm(), Form1);
    EXPECT_EQ(pendingReferenceCount(), pendingBefore);
    ASSERT_NE(DataModul1->DataSource1, nullptr);
    EXPECT_EQ(Form1->DBGrid1->dataSource(), DataModul1->DataSource1);
    EXPECT_EQ(Form1->DBNavigator1->dataSource(), DataModul1->DataSource1);
    EXPECT_EQ(names(app_->components()), (QStringList{"Form1", "DataModul1"}));

    // The data module's components, in description order, with their stored settings.
    EXPECT_EQ(names(DataModul1->components()), (QStringList{"IBDatabase1", "IBTable1", "IBTransaction1", "DataSource1"}));
    TIBDatabase* db = DataModul1->IBDatabase1;
    TIBTable* table = DataModul1->IBTable1;
    EXPECT_EQ(db->databaseName(), "c:\\my_app\\employee.fdb");
    EXPECT_EQ(db->params().value(0), "user_name=sysdba");
    EXPECT_FALSE(db->loginPrompt());
    EXPECT_FALSE(db->connected());
    EXPECT_EQ(table->database(), db);
    EXPECT_EQ(table->transaction(), DataModul1->IBTransaction1);
    EXPECT_EQ(table->tableName(), "COUNTRY");
    EXPECT_FALSE(table->active());
    const QVariantList indexDefs = table->indexDefs();
    ASSERT_EQ(indexDefs.size(), 2);
    EXPECT_EQ(indexDefs[0].toMap().value("Name"), QStringLiteral("PK_NAZIVI"));
    EXPECT_EQ(indexDefs[1].toMap().value("Fields"), QStringLiteral("NAZIVL"));
    EXPECT_EQ(indexDefs[1].toMap().value("Options"), QStringList{"ixUnique"});
    EXPECT_EQ(DataModul1->IBTransaction1->defaultDatabase(), db);
    EXPECT_EQ(DataModul1->DataSource1->dataSet(), table);
}

TEST_F(ShellTest, DataModuleFirstStillMakesTheWindowTheMainWindowAndBindsAtOnce)
{
    app_->createForm(DataModul1);
    EXPECT_EQ(app_->mainForm(), nullptr);
    app_->createForm(Form1);
    EXPECT_EQ(app_->mainForm(), Form1);
    EXPECT_EQ(Form1->DBGrid1->dataSource(), DataModul1->DataSource1);
    EXPECT_EQ(Form1->DBNavigator1->dataSource(), DataModul1->DataSource1);
}

TEST_F(ShellTest, ShutdownDestroysTheDataModuleFirstWhileTheWindowStaysVisible)
{
    createBoth();
    Form1->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(Form1));
    QStringList order;
    QWidget* window = Form1;
    auto watch = [&](TComponent* c) {
        const QString name = c->name();
        QObject::connect(c->asObject(), &QObject::destroyed, [&order, window, name] {
            order << name + (window->isVisible() ? QStringLiteral(" (window shown)") : QString());
        });
    };
    for (TComponent* module : app_->components()) {
        watch(module);
        for (TComponent* c : module->components())
            watch(c);
    }
    app_.reset();
    EXPECT_EQ(order, (QStringList{
        "DataSource1 (window shown)", "IBTransaction1 (window shown)", "IBTable1 (window shown)",
        "IBDatabase1 (window shown)", "DataModul1 (window shown)",
        "DBGrid1", "Panel3", "Button1", "DBNavigator1", "Panel2", "Panel1", "Form1"}));
    EXPECT_EQ(Form1, nullptr);
    EXPECT_EQ(DataModul1, nullptr);
}

TEST_F(ShellTest, ACommitRefusedAtShutdownIsShownInTheErrorBox)
{
    // The data module's transaction commits as it is destroyed; the server refuses. No user action
    // is there to return the error to: the application's error display must still be installed.
    TempDatabase db(Location::Embedded, countryTableSql() + "create exception e_commit_refused 'commit refused by trigger';\n");
    db.execute("create trigger tr_on_commit on transaction commit as begin "
               "if (exists(select * from country where country = 'Nowhere')) then exception e_commit_refused; end");
    ASSERT_TRUE(placeAsEmployeeDatabase(db));
    createBoth();
    Form1->Button1->click();
    ASSERT_TRUE(DataModul1->IBTable1->active());
    DataModul1->IBTable1->append();
    DataModul1->IBTable1->fieldByName(QStringLiteral("COUNTRY"))->setValue(QStringLiteral("Nowhere"));
    DataModul1->IBTable1->fieldByName(QStringLiteral("CURRENCY"))->setValue(QStringLiteral("None"));
    DataModul1->IBTable1->post();
    const QString title = app_->title();
    BoxWatcher watcher;
    app_.reset();
    ASSERT_TRUE(watcher.box().seen);
    EXPECT_TRUE(watcher.box().text.contains(QLatin1String("commit refused by trigger"))) << watcher.box().text.toStdString();
    EXPECT_EQ(watcher.box().title, title);
    EXPECT_EQ(db.scalar("select count(*) from country where country = 'Nowhere'"), "0");
}

TEST_F(ShellTest, WindowLayoutAndResizing)
{
    createBoth();
    EXPECT_EQ(Form1->windowTitle(), "Form1");
    EXPECT_EQ(Form1->property("Width").toInt(), 492);
    EXPECT_EQ(Form1->property("Height").toInt(), 418);
    EXPECT_EQ(Form1->font().pixelSize(), 11);
    EXPECT_EQ(Form1->font().family(), "Tahoma");
    EXPECT_EQ(Form1->Button1->text(), "Otvori / Zatvori");
    EXPECT_EQ(Form1->Button1->font().pixelSize(), 11);
    EXPECT_EQ(Form1->Panel1->caption(), QString());

    struct Place { QWidget* control; QRect rect; };
    auto expectPlaces = [](std::initializer_list<Place> places) {
        for (const Place& p : places)
            EXPECT_EQ(p.control->geometry(), p.rect) << dynamic_cast<TComponent*>(p.control)->name().toStdString();
    };
    expectPlaces({
        {Form1->Panel1, {0, 0, 484, 384}},   {Form1->Panel2, {1, 1, 482, 112}},
        {Form1->Panel3, {1, 113, 482, 270}}, {Form1->DBGrid1, {1, 1, 480, 268}},
        {Form1->Button1, {32, 32, 129, 25}}, {Form1->DBNavigator1, {16, 80, 240, 25}},
    });

    Form1->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(Form1));
    Form1->resize(700, 500);
    expectPlaces({
        {Form1->Panel1, {0, 0, 700, 500}},   {Form1->Panel2, {1, 1, 698, 112}},
        {Form1->Panel3, {1, 113, 698, 386}}, {Form1->DBGrid1, {1, 1, 696, 384}},
        {Form1->Button1, {32, 32, 129, 25}}, {Form1->DBNavigator1, {16, 80, 240, 25}},
    });

    // Too low for the grid: the top panel keeps its height, the rest gets nothing.
    Form1->resize(300, 100);
    EXPECT_EQ(Form1->Panel2->geometry(), QRect(1, 1, 298, 112));
    EXPECT_EQ(Form1->Panel3->height(), 0);
}

TEST_F(ShellTest, ScalingAt120DotsPerInch)
{
    TForm::setScreenPixelsPerInchOverride(120);
    createBoth();
    EXPECT_EQ(Form1->font().pixelSize(), 14);
    QFont font = Form1->font();
    const int measured = QFontMetrics(font).height();
    ASSERT_NE(measured, 13) << "the test needs a font whose height changes with its size";
    auto scaled = [&](int v) { return int(std::lround(double(v) * measured / 13)); };
    EXPECT_EQ(Form1->Button1->geometry(), QRect(scaled(32), scaled(32), scaled(129), scaled(25)));
    // The navigator's width is cut to whole buttons, as for any width it is given.
    EXPECT_EQ(Form1->DBNavigator1->geometry(), QRect(scaled(16), scaled(80), scaled(240) / 10 * 10, scaled(25)));
    EXPECT_EQ(Form1->Button1->font().pixelSize(), 14);
    // The window keeps its stored size; the aligned panels fill what results.
    EXPECT_EQ(Form1->property("Width").toInt(), 492);
    EXPECT_EQ(Form1->property("Height").toInt(), 418);
    EXPECT_EQ(Form1->Panel1->geometry(), QRect(0, 0, 484, 384));
    EXPECT_EQ(Form1->Panel2->geometry(), QRect(1, 1, 482, scaled(112)));
    EXPECT_EQ(Form1->Panel3->geometry(), QRect(1, 1 + scaled(112), 482, 382 - scaled(112)));
    EXPECT_EQ(Form1->DBGrid1->geometry(), QRect(1, 1, 480, 380 - scaled(112)));
}

TEST_F(ShellTest, NoScalingAt96)
{
    TForm::setScreenPixelsPerInchOverride(96);
    createBoth();
    EXPECT_EQ(Form1->font().pixelSize(), 11);
    EXPECT_EQ(Form1->Button1->geometry(), QRect(32, 32, 129, 25));
}

// The navigator's ten buttons, the grid's title font and its row-mark column at a density: the
// window's font is scaled by dpi / 96, the controls by the height of the digit 0 in it; the
// buttons share the scaled navigator, their glyphs and the row-mark column grow by dpi / 96, and
// the titles are in a font as large as the cells'.
void expectScaledControls(int dpi)
{
    const int fontPixels = int(std::lround(11.0 * dpi / 96));
    EXPECT_EQ(Form1->font().pixelSize(), fontPixels);
    EXPECT_EQ(Form1->DBGrid1->font().pixelSize(), fontPixels);
    EXPECT_EQ(Form1->DBGrid1->titleFont().pixelSize(), fontPixels);
    EXPECT_EQ(Form1->DBGrid1->horizontalHeader()->font().pixelSize(), fontPixels);
    EXPECT_EQ(Form1->DBGrid1->verticalHeader()->width(), int(std::lround(11.0 * dpi / 96)));  // row marks
    const int measured = dpi == 96 ? 13 : QFontMetrics(Form1->font()).height();
    auto scaled = [&](int v) { return int(std::lround(double(v) * measured / 13)); };
    const QSize buttonSize(scaled(240) / TDBNavigator::buttonCount, scaled(25));
    // The glyphs grow as the font does and are drawn at that size, not stretched.
    const int glyph = int(std::lround(16.0 * dpi / 96));
    for (int i = 0; i < TDBNavigator::buttonCount; ++i) {
        const QAbstractButton* button = Form1->DBNavigator1->button(TDBNavigator::Button(i));
        EXPECT_EQ(button->geometry(), QRect(QPoint(i * buttonSize.width(), 0), buttonSize)) << "button " << i;
        EXPECT_EQ(button->iconSize(), QSize(glyph, glyph)) << "button " << i;
        EXPECT_EQ(button->icon().availableSizes(), QList<QSize>{QSize(glyph, glyph)}) << "button " << i;
    }
}

TEST_F(ShellTest, NavigatorButtonsAndTitleFontScaleByTheDensitySetting)
{
    for (const char* dpi : {"96", "120", "144"}) {
        SCOPED_TRACE(dpi);
        EnvSetting setting("PROJECT1_SCREEN_DPI", dpi);
        app_ = std::make_unique<TApplication>();
        createBoth();
        expectScaledControls(atoi(dpi));
        Form1->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(Form1));
        expectScaledControls(atoi(dpi));
    }
}

// The same layout when the density is the screen's own (QT_FONT_DPI here, as a desktop sets it),
// in a process of its own since Qt reads the screen's density once, at its start. The child is
// this test run again with PROJECT1_TEST_CHILD_DPI set.
TEST_F(ShellTest, NavigatorButtonsAndTitleFontScaleByTheScreensOwnDensity)
{
    if (const int childDpi = qEnvironmentVariableIntValue("PROJECT1_TEST_CHILD_DPI"); childDpi > 0) {
        // Qt does not scale the window a second time: the density reaches the scaling step whole.
        ASSERT_EQ(QGuiApplication::primaryScreen()->devicePixelRatio(), 1.0);
        ASSERT_EQ(TForm::screenPixelsPerInch(), childDpi);
        createBoth();
        expectScaledControls(childDpi);
        return;
    }
    for (const char* dpi : {"96", "120", "144"}) {
        SCOPED_TRACE(dpi);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove(QStringLiteral("PROJECT1_SCREEN_DPI"));
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("QT_FONT_DPI"), QString::fromLatin1(dpi));
        env.insert(QStringLiteral("PROJECT1_TEST_CHILD_DPI"), QString::fromLatin1(dpi));
        QProcess child;
        child.setProcessEnvironment(env);
        child.setProcessChannelMode(QProcess::MergedChannels);
        child.start(QCoreApplication::applicationFilePath(),
                    {QStringLiteral("--gtest_filter=ShellTest.NavigatorButtonsAndTitleFontScaleByTheScreensOwnDensity")});
        ASSERT_TRUE(child.waitForFinished(120000));
        const QString output = QString::fromLocal8Bit(child.readAll());
        EXPECT_EQ(child.exitCode(), 0) << output.toStdString();
        EXPECT_TRUE(output.contains(QLatin1String("[  PASSED  ] 1 test"))) << output.toStdString();
    }
}

TEST_F(ShellTest, TabOrderAndFocusOnTheButton)
{
    createBoth();
    QStringList order;
    for (QWidget* w : controlsInTabOrder(Form1))
        order << dynamic_cast<TComponent*>(w)->name();
    EXPECT_EQ(order, (QStringList{"Panel1", "Panel2", "DBNavigator1", "Button1", "Panel3", "DBGrid1"}));

    Form1->show();
    Form1->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(Form1));
    EXPECT_EQ(QApplication::focusWidget(), Form1->Button1);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), Form1->DBGrid1);
}

TEST_F(ShellTest, EnterAndSpaceOnTheButtonRunTheCommandEscapeDoesNot)
{
    // Drive C holds no database: each press tries to connect, fails, and shows one error box.
    createBoth();
    Form1->show();
    Form1->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(Form1));
    ASSERT_EQ(QApplication::focusWidget(), Form1->Button1);
    struct Case { const char* name; std::function<void()> keys; bool pressed; };
    const Case cases[] = {
        {"Enter", [] { QTest::keyClick(Form1->Button1, Qt::Key_Return); }, true},
        {"Space", [] { QTest::keyClick(Form1->Button1, Qt::Key_Space); }, true},
        {"Escape", [] { QTest::keyClick(Form1->Button1, Qt::Key_Escape); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BoxWatcher watcher;
        c.keys();
        QTest::qWait(20);
        EXPECT_EQ(watcher.box().seen, c.pressed);
        if (c.pressed) {
            EXPECT_TRUE(watcher.box().text.contains(QLatin1String("employee.fdb"))) << watcher.box().text.toStdString();
            EXPECT_EQ(watcher.box().title, app_->title());
        }
        EXPECT_FALSE(DataModul1->IBDatabase1->connected());
        EXPECT_FALSE(DataModul1->IBTable1->active());
    }
}

TEST_F(ShellTest, RunShowsTheMainWindowByTheShowCommandAndClosingEndsTheLoop)
{
    struct Case { const char* command; Qt::WindowState state; };
    const Case cases[] = {{"10", Qt::WindowNoState}, {"3", Qt::WindowMaximized}, {"7", Qt::WindowMinimized}, {"1", Qt::WindowNoState}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        app_ = std::make_unique<TApplication>();
        createBoth();
        EnvSetting command("PROJECT1_SHOW_COMMAND", c.command);
        bool checked = false;
        QTimer::singleShot(50, [&] {
            EXPECT_TRUE(Form1->isVisible());
            EXPECT_EQ(Form1->windowState() & (Qt::WindowMaximized | Qt::WindowMinimized), c.state);
            checked = true;
            Form1->close();
        });
        EXPECT_EQ(app_->run(), 0);
        EXPECT_TRUE(checked);
        // Closed, yet still on the screen until the shutdown destroys it.
        EXPECT_TRUE(Form1->isVisible());
        app_.reset();
        EXPECT_EQ(Form1, nullptr);
    }
}

TEST_F(ShellTest, OpenCloseCommandOnARealDatabase)
{
    TempDatabase db(Location::Embedded, countryTableSql());
    ASSERT_TRUE(placeAsEmployeeDatabase(db));
    createBoth();
    BoxWatcher watcher;
    Form1->Button1->click();
    EXPECT_FALSE(watcher.box().seen) << watcher.box().text.toStdString();
    EXPECT_TRUE(DataModul1->IBDatabase1->connected());
    EXPECT_TRUE(DataModul1->IBTable1->active());
    Form1->Button1->click();
    EXPECT_FALSE(DataModul1->IBTable1->active());
    EXPECT_FALSE(DataModul1->IBDatabase1->connected());
}

TEST_F(ShellTest, AMissingDatabaseFileKeepsTheEnginesMessageAndSaysHowToMakeTheDemoDatabase)
{
    // Drive C is empty: the first press of a user who never made the demo database.
    createBoth();
    const QString file = driveC_.filePath(QStringLiteral("my_app/employee.fdb"));
    BoxWatcher watcher;
    Form1->Button1->click();
    ASSERT_TRUE(watcher.box().seen);
    // The message's CR LF pairs are shown (and read by a screen reader) as plain line breaks.
    EXPECT_EQ(watcher.box().text.toStdString(),
              QStringLiteral("I/O error during \"open\" operation for file \"%1\"\nError while trying to open file\n"
                             "No such file or directory\n"
                             "To create the demo database, run project1-create-demo-database.")
                  .arg(file).toStdString());
    EXPECT_FALSE(DataModul1->IBDatabase1->connected());

    // A file that is there but is no database: the engine's message alone.
    QDir(driveC_.path()).mkpath(QStringLiteral("my_app"));
    QFile junk(file);
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
    junk.write(QByteArray(8192, 'x'));
    junk.close();
    BoxWatcher second;
    Form1->Button1->click();
    ASSERT_TRUE(second.box().seen);
    EXPECT_FALSE(second.box().text.contains(QLatin1String("project1-create-demo-database"))) << second.box().text.toStdString();
    EXPECT_FALSE(DataModul1->IBDatabase1->connected());
}

TEST_F(ShellTest, MissingTableLeavesTheConnectionOpenAndEachPressRetriesTheOpening)
{
    TempDatabase db(Location::Embedded);
    ASSERT_TRUE(placeAsEmployeeDatabase(db));
    createBoth();
    for (int press = 0; press < 2; ++press) {
        SCOPED_TRACE(press);
        BoxWatcher watcher;
        Form1->Button1->click();
        EXPECT_TRUE(watcher.box().seen);
        EXPECT_TRUE(watcher.box().text.contains(QLatin1String("COUNTRY"))) << watcher.box().text.toStdString();
        EXPECT_TRUE(DataModul1->IBDatabase1->connected());
        EXPECT_FALSE(DataModul1->IBTable1->active());
    }
}

TEST_F(ShellTest, TheSampleTableOpensInTheWindow)
{
    // The demo database made by the same script as ./run: the first press shows its COUNTRY rows.
    // With PROJECT1_WINDOW_PICTURE naming a file, the window is also saved there (the README's).
    QProcess create;
    create.start(QStringLiteral(PROJECT1_SOURCE_DIR "/scripts/create-demo-database"), {});
    ASSERT_TRUE(create.waitForFinished(120000));
    ASSERT_EQ(create.exitCode(), 0) << create.readAllStandardError().toStdString();

    createBoth();
    Form1->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(Form1));
    BoxWatcher watcher;
    Form1->Button1->click();
    EXPECT_FALSE(watcher.box().seen) << watcher.box().text.toStdString();
    ASSERT_TRUE(DataModul1->IBTable1->active());
    DataModul1->IBTable1->last();
    EXPECT_EQ(DataModul1->IBTable1->recordCount(), 16);
    DataModul1->IBTable1->first();
    EXPECT_EQ(Form1->DBGrid1->model()->columnCount(), 2);
    EXPECT_EQ(Form1->DBGrid1->model()->headerData(0, Qt::Horizontal).toString(), QStringLiteral("COUNTRY"));

    const QString target = qEnvironmentVariable("PROJECT1_WINDOW_PICTURE");
    if (!target.isEmpty()) {
        Form1->DBGrid1->setFocus();
        QTest::qWait(50);
        EXPECT_TRUE(Form1->grab().save(target));
    }
}
