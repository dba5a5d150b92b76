#pragma once
// Helpers shared by the data-aware controls for the published properties a module description
// sets on a control: its place (Left, Top, Width, Height) and a font given as the VCL's nested
// values (Font.Name, Font.Height, Font.Style, Font.Color, Font.Charset).

#include <QByteArray>
#include <QColor>
#include <QFont>
#include <QVariant>

// Applies one nested font value ("Height", "Name", "Style", "Color", "Charset") to `font` and
// `color`; false when the name is not a font property.
bool applyFontValue(QFont& font, QColor& color, const QByteArray& name, const QVariant& value);
// A colour name of the VCL ("clWindowText", "clBtnFace", "$00FF0000") as a QColor; invalid when
// unknown.
QColor vclColor(const QVariant& value);
