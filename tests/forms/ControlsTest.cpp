// Panels and buttons: aligned children inside the bevel inset, and the keys that press a button.
#include "forms/Button.h"
#include "forms/ErrorGuard.h"
#include "forms/Form.h"
#include "forms/Panel.h"
#include "rtl/Exception.h"

#include <QApplication>
#include <QTest>
#include <gtest/gtest.h>
#include <limits>
#include <memory>

TEST(PanelTest, AlignedChildrenFillTheClientAreaInsideTheBevel)
{
    TPanel host(nullptr);
    host.resize(200, 100);
    auto* top = new TPanel(&host);
    auto* bottom = new TPanel(&host);
    auto* left = new TPanel(&host);
    auto* client = new TPanel(&host);
    auto* fixed = new TButton(&host);
    for (QWidget* w : std::initializer_list<QWidget*>{top, bottom, left, client, fixed})
        w->setParent(&host);
    top->resize(10, 30);
    bottom->resize(10, 20);
    left->resize(40, 10);
    fixed->setGeometry(5, 6, 50, 25);
    top->setAlign(QStringLiteral("alTop"));
    bottom->setAlign(QStringLiteral("alBottom"));
    left->setAlign(QStringLiteral("alLeft"));
    client->setAlign(QStringLiteral("alClient"));
    alignControls(&host);
    EXPECT_EQ(top->geometry(), QRect(1, 1, 198, 30));
    EXPECT_EQ(bottom->geometry(), QRect(1, 79, 198, 20));
    EXPECT_EQ(left->geometry(), QRect(1, 31, 40, 48));
    EXPECT_EQ(client->geometry(), QRect(41, 31, 158, 48));
    EXPECT_EQ(fixed->geometry(), QRect(5, 6, 50, 25));

    host.show();
    host.resize(300, 150);
    QCoreApplication::processEvents();
    EXPECT_EQ(top->geometry(), QRect(1, 1, 298, 30));
    EXPECT_EQ(client->geometry(), QRect(41, 31, 258, 98));
    EXPECT_EQ(fixed->geometry(), QRect(5, 6, 50, 25));
    EXPECT_EQ(host.focusPolicy(), Qt::NoFocus);
}

// A description may give any int as a bound or a width: each is held to what a widget can be
// (2^24 - 1 either side of 0), so that no edge or inset computed from it overflows.
TEST(PanelTest, ExtremeBoundsAreHeldToWhatAWidgetCanBe)
{
    for (const int v : {std::numeric_limits<int>::min(), std::numeric_limits<int>::max()}) {
        SCOPED_TRACE(v);
        TForm form(nullptr);
        auto* panel = new TPanel(&form);
        panel->setParent(&form);
        panel->setAlign(QStringLiteral("alClient"));
        panel->setLeft(v);
        panel->setTop(v);
        panel->setWidth(v);
        panel->setHeight(v);
        panel->setBevelWidth(v);
        panel->setBorderWidth(v);
        form.setOuterWidth(v);
        form.setOuterHeight(v);
        form.setClientWidth(v);
        form.setClientHeight(v);
        form.loaded();
        const int size = v < 0 ? 0 : maxBound;
        EXPECT_EQ(form.size(), QSize(size, size));
        EXPECT_EQ(panel->bevelWidth(), v < 0 ? 1 : maxBound);
        EXPECT_EQ(panel->borderWidth(), size);
        // The raised outer bevel and the border, inside a panel that fills the form.
        const int inset = v < 0 ? 1 : 2 * maxBound;
        EXPECT_EQ(panel->alignClientRect().topLeft(), QPoint(inset, inset));
        EXPECT_EQ(panel->geometry(), form.rect());
    }
}

TEST(PanelTest, PaintsItsColorAndASystemColorFollowsThePalette)
{
    TPanel host(nullptr);
    auto* panel = new TPanel(&host);
    panel->setParent(&host);
    panel->resize(40, 30);
    host.show();  // the application's palette reaches the widgets of a window
    auto face = [panel] { return panel->grab().toImage().pixelColor(20, 15); };
    panel->setColor(QStringLiteral("$000000FF"));  // BGR: red
    EXPECT_EQ(face(), QColor(Qt::red));
    panel->setColor(QStringLiteral("clNoSuchColor"));
    EXPECT_EQ(face(), panel->palette().color(QPalette::Button));

    panel->setColor(QStringLiteral("clBtnFace"));
    const QPalette saved = QApplication::palette();
    EXPECT_EQ(face(), saved.color(QPalette::Button));
    QPalette green = saved;
    green.setColor(QPalette::Button, QColor(0, 128, 0));
    QApplication::setPalette(green);
    QCoreApplication::processEvents();  // the change reaches the widgets as a posted event
    const QColor painted = face();
    QApplication::setPalette(saved);
    EXPECT_EQ(painted, QColor(0, 128, 0));
}

