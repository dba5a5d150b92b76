// The description reader, the applier, references by name across modules and the order in which
// owners destroy what they own.
#include "RtlTestComponents.h"

#include "rtl/Description.h"
#include "rtl/DescriptionLoader.h"
#include "rtl/Exception.h"
#include "rtl/Modules.h"

#include <gtest/gtest.h>
#include <memory>
#include <string>

namespace {

// Takes component descriptions written as text through reading and applying. readDescription turns
// the text into a tree of objects and properties that remember their lines; applyModuleDescription
// creates the described components on a module, sets their properties and events, and binds
// references between components. Faults in the text surface as EReadError with a message that
// opens with the line number. Class registration, the destruction log and the pending references
// are shared by all tests in the process, so the fixture registers the classes and empties the log
// before each test, and the reference tests compare counts with a starting value.
class DescriptionTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        registerRtlTestClasses();
        destructionLog().clear();
    }
};

using Kind = DescriptionValue::Kind;

} // namespace

TEST_F(DescriptionTest, ReadsNestedObjectsAndEveryValueKind)
{
    const QString text = QStringLiteral(
        "object Module1: TTestModule\n"
        "  Height = 328\n"
        "  object Gadget1: TGadget\n"
        "    Number = -11\n"
        "    Ratio = 1.5\n"
        "    Text = 'It''s' + #13#10 +\n"
        "      'next'#33\n"
        "    Flag = True\n"
        "    Mode = mdFast\n"
        "    Link = Other.Gadget2\n"
        "    Options = [ixUnique, ixDescending]\n"
        "    Font.Style = []\n"
        "    Lines.Strings = (\n"
        "      'user_name=sysdba'\n"
        "      'b')\n"
        "    Items = <\n"
        "      item\n"
        "        Name = 'PK'\n"
        "        Options = [ixUnique]\n"
        "      end\n"
        "      item\n"
        "        Name = 'IDX'\n"
        "      end>\n"
        "    object Inner: TGadget\n"
        "    end\n"
        "  end\n"
        "end\n");
    const DescriptionObject root = readDescription(text);
    EXPECT_EQ(root.name, "Module1");
    EXPECT_EQ(root.className, "TTestModule");
    ASSERT_EQ(root.properties.size(), 1u);
    ASSERT_EQ(root.children.size(), 1u);
    const DescriptionObject& g = root.children[0];
    EXPECT_EQ(g.line, 3);
    ASSERT_EQ(g.children.size(), 1u);
    EXPECT_EQ(g.children[0].name, "Inner");

    struct Expected { const char* name; Kind kind; QVariant value; int line; };
    const Expected expected[] = {
        {"Number", Kind::Integer, qlonglong(-11), 4},
        {"Ratio", Kind::Float, 1.5, 5},
        {"Text", Kind::String, QStringLiteral("It's\r\nnext!"), 6},
        {"Flag", Kind::Boolean, true, 8},
        {"Mode", Kind::Identifier, QStringLiteral("mdFast"), 9},
        {"Link", Kind::Identifier, QStringLiteral("Other.Gadget2"), 10},
        {"Options", Kind::Set, QStringList{"ixUnique", "ixDescending"}, 11},
        {"Font.Style", Kind::Set, QStringList{}, 12},
        {"Lines.Strings", Kind::StringList, QStringList{"user_name=sysdba", "b"}, 13},
    };
    // The extra property is Items, checked after the loop because its value is a nested list. The
    // size must be asserted first, since the loop indexes by position and back() needs an element.
    ASSERT_EQ(g.properties.size(), std::size(expected) + 1);
    for (size_t i = 0; i < std::size(expected); ++i) {
        SCOPED_TRACE(expected[i].name);
        EXPECT_EQ(g.properties[i].name, expected[i].name);
        EXPECT_EQ(g.properties[i].value.kind, expected[i].kind);
        EXPECT_EQ(g.properties[i].value.value, expected[i].value);
        EXPECT_EQ(g.properties[i].line, expected[i].line);
    }
    const DescriptionProperty& items = g.properties.back();
    EXPECT_EQ(items.value.kind, Kind::Collection);
    // Each item becomes a map from property name to plain value; unlike the properties of an
    // object, its entries carry no kind or line.
    const QVariantList list = items.value.value.toList();
    ASSERT_EQ(list.size(), 2);
    EXPECT_EQ(list[0].toMap().value("Name"), QStringLiteral("PK"));
    EXPECT_EQ(list[0].toMap().value("Options"), QStringList{"ixUnique"});
    EXPECT_EQ(list[1].toMap().value("Name"), QStringLiteral("IDX"));
}

