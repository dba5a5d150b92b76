/*
 * Lays out, orders and styles controls through their Qt properties, looked up by name, so that it
 * needs no knowledge of the concrete classes. Alignment and tab order both walk the tree of child
 * components: alignment shrinks one remaining rectangle as each control takes its strip, while tab
 * order flattens the tree into a list and then links its focusable entries. The colour and font
 * helpers turn described values into Qt ones and leave the old setting alone where a value cannot
 * be used.
 */
#include "forms/Controls.h"

#include "rtl/Component.h"

#include <QApplication>
#include <QPalette>
#include <QStringList>
#include <QWidget>
#include <algorithm>
#include <climits>
#include <cmath>

namespace {

TAlign alignFromName(const QString& name)
{
    // A name not listed here, the empty text of a control without an Align property included,
    // gives alNone, and the control keeps its place.
    static const struct { const char* name; TAlign align; } names[] = {
        {"alTop", TAlign::alTop}, {"alBottom", TAlign::alBottom}, {"alLeft", TAlign::alLeft},
        {"alRight", TAlign::alRight}, {"alClient", TAlign::alClient},
    };
    for (const auto& n : names)
        if (name.compare(QLatin1String(n.name), Qt::CaseInsensitive) == 0)
            return n.align;
    return TAlign::alNone;
}

TAlign controlAlign(const QWidget* control)
{
    return alignFromName(control->property("Align").toString());
}

// The TabOrder of a control; controls without one come after those with one.
int controlTabOrder(const QWidget* control)
{
    bool ok = false;
    const int order = control->property("TabOrder").toInt(&ok);
    // A negative order counts as none; INT_MAX sorts such controls last, in child order among
    // themselves.
    return ok && order >= 0 ? order : INT_MAX;
}

// The child widgets of `parent` that are components (not a control's own inner widgets).
std::vector<QWidget*> childControls(QWidget* parent)
{
    std::vector<QWidget*> controls;
    for (QObject* child : parent->children()) {
        auto* widget = qobject_cast<QWidget*>(child);
        if (widget && !widget->isWindow() && dynamic_cast<TComponent*>(widget))
            controls.push_back(widget);
    }
    return controls;
}

} // namespace

int mulDiv(int value, int numerator, int denominator)
{
    // The product is formed in double, so it cannot overflow int; halves round away from zero (5 *
    // 3 / 2 gives 8, -5 gives -8). The denominator must not be zero.
    return int(std::lround(double(value) * numerator / denominator));
}

void setControlBounds(QWidget* control, const QRect& bounds)
{
    const QMetaObject* meta = control->metaObject();
    // All four properties or none: if one is missing, the geometry is set directly, so a control
    // never gets half of its bounds by each way.
    for (const char* name : {"Left", "Top", "Width", "Height"})
        if (meta->indexOfProperty(name) < 0) {
            control->setGeometry(bounds);
            return;
        }
    control->setProperty("Left", bounds.x());
    control->setProperty("Top", bounds.y());
    control->setProperty("Width", bounds.width());
    control->setProperty("Height", bounds.height());
}

void scaleFontPixels(QFont& font, int numerator, int denominator)
{
    // pixelSize() is -1 for a font sized in points, which is left alone. The floor of 1 is needed
    // because Qt refuses a pixel size of 0.
    if (font.pixelSize() > 0 && denominator > 0)
        font.setPixelSize(std::max(1, mulDiv(font.pixelSize(), numerator, denominator)));
}

void alignControls(QWidget* host)
{
    // The recursion ends at a control that is not an AlignHost: nothing below it is aligned.
    auto* alignHost = dynamic_cast<AlignHost*>(host);
    if (!alignHost)
        return;
    // What is still free. The order of the passes matters: top and bottom take the full width,
    // left and right share the height between them, and the client gets what remains.
    QRect rest = alignHost->alignClientRect();
    const std::vector<QWidget*> controls = childControls(host);
    auto ofKind = [&](TAlign align, auto key) {
        std::vector<QWidget*> list;
        for (QWidget* c : controls)
            if (controlAlign(c) == align)
                list.push_back(c);
        // Controls with equal keys keep their child order, so repeating the layout does not swap
        // them.
        std::stable_sort(list.begin(), list.end(), [&](QWidget* a, QWidget* b) { return key(a) < key(b); });
        return list;
    };
    for (QWidget* c : ofKind(TAlign::alTop, [](QWidget* w) { return w->y(); })) {
        c->setGeometry(rest.left(), rest.top(), rest.width(), c->height());
        rest.setTop(rest.top() + c->height());
    }
    // The negated lower edge sorts the lowest control first, and it lands at the very bottom.
    for (QWidget* c : ofKind(TAlign::alBottom, [](QWidget* w) { return -(w->y() + w->height()); })) {
        // QRect::bottom() is the last row inside, hence the + 1: with rows 0 to 99 free, a control
        // 20 high goes to y = 80 and leaves rows 0 to 79.
        c->setGeometry(rest.left(), rest.bottom() + 1 - c->height(), rest.width(), c->height());
        rest.setBottom(rest.bottom() - c->height());
    }
    for (QWidget* c : ofKind(TAlign::alLeft, [](QWidget* w) { return w->x(); })) {
        c->setGeometry(rest.left(), rest.top(), c->width(), std::max(0, rest.height()));
        rest.setLeft(rest.left() + c->width());
    }
    for (QWidget* c : ofKind(TAlign::alRight, [](QWidget* w) { return -(w->x() + w->width()); })) {
        c->setGeometry(rest.right() + 1 - c->width(), rest.top(), c->width(), std::max(0, rest.height()));
        rest.setRight(rest.right() - c->width());
    }
    // Several client controls all get this same rectangle and overlap.
    for (QWidget* c : ofKind(TAlign::alClient, [](QWidget*) { return 0; }))
        c->setGeometry(rest.left(), rest.top(), std::max(0, rest.width()), std::max(0, rest.height()));
    // A hidden widget gets its resize event only when shown, so lay out the children now.
    for (QWidget* c : controls)
        alignControls(c);
}

