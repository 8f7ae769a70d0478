// The skin library's program resources: its texts come from the string
// table linked into the program (not from the built-in fallbacks), and the
// built-in shadow pictures are PNG resources that the library's reader takes.
#include <gtest/gtest.h>

#include <memory>

#include "classlib/core/Streams.h"
#include "classlib/core/WinApi.h"
#include "skin/engine/sConst.h"
#include "skin/engine/vxPNG.h"

TEST(SkinResources, EveryTextIsInTheStringTable)
{
    const struct {
        int id;
        const char* text;
        const String* variable;
    } cases[] = {
        {58992, "OK", &TextOk}, {58991, "Cancel", &TextCancel}, {58990, "&Help", &TextHelp},
        {58981, "Restore", &TextRestore}, {58976, "Close", &TextClose},
        {58964, "Available skins", &TextAvailableSkins}, {58963, "(internal)", &TextInternal},
        {58950, "TsFrameAdapter adapter must be placed on the handled frame", &TextFrameAdapterPlace},
        {58923, "Invalid date", &TextInvalidDate}, {58911, "Select directory", &TextSelectDirectory},
        {58910, "Create", &TextCreate}, {58962, "Error setting %s.Count", nullptr},
        {58924, "Preview of the future hint window", nullptr},
    };
    for (const auto& c : cases) {
        char buffer[256] = {};
        const int length = LoadStringA(GetModuleHandleA(nullptr), static_cast<UINT>(c.id), buffer, sizeof buffer);
        EXPECT_EQ(String(c.text), String(buffer, length > 0 ? length : 0)) << "string-table entry " << c.id;
        EXPECT_EQ(String(c.text), SkinLibraryText(c.id)) << c.id;
        if (c.variable) {
            EXPECT_EQ(String(c.text), *c.variable) << c.id;
        }
    }
    // The whole range the library uses, no more.
    int present = 0;
    for (int id = 58900; id < 59000; ++id) {
        char buffer[8];
        present += LoadStringA(GetModuleHandleA(nullptr), static_cast<UINT>(id), buffer, sizeof buffer) > 0;
    }
    EXPECT_EQ(55, present);
}

TEST(SkinResources, ShadowPicturesArePngResources)
{
    for (const char* name : {"vxSHDA", "vxSHDI"}) {
        TResourceStream stream(reinterpret_cast<NativeUInt>(GetModuleHandleA(nullptr)), name, MAKEINTRESOURCEA(10));
        auto png = std::make_unique<TPNGGraphic>();
        png->LoadFromStream(&stream);
        EXPECT_EQ(32, png->Width()) << name;
        EXPECT_EQ(32, png->Height()) << name;
        EXPECT_TRUE(png->Info().HasAlpha) << name;
    }
}