TEST(ButtonTest, EnterAndSpacePressItEscapeAndModifiedEnterDoNot)
{
    struct Case { const char* name; Qt::Key key; Qt::KeyboardModifiers modifiers; int clicks; };
    const Case cases[] = {
        {"Return", Qt::Key_Return, Qt::NoModifier, 1},
        {"keypad Enter", Qt::Key_Enter, Qt::KeypadModifier, 1},
        {"Space", Qt::Key_Space, Qt::NoModifier, 1},
        {"Escape", Qt::Key_Escape, Qt::NoModifier, 0},
        {"Shift+Return", Qt::Key_Return, Qt::ShiftModifier, 0},
        {"Ctrl+Return", Qt::Key_Return, Qt::ControlModifier, 0},
        {"Alt+Return", Qt::Key_Return, Qt::AltModifier, 0},
        {"letter", Qt::Key_A, Qt::NoModifier, 0},
    };
    QWidget window;
    auto button = std::make_unique<TButton>(nullptr);
    button->setParent(&window);
    int clicks = 0;
    ASSERT_TRUE(button->setEvent("OnClick", [&](TComponent* sender) {
        EXPECT_EQ(sender, button.get());
        ++clicks;
    }));
    EXPECT_FALSE(button->setEvent("OnDblClick", {}));
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    button->setFocus();
    EXPECT_FALSE(button->isDefault());
    EXPECT_FALSE(button->autoDefault());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        clicks = 0;
        QTest::keyClick(button.get(), c.key, c.modifiers);
        EXPECT_EQ(clicks, c.clicks);
    }
    // Space presses on release, not on press.
    clicks = 0;
    QTest::keyPress(button.get(), Qt::Key_Space);
    EXPECT_EQ(clicks, 0);
    QTest::keyRelease(button.get(), Qt::Key_Space);
    EXPECT_EQ(clicks, 1);
    button->setParent(nullptr);
}

TEST(ButtonTest, ErrorInOnClickGoesToTheErrorSink)
{
    QStringList seen;
    const ErrorSink previous = setErrorSink([&](const Exception& e) { seen << e.message(); });
    TButton button(nullptr);
    button.setEvent("OnClick", [](TComponent*) { throw Exception(QStringLiteral("from the handler")); });
    button.click();
    setErrorSink(previous);
    EXPECT_EQ(seen, QStringList{"from the handler"});
}

TEST(ButtonTest, TheFocusGivenAtTheFirstShowIsDrawn)
{
    // A window as a description makes it: the button is the first tab stop, a second one follows.
    TForm window(nullptr);
    window.resize(200, 100);
    auto* button = new TButton(&window);
    auto* other = new TButton(&window);
    button->setParent(&window);
    other->setParent(&window);
    button->setProperty("TabOrder", 0);
    other->setProperty("TabOrder", 1);
    button->setGeometry(10, 10, 120, 25);
    other->setGeometry(10, 50, 120, 25);
    applyTabOrder(&window);
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    ASSERT_EQ(QApplication::focusWidget(), button);
    const QImage focused = button->grab().toImage();

    // Focus elsewhere by a click, as the user would, never by a key: then the button's own look
    // without the focus is compared, not a look that a keystroke switched on.
    QTest::mouseClick(other, Qt::LeftButton);
    ASSERT_EQ(QApplication::focusWidget(), other);
    const QImage unfocused = button->grab().toImage();
    ASSERT_EQ(focused.size(), unfocused.size());
    int differing = 0;
    for (int y = 0; y < focused.height(); ++y)
        for (int x = 0; x < focused.width(); ++x)
            differing += focused.pixel(x, y) != unfocused.pixel(x, y);
    EXPECT_GT(differing, 0) << "the focused button looks the same as the unfocused one";

    // Focused again by the mouse, it is drawn focused again: the focus stays visible in this window.
    QTest::mouseClick(button, Qt::LeftButton);
    ASSERT_EQ(QApplication::focusWidget(), button);
    EXPECT_EQ(button->grab().toImage(), focused);
}
