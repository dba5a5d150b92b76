#pragma once
// What a widget really draws as text: the widget is rendered through a paint engine that keeps
// every text item the painter hands it (the text and where its advance lies, in the widget's
// coordinates) and draws nothing. It sees what the style and the delegates made of a value, after
// any eliding, which no model or option value shows.

#include <QRectF>
#include <QString>
#include <vector>

class QWidget;

struct DrawnText {
    QString text;
    QRectF rect;  // from the pen position over the text's advance, ascent to descent
};

std::vector<DrawnText> drawnTexts(QWidget* widget);

// The text items drawn over `cell` (on its line, and reaching into it), joined in their order from left to right (a line may come in
// several items, e.g. when a glyph comes from a fallback font), and the rectangle they span.
DrawnText drawnTextIn(const std::vector<DrawnText>& texts, const QRect& cell);
