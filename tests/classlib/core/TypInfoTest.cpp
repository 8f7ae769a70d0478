/*
 * Exercises reading and writing object properties by name, through the information that classes
 * register about themselves. A small chain of component classes ties each property name to a field
 * or to accessors in Publish, some with a default or a stored rule. The tests look these entries
 * up, push values through the generic routines as Variant, text, ordinal or raw method pair, and
 * check the result against the object's own accessors. Event handlers are resolved by name against
 * the form that owns the component. Each test builds its own objects, so the tests do not depend
 * on their order.
 */
#include <gtest/gtest.h>

#include <functional>

#include "classlib/core/Component.h"
#include "classlib/core/Exceptions.h"
#include "classlib/core/TypInfo.h"

// Declaration order fixes the numbers used in the tests: taLeft is 0, taCenter 1, taRight 2. In a
// set each value is one bit, so tsBold is 1, tsItalic 2, tsUnderline 4 and tsStrikeOut 8.
// Reordering the values breaks the expected ordinals and masks.
XMLT_ENUM(TTestAlign, taLeft, taCenter, taRight)
XMLT_ENUM(TTestStyle, tsBold, tsItalic, tsUnderline, tsStrikeOut)
XMLT_SET(TTestStyles, TTestStyle)

namespace {
class TTestFont : public TPersistent {
    XMLT_CLASS(TTestFont, TPersistent)
    int Size = 8;
};

// Shares only TPersistent with TTestFont, so it is an object of the wrong class for the Font
// property.
class TTestOther : public TPersistent {
    XMLT_CLASS(TTestOther, TPersistent)
};

class TTestBase : public TComponent {
    XMLT_CLASS(TTestBase, TComponent)
    explicit TTestBase(TComponent* owner) : TComponent(owner) {}
    int Width() const { return width_; }
    void SetWidth(int w) { width_ = w; }
    XMLT_PUBLISHED;

private:
    int width_ = 0;
};

// Width gets no default here on purpose of the checks below: HasDefault must be false for this
// class and become true only where a descendant republishes the property.
void TTestBase::Publish(TPublisher& p) { p.Property("Width", &TTestBase::Width, &TTestBase::SetWidth); }

// One published property of every kind.
class TTestControl : public TTestBase {
    XMLT_CLASS(TTestControl, TTestBase)
    explicit TTestControl(TComponent* owner) : TTestBase(owner) {}

    TTestAlign Align() const { return align_; }
    void SetAlign(TTestAlign a) { align_ = a; }
    const TTestStyles& Style() const { return style_; }
    void SetStyle(const TTestStyles& s) { style_ = s; }
    TTestFont* Font() const { return font_; }
    // Keeps the bare pointer without copying or taking ownership, so the font must outlive its use
    // through the control.
    void SetFont(TTestFont* f) { font_ = f; }
    int Count() const { return 7; }
    // Evaluated against the live object, so the answer changes as soon as Caption is filled.
    bool IsCaptionStored() const { return !Caption.empty(); }

