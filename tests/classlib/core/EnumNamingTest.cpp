// Two enumerations that need the same value names: the first keeps them
// unscoped, the second is scoped, and both stream and answer run-time type
// information with the bare names.
#include <gtest/gtest.h>

#include "classlib/core/Filer.h"
#include "classlib/core/TypInfo.h"

// Unscoped values land in the surrounding namespace, so a second unscoped enumeration with vaTop
// would not compile.
XMLT_ENUM(TCellVAlign, vaTop, vaMiddle, vaBottom)
XMLT_ENUM_CLASS(TBandVAlign, vaTop, vaMiddle, vaBottom, vaStretch)
XMLT_SET(TBandVAligns, TBandVAlign)

namespace {
class TAligned : public TComponent {
    XMLT_CLASS(TAligned, TComponent)
    explicit TAligned(TComponent* owner) : TComponent(owner) {}
    TCellVAlign Cell = vaTop;
    TBandVAlign Band = TBandVAlign::vaTop;
    TBandVAligns Allowed;
    XMLT_PUBLISHED;
};

// The text form lists the properties in the order they are published here. The defaults repeat the
// member initialisers and should change together with them.
void TAligned::Publish(TPublisher& p)
{
    p.Property("Cell", &TAligned::Cell).Default(vaTop);
    p.Property("Band", &TAligned::Band).Default(TBandVAlign::vaTop);
    p.Property("Allowed", &TAligned::Allowed);
}
} // namespace

TEST(EnumNaming, ScopedAndUnscopedValuesShareTheirNames)
{
    // The null pointer serves only to select the type information by its static type.
    const TTypeInfo* band = GetTypeInfo(static_cast<const TBandVAlign*>(nullptr));
    EXPECT_EQ(band->Name, "TBandVAlign");
    EXPECT_EQ(GetEnumName(band, static_cast<int>(TBandVAlign::vaStretch)), "vaStretch");
    EXPECT_EQ(GetEnumValue(band, "vaBottom"), static_cast<int>(TBandVAlign::vaBottom));
    const TTypeInfo* cell = GetTypeInfo(static_cast<const TCellVAlign*>(nullptr));
    EXPECT_EQ(GetEnumName(cell, vaBottom), "vaBottom");
    // vaStretch belongs only to the other enumeration, so -1 shows that the two name tables stay
    // separate.
    EXPECT_EQ(GetEnumValue(cell, "vaStretch"), -1);
}

TEST(EnumNaming, ScopedValuesStreamAsTheirBareNames)
{
    // Undone at the end of the test, so that the class does not stay registered for later tests.
    RegisterClass(TAligned::StaticClass());
    TAligned source(nullptr);
    source.SetName("A");
    // These values differ from those of a new TAligned, so the copy can match only if they were
    // really read.
    source.Cell = vaMiddle;
    source.Band = TBandVAlign::vaStretch;
    source.Allowed = {TBandVAlign::vaTop, TBandVAlign::vaBottom};
    String text = ComponentToText(&source);
    EXPECT_EQ(text, "object A: TAligned\r\n  Cell = vaMiddle\r\n  Band = vaStretch\r\n  Allowed = [vaTop, vaBottom]\r\nend\r\n");

    TAligned copy(nullptr);
    ReadComponentText(text, &copy);
    EXPECT_EQ(copy.Cell, vaMiddle);
    EXPECT_EQ(copy.Band, TBandVAlign::vaStretch);
    EXPECT_TRUE(copy.Allowed == source.Allowed);
    // An enumeration property is returned as its ordinal number, not as its name.
    EXPECT_EQ(GetPropValue(&copy, "Band"), Variant(static_cast<int>(TBandVAlign::vaStretch)));
    UnRegisterClass(TAligned::StaticClass());
}
