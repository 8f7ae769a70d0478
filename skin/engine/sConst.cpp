/*
 * Gives the skin library its start-up texts and shared globals. On start, each entry of a fixed
 * table is looked up in the program's string table, with the built-in English text as the
 * fallback. The result goes into a map by id and, for the named ones, into a global String as
 * well. SkinLibraryText reads the map, so both copies are filled only between the start function
 * and the finish function, which empties them again.
 */
#include "sConst.h"

#include <map>

#include "classlib/core/Units.h"
#include "classlib/core/WinApi.h"

String TextOk, TextCancel, TextHelp, TextRestore, TextMove, TextSize, TextMinimize, TextMaximize, TextClose,
    TextAvailableSkins, TextInternal, TextFrameAdapterPlace, TextInvalidDate, TextSelectDirectory, TextCreate,
    TextRootLabel;

const TsBackdrop EmptyBackdrop{nullptr, -99, 0, 0xFF00FF, false};
const Byte KeyColorBytes[4] = {0xFF, 0x00, 0xFF, 0x00};
int ScrollBarWidth = 16;
bool Wow64NoComposition = false;
std::uint32_t LastWindowStyle = 0;

// Indexed by the same kind number as ThirdKindNames, so a new kind needs an entry at the same
// position in both arrays and a higher ThirdKindCount. Only kind 1 starts with a class name; the
// others hold a single space.
const char* const DefaultThirdLists[ThirdKindCount] = {
    " ", "TButton", " ", " ", " ", " ", " ", " ", " ", " ", " ",
    " ", " ", " ", " ", " ", " ", " ", " ", " ", " "};
const char* const ThirdKindNames[ThirdKindCount] = {
    "Edit", "Button", "BitBtn", "CheckBox", "ComboBox", "Grid", "GroupBox", "ListView", "Panel", "TreeView",
    "wwEdit", "GridEh", "VirtualTree", "PageControl", "TabControl", "ToolBar", "StatusBar", "SpeedButton",
    "ScrollControl", "UpDownBtn", "ScrollBar"};

namespace {

// Texts without a string-table id of their own.
constexpr int kRootText = -1, kSkinDirText = -2, kSelectSkinText = -3, kSkinPreviewText = -4;

struct TextEntry {
    // Positive values are string-table ids. Negative ones serve only as map keys and never reach
    // the string table.
    int id;
    const char* text;
    // Null when the text has no global of its own and can be had only through SkinLibraryText.
    String* variable;
};

// In the order the library loads them.
const TextEntry kTexts[] = {
    {58992, "OK", &TextOk}, {58991, "Cancel", &TextCancel}, {58990, "&Help", &TextHelp},
    {58981, "Restore", &TextRestore}, {58980, "Move", &TextMove}, {58979, "Size", &TextSize},
    {58978, "Minimize", &TextMinimize}, {58977, "Maximize", &TextMaximize}, {58976, "Close", &TextClose},
    {58975, "Calculator", nullptr}, {58970, "File open", nullptr},
    {58964, "Available skins", &TextAvailableSkins}, {58963, "(internal)", &TextInternal},
    {58962, "Error setting %s.Count", nullptr},
    {58961, "Listbox (%s) style must be virtual in order to set Count", nullptr},
    {58960, "Add to custom colors set", nullptr}, {58959, "Define colors", nullptr},
    {58958, "Main palette :", nullptr}, {58957, "Additional colors :", nullptr}, {58956, "Color", nullptr},
    {58955, "Red :", nullptr}, {58954, "Green :", nullptr}, {58953, "Blue :", nullptr},
    {58952, "Decimal - ", nullptr}, {58951, "Hex - ", nullptr},
    {58950, "TsFrameAdapter adapter must be placed on the handled frame", &TextFrameAdapterPlace},
    {58949, "Hint Designer Form", nullptr}, {58948, "Preserved settings :", nullptr}, {58947, "Style :", nullptr},
    {58946, "Bevel width", nullptr}, {58945, "Blur", nullptr}, {58944, "Arrow length", nullptr},
    {58943, "Horiz. margin", nullptr}, {58942, "Vert. margin", nullptr}, {58941, "Corners radius", nullptr},
    {58940, "Max width", nullptr}, {58939, "Pause hide (ms)", nullptr}, {58938, "Percent", nullptr},
    {58937, "Offset", nullptr}, {58936, "Transparency", nullptr}, {58935, "No picture available", nullptr},
    {58934, "Font", nullptr}, {58933, "Texture", nullptr}, {58932, "Load from file", nullptr},
    {58931, "Save to file as...", nullptr}, {58930, "Color", nullptr}, {58929, "Top border", nullptr},
    {58928, "Bottom border", nullptr}, {58927, "Shadow", nullptr}, {58926, "Background", nullptr},
    {58925, "Gradient", nullptr}, {58924, "Preview of the future hint window", nullptr},
    {kRootText, "Root :", &TextRootLabel}, {58911, "Select directory", &TextSelectDirectory},
    {58910, "Create", &TextCreate}, {58923, "Invalid date", &TextInvalidDate},
    {kSkinDirText, "Directory with skins :", nullptr}, {kSelectSkinText, "Select skin", nullptr},
    {kSkinPreviewText, "Skin preview", nullptr},
};

// The map is a function-local static, so it is built on first use and does not depend on the order
// in which static objects of different units are constructed.
std::map<int, String>& LoadedTexts()
{
    static std::map<int, String> texts;
    return texts;
}

String LoadTableText(int id, const char* fallback)
{
    if (id > 0) {
        char buffer[512];
        // Reads from the executable's own resources. A missing entry gives length 0 and falls
        // through to the built-in text; a text longer than 511 characters is cut to fit the buffer
        // with its terminator.
        const int length = LoadStringA(GetModuleHandleA(nullptr), static_cast<UINT>(id), buffer, sizeof buffer);
        if (length > 0)
            return String(buffer, static_cast<std::size_t>(length));
    }
    return fallback;
}

void InitializeSkinConst()
{
    for (const TextEntry& entry : kTexts) {
        String text = LoadTableText(entry.id, entry.text);
        LoadedTexts()[entry.id] = text;
        if (entry.variable)
            *entry.variable = text;
    }
    ScrollBarWidth = GetSystemMetrics(SM_CXHSCROLL);
}

void FinalizeSkinConst()
{
    for (const TextEntry& entry : kTexts)
        if (entry.variable)
            entry.variable->clear();
    LoadedTexts().clear();
}

const TUnitRegistration registration("sConst", urSkin, &InitializeSkinConst, &FinalizeSkinConst);

} // namespace

String SkinLibraryText(int id)
{
    // Looks up with find because operator[] would add an empty entry for every unknown id. An
    // unknown id gives an empty String.
    const auto it = LoadedTexts().find(id);
    return it == LoadedTexts().end() ? String() : it->second;
}
