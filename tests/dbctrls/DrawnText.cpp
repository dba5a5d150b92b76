/*
 * Collects the text a widget paints by rendering it onto a paint device whose engine stores text
 * items and discards all other drawing. drawnTexts() makes one pass over the widget and returns
 * the items in painting order; drawnTextIn() then picks out those that belong to one rectangle.
 * Both must use the same coordinates, so a cell's visualRect goes with a rendering of the grid's
 * viewport.
 */
#include "DrawnText.h"

#include <QPaintDevice>
#include <QPaintEngine>
#include <QTransform>
#include <QWidget>
#include <algorithm>

namespace {
class RecordingEngine : public QPaintEngine {
public:
    // Claims every feature, so that the painter passes its state and text on instead of emulating
    // what an engine lacks.
    RecordingEngine() : QPaintEngine(QPaintEngine::AllFeatures) {}
    bool begin(QPaintDevice*) override { return true; }
    bool end() override { return true; }
    Type type() const override { return QPaintEngine::User; }
    void updateState(const QPaintEngineState& state) override
    {
        // The state carries only what has changed, so the last transform is kept for the text
        // items that follow.
        if (state.state() & DirtyTransform)
            transform_ = state.transform();
    }
    void drawTextItem(const QPointF& p, const QTextItem& item) override
    {
        // The point p is on the baseline, so the box starts one ascent above it: p (10, 20),
        // ascent 12, descent 3 and width 40 give a box at (10, 8), 40 wide and 15 high.
        const QRectF advance(p.x(), p.y() - item.ascent(), item.width(), item.ascent() + item.descent());
        texts.push_back({item.text(), transform_.mapRect(advance)});
    }
    void drawPixmap(const QRectF&, const QPixmap&, const QRectF&) override {}
    void drawImage(const QRectF&, const QImage&, const QRectF&, Qt::ImageConversionFlags) override {}
    void drawTiledPixmap(const QRectF&, const QPixmap&, const QPointF&) override {}
    void drawPath(const QPainterPath&) override {}
    void drawPolygon(const QPointF*, int, PolygonDrawMode) override {}
    void drawPolygon(const QPoint*, int, PolygonDrawMode) override {}
    void drawRects(const QRectF*, int) override {}
    void drawRects(const QRect*, int) override {}
    void drawLines(const QLineF*, int) override {}
    void drawLines(const QLine*, int) override {}
    void drawEllipse(const QRectF&) override {}
    void drawPoints(const QPointF*, int) override {}

    std::vector<DrawnText> texts;

private:
    QTransform transform_;
};

// A device of the widget's size and density, so that text is laid out as on the screen.
class RecordingDevice : public QPaintDevice {
public:
    explicit RecordingDevice(const QWidget* widget) : widget_(widget) {}
    QPaintEngine* paintEngine() const override { return &engine; }
    // Mutable because paintEngine() is const but has to return a pointer through which the engine
    // can be changed.
    mutable RecordingEngine engine;

protected:
    int metric(PaintDeviceMetric metric) const override
    {
        switch (metric) {
        case PdmWidth: return widget_->width();
        case PdmHeight: return widget_->height();
        case PdmWidthMM: return widget_->widthMM();
        case PdmHeightMM: return widget_->heightMM();
        case PdmDpiX: return widget_->logicalDpiX();
        case PdmDpiY: return widget_->logicalDpiY();
        case PdmPhysicalDpiX: return widget_->physicalDpiX();
        case PdmPhysicalDpiY: return widget_->physicalDpiY();
        case PdmDepth: return 32;
        case PdmNumColors: return INT_MAX;
        case PdmDevicePixelRatio: return 1;
        // The ratio 1.0 as a scaled integer, in agreement with the plain ratio above.
        case PdmDevicePixelRatioScaled: return int(QPaintDevice::devicePixelRatioFScale());
        default: return 0;
        }
    }

private:
    const QWidget* widget_;
};
} // namespace

std::vector<DrawnText> drawnTexts(QWidget* widget)
{
    RecordingDevice device(widget);
    // The empty region stands for the whole widget; the flags leave out the window background.
    widget->render(&device, QPoint(), QRegion(), QWidget::DrawChildren);
    return std::move(device.engine.texts);
}

DrawnText drawnTextIn(const std::vector<DrawnText>& texts, const QRect& cell)
{
    std::vector<DrawnText> inside;
    for (const DrawnText& t : texts)
        if (t.rect.center().y() >= cell.top() && t.rect.center().y() <= cell.bottom()
            && t.rect.right() > cell.left() && t.rect.left() < cell.right() + 1)
            inside.push_back(t);
    std::sort(inside.begin(), inside.end(), [](const DrawnText& a, const DrawnText& b) { return a.rect.left() < b.rect.left(); });
    // If no item matched, the result keeps an empty text and a null rectangle.
    DrawnText joined;
    for (const DrawnText& t : inside) {
        joined.text += t.text;
        joined.rect = joined.rect.isNull() ? t.rect : joined.rect.united(t.rect);
    }
    return joined;
}
