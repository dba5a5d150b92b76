#include "forms/Form.h"

#include "forms/Application.h"
#include "forms/UiTrace.h"
#include "platform/Settings.h"
#include "rtl/Modules.h"

#include <QCloseEvent>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QScreen>
#include <QTimer>
#include <QWindow>
#include <algorithm>
#include <cmath>

namespace {
int& dpiOverride()
{
    static int dpi = 0;
    return dpi;
}

const QMargins designFrame(4, 30, 4, 4);
} // namespace

TForm::TForm(TComponent* owner) : QWidget(nullptr), TComponent(owner)
{
    registerModule(this, ModuleKind::Window);
    setAttribute(Qt::WA_DeleteOnClose, false);
    font_ = font();
    applyFont();
    setColor(color_);
}

TForm::~TForm()
{
    unregisterModule(this);
    hide();
    destroyComponents();
}

QMargins TForm::frame() const
{
    return frameSeen_.isNull() ? designFrame : frameSeen_;
}

void TForm::setOuterWidth(int width)
{
    outerWidth_ = clampBound(width);
    resize(std::max(0, outerWidth_ - frame().left() - frame().right()), height());
}

void TForm::setOuterHeight(int height)
{
    outerHeight_ = clampBound(height);
    resize(width(), std::max(0, outerHeight_ - frame().top() - frame().bottom()));
}

void TForm::setColor(const QString& color)
{
    color_ = color;
    const QColor c = colorFromVclName(color);
    if (c.isValid()) {
        QPalette p = palette();
        p.setColor(QPalette::Window, c);
        setPalette(p);
    }
}

bool TForm::setNestedProperty(const QByteArray& path, const QVariant& value)
{
    if (!path.startsWith("Font."))
        return false;
    const QByteArray name = path.mid(5);
    if (!applyNestedFontValue(font_, fontColor_, name, value))
        return false;
    if (name.compare("Height", Qt::CaseInsensitive) == 0 && value.toInt() != 0)
        fontHeight_ = value.toInt();
    applyFont();
    return true;
}

void TForm::applyFont()
{
    // Every control takes the window's font unless it has its own (Qt's font propagation).
    setFont(font_);
    if (fontColor_.isValid()) {
        QPalette p = palette();
        p.setColor(QPalette::WindowText, fontColor_);
        p.setColor(QPalette::ButtonText, fontColor_);
        p.setColor(QPalette::Text, fontColor_);
        setPalette(p);
    }
}

int TForm::screenPixelsPerInch()
{
    if (dpiOverride() > 0)
        return dpiOverride();
    if (const std::optional<int> fromEnvironment = settings::screenDpi.number())
        return *fromEnvironment;
    // Qt's own scaling is off (GuardedApplication), so this is the screen's real density (Xft.dpi,
    // QT_FONT_DPI), not the 96 Qt reports while it scales windows itself.
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        return int(std::lround(screen->logicalDotsPerInch()));
    return 96;
}

void TForm::setScreenPixelsPerInchOverride(int dpi)
{
    dpiOverride() = dpi;
}

void TForm::scaleToScreen()
{
    const int dpi = screenPixelsPerInch();
    if (!scaled_ || dpi == pixelsPerInch_ || pixelsPerInch_ <= 0)
        return;
    fontHeight_ = mulDiv(fontHeight_, dpi, pixelsPerInch_);
    font_.setPixelSize(std::abs(fontHeight_));
    applyFont();
    for (TComponent* component : components())
        if (auto* control = dynamic_cast<DensityScaled*>(component))
            control->scaleForDensity(dpi, pixelsPerInch_);
    const int measured = QFontMetrics(font_).height();
    pixelsPerInch_ = dpi;
    if (measured == textHeight_ || textHeight_ <= 0)
        return;
    // Every control's position and size, by the measured height of the digit 0 against the
    // height at design time; the window keeps its stored outer size.
    for (TComponent* component : components()) {
        auto* control = dynamic_cast<QWidget*>(component);
        if (!control || control->isWindow())
            continue;
        const QRect g = control->geometry();
        setControlBounds(control, QRect(mulDiv(g.x(), measured, textHeight_), mulDiv(g.y(), measured, textHeight_),
                                        mulDiv(g.width(), measured, textHeight_), mulDiv(g.height(), measured, textHeight_)));
    }
    textHeight_ = measured;
}

void TForm::loaded()
{
    scaleToScreen();
    loaded_ = true;
    alignControls(this);
    applyTabOrder(this);
}

void TForm::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    if (loaded_)
        alignControls(this);
}

void TForm::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    traceWindowShown(name());
    if (!focusedOnce_) {
        focusedOnce_ = true;
        const std::vector<QWidget*> controls = controlsInTabOrder(this);
        for (QWidget* c : controls) {
            if ((c->focusPolicy() & Qt::TabFocus) && c->isEnabled() && c->isVisibleTo(this)) {
                // The focus is shown from the start, not only once a key has moved it: Enter and
                // Space press the focused button, so the user must see which control that is.
                setAttribute(Qt::WA_KeyboardFocusChange);
                c->setFocus(Qt::ActiveWindowFocusReason);
                break;
            }
        }
    }
    fitIntoScreen();
    // The window manager decorates the window after it is mapped; then the stored outer size is
    // kept by taking the real frame off the client area.
    QTimer::singleShot(0, this, [this] { fitOuterSizeToFrame(); });
}

void TForm::fitIntoScreen()
{
    // A window larger than the screen's free area (a small screen, a large scale factor) would
    // hide its title bar's buttons or the grid's last rows: it is made as large as fits, frame
    // included, and moved inside. Where it fits, it keeps its size.
    const QScreen* screen = this->screen();
    if (!screen || (windowState() & (Qt::WindowMaximized | Qt::WindowMinimized | Qt::WindowFullScreen)))
        return;
    const QRect free = screen->availableGeometry();
    const QMargins m = frame();
    const QSize most(free.width() - m.left() - m.right(), free.height() - m.top() - m.bottom());
    if (width() > most.width() || height() > most.height())
        resize(size().boundedTo(most).expandedTo(QSize(1, 1)));
    const QRect outer(pos(), QSize(width() + m.left() + m.right(), height() + m.top() + m.bottom()));
    if (testAttribute(Qt::WA_Moved) && !free.contains(outer))
        move(std::clamp(outer.x(), free.left(), std::max(free.left(), free.right() + 1 - outer.width())),
             std::clamp(outer.y(), free.top(), std::max(free.top(), free.bottom() + 1 - outer.height())));
}

void TForm::fitOuterSizeToFrame()
{
    if (!windowHandle() || (windowState() & (Qt::WindowMaximized | Qt::WindowMinimized | Qt::WindowFullScreen)))
        return;
    const QMargins real = windowHandle()->frameMargins();
    if (real.isNull() || real == frameSeen_)
        return;
    const int outerW = outerWidth_ > 0 ? outerWidth_ : outerWidth();
    const int outerH = outerHeight_ > 0 ? outerHeight_ : outerHeight();
    frameSeen_ = real;
    resize(std::max(0, outerW - real.left() - real.right()), std::max(0, outerH - real.top() - real.bottom()));
    fitIntoScreen();
}

void TForm::closeEvent(QCloseEvent* event)
{
    // The main window is not hidden: the application ends, and the window stays until it is
    // destroyed in the shutdown. No confirmation is asked.
    if (Application && Application->mainForm() == this) {
        event->ignore();
        Application->terminate();
        return;
    }
    event->accept();
}
