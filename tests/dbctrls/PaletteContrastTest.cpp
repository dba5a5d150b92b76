// The navigator's glyphs, the grid's row mark and current cell, and the button's focus mark under
// light and dark Fusion palettes, measured on the grabbed pixels: the contrast ratio (WCAG) of what
// is drawn against the face it is drawn on.
#include "ControlsFixture.h"
#include "forms/Button.h"
#include "forms/Contrast.h"
#include "support/MemoryDataSet.h"

#include <QAbstractButton>
#include <QApplication>
#include <QHash>
#include <QHeaderView>
#include <QStyle>
#include <QStyleFactory>
#include <QTest>
#include <gtest/gtest.h>

#include <memory>

namespace {

QPalette darkPalette()
{
    QPalette p;
    const QColor window(53, 53, 53), base(42, 42, 42), text(Qt::white), dim(127, 127, 127);
    p.setColor(QPalette::Window, window);
    p.setColor(QPalette::WindowText, text);
    p.setColor(QPalette::Base, base);
    p.setColor(QPalette::AlternateBase, QColor(66, 66, 66));
    p.setColor(QPalette::Text, text);
    p.setColor(QPalette::Button, window);
    p.setColor(QPalette::ButtonText, text);
    p.setColor(QPalette::BrightText, Qt::red);
    p.setColor(QPalette::Highlight, QColor(42, 130, 218));
    p.setColor(QPalette::HighlightedText, Qt::white);
    for (const auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        p.setColor(QPalette::Disabled, role, dim);
    return p;
}

// A dark palette whose highlight is barely off its base and face: the style's own marks in it
// all but vanish.
QPalette dimHighlightPalette()
{
    QPalette p = darkPalette();
    p.setColor(QPalette::Highlight, QColor(58, 58, 58));
    return p;
}

struct PaletteCase {
    const char* name;
    QPalette palette;
};

std::vector<PaletteCase> palettes()
{
    std::unique_ptr<QStyle> fusion(QStyleFactory::create(QStringLiteral("Fusion")));
    return {{"light", fusion->standardPalette()}, {"dark", darkPalette()}, {"dark, dim highlight", dimHighlightPalette()}};
}

// The commonest colour of a rectangle of the image: the face a mark is drawn on.
QColor faceOf(const QImage& image, const QRect& rect)
{
    QHash<QRgb, int> counts;
    for (int y = rect.top(); y <= rect.bottom(); ++y)
        for (int x = rect.left(); x <= rect.right(); ++x)
            ++counts[image.pixel(x, y)];
    QRgb best = 0;
    int most = -1;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        if (it.value() > most) {
            most = it.value();
            best = it.key();
        }
    return QColor(best);
}

// The strongest contrast that any pixel of the rectangle has against `face`: the mark's own colour
// where it covers whole pixels.
double strongestContrast(const QImage& image, const QRect& rect, const QColor& face)
{
    double best = 1;
    for (int y = rect.top(); y <= rect.bottom(); ++y)
        for (int x = rect.left(); x <= rect.right(); ++x)
            best = std::max(best, contrastRatio(QColor(image.pixel(x, y)), face));
    return best;
}

// Each test runs under Fusion with the case's palette for the whole application, as a desktop's
// theme sets it, and restores what was there.
class PaletteContrast : public ::testing::Test {
protected:
    void SetUp() override
    {
        oldStyle_ = QApplication::style()->name();
        oldPalette_ = QApplication::palette();
        QApplication::setStyle(QStringLiteral("Fusion"));
    }
    void TearDown() override
    {
        QApplication::setStyle(oldStyle_);
        QApplication::setPalette(oldPalette_);
    }

private:
    QString oldStyle_;
    QPalette oldPalette_;
};

} // namespace

TEST_F(PaletteContrast, NavigatorGlyphsReadOnTheirFacesAndDisabledOnesAreFainter)
{
    for (const PaletteCase& c : palettes()) {
        QApplication::setPalette(c.palette);
        TDBNavigator nav(nullptr);  // bound to nothing: every button disabled
        nav.setWidth(240);
        nav.setHeight(25);
        auto measure = [&](bool enabled) {
            for (int i = 0; i < TDBNavigator::buttonCount; ++i)
                nav.button(TDBNavigator::Button(i))->setEnabled(enabled);
            const QImage image = nav.grab().toImage();
            std::vector<double> ratios;
            for (int i = 0; i < TDBNavigator::buttonCount; ++i) {
                const QRect inner = nav.button(TDBNavigator::Button(i))->geometry().adjusted(3, 3, -3, -3);
                ratios.push_back(strongestContrast(image, inner, faceOf(image, inner)));
            }
            return ratios;
        };
        const std::vector<double> enabled = measure(true);
        const std::vector<double> disabled = measure(false);
        for (int i = 0; i < TDBNavigator::buttonCount; ++i) {
            EXPECT_GE(enabled[i], 4.5) << c.name << " palette, button " << i;
            // Dimmer than enabled by a clear margin, yet still there.
            EXPECT_LE(disabled[i], enabled[i] * 0.6) << c.name << " palette, button " << i;
            EXPECT_GE(disabled[i], 2.0) << c.name << " palette, button " << i;
        }
    }
}

TEST_F(PaletteContrast, RowMarkAndCurrentCellStandOutOfTheGrid)
{
    for (const PaletteCase& c : palettes()) {
        QApplication::setPalette(c.palette);
        MemoryDataSet ds;
        ds.fillSample(3);
        ControlsWindow w(&ds);
        ds.open();
        TDBGrid* grid = w.grid();
        ASSERT_TRUE(grid->hasFocus());
        QTest::qWait(0);
        const QImage image = grid->grab().toImage();

        // The row mark, on the current (first) row of the mark column.
        QHeaderView* marks = grid->verticalHeader();
        const QRect markCell(marks->geometry().left(), marks->geometry().top() + marks->sectionViewportPosition(0),
                             marks->width(), marks->sectionSize(0));
        EXPECT_GE(strongestContrast(image, markCell, faceOf(image, markCell)), 4.5) << c.name << " palette";

        // The current cell's highlight, the grid's focus mark, against the cells around it.
        const QModelIndex current = grid->currentIndex();
        const QRect cell = grid->visualRect(current).translated(grid->viewport()->pos()).adjusted(1, 1, -1, -1);
        const QRect below = grid->visualRect(current.siblingAtRow(1)).translated(grid->viewport()->pos()).adjusted(1, 1, -1, -1);
        EXPECT_GE(contrastRatio(faceOf(image, cell), faceOf(image, below)), 3.0) << c.name << " palette";
    }
}

TEST_F(PaletteContrast, ButtonFocusMarkStandsOutOfTheFace)
{
    for (const PaletteCase& c : palettes()) {
        QApplication::setPalette(c.palette);
        QWidget window;
        window.resize(200, 60);
        TButton button(nullptr);
        button.setParent(&window);
        button.setText(QStringLiteral("Otvori / Zatvori"));
        button.setGeometry(20, 16, 129, 25);
        auto* other = new QPushButton(&window);
        other->setGeometry(160, 16, 30, 25);
        window.show();
        window.activateWindow();
        QApplication::setActiveWindow(&window);
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
        // The mark's ring lies `focusMarkInset` pixels inside the button's edge; its top edge is
        // measured, clear of the caption.
        const int inset = TButton::focusMarkInset;
        const QRect ring(inset + 2, inset, button.width() - 2 * inset - 4, 1);
        const QRect faceArea(inset + 2, inset + 2, button.width() - 2 * inset - 4, 3);
        auto ringContrast = [&] {
            const QImage image = button.grab().toImage();
            return strongestContrast(image, ring, faceOf(image, faceArea));
        };

        other->setFocus();
        const double unfocused = ringContrast();
        button.setFocus();
        ASSERT_TRUE(button.hasFocus());
        const double focused = ringContrast();
        EXPECT_GE(focused, 3.0) << c.name << " palette";
        EXPECT_LT(unfocused, 1.5) << c.name << " palette: the ring is drawn only with the focus";
    }
}