namespace {
// One nesting level per line after the first.
std::string nestedText(const char* first, const char* level, int levels)
{
    std::string text = first;
    for (int i = 1; i <= levels; ++i)
        text += level;
    return text;
}
} // namespace

TEST_F(DescriptionTest, MalformedTextNamesTheLine)
{
    // Nested 50000 levels deep (a stack overflow once): refused at level 101, on line 101.
    const std::string deepObjects = nestedText("object A: TGadget\n", "object B: TGadget\n", 50000);
    const std::string deepItems = nestedText("object A: TGadget\n", "Items = <item\n", 50000);
    struct Case { const char* text; int line; };
    const Case cases[] = {
        {"object A: TGadget\n  Number = \nend\n", 3},              // value missing: 'end' found
        {"object A: TGadget\n  Number 5\nend\n", 2},               // '=' missing
        {"object A TGadget\nend\n", 1},                            // ':' missing
        {"object A: TGadget\n  Text = 'open\nend\n", 2},           // unterminated string
        {"object A: TGadget\n  Number = 1\n", 2},                  // 'end' missing
        {"object A: TGadget\n  Options = [a b]\nend\n", 2},        // ',' missing in a set
        {"object A: TGadget\n  Text = 'a' +\n  end\n", 3},         // nothing after '+'
        {"object A: TGadget\n\n  Items = <\n    thing\n  >\nend\n", 4}, // 'item' expected
        {"thing A: TGadget\nend\n", 1},                            // 'object' expected
        {"object A: TGadget\nend\nend\n", 3},                      // text after the end
        {"", 1},
        {deepObjects.c_str(), 101},
        {deepItems.c_str(), 101},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        try {
            readDescription(QString::fromLatin1(c.text));
            ADD_FAILURE() << "no error";
        } catch (const EReadError& e) {
            EXPECT_TRUE(e.message().startsWith(QStringLiteral("Line %1:").arg(c.line))) << e.message().toStdString();
        }
    }
}

TEST_F(DescriptionTest, AnUnexpectedCharacterIsNamedWhole)
{
    // U+1F600, two UTF-16 units: the message once held only the first, half a character.
    try {
        // The blank after \x80 also ends the escape; a hex escape takes in every hex digit that
        // follows, so an A placed directly behind it would change the character.
        readDescription(QString::fromUtf8("\xF0\x9F\x98\x80 A: TGadget\nend\n"));
        ADD_FAILURE() << "no error";
    } catch (const EReadError& e) {
        EXPECT_EQ(e.message(), QString::fromUtf8("Line 1: 'object' expected but '\xF0\x9F\x98\x80' found"));
    }
}

TEST_F(DescriptionTest, AppliesPropertiesEventsAndPublishedFields)
{
    TTestModule module;
    // Link names Gadget2 before that component is described, and OnFire gives its handler in lower
    // case; both must still be bound.
    applyModuleDescription(&module, QStringLiteral(
        "object Module1: TTestModule\n"
        "  Height = 328\n"
        "  object Gadget1: TGadget\n"
        "    Number = -11\n"
        "    Text = 'abc'\n"
        "    Flag = True\n"
        "    Ratio = 2.5\n"
        "    Mode = mdSlow\n"
        "    Options = [ixUnique]\n"
        "    Lines.Strings = ('user_name=sysdba')\n"
        "    Items = <item Name = 'PK' end>\n"
        "    Font.Height = -14\n"
        "    Link = Gadget2\n"
        "    OnFire = gadget1fire\n"
        "  end\n"
        "  object Gadget2: TGadget\n"
        "  end\n"
        "end\n"));
    EXPECT_EQ(module.name(), "Module1");
    EXPECT_EQ(module.height, 328);
    ASSERT_EQ(module.components().size(), 2u);
    // Components are listed in the order they are described, so index 0 is Gadget1 and index 1 is
    // Gadget2.
    auto* g1 = dynamic_cast<Gadget*>(module.components()[0]);
    auto* g2 = dynamic_cast<Gadget*>(module.components()[1]);
    ASSERT_TRUE(g1 && g2);
    // The module's member of the same name as the component receives its pointer.
    EXPECT_EQ(module.Gadget1, g1);
    EXPECT_EQ(g1->name(), "Gadget1");
    EXPECT_EQ(g1->number, -11);
    EXPECT_EQ(g1->text, "abc");
    EXPECT_TRUE(g1->flag);
    EXPECT_EQ(g1->ratio, 2.5);
    EXPECT_EQ(g1->mode, Gadget::mdSlow);
    EXPECT_EQ(g1->options, QStringList{"ixUnique"});
    EXPECT_EQ(g1->lines, QStringList{"user_name=sysdba"});
    ASSERT_EQ(g1->items.size(), 1);
    EXPECT_EQ(g1->items[0].toMap().value("Name"), QStringLiteral("PK"));
    // A dotted name can be stored whole, as Font.Height is here, while Lines.Strings fills the
    // lines member directly.
    EXPECT_EQ(g1->nested.value("Font.Height"), qlonglong(-14));
    // A reference to a component described later is bound once the whole description is read.
    EXPECT_EQ(g1->link, g2);
    // The loaded call comes exactly once for each component, and not once per property.
    EXPECT_EQ(g1->loadedCalls, 1);
    EXPECT_EQ(g2->loadedCalls, 1);
    ASSERT_TRUE(g1->onFire);
    // Calling the event shows that it is tied to this very module: the gadget passed in must turn
    // up in the module's own fired list.
    g1->onFire(g2);
    ASSERT_EQ(module.fired.size(), 1);
    EXPECT_EQ(module.fired[0], g2);
}

