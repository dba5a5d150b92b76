#include "platform/ScreenDensity.h"

#include "platform/Settings.h"

#include <QByteArray>
#include <QtGlobal>

void leaveDensityScalingToTheWindows()
{
    // With it off, QScreen::logicalDotsPerInch() is the screen's own density (measured: 120 for
    // QT_FONT_DPI=120, 144 for Xft.dpi 144 on xcb) and the device pixel ratio stays 1.
    if (!settings::qtDensityScaling.isSet())
        settings::qtDensityScaling.assign(QByteArrayLiteral("0"));
}
