// Sort, find and filter as a user reaches them in the grid over a real COUNTRY table: title
// clicks, Ctrl+F, F3, Shift+F3, Esc and the filter by keyboard; what is current afterwards is
// checked by editing it and reading back from the database which row changed.
#include "ControlsFixture.h"
#include "dbctrls/GridFilterDialog.h"
#include "dbctrls/GridFindBar.h"
#include "dbctrls/GridShaping.h"
#include "ib/IbTestModule.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <functional>

using Button = TDBNavigator::Button;

namespace {
constexpr int COUNTRY = 0, CURRENCY = 1;

// Runs `answer` on the next filter dialog once it is shown (it is modal: from a timer).
void answerNextFilterDialog(std::function<void(GridFilterDialog*)> answer)
{
    auto* timer = new QTimer;
    timer->setInterval(5);
    QObject::connect(timer, &QTimer::timeout, [timer, answer] {
        auto* dialog = qobject_cast<GridFilterDialog*>(QApplication::activeModalWidget());
        if (!dialog || !dialog->isVisible())
            return;
        timer->stop();
        timer->deleteLater();
        answer(dialog);
    });
    timer->start();
}

struct GridShapingTest : ::testing::Test {
    fbtest::TempDatabase db{fbtest::Location::Embedded, fbtest::countryTableSql()};
    std::unique_ptr<IbModule> module;
    std::unique_ptr<ControlsWindow> w;

    void SetUp() override
    {
        module = std::make_unique<IbModule>(db);
        w = std::make_unique<ControlsWindow>(module->table.get());
        module->button1Click();
    }
    void TearDown() override
    {
        w.reset();
        module.reset();
    }
    TIBTable& table() { return *module->table; }
    QHeaderView* titles() { return w->grid()->horizontalHeader(); }
    GridShaping* shaping() { return w->grid()->findChild<GridShaping*>(); }
    QStringList shownCountries()
    {
        QStringList out;
        for (int r = 0; r < table().displayRowCount(); ++r)
            out << w->cellText(r, COUNTRY);
        return out;
    }
    void clickTitle(int column)
    {
        const QRect r(titles()->sectionViewportPosition(column), 0, titles()->sectionSize(column), titles()->height());
        QTest::mouseClick(titles()->viewport(), Qt::LeftButton, {}, r.center());
    }
    // Types `currency` into the current row's CURRENCY cell and posts it; after the disconnect
    // (which commits) answers which country has it.
    void markCurrentRow(const QString& currency)
    {
        w->grid()->setSelectedIndex(CURRENCY);
        w->type(currency);
        w->press(Button::Post);
        ASSERT_TRUE(w->errors.isEmpty()) << w->errors.join('\n').toStdString();
    }
    QString countryWithCurrency(const QString& currency)
    {
        if (table().active())
            module->button1Click();
        return db.scalar(QStringLiteral("select country from country where currency = ?"), {currency});
    }
};

}  // namespace