TEST_F(DescriptionTest, ApplyErrorsNameTheLine)
{
    struct Case { const char* body; const char* message; };
    const Case cases[] = {
        {"  object G: TNoSuchClass\n  end\n", "Line 2: Class TNoSuchClass not found"},
        {"  object G: TGadget\n    Colour = 1\n  end\n", "Line 3: Error reading G.Colour: Property Colour does not exist"},
        {"  object G: TGadget\n    Mode = mdWarp\n  end\n", "Line 3: Error reading G.Mode: Invalid property value"},
        {"  object G: TGadget\n    Mode = 7\n  end\n", "Line 3: Error reading G.Mode: Invalid property value"},
        {"  object G: TGadget\n    Mode = -2147483648\n  end\n", "Line 3: Error reading G.Mode: Invalid property value"},
        {"  object G: TGadget\n    Number = 'x'\n  end\n", "Line 3: Error reading G.Number: Invalid property value"},
        {"  object G: TGadget\n    OnFire = Missing\n  end\n", "Line 3: Error reading G.OnFire: Method Missing not found"},
        {"  object G: TGadget\n    OnBlink = Gadget1Fire\n  end\n", "Line 3: Error reading G.OnBlink: Property OnBlink does not exist"},
        {"  object G: TGadget\n    Link = 5\n  end\n", "Line 3: Error reading G.Link: Invalid property value"},
        {"  object G: TGadget\n  end\n  object g: TGadget\n  end\n", "Line 4: A component named g already exists"},
        {"  object G: TGadget\n    Limit = -1\n  end\n", "Line 3: Error reading G.Limit: -1 is not a valid limit"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body);
        // A new module for each row: almost every row adds a component named G, and one left from
        // an earlier row would cause a name clash in place of the expected error.
        TTestModule module;
        try {
            applyModuleDescription(&module, QStringLiteral("object M: TTestModule\n") + QString::fromLatin1(c.body) + "end\n");
            ADD_FAILURE() << "no error";
        } catch (const EReadError& e) {
            EXPECT_EQ(e.message().toStdString(), c.message);
        }
    }
}

TEST_F(DescriptionTest, ModuleWithoutDescriptionIsNotFound)
{
    TTestModule module;
    try {
        // The description is looked up by the module's class name, which the message repeats; a
        // missing one raises EResNotFound and not EReadError, as no text was read at all.
        loadModuleDescription(&module);
        ADD_FAILURE() << "no error";
    } catch (const EResNotFound& e) {
        EXPECT_EQ(e.message(), "Resource TTestModule not found");
    }
}

