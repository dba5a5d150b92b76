/*
 * Measures contrast from the relative luminance of linearised sRGB channels, and swaps or mixes
 * colours accordingly; alpha plays no part in the arithmetic.
 */
#include "forms/Contrast.h"

#include <algorithm>
#include <cmath>

namespace {
double channel(double value)
{
    return value <= 0.04045 ? value / 12.92 : std::pow((value + 0.055) / 1.055, 2.4);
}

double luminance(const QColor& c)
{
    const QColor rgb = c.toRgb();
    return 0.2126 * channel(rgb.redF()) + 0.7152 * channel(rgb.greenF()) + 0.0722 * channel(rgb.blueF());
}
} // namespace

double contrastRatio(const QColor& a, const QColor& b)
{
    const double la = luminance(a);
    const double lb = luminance(b);
    // The lighter colour goes on top, so the order of the arguments does not matter: black and
    // white give 1.05 / 0.05 = 21 either way.
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

QColor readableOn(const QColor& preferred, const QColor& background, double minimum)
{
    if (contrastRatio(preferred, background) >= minimum)
        return preferred;
    const QColor black(Qt::black);
    const QColor white(Qt::white);
    // The better of the two reaches at least about 4.58 (the square root of 21) on any background;
    // a higher minimum may stay unmet.
    return contrastRatio(black, background) >= contrastRatio(white, background) ? black : white;
}

QColor dimmedTowards(const QColor& foreground, const QColor& background, qreal amount)
{
    const QColor f = foreground.toRgb();
    const QColor b = background.toRgb();
    auto mix = [amount](qreal x, qreal y) { return x + (y - x) * amount; };
    return QColor::fromRgbF(float(mix(f.redF(), b.redF())), float(mix(f.greenF(), b.greenF())),
                            float(mix(f.blueF(), b.blueF())));
}