    // These public fields are published by member pointer, without accessors, which covers the
    // second way of binding a property beside getter and setter pairs.
    Int64 Big = 0;
    char Hot = 0;
    wchar_t Wide = 0;
    double Ratio = 0;
    String Caption;
    WideString Hint;
    Variant Value;
    bool Visible = true;
    TNotifyEvent OnClick;
    XMLT_PUBLISHED;

private:
    // Matches the default declared in Publish; the two are separate statements and have to be kept
    // in step.
    TTestAlign align_ = taLeft;
    TTestStyles style_;
    TTestFont* font_ = nullptr;
};

// The order of these calls is the order GetPropList must report, so a property added or moved here
// also changes the expected list in the first test.
void TTestControl::Publish(TPublisher& p)
{
    p.Property("Align", &TTestControl::Align, &TTestControl::SetAlign).Default(taLeft);
    p.Property("Style", &TTestControl::Style, &TTestControl::SetStyle).Default(TTestStyles{});
    p.Property("Big", &TTestControl::Big);
    p.Property("Hot", &TTestControl::Hot);
    p.Property("Wide", &TTestControl::Wide);
    p.Property("Ratio", &TTestControl::Ratio);
    p.Property("Caption", &TTestControl::Caption).Stored(&TTestControl::IsCaptionStored);
    p.Property("Hint", &TTestControl::Hint);
    p.Property("Value", &TTestControl::Value);
    p.Property("Font", &TTestControl::Font, &TTestControl::SetFont);
    p.Property("Visible", &TTestControl::Visible).Default(true);
    // A getter without a setter makes the property read-only: Writable() is false and a write
    // raises an exception.
    p.Property("Count", &TTestControl::Count);
    p.Property("OnClick", &TTestControl::OnClick);
}

// Republishes an inherited property with another default.
class TTestWide : public TTestControl {
    XMLT_CLASS(TTestWide, TTestControl)
    explicit TTestWide(TComponent* owner) : TTestControl(owner) {}
    XMLT_PUBLISHED;
};

void TTestWide::Publish(TPublisher& p) { p.Property("Width", &TTestWide::Width, &TTestWide::SetWidth).Default(100); }

// A form publishing its handlers so that readers can bind them by name.
class TTestForm : public TComponent {
    XMLT_CLASS(TTestForm, TComponent)
    explicit TTestForm(TComponent* owner) : TComponent(owner) {}
    int clicks = 0;
    TObject* lastSender = nullptr;
    void Button2Click(TObject* sender) { ++clicks; lastSender = sender; }
    // Takes an int instead of a TObject*, so its signature does not fit TNotifyEvent; the event
    // test relies on that mismatch.
    void Resized(int) {}
    XMLT_PUBLISHED;
};

void TTestForm::Publish(TPublisher& p)
{
    p.Method("Button2Click", &TTestForm::Button2Click);
    p.Method("Resized", &TTestForm::Resized);
}

std::vector<String> Names(const TPropList& list)
{
    std::vector<String> names;
    for (const TPropInfo* p : list)
        names.push_back(p->Name);
    return names;
}

// Turns a raised Exception into its text so that it can be compared in one line. If nothing is
// thrown, the fixed text returned at the end fails the comparison; exceptions of other types pass
// through to the test framework.
String MessageOf(const std::function<void()>& f)
{
    try {
        f();
    } catch (const Exception& e) {
        return e.Message;
    }
    return "(no exception)";
}
} // namespace

TEST(TypInfo, PropertiesInDeclarationOrderAncestorsFirst)
{
    // Name and Tag come from TComponent, Width from TTestBase, and the rest from TTestControl.
    std::vector<String> expected = {"Name", "Tag", "Width", "Align", "Style", "Big", "Hot", "Wide", "Ratio",
                                    "Caption", "Hint", "Value", "Font", "Visible", "Count", "OnClick"};
    EXPECT_EQ(Names(GetPropList(TTestControl::StaticClass())), expected);
    // A republished property keeps its place and takes the new default.
    EXPECT_EQ(Names(GetPropList(TTestWide::StaticClass())), expected);
    const TPropInfo* width = GetPropInfo(TTestWide::StaticClass(), "Width");
    EXPECT_TRUE(width->HasDefault);
    EXPECT_EQ(width->DefaultValue, 100);
    // The entry found through the descendant belongs to the class that republished it, while the
    // entry of TTestBase stays without a default.
    EXPECT_EQ(width->Owner, TTestWide::StaticClass());
    EXPECT_FALSE(GetPropInfo(TTestBase::StaticClass(), "Width")->HasDefault);

    // The kind filter drops entries but keeps the remaining ones in declaration order.
    EXPECT_EQ(Names(GetPropList(TTestControl::StaticClass(), {tkClass, tkMethod})),
              std::vector<String>({"Font", "OnClick"}));
}