TEST_F(DescriptionTest, ReferencesAcrossModulesWaitForTheTargetModule)
{
    const QString formText = QStringLiteral(
        "object Form1: TOtherModule\n"
        "  object Gadget1: TGadget\n"
        "    Link = DATAMODUL1.Gadget2\n"
        "  end\n"
        "  object Gadget3: TGadget\n"
        "    Link = DataModul1.Missing\n"
        "  end\n"
        "end\n");
    const QString dataText = QStringLiteral(
        "object DataModul1: TTestModule\n"
        "  object Gadget2: TGadget\n"
        "  end\n"
        "end\n");
    // The count covers the whole process, so the test compares with this starting value and not
    // with zero.
    const int before = pendingReferenceCount();
    auto form = std::make_unique<TOtherModule>(nullptr, ModuleKind::Window);
    // No module named DataModul1 exists yet, so both links have to wait. One is spelt DATAMODUL1
    // and must still find its target later.
    applyModuleDescription(form.get(), formText);
    auto* g1 = dynamic_cast<Gadget*>(form->components()[0]);
    auto* g3 = dynamic_cast<Gadget*>(form->components()[1]);
    EXPECT_EQ(g1->link, nullptr);
    EXPECT_EQ(pendingReferenceCount(), before + 2);

    // A stand-in value that the binding must overwrite with null: the path does not resolve.
    g3->link = g1;
    auto data = std::make_unique<TTestModule>(nullptr, ModuleKind::DataModule);
    // Applying the target module settles everything that waits for its name. The count falls by
    // two, because a path that does not resolve is set to null and dropped, not kept for another
    // try.
    applyModuleDescription(data.get(), dataText);
    EXPECT_EQ(g1->link, data->components()[0]);
    EXPECT_EQ(g3->link, nullptr);
    EXPECT_EQ(pendingReferenceCount(), before);
}

TEST_F(DescriptionTest, TargetModuleLookedUpAmongWindowsFirst)
{
    // A data module and a window of the same name: the window wins whatever the order.
    auto data = std::make_unique<TTestModule>(nullptr, ModuleKind::DataModule);
    applyModuleDescription(data.get(), QStringLiteral("object Shared: TTestModule\n object Gadget2: TGadget\n end\nend\n"));
    // Created second and named in another case, yet it must win over the data module. Both hold a
    // Gadget2, so the link would resolve either way and only the preference decides which one it
    // gets.
    auto window = std::make_unique<TOtherModule>(nullptr, ModuleKind::Window);
    applyModuleDescription(window.get(), QStringLiteral("object shared: TOtherModule\n object Gadget2: TGadget\n end\nend\n"));
    auto user = std::make_unique<TTestModule>(nullptr, ModuleKind::DataModule);
    applyModuleDescription(user.get(), QStringLiteral("object User: TTestModule\n object G: TGadget\n Link = Shared.Gadget2\n end\nend\n"));
    // Both candidates exist when the user module is applied, so the link is bound at once, without
    // a second module being loaded.
    EXPECT_EQ(dynamic_cast<Gadget*>(user->components()[0])->link, window->components()[0]);
}

TEST_F(DescriptionTest, DestroyedModuleDropsItsPendingReferences)
{
    const int before = pendingReferenceCount();
    {
        TOtherModule form(nullptr, ModuleKind::Window);
        // Nothing is named Later9 yet, so the reference stays pending until the form goes out of
        // scope.
        applyModuleDescription(&form, QStringLiteral("object Form9: TOtherModule\n object G: TGadget\n Link = Later9.G2\n end\nend\n"));
        EXPECT_EQ(pendingReferenceCount(), before + 1);
    }
    EXPECT_EQ(pendingReferenceCount(), before);
    // Creating the target now touches nothing that is gone (the sanitizer build would see it).
    TTestModule later;
    // This is the name the dropped reference was waiting for; had it survived, binding it here
    // would write into the destroyed gadget.
    applyModuleDescription(&later, QStringLiteral("object Later9: TTestModule\n object G2: TGadget\n end\nend\n"));
    EXPECT_EQ(pendingReferenceCount(), before);
}

TEST_F(DescriptionTest, OwnerDestroysInReverseCreationOrder)
{
    {
        TTestModule owner;
        owner.setName(QStringLiteral("Owner"));
        for (const char* name : {"A", "B", "C"}) {
            // The owner passed to the constructor takes charge of the gadget, so nothing here
            // deletes B or C.
            auto* g = new Gadget(&owner);
            g->setName(QString::fromLatin1(name));
        }
        // Index 1 is B only while A is still in the list, so this has to come before the early
        // delete.
        auto* inner = new Gadget(owner.components()[1]);
        inner->setName(QStringLiteral("B1"));
        delete owner.components()[0];  // an early delete leaves the owner's list
        EXPECT_EQ(owner.components().size(), 2u);
    }
    // A goes first through the early delete, which leaves B and C. The owner then destroys the
    // last created, C, before B; B in turn destroys its own B1 before it is logged itself, and the
    // owner comes last.
    EXPECT_EQ(destructionLog(), (QStringList{"A", "C", "B1", "B", "Owner"}));
}