namespace {

void collectInTabOrder(QWidget* parent, std::vector<QWidget*>& out)
{
    std::vector<QWidget*> controls = childControls(parent);
    std::stable_sort(controls.begin(), controls.end(),
                     [](QWidget* a, QWidget* b) { return controlTabOrder(a) < controlTabOrder(b); });
    for (QWidget* c : controls) {
        // A container comes directly before its own children, and they before its next sibling;
        // TabOrder therefore compares siblings only.
        out.push_back(c);
        collectInTabOrder(c, out);
    }
}

} // namespace

std::vector<QWidget*> controlsInTabOrder(QWidget* window)
{
    std::vector<QWidget*> out;
    collectInTabOrder(window, out);
    return out;
}

void applyTabOrder(QWidget* window)
{
    std::vector<QWidget*> stops;
    // A container that takes no Tab focus drops out here, but its children stay, as the list is
    // already flat.
    for (QWidget* c : controlsInTabOrder(window))
        if (c->focusPolicy() & Qt::TabFocus)
            stops.push_back(c);
    // The pairs must be linked from front to back, since each call places the second widget after
    // the first.
    for (size_t i = 1; i < stops.size(); ++i)
        QWidget::setTabOrder(stops[i - 1], stops[i]);
}

QColor colorFromVclName(const QVariant& value)
{
    const QString text = value.toString().trimmed();
    bool isNumber = false;
    uint bgr = 0;
    // Only text with a leading $ is read as hexadecimal; other text, even plain digits, is looked
    // up as a name.
    if (text.startsWith(QLatin1Char('$')))
        bgr = text.mid(1).toUInt(&isNumber, 16);
    else if (value.typeId() != QMetaType::QString)
        bgr = value.toUInt(&isNumber);
    // Red is in the lowest byte: $FF0000 gives pure blue. The bits above the lowest 24 are
    // ignored.
    if (isNumber)
        return QColor(int(bgr & 0xff), int((bgr >> 8) & 0xff), int((bgr >> 16) & 0xff));
    // Read at each call, so a colour returned earlier does not follow a later palette change.
    const QPalette palette = QApplication::palette();
    const struct { const char* name; QColor color; } names[] = {
        {"clBtnFace", palette.color(QPalette::Button)},
        {"clWindowText", palette.color(QPalette::WindowText)},
        {"clWindow", palette.color(QPalette::Base)},
        {"clBtnText", palette.color(QPalette::ButtonText)},
        {"clBtnHighlight", palette.color(QPalette::Light)},
        {"clBtnShadow", palette.color(QPalette::Dark)},
        {"clHighlight", palette.color(QPalette::Highlight)},
        {"clHighlightText", palette.color(QPalette::HighlightedText)},
        {"clBlack", QColor(Qt::black)},
        {"clWhite", QColor(Qt::white)},
    };
    for (const auto& n : names)
        if (text.compare(QLatin1String(n.name), Qt::CaseInsensitive) == 0)
            return n.color;
    return {};
}

// The result says whether the name is known, not whether the value changed anything: a zero height
// or an unknown colour still returns true.
bool applyNestedFontValue(QFont& font, QColor& color, const QByteArray& name, const QVariant& value)
{
    const QByteArray key = name.toLower();
    if (key == "height") {
        // A negative height is the character height without internal leading: Qt's pixel size.
        const int height = value.toInt();
        // The sign is dropped, so 13 and -13 both give 13 pixels; zero keeps the present size.
        if (height != 0)
            font.setPixelSize(std::abs(height));
        return true;
    }
    if (key == "name") {
        font.setFamilies({value.toString()});
        return true;
    }
    if (key == "style") {
        const QStringList items = value.toStringList();
        // The list is the whole style: what it does not name is switched off, and an empty list
        // clears all four.
        font.setBold(items.contains(QLatin1String("fsBold"), Qt::CaseInsensitive));
        font.setItalic(items.contains(QLatin1String("fsItalic"), Qt::CaseInsensitive));
        font.setUnderline(items.contains(QLatin1String("fsUnderline"), Qt::CaseInsensitive));
        font.setStrikeOut(items.contains(QLatin1String("fsStrikeOut"), Qt::CaseInsensitive));
        return true;
    }
    if (key == "color") {
        if (const QColor c = colorFromVclName(value); c.isValid())
            color = c;
        return true;
    }
    // Text is Unicode throughout; a character set chooses nothing here.
    return key == "charset";
}