TEST(TypInfo, LookupIgnoresCaseAndUnknownNamesNameThemselves)
{
    TTestControl c(nullptr);
    // Compares the returned pointers, so both spellings must lead to the very same entry.
    EXPECT_EQ(GetPropInfo(&c, "caption"), GetPropInfo(&c, "CAPTION"));
    EXPECT_TRUE(IsPublishedProp(&c, "onclick"));
    EXPECT_FALSE(IsPublishedProp(&c, "Colour"));
    // GetObjectProp answers an unknown name with null, whereas the Variant routines below raise an
    // exception.
    EXPECT_EQ(GetObjectProp(&c, "Colour"), nullptr);
    EXPECT_EQ(MessageOf([&] { GetPropValue(&c, "Colour"); }), "Property Colour does not exist");
    EXPECT_EQ(MessageOf([&] { SetPropValue(&c, "Colour", 1); }), "Property Colour does not exist");
}

TEST(TypInfo, KindsAndTypeNames)
{
    struct Case {
        const char* name;
        TTypeKind kind;
        const char* typeName;
    } cases[] = {
        {"Tag", tkInt64, "Int64"},      {"Width", tkInteger, "Integer"},  {"Align", tkEnumeration, "TTestAlign"},
        {"Style", tkSet, "TTestStyles"}, {"Hot", tkChar, "Char"},          {"Wide", tkWChar, "WideChar"},
        {"Ratio", tkFloat, "Double"},   {"Caption", tkLString, "String"}, {"Hint", tkWString, "WideString"},
        {"Value", tkVariant, "Variant"}, {"Font", tkClass, "TTestFont"},  {"Visible", tkEnumeration, "Boolean"},
        {"OnClick", tkMethod, "TMethod"},
    };
    TTestControl c(nullptr);
    for (const Case& k : cases) {
        const TPropInfo* info = FindPropInfo(&c, k.name);
        EXPECT_EQ(info->Kind(), k.kind) << k.name;
        EXPECT_EQ(info->PropType->Name, k.typeName) << k.name;
    }
    // A set's type information leads on to that of its elements, which is where the value names
    // come from.
    EXPECT_EQ(GetPropInfo(&c, "Style")->PropType->CompType->Name, "TTestStyle");
    EXPECT_EQ(GetObjectPropClass(GetPropInfo(&c, "Font")), TTestFont::StaticClass());
}

TEST(TypInfo, EveryKindRoundTripsThroughVariant)
{
    struct Case {
        const char* name;
        Variant written;
        // Differs from the written value where the property has its own form: enumerations and
        // sets read back as numbers, characters as codes. The unsigned char cast in the "Ж" row
        // keeps a byte above 0x7F from turning negative.
        Variant read;
    } cases[] = {
        {"Width", 640, 640},
        {"Tag", Variant(static_cast<long long>(1) << 40), Variant(static_cast<long long>(1) << 40)},
        {"Big", Variant(-5000000000LL), Variant(-5000000000LL)},
        {"Align", 2, 2},
        {"Align", "taCenter", 1},     // by value name, any case below
        {"Align", "TARIGHT", 2},
        {"Align", "1", 1},            // a number given as text
        {"Style", 5, 5},
        {"Style", "[tsItalic,tsStrikeOut]", 10},
        {"Hot", "Ж", static_cast<int>(static_cast<unsigned char>('Ж'))},
        {"Hot", 65, 65},
        {"Wide", L"Ж", 0x0416},
        {"Ratio", 10.5, 10.5},
        {"Caption", "Сумма", "Сумма"},
        {"Hint", L"Подсказка", L"Подсказка"},
        {"Hint", "Текст", L"Текст"}, // converted through the code page
        {"Value", 3.25, 3.25},
        {"Value", "текст", "текст"},
        {"Visible", false, false},
        {"Visible", "True", true},
    };
    // One control serves all the rows, so the last row for a property decides the state checked
    // after the loop: Align ends at 1, Style at 2 + 8 = 10.
    TTestControl c(nullptr);
    for (const Case& k : cases) {
        SetPropValue(&c, k.name, k.written);
        Variant got = GetPropValue(&c, k.name);
        // The type is checked beside the value, so an equal value delivered in another Variant
        // type still fails.
        EXPECT_EQ(VarType(got), VarType(k.read)) << k.name << " " << VarToStr(k.written);
        EXPECT_TRUE(got == k.read) << k.name << ": " << VarToStr(got) << " instead of " << VarToStr(k.read);
    }
    EXPECT_EQ(c.Align(), taCenter);
    EXPECT_TRUE(c.Style() == (TTestStyles{tsItalic, tsStrikeOut}));
    EXPECT_EQ(c.Caption, "Сумма");
    EXPECT_EQ(c.Hint, L"Текст");
}

