// The navigator and the grid over a real COUNTRY table in an embedded temporary database: what the
// user does in the controls reaches the database (seen after the disconnect commits it).
#include "ControlsFixture.h"
#include "ib/IbTestModule.h"

#include <QApplication>
#include <QLineEdit>
#include <QTest>
#include <gtest/gtest.h>

using Button = TDBNavigator::Button;

namespace {
constexpr int COUNTRY = 0, CURRENCY = 1;

struct FirebirdControls : ::testing::Test {
    fbtest::TempDatabase db{fbtest::Location::Embedded, fbtest::countryTableSql()};
    std::unique_ptr<IbModule> module;
    std::unique_ptr<ControlsWindow> w;

    void SetUp() override
    {
        module = std::make_unique<IbModule>(db);
        w = std::make_unique<ControlsWindow>(module->table.get());
    }
    void TearDown() override
    {
        w.reset();
        module.reset();
    }
    TIBTable& table() { return *module->table; }
    // Closes and disconnects (which commits), then reads the table through a connection of its own.
    QStringList committedCountries()
    {
        if (table().active())
            module->button1Click();
        QStringList out;
        for (const QStringList& row : db.query(QStringLiteral("select country from country order by country")))
            out << row.value(0);
        return out;
    }
    QString currencyOf(const QString& country)
    {
        return db.scalar(QStringLiteral("select currency from country where country = ?"), {country});
    }
};
} // namespace

TEST_F(FirebirdControls, NavigatorFlagsOverTheTable)
{
    EXPECT_EQ(w->navigatorFlags(), QLatin1String("0000000000"));
    module->button1Click();
    EXPECT_EQ(w->navigatorFlags(), QLatin1String("0011111001")) << "just opened";
    EXPECT_EQ(w->rowMark(0), QLatin1String("Current"));
    for (int i = 1; i < fbtest::countryRowCount; ++i)
        w->press(Button::Next);
    EXPECT_EQ(table().recNo(), fbtest::countryRowCount);
    EXPECT_EQ(w->navigatorFlags(), QLatin1String("1111111001")) << "on the last row";
    w->press(Button::Next);
    EXPECT_EQ(w->navigatorFlags(), QLatin1String("1100111001")) << "one step past it";
    w->press(Button::Edit);
    EXPECT_EQ(w->navigatorFlags(), QLatin1String("1100110111")) << "editing";
    w->press(Button::Cancel);
    module->button1Click();
    EXPECT_EQ(w->navigatorFlags(), QLatin1String("0000000000")) << "closed";

    table().setReadOnly(true);
    module->button1Click();
    EXPECT_EQ(w->navigatorFlags(), QLatin1String("0011000000")) << "read-only";
    module->button1Click();

    table().setReadOnly(false);
    db.execute(QStringLiteral("delete from country"));
    module->button1Click();
    EXPECT_EQ(w->navigatorFlags(), QLatin1String("0000101001")) << "empty, modifiable";
    w->press(Button::Edit);
    EXPECT_EQ(table().state(), DataSetState::Insert);
    EXPECT_EQ(w->rowMark(0), QLatin1String("Inserting"));
    EXPECT_TRUE(w->errors.isEmpty()) << w->errors.join('\n').toStdString();
}

TEST_F(FirebirdControls, EditingInTheGridReachesTheDatabase)
{
    module->button1Click();
    // Change the currency of the first row, then click another row: posted before the move.
    const QString first = w->cellText(0, COUNTRY);
    w->clickCell(0, CURRENCY);
    w->type(QStringLiteral("Greenback"));
    w->clickCell(2, COUNTRY);
    EXPECT_EQ(table().state(), DataSetState::Browse);
    EXPECT_EQ(table().currentRow(), 2);
    // Down from the last row appends; typed values are posted by the navigator.
    w->key(Qt::Key_End, Qt::ControlModifier);
    w->key(Qt::Key_Down);
    EXPECT_EQ(w->rowMark(fbtest::countryRowCount), QLatin1String("Inserting"));
    w->type(QStringLiteral("Atlantis"));
    w->key(Qt::Key_Tab);
    w->type(QStringLiteral("Shell"));
    w->press(Button::Post);
    EXPECT_EQ(table().state(), DataSetState::Browse);
    // Delete the third row, confirmed.
    table().first();
    table().moveBy(2);
    const QString doomed = table().fieldByName(QStringLiteral("COUNTRY"))->displayText();
    auto box = answerNextBox([](QMessageBox* b) { QTest::keyClick(b, Qt::Key_Return); });
    w->press(Button::Delete);
    EXPECT_TRUE(box->seen);
    EXPECT_TRUE(w->errors.isEmpty()) << w->errors.join('\n').toStdString();

    const QStringList countries = committedCountries();
    EXPECT_TRUE(countries.contains(QLatin1String("Atlantis")));
    EXPECT_FALSE(countries.contains(doomed));
    EXPECT_EQ(countries.size(), fbtest::countryRowCount);
    EXPECT_EQ(currencyOf(first), QLatin1String("Greenback"));
    EXPECT_EQ(currencyOf(QStringLiteral("Atlantis")), QLatin1String("Shell"));
}

TEST_F(FirebirdControls, ARefusedPostIsShownAndTheNewRowKept)
{
    module->button1Click();
    w->key(Qt::Key_Insert);
    w->type(QStringLiteral("USA"));  // the primary key exists already
    w->key(Qt::Key_Tab);
    w->type(QStringLiteral("Dollar"));
    w->press(Button::Post);
    ASSERT_EQ(w->errors.size(), 1);
    EXPECT_TRUE(w->errors[0].contains(QLatin1String("PRIMARY"), Qt::CaseInsensitive)) << w->errors[0].toStdString();
    EXPECT_EQ(table().state(), DataSetState::Insert);
    EXPECT_EQ(table().fieldByName(QStringLiteral("CURRENCY"))->displayText(), QLatin1String("Dollar"));
    // Corrected, the same row posts.
    w->key(Qt::Key_Tab, Qt::ShiftModifier);
    w->type(QStringLiteral("Utopia"));
    w->press(Button::Post);
    EXPECT_EQ(w->errors.size(), 1);
    EXPECT_EQ(table().state(), DataSetState::Browse);
    EXPECT_EQ(currencyOf(QStringLiteral("Utopia")), QString());  // not committed yet
    committedCountries();
    EXPECT_EQ(currencyOf(QStringLiteral("Utopia")), QLatin1String("Dollar"));
}

TEST_F(FirebirdControls, TextTooLongForTheColumnIsCutAtTheFieldSize)
{
    module->button1Click();
    const QString first = w->cellText(0, COUNTRY);
    w->clickCell(0, CURRENCY);
    w->key(Qt::Key_F2);
    w->type(QStringLiteral("ABCDEFGHIJKLMNOP"));
    EXPECT_EQ(w->grid()->cellEditor()->text(), QLatin1String("ABCDEFGHIJ"));
    EXPECT_EQ(w->beeps, 6) << "each character past the room";
    w->key(Qt::Key_Return);
    w->press(Button::Post);
    EXPECT_TRUE(w->errors.isEmpty()) << w->errors.join('\n').toStdString();
    committedCountries();
    EXPECT_EQ(currencyOf(first), QLatin1String("ABCDEFGHIJ"));
}
