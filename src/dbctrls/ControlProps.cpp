/*
 * Turns loosely typed property values into Qt fonts and colours. applyFontValue changes one
 * attribute of the caller's font or colour per call and leaves the others alone, so nested values
 * can arrive in any order. It hands colours to vclColor, whose invalid QColor means "not
 * recognised".
 */
#include "dbctrls/ControlProps.h"

#include <QApplication>
#include <QPalette>
#include <QStringList>

// Tries a plain number first, then "$" hex, then a name. Numbers hold red in the lowest byte: 255
// gives red, while "$00FF0000" gives blue.
QColor vclColor(const QVariant& value)
{
    bool isNumber = false;
    const int number = value.toInt(&isNumber);
    QString text = value.toString().trimmed();
    if (!isNumber && text.startsWith(QLatin1Char('$'))) {
        const uint bgr = text.mid(1).toUInt(&isNumber, 16);
        if (!isNumber)
            return {};
        return QColor(int(bgr & 0xff), int((bgr >> 8) & 0xff), int((bgr >> 16) & 0xff));
    }
    if (isNumber)
        return QColor(number & 0xff, (number >> 8) & 0xff, (number >> 16) & 0xff);
    // Read on each call, so the named interface colours follow the application's palette at that
    // moment; a colour already returned does not change with it.
    const QPalette palette = QApplication::palette();
    struct Named {
        const char* name;
        QColor color;
    };
    const Named names[] = {
        {"clWindowText", palette.color(QPalette::WindowText)},
        {"clWindow", palette.color(QPalette::Base)},
        {"clBtnFace", palette.color(QPalette::Button)},
        {"clBtnText", palette.color(QPalette::ButtonText)},
        {"clHighlight", palette.color(QPalette::Highlight)},
        {"clHighlightText", palette.color(QPalette::HighlightedText)},
        {"clBlack", Qt::black},
        {"clWhite", Qt::white},
        {"clRed", QColor(Qt::red)},
        {"clNavy", QColor(0, 0, 0x80)},
        {"clGray", QColor(0x80, 0x80, 0x80)},
    };
    for (const Named& n : names)
        if (text.compare(QLatin1String(n.name), Qt::CaseInsensitive) == 0)
            return n.color;
    return {};
}

bool applyFontValue(QFont& font, QColor& color, const QByteArray& name, const QVariant& value)
{
    const QByteArray key = name.toLower();
    if (key == "height") {
        // A negative height is the character height without internal leading, in pixels: what
        // Qt calls the pixel size. A positive one includes the leading; the difference is small
        // enough at these sizes to take the same value.
        const int height = value.toInt();
        // Qt accepts only pixel sizes above zero, so a height of 0 keeps the present size. Both
        // -13 and 13 give 13 pixels.
        if (height != 0)
            font.setPixelSize(qAbs(height));
        return true;
    }
    if (key == "name") {
        font.setFamilies({value.toString()});
        return true;
    }
    if (key == "style") {
        // A set such as "[fsBold, fsItalic]"; empty means plain.
        QStringList items = value.toStringList();
        if (items.isEmpty())
            items = value.toString().remove(QLatin1Char('[')).remove(QLatin1Char(']')).split(QLatin1Char(','));
        // The value replaces the whole set: without clearing first, a style set earlier would
        // survive.
        font.setBold(false);
        font.setItalic(false);
        font.setUnderline(false);
        font.setStrikeOut(false);
        for (QString item : items) {
            item = item.trimmed().toLower();
            if (item == QLatin1String("fsbold"))
                font.setBold(true);
            else if (item == QLatin1String("fsitalic"))
                font.setItalic(true);
            else if (item == QLatin1String("fsunderline"))
                font.setUnderline(true);
            else if (item == QLatin1String("fsstrikeout"))
                font.setStrikeOut(true);
        }
        return true;
    }
    if (key == "color") {
        // An unrecognised colour keeps the old one yet still returns true, since false is reserved
        // for an unknown property name.
        if (const QColor c = vclColor(value); c.isValid())
            color = c;
        return true;
    }
    if (key == "charset")
        return true;  // text is Unicode throughout; the character set chooses nothing here
    return false;
}
