#pragma once
// A module description as text ("object Form1: TForm1 ... end") and its tree. The reader turns
// the text into the tree; the applier (DescriptionLoader.h) turns the tree into components.
//
// Values: integers (also negative), floats, 'strings' ('' is a quote, #13 a character code, parts
// joined by +), identifiers (True/False become bool; others, also dotted ones such as
// DataModul1.DataSource1, stay names), sets [a, b], string lists ('a' 'b'), and collections
// < item Prop = v ... end ... > of property maps.

#include <QByteArray>
#include <QString>
#include <QVariant>
#include <vector>

struct DescriptionValue {
    enum class Kind { Integer, Float, String, Boolean, Identifier, Set, StringList, Collection };
    Kind kind = Kind::Integer;
    // Integer: qlonglong; Float: double; String and Identifier: QString; Boolean: bool;
    // Set and StringList: QStringList; Collection: QVariantList of QVariantMap (item values as
    // the plain QVariant of their kind).
    QVariant value;
};

struct DescriptionProperty {
    QByteArray name;  // may be dotted: "Font.Height"
    DescriptionValue value;
    int line = 0;
};

struct DescriptionObject {
    QString name;
    QString className;
    int line = 0;
    std::vector<DescriptionProperty> properties;
    std::vector<DescriptionObject> children;
};

// Reads a description; a malformed text raises EReadError naming the line.
DescriptionObject readDescription(const QString& text);
