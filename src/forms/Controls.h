#pragma once
// What every control of a window shares, whatever class it is (TPanel, TButton, TDBGrid ...): its
// Align and TabOrder (read through the control's published properties "Align" and "TabOrder"),
// the layout of aligned children inside a container's client area, the tab order and the VCL
// names of system colours and font values.

#include <QByteArray>
#include <QColor>
#include <QFont>
#include <QRect>
#include <QString>
#include <QVariant>
#include <vector>

class QWidget;

enum class TAlign { alNone, alTop, alBottom, alLeft, alRight, alClient };

// A bound or width from a description, held to what a widget can be (Qt's QWIDGETSIZE_MAX either
// side of 0): a rectangle's edges (left + width - 1) and the insets of a layout then never
// overflow, whatever number the description holds.
constexpr int maxBound = (1 << 24) - 1;
constexpr int clampBound(int value)
{
    return value < -maxBound ? -maxBound : value > maxBound ? maxBound : value;
}

// The published bounds, Align and TabOrder that every control has. `Control` is the widget class
// that derives from this; its Q_PROPERTY lines name these setters and members (Left, Top, Width,
// Height, Align, TabOrder), which the functions below read back by those names.
template <class Control>
class ControlProperties {
public:
    void setLeft(int left) { self().move(clampBound(left), self().y()); }
    void setTop(int top) { self().move(self().x(), clampBound(top)); }
    void setWidth(int width) { self().resize(clampBound(width), self().height()); }
    void setHeight(int height) { self().resize(self().width(), clampBound(height)); }

protected:
    QString align_ = QStringLiteral("alNone");
    int tabOrder_ = -1;  // none: after the controls that have one

private:
    Control& self() { return static_cast<Control&>(*this); }
};

// value * numerator / denominator rounded to the nearest integer, halves away from zero: how the
// scaling step of a window scales fonts and bounds.
int mulDiv(int value, int numerator, int denominator);

// Sets a control's bounds through its published Left, Top, Width and Height, as its description
// does, so that a control which keeps its own rules for its bounds (the navigator cuts its width
// to whole buttons and lays them out at once) applies them; a widget without them is moved and
// resized directly.
void setControlBounds(QWidget* control, const QRect& bounds);

// A control with sizes of its own beyond its bounds and the window's font (the grid's title font,
// the navigator's glyphs): the window's scaling step scales them as it scales the window's font,
// by the screen density over the density the description was made at.
class DensityScaled {
public:
    virtual ~DensityScaled() = default;
    virtual void scaleForDensity(int numerator, int denominator) = 0;
};
// Scales a font given in pixels by numerator / denominator; one in points already follows the
// screen's density and is left as it is.
void scaleFontPixels(QFont& font, int numerator, int denominator);

// A widget whose aligned children fill its client area (TForm, TPanel).
class AlignHost {
public:
    virtual ~AlignHost() = default;
    // The area in which aligned children are placed, in the host's coordinates.
    virtual QRect alignClientRect() const = 0;
};

// Places the aligned children of `host` (alTop ones from the top, then alBottom, alLeft,
// alRight, and alClient in what is left), then does the same inside each child host.
void alignControls(QWidget* host);

// The controls of a window in tab order: depth first, the children of each parent by TabOrder.
std::vector<QWidget*> controlsInTabOrder(QWidget* window);
// Chains the window's tab stops in that order.
void applyTabOrder(QWidget* window);

// A VCL colour name ("clBtnFace", "clWindowText", "$00FF0000" or a number); invalid when unknown.
QColor colorFromVclName(const QVariant& value);
// One nested font value (Charset, Color, Height, Name, Style); false when the name is none of them.
bool applyNestedFontValue(QFont& font, QColor& color, const QByteArray& name, const QVariant& value);