TEST(TypInfo, BadValuesAndReadOnlyPropertiesAreRefused)
{
    TTestControl c(nullptr);
    // Moves Align off its initial taLeft, so that a refused write which reset the property would
    // be noticed.
    c.SetAlign(taCenter);
    EXPECT_EQ(MessageOf([&] { SetPropValue(&c, "Align", "taNowhere"); }), "Invalid property value");
    EXPECT_EQ(MessageOf([&] { SetPropValue(&c, "Align", 3); }), "Invalid property value");
    EXPECT_EQ(c.Align(), taCenter);
    EXPECT_EQ(MessageOf([&] { SetPropValue(&c, "Style", "[tsBold,tsShadow]"); }),
              "Invalid property element: tsShadow");
    // Four elements fill bits 0 to 3, so 15 is the largest valid mask and 16 sets a bit with no
    // element.
    EXPECT_EQ(MessageOf([&] { SetPropValue(&c, "Style", 16); }), "Invalid property value");
    EXPECT_EQ(MessageOf([&] { SetPropValue(&c, "Count", 1); }), "Property Count is read-only");
    EXPECT_EQ(GetPropValue(&c, "Count").AsInteger(), 7);
    EXPECT_FALSE(GetPropInfo(&c, "Count")->Writable());
    // The typed getter does not convert: asked for a float from a string property, it names the
    // actual kind in the message.
    EXPECT_EQ(MessageOf([&] { GetFloatProp(&c, GetPropInfo(&c, "Caption")); }), "Invalid property type: tkLString");
}

TEST(TypInfo, ObjectPropertiesTravelAsReferences)
{
    TTestControl c(nullptr);
    TTestFont font;
    SetPropValue(&c, "Font", Variant::FromObject(&font));
    EXPECT_EQ(c.Font(), &font);
    EXPECT_EQ(GetPropValue(&c, "Font").AsObject(), &font);
    EXPECT_EQ(GetObjectProp(&c, "font"), &font);
    // As an ordinal, an object property is the address of the object.
    EXPECT_EQ(GetOrdProp(&c, "Font"), static_cast<Int64>(reinterpret_cast<NativeInt>(&font)));

    TTestOther other;
    EXPECT_EQ(MessageOf([&] { SetPropValue(&c, "Font", Variant::FromObject(&other)); }), "Invalid property value");
    // The class is checked before the setter runs, so the earlier reference survives the refusal.
    EXPECT_EQ(c.Font(), &font);
    SetPropValue(&c, "Font", Variant::Null());
    EXPECT_EQ(c.Font(), nullptr);
}

TEST(TypInfo, EnumerationAndSetNames)
{
    // The null pointer only carries the type that selects the overload; no TTestAlign value is
    // needed.
    const TTypeInfo* align = GetTypeInfo(static_cast<const TTestAlign*>(nullptr));
    EXPECT_EQ(GetEnumName(align, 2), "taRight");
    EXPECT_EQ(GetEnumName(align, 3), "");
    EXPECT_EQ(GetEnumValue(align, "TACENTER"), 1);
    EXPECT_EQ(GetEnumValue(align, "taNowhere"), -1);
    EXPECT_EQ(GetEnumValue(BooleanTypeInfo(), "true"), 1);

    const TPropInfo* style = GetPropInfo(TTestControl::StaticClass(), "Style");
    struct Case {
        Int64 mask;
        const char* plain;
        const char* bracketed;
    } cases[] = {{0, "", "[]"}, {1, "tsBold", "[tsBold]"}, {0b1011, "tsBold,tsItalic,tsStrikeOut", "[tsBold,tsItalic,tsStrikeOut]"}};
    // Each mask is checked in both directions. For 0b1011, bits 0, 1 and 3 give tsBold, tsItalic
    // and tsStrikeOut, and parsing accepts the list with or without brackets.
    for (const Case& k : cases) {
        EXPECT_EQ(SetToString(style, k.mask, false), k.plain);
        EXPECT_EQ(SetToString(style, k.mask, true), k.bracketed);
        EXPECT_EQ(StringToSet(style, k.plain), k.mask);
        EXPECT_EQ(StringToSet(style, k.bracketed), k.mask);
    }
    // Blanks, letter case and order do not matter: tsItalic 2 plus tsBold 1 gives 3.
    EXPECT_EQ(StringToSet(style, " [ tsitalic , TSBOLD ] "), 3);

    TTestControl c(nullptr);
    SetSetProp(&c, style, "[tsUnderline]");
    EXPECT_EQ(GetSetProp(&c, style, true), "[tsUnderline]");
    SetEnumProp(&c, GetPropInfo(&c, "Align"), "taRight");
    EXPECT_EQ(GetEnumProp(&c, GetPropInfo(&c, "Align")), "taRight");
}