TEST_F(GridShapingTest, TitleClicksSortAscendingDescendingThenBackAndKeepTheCurrentRow)
{
    ASSERT_GE(w->grid()->visibleRowCount(), 9);
    table().moveBy(6);  // France
    ASSERT_EQ(table().fieldByName("COUNTRY")->displayText(), "France");
    ASSERT_FALSE(titles()->isSortIndicatorShown());

    clickTitle(CURRENCY);
    QTRY_VERIFY(titles()->isSortIndicatorShown());
    EXPECT_EQ(titles()->sortIndicatorSection(), CURRENCY);
    EXPECT_EQ(titles()->sortIndicatorOrder(), Qt::AscendingOrder);
    EXPECT_EQ(shownCountries().mid(0, 6),
              (QStringList{"Australia", "Canada", "USA", "Austria", "Belgium", "France"}));
    EXPECT_EQ(w->rowMark(5), "Current");

    clickTitle(CURRENCY);
    QTRY_COMPARE(titles()->sortIndicatorOrder(), Qt::DescendingOrder);
    // Equal values in the key's order, descending too.
    EXPECT_EQ(shownCountries().mid(0, 9), (QStringList{"Japan", "Switzerland", "England", "Hong Kong", "Fiji",
                                                       "Netherlands", "Italy", "Germany", "France"}));
    EXPECT_EQ(w->rowMark(8), "Current");

    // A sort by another column; the arrow moves to its title.
    clickTitle(COUNTRY);
    QTRY_COMPARE(titles()->sortIndicatorSection(), COUNTRY);
    EXPECT_EQ(titles()->sortIndicatorOrder(), Qt::AscendingOrder);
    clickTitle(COUNTRY);
    QTRY_COMPARE(titles()->sortIndicatorOrder(), Qt::DescendingOrder);
    EXPECT_EQ(w->cellText(0, COUNTRY), "USA");
    clickTitle(COUNTRY);
    QTRY_VERIFY(!titles()->isSortIndicatorShown());
    EXPECT_EQ(w->cellText(0, COUNTRY), "Australia");
    EXPECT_EQ(w->rowMark(6), "Current");
    EXPECT_FALSE(table().rowShape().sorted());

    // The keyboard's way: the current column's sort steps on.
    clickTitle(CURRENCY);
    QTRY_VERIFY(titles()->isSortIndicatorShown());
    w->grid()->setSelectedIndex(CURRENCY);
    w->key(Qt::Key_S, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(titles()->sortIndicatorSection(), CURRENCY);
    EXPECT_EQ(titles()->sortIndicatorOrder(), Qt::DescendingOrder);
    markCurrentRow("Zloty");
    EXPECT_EQ(countryWithCurrency("Zloty"), "France");
}

TEST_F(GridShapingTest, DraggingATitleMovesTheColumnAndDoesNotSort)
{
    const QRect from(titles()->sectionViewportPosition(COUNTRY), 0, titles()->sectionSize(COUNTRY), titles()->height());
    const QPoint to(titles()->sectionViewportPosition(CURRENCY) + titles()->sectionSize(CURRENCY) - 5, from.center().y());
    QTest::mousePress(titles()->viewport(), Qt::LeftButton, {}, from.center());
    for (int x = from.center().x(); x <= to.x(); x += 10)
        QTest::mouseMove(titles()->viewport(), QPoint(x, to.y()));
    QTest::mouseRelease(titles()->viewport(), Qt::LeftButton, {}, to);
    QApplication::processEvents();
    EXPECT_EQ(table().field(0)->fieldName(), "CURRENCY");
    EXPECT_FALSE(titles()->isSortIndicatorShown());
    EXPECT_FALSE(table().rowShape().sorted());
}

TEST_F(GridShapingTest, FindByKeysInTheFindFieldAndBackToTheGrid)
{
    GridFindBar* bar = shaping()->findBar();
    EXPECT_FALSE(bar->isVisible());
    w->key(Qt::Key_F, Qt::ControlModifier);
    ASSERT_TRUE(bar->isVisible());
    EXPECT_EQ(QApplication::focusWidget(), bar->field());
    w->type("euro");
    w->key(Qt::Key_Return);
    // In the current column (COUNTRY) nothing holds it: said in the field, nothing moved.
    EXPECT_EQ(bar->status(), "Not found");
    EXPECT_EQ(table().recNo(), 1);
    // Every column (Alt+E): the first Euro row after the current one.
    QTest::keyClick(bar->field(), Qt::Key_E, Qt::AltModifier);
    QTRY_VERIFY(bar->everyColumn()->isChecked());  // a mnemonic clicks as the mouse does, after a moment
    bar->field()->setFocus();
    w->key(Qt::Key_Return);
    EXPECT_EQ(bar->status(), "");
    EXPECT_EQ(w->cellText(table().currentRow(), COUNTRY), "Austria");
    w->key(Qt::Key_F3);
    EXPECT_EQ(w->cellText(table().currentRow(), COUNTRY), "Belgium");
    w->key(Qt::Key_F3);
    w->key(Qt::Key_F3, Qt::ShiftModifier);
    EXPECT_EQ(w->cellText(table().currentRow(), COUNTRY), "Belgium");
    w->key(Qt::Key_Escape);
    EXPECT_FALSE(bar->isVisible());
    EXPECT_EQ(QApplication::focusWidget(), w->grid());
    // F3 from the grid finds again with the text kept.
    w->key(Qt::Key_F3);
    EXPECT_EQ(w->cellText(table().currentRow(), COUNTRY), "France");
    EXPECT_FALSE(bar->isVisible());
    markCurrentRow("Franc");
    EXPECT_EQ(table().state(), DataSetState::Browse);
    EXPECT_EQ(countryWithCurrency("Franc"), "France");
}

TEST_F(GridShapingTest, FilterByKeyboardIsShownCombinedWithSortAndSearchableThenCleared)
{
    QLabel* line = shaping()->filterLine();
    EXPECT_FALSE(line->isVisible());
    w->key(Qt::Key_Right);  // CURRENCY
    answerNextFilterDialog([](GridFilterDialog* d) {
        ASSERT_EQ(d->focusWidget()->objectName(), "filterValue");  // "contains" is the first choice
        QTest::keyClicks(d->focusWidget(), "dollar");
        QTest::keyClick(d->focusWidget(), Qt::Key_Return);
    });
    w->key(Qt::Key_F, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(shownCountries(), (QStringList{"Australia", "Fiji", "Hong Kong", "USA"}));
    ASSERT_TRUE(line->isVisible());
    EXPECT_TRUE(line->text().contains("CURRENCY contains \u201cdollar\u201d")) << line->text().toStdString();
    QTRY_COMPARE(QApplication::focusWidget(), w->grid());

    // A second condition on the other column, negated: Shift+Tab from the value reaches "Not".
    w->key(Qt::Key_Left);  // COUNTRY
    answerNextFilterDialog([](GridFilterDialog* d) {
        QTest::keyClicks(d->focusWidget(), "TR");
        QTest::keyClick(d->focusWidget(), Qt::Key_Tab, Qt::ShiftModifier);
        ASSERT_EQ(d->focusWidget()->objectName(), "filterNot");
        QTest::keyClick(d->focusWidget(), Qt::Key_Space);
        QTest::keyClick(d->focusWidget(), Qt::Key_Return);
    });
    w->key(Qt::Key_F, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(shownCountries(), (QStringList{"Fiji", "Hong Kong", "USA"}));
    EXPECT_TRUE(line->text().contains("COUNTRY does not contain \u201cTR\u201d")) << line->text().toStdString();
    QTRY_COMPARE(QApplication::focusWidget(), w->grid());

    // Sorted and searched while filtered.
    w->key(Qt::Key_S, Qt::ControlModifier | Qt::ShiftModifier);
    w->key(Qt::Key_S, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(shownCountries(), (QStringList{"USA", "Hong Kong", "Fiji"}));
    w->key(Qt::Key_Home, Qt::ControlModifier);
    w->key(Qt::Key_F, Qt::ControlModifier);
    w->type("o");
    w->key(Qt::Key_Return);
    EXPECT_EQ(w->cellText(table().currentRow(), COUNTRY), "Hong Kong");
    // With PROJECT1_SHAPED_PICTURE naming a file, the window is saved there as it is now (the
    // README's picture).
    const QString picture = qEnvironmentVariable("PROJECT1_SHAPED_PICTURE");
    if (!picture.isEmpty())
        EXPECT_TRUE(w->window()->grab().save(picture));
    w->key(Qt::Key_Escape);
    markCurrentRow("Ringgit");
    // Posted, the row no longer matches the filter and stays until the table is refreshed.
    EXPECT_EQ(shownCountries(), (QStringList{"USA", "Hong Kong", "Fiji"}));

    w->key(Qt::Key_X, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_FALSE(line->isVisible());
    table().last();
    EXPECT_EQ(table().recordCount(), fbtest::countryRowCount);
    EXPECT_TRUE(titles()->isSortIndicatorShown());  // the sort stays
    EXPECT_EQ(countryWithCurrency("Ringgit"), "Hong Kong");
}

TEST_F(GridShapingTest, ActionsAreTheGridsWithShortcutsAndFollowTheTable)
{
    QStringList names;
    for (QAction* a : w->grid()->actions())
        names << a->objectName();
    for (const char* name : {"sortAction", "findAction", "findNextAction", "findPreviousAction", "filterAction",
                             "clearFilterAction"}) {
        EXPECT_TRUE(names.contains(name)) << name;
        const QAction* a = w->grid()->findChild<QAction*>(name);
        ASSERT_NE(a, nullptr) << name;
        EXPECT_EQ(a->shortcutContext(), Qt::WidgetWithChildrenShortcut) << name;
        EXPECT_FALSE(a->shortcut().isEmpty()) << name;
    }
    auto action = [&](const char* name) { return w->grid()->findChild<QAction*>(name); };
    EXPECT_TRUE(action("sortAction")->isEnabled());
    EXPECT_FALSE(action("clearFilterAction")->isEnabled());
    module->button1Click();  // closed
    EXPECT_FALSE(action("sortAction")->isEnabled());
    EXPECT_FALSE(action("findAction")->isEnabled());
    EXPECT_FALSE(action("filterAction")->isEnabled());
}