TEST(TypInfo, StoredRulesAndDefaults)
{
    TTestControl c(nullptr);
    const TPropInfo* name = GetPropInfo(&c, "Name");
    const TPropInfo* caption = GetPropInfo(&c, "Caption");
    const TPropInfo* visible = GetPropInfo(&c, "Visible");
    const TPropInfo* width = GetPropInfo(&c, "Width");
    EXPECT_FALSE(IsStoredProp(&c, name));
    EXPECT_FALSE(IsStoredProp(&c, caption));
    c.Caption = "x";
    EXPECT_TRUE(IsStoredProp(&c, caption));

    EXPECT_TRUE(IsDefaultPropValue(&c, visible));
    c.Visible = false;
    EXPECT_FALSE(IsDefaultPropValue(&c, visible));
    // Width is still 0 here, yet without a declared default no value counts as the default one.
    EXPECT_FALSE(IsDefaultPropValue(&c, width)) << "a property without a default is always written";
    EXPECT_TRUE(IsDefaultPropValue(&c, GetPropInfo(&c, "Tag")));
}

TEST(TypInfo, EventsBindByNameCompareAndClear)
{
    TTestForm form(nullptr);
    auto* button = new TTestControl(&form);
    const TPropInfo* onClick = GetPropInfo(button, "OnClick");

    // A reader binds the handler name to the form's published method.
    SetPropValue(button, "OnClick", "button2click");
    // The form was passed as the button's owner, and that is the link through which the bare
    // method name finds its object. Reading the event back gives the published spelling, not the
    // one written.
    ASSERT_TRUE(button->OnClick);
    EXPECT_EQ(button->OnClick, TNotifyEvent(&form, &TTestForm::Button2Click));
    button->OnClick(button);
    EXPECT_EQ(form.clicks, 1);
    EXPECT_EQ(form.lastSender, button);
    EXPECT_EQ(GetPropValue(button, "OnClick").AsString(), "Button2Click");

    // Copied to another component through the raw method pair.
    TTestControl other(nullptr);
    // The pair carries the target object as well as the code, so it can be assigned to a component
    // that has no owner to resolve a name against.
    TRawMethod m = GetMethodProp(button, onClick);
    EXPECT_EQ(m.Data, &form);
    SetMethodProp(&other, onClick, m);
    EXPECT_EQ(other.OnClick, button->OnClick);

    // An empty name clears the event, and a cleared event counts as its default value.
    SetPropValue(button, "OnClick", "");
    EXPECT_FALSE(button->OnClick);
    EXPECT_EQ(GetPropValue(button, "OnClick").AsString(), "");
    EXPECT_TRUE(IsDefaultPropValue(button, onClick));

    EXPECT_EQ(MessageOf([&] { SetPropValue(button, "OnClick", "Button3Click"); }), "Method Button3Click does not exist");
    // A method of another signature never lands in the event.
    EXPECT_EQ(MessageOf([&] { SetMethodPropByName(button, onClick, &form, "Resized"); }), "Incompatible types");
    EXPECT_FALSE(button->OnClick);
    // Resized is found by name, in any case, which shows that the refusal above came from its
    // signature and not from a failed lookup.
    EXPECT_NE(form.MethodAddress("RESIZED"), nullptr);
    EXPECT_EQ(form.MethodAddress("Missing"), nullptr);
}
