// The skin manager: loading the demo skin from a folder, a pack and a
// stored skin, applying, switching and removing it and the broadcasts that
// carry each change to forms and controls; loads that fail; the version
// notice; the hooks it installs; the skin editor's record; its settings in
// a form text.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <memory>

#include "classlib/controls/Forms.h"
#include "classlib/controls/StdCtrls.h"
#include "classlib/core/ByteOrder.h"
#include "classlib/core/Filer.h"
#include "classlib/core/StringList.h"
#include "classlib/core/Streams.h"
#include "classlib/core/WinApi.h"
#include "skin/engine/sMessages.h"
#include "skin/engine/sSkinEffects.h"
#include "skin/engine/sSkinHooks.h"
#include "skin/engine/sSkinManager.h"
#include "skin/engine/sStoredSkins.h"
#include "skin/engine/sStyleSimply.h"
#include "skin/forms/sSkinProvider.h"
#include "tests/classlib/controls/Driver.h"
#include "tests/skin/engine/SkinMaker.h"

#include <psapi.h>
#include <zlib.h>

namespace {

// A skinned window as far as the broadcasts go: it says it is handled and
// counts each sub-command that names the manager it expects.
class Probe : public TCustomControl {
public:
    explicit Probe(TComponent* owner) : TCustomControl(owner) {}
    std::map<Word, int> seen;
    NativeInt lastLParam = 0;

protected:
    void WndProc(TMessage& m) override
    {
        if (m.Msg != SkinCommandMessage) {
            TCustomControl::WndProc(m);
            return;
        }
        ++seen[SkinSubCommand(m.WParam)];
        lastLParam = m.LParam;
        if (SkinSubCommand(m.WParam) == SKC_ISHANDLED)
            m.Result = 1;
    }
};

class RepaintCounter : public TForm {
    XMLT_CLASS(RepaintCounter, TForm)
public:
    explicit RepaintCounter(TComponent* owner) : TForm(owner) {}
    int repaints = 0;

protected:
    void WndProc(TMessage& m) override
    {
        if (m.Msg == SkinCommandMessage && SkinSubCommand(m.WParam) == SKC_REPAINT)
            ++repaints;
        TForm::WndProc(m);
    }
};

Integer ButtonColour(TsSkinManager* m)
{
    const Integer i = m->GetSkinIndex("BUTTON");
    return i < 0 ? -1 : m->Sections[static_cast<std::size_t>(i)].Color;
}

// A BMP of 8-bit run-length codes claiming width x height pixels that holds
// only the end-of-bitmap code: 1,080 bytes whatever it claims.
String ClaimingBmp(Integer width, Integer height)
{
    String bytes(14 + 40 + 1024 + 2, '\0');
    auto* p = reinterpret_cast<Byte*>(bytes.data());
    p[0] = 'B';
    p[1] = 'M';
    PutLE32(p + 2, static_cast<Cardinal>(bytes.size()));
    PutLE32(p + 10, 14 + 40 + 1024);
    PutLE32(p + 14, 40);
    PutLE32(p + 18, static_cast<Cardinal>(width));
    PutLE32(p + 22, static_cast<Cardinal>(height));
    PutLE16(p + 26, 1);
    PutLE16(p + 28, 8);
    PutLE32(p + 30, BI_RLE8);
    PutLE32(p + 34, 2);
    p[bytes.size() - 1] = 1;
    return bytes;
}

String PngChunkOf(const char* type, const String& data)
{
    Byte length[4];
    PutBE32(length, static_cast<Cardinal>(data.size()));
    const String body = type + data;
    Byte crc[4];
    PutBE32(crc, static_cast<Cardinal>(crc32(0, reinterpret_cast<const Bytef*>(body.data()),
                                             static_cast<uInt>(body.size()))));
    return String(reinterpret_cast<char*>(length), 4) + body + String(reinterpret_cast<char*>(crc), 4);
}

// A grey PNG claiming width x height pixels whose data ends after a few rows.
String ClaimingPng(Cardinal width, Cardinal height)
{
    Byte header[13] = {};
    PutBE32(header, width);
    PutBE32(header + 4, height);
    header[8] = 8;
    return "\x89PNG\r\n\x1A\n" + PngChunkOf("IHDR", String(reinterpret_cast<char*>(header), 13)) +
           PngChunkOf("IDAT", ZlibBytes(String(16, '\0'))) + PngChunkOf("IEND", "");
}

Int64 PeakMemory()
{
    PROCESS_MEMORY_COUNTERS counters{};
    counters.cb = sizeof counters;
    GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof counters);
    return static_cast<Int64>(counters.PeakPagefileUsage);
}

class SkinManagerTest : public testing::Test {
protected:
    void SetUp() override
    {
        dir = MakeTempFolder("mgr");
        MakeFolderSkin(dir + "\\Demo", DemoSkin());
        MakeFolderSkin(dir + "\\Second", SecondSkin());
        WriteFileBytes(dir + "\\Packed.vdz", PackBytes(DemoSkin()));
        const String pack = PackBytes(DemoSkin());
        WriteFileBytes(dir + "\\Short.vdz", CutShort(pack));
        WriteFileBytes(dir + "\\Alien.vdz", "PK\3\4 not a skin at all");
        // A fixed-column number that is no number stops the load half-way.
        MakeFolderSkin(dir + "\\Damaged", DamagedSkin(SkinDamage::BadNumber));
        // Damage found in the wild: a number of 100,000 digits, a state
        // count that wraps to -1 when narrowed, an empty options text, an
        // image that is no image.
        const String demo = OptionsOf(DemoSkin());
        const auto withGlobal = [&](const String& line) {
            String text = demo;
            text.insert(text.find("[GLOBALINFO]\r\n") + 14, line);
            return text;
        };
        MakeFolderSkin(dir + "\\Long", WithOptions(DemoSkin(), withGlobal("SHADOW1BLUR=" + String(100000, '7') + "\r\n")));
        MakeFolderSkin(dir + "\\Wrapped",
                       WithOptions(DemoSkin(), demo + "[ZZMASK]\r\nBORDERSMASK=MASTER# (0,0,12,12) (1,2147483647,2,1)\r\n"));
        MakeFolderSkin(dir + "\\Empty", WithOptions(DemoSkin(), ""));
        SkinEntries broken = WithOptions(DemoSkin(), demo + "[ZZIMAGE]\r\nGLYPHMASK=!BROKEN.PNG!1!0!0\r\n");
        broken.emplace_back("BROKEN.PNG", String("\x89PNG\r\n\x1A\n") + String(40, 'z'));
        MakeFolderSkin(dir + "\\BadImage", broken);
        // An options text written in UTF-16: every other byte a zero.
        String wide("\xFF\xFE", 2);
        for (const char c : demo)
            wide += String(1, c) + '\0';
        MakeFolderSkin(dir + "\\Utf16", WithOptions(DemoSkin(), wide));
        form = TCustomForm::Create<TForm>(Application);
        form->SetBounds(10, 10, 200, 120);
        probe = new Probe(form);
        probe->SetParent(form);
        probe->SetBounds(5, 5, 50, 20);
        form->Handle();
    }
    void TearDown() override
    {
        if (manager)
            manager->Free();
        delete form;
        RemoveFolder(dir);
    }

    TsSkinManager* NewManager()
    {
        manager = New<TsSkinManager>(nullptr);
        manager->SetSkinDirectory(dir);
        return manager;
    }
    int Seen(Word sub) { return probe->seen[sub]; }
    // The text of the error box the next step shows, pressed away.
    static void ExpectBox(String& text)
    {
        driver::Until([&text] {
            HWND box = driver::FindThreadWindow("#32770");
            if (!box)
                return false;
            char buffer[512] = {};
            GetDlgItemTextA(box, 0xFFFF, buffer, sizeof buffer);
            text = buffer;
            PostMessageA(box, WM_COMMAND, IDOK, 0);
            return true;
        });
    }

    String dir;
    TForm* form = nullptr;
    Probe* probe = nullptr;
    TsSkinManager* manager = nullptr;
};

} // namespace

TEST_F(SkinManagerTest, LoadsFromFolderPackAndStoredSkin)
{
    NewManager();
    auto* stored = static_cast<TsStoredSkin*>(manager->InternalSkins()->Add());
    stored->SetName("Inside");
    const String pack = PackBytes(SecondSkin());
    stored->PackData()->Write(pack.data(), static_cast<Int64>(pack.size()));

    const struct {
        const char* name;
        bool packed;
        bool second; // the second skin's colours
    } cases[] = {{"Demo", false, false}, {"Packed", true, false}, {"PACKED.VDZ", true, false},
                 {"Inside", true, true}};
    Integer demoColour = -1;
    int applied = 0;
    for (const auto& c : cases) {
        manager->SetSkinName(c.name);
        ++applied;
        EXPECT_EQ(c.packed, manager->FromPackedFile) << c.name;
        EXPECT_TRUE(manager->LoadedSkin()->IsActive) << c.name;
        EXPECT_GE(manager->GetSkinIndex("BUTTON"), 0) << c.name;
        if (demoColour < 0)
            demoColour = ButtonColour(manager);
        EXPECT_EQ(c.second, ButtonColour(manager) != demoColour) << c.name;
        EXPECT_EQ("7.6", manager->GetSkinInfo()) << c.name;
        EXPECT_EQ(applied, Seen(SKC_APPLYSKIN)) << c.name << ": one broadcast per change";
        EXPECT_EQ(reinterpret_cast<NativeInt>(manager), probe->lastLParam);
        if (String(c.name) == "PACKED.VDZ") {
            EXPECT_EQ("PACKED", manager->SkinName()) << "the extension is taken off";
        }
    }
}

TEST_F(SkinManagerTest, SwitchesAndDeactivatesWithOneBroadcastEach)
{
    NewManager();
    int before = 0, after = 0, activated = 0, deactivated = 0;
    struct Counter {
        int* n;
        void Hit(TObject*) { ++*n; }
    } b{&before}, a{&after}, on{&activated}, off{&deactivated};
    manager->OnBeforeChange = TNotifyEvent(&b, &Counter::Hit);
    manager->OnAfterChange = TNotifyEvent(&a, &Counter::Hit);
    manager->OnActivate = TNotifyEvent(&on, &Counter::Hit);
    manager->OnDeactivate = TNotifyEvent(&off, &Counter::Hit);

    manager->SetSkinName("Demo");
    const Integer demoColour = ButtonColour(manager);
    manager->SetSkinName("Second");
    EXPECT_EQ(2, Seen(SKC_APPLYSKIN));
    EXPECT_EQ(2, Seen(SKC_REFRESH)) << "each applied skin is repainted once";
    EXPECT_EQ(2, Seen(SKC_STOPFADING));
    EXPECT_NE(demoColour, ButtonColour(manager));
    EXPECT_EQ(2, before);
    EXPECT_EQ(2, after);
    EXPECT_EQ(2, activated);

    manager->SetActive(false);
    EXPECT_EQ(1, Seen(SKC_REMOVESKIN));
    EXPECT_EQ(1, deactivated) << "the deactivation event, not the activation one";
    EXPECT_EQ(2, activated);
    EXPECT_FALSE(manager->LoadedSkin()->IsActive);
    EXPECT_TRUE(manager->Sections.empty());
    EXPECT_TRUE(manager->Masks.empty());

    // Setting the name while inactive only stores it.
    manager->SetSkinName("Demo");
    EXPECT_EQ(2, Seen(SKC_APPLYSKIN));
    manager->SetActive(true);
    EXPECT_EQ(3, Seen(SKC_APPLYSKIN));
    EXPECT_GE(manager->GetSkinIndex("BUTTON"), 0);

    // Freed while applied: the skin leaves every window first.
    manager->Free();
    manager = nullptr;
    EXPECT_EQ(2, Seen(SKC_REMOVESKIN));
    EXPECT_EQ(2, deactivated);
}

TEST_F(SkinManagerTest, FailedLoadKeepsTheSkinInUseAndSaysWhy)
{
    NewManager();
    manager->SetSkinName("Second");
    const Integer secondColour = ButtonColour(manager);
    const std::size_t sections = manager->Sections.size();
    const struct {
        const char* name;
        const char* inMessage;
    } cases[] = {
        {"Missing", "не найден"},
        {"Short", "повреждён: запись \"TEXLARGE.JPG\" обрывается"},
        {"Alien", "Загруженные данные не являются упакованным файлом скина"},
        {"Damaged", "Раздел [BROKEN], ключ BORDERSMASK: в значении \"^00x0 0000 0096 0048 0006 0006 0... (48 "
                    "знаков)\" знаки 2-5 (\"00x0\") не целое число"},
        {"Utf16", "\\x00"},
        {"Long", "ключ SHADOW1BLUR: значение \"77777777777777777777777777777777... (100000 знаков)\""},
        {"Wrapped", "Раздел [ZZMASK], ключ BORDERSMASK"},
        {"Empty", "Options.dat пуст"},
        {"BadImage", "Изображение \"BROKEN.PNG\": файл повреждён"},
    };
    for (const auto& c : cases) {
        String shown;
        ExpectBox(shown);
        manager->SetSkinName(c.name);
        EXPECT_FALSE(shown.empty()) << c.name << ": no message";
        EXPECT_NE(String::npos, shown.find(c.inMessage)) << c.name << ": " << shown;
        EXPECT_LT(shown.size(), 300u) << c.name << ": a message a person can read";
        for (const char* english : {"Stream read error", "data error", "Invalid", "error", "not a valid"})
            EXPECT_EQ(String::npos, shown.find(english)) << c.name << ": " << shown;
        EXPECT_NE(String::npos, shown.find(String("\"") + c.name + "\"")) << "the message names the skin: " << shown;
        EXPECT_EQ("Second", manager->SkinName()) << c.name;
        EXPECT_TRUE(manager->Active()) << c.name;
        EXPECT_TRUE(manager->LoadedSkin()->IsActive) << c.name;
        EXPECT_EQ(sections, manager->Sections.size()) << c.name;
        EXPECT_EQ(secondColour, ButtonColour(manager)) << c.name;
        EXPECT_EQ(1, Seen(SKC_APPLYSKIN)) << c.name << ": nothing was applied again";
        EXPECT_EQ(nullptr, manager->CurrentSkinIni);
        EXPECT_EQ(nullptr, manager->CurrentPack);
    }
}

// With extended borders and the skin-change animation, a change covers the
// skinned forms before it loads; one that fails must let them paint again.
TEST_F(SkinManagerTest, AFailedLoadUncoversTheSkinnedForms)
{
    NewManager();
    manager->SetExtendedBorders(true);
    ASSERT_TRUE(manager->GetExtendedBorders()) << "layered windows are needed for the covers";
    manager->AnimEffects()->SkinChanging()->SetActive(true);
    manager->SetSkinName("Demo");
    auto* provider = New<TsSkinProvider>(form);
    form->Show();
    ASSERT_TRUE(provider->Skinned());
    for (const char* name : {"Missing", "Alien", "Damaged"}) {
        String shown;
        ExpectBox(shown);
        manager->SetSkinName(name);
        EXPECT_FALSE(shown.empty()) << name;
        EXPECT_FALSE(provider->Animating()) << name << ": the form would paint nothing";
        EXPECT_FALSE(SkinChangeAnimating) << name << ": skinned edits would skip their frames";
        EXPECT_EQ("Demo", manager->SkinName()) << name;
        EXPECT_TRUE(provider->Skinned()) << name;
    }
    // A change that succeeds afterwards still animates and ends.
    manager->SetSkinName("Second");
    EXPECT_FALSE(provider->Animating());
    EXPECT_FALSE(SkinChangeAnimating);
    form->Hide();
}

TEST_F(SkinManagerTest, PacksThatUnpackPastTheirBoundsAreRefusedBeforeTheyAreRead)
{
    // Small packs that inflate a thousandfold: an options text of line
    // breaks, an image of zeros, and images each within their bound that
    // together pass the pack's.
    const String demo = OptionsOf(DemoSkin());
    WriteFileBytes(dir + "\\Lines.vdz", PackBytes(WithOptions(DemoSkin(), demo + String(10 << 20, '\n'))));
    SkinEntries huge = DemoSkin();
    huge.emplace_back("HUGE.BMP", String(80 << 20, '\0'));
    WriteFileBytes(dir + "\\Huge.vdz", PackBytes(huge));
    huge.pop_back();
    {
        const String zeros = ZlibBytes(String(60 << 20, '\0'));
        String many = PackBytes(huge);
        many[4] = static_cast<char>(huge.size() + 5);
        for (char n = '1'; n <= '5'; ++n)
            many += String("\x08\0\0\0BIG", 7) + n + ".BMP" + String("\0\0\xC0\x03", 4) + zeros;
        WriteFileBytes(dir + "\\Many.vdz", many);
    }
    NewManager();
    manager->SetSkinName("Second");
    const struct {
        const char* name;
        const char* inMessage;
    } cases[] = {
        {"Lines", "запись \"Options.dat\" распаковывается в 10 МБ, больше допустимых 1 МБ"},
        {"Huge", "запись \"HUGE.BMP\" распаковывается в 80 МБ, больше допустимых 64 МБ"},
        {"Many", "записи распаковываются больше чем в 256 МБ"},
    };
    for (const auto& c : cases) {
        PROCESS_MEMORY_COUNTERS before{};
        before.cb = sizeof before;
        GetProcessMemoryInfo(GetCurrentProcess(), &before, sizeof before);
        String shown;
        ExpectBox(shown);
        manager->SetSkinName(c.name);
        PROCESS_MEMORY_COUNTERS after{};
        after.cb = sizeof after;
        GetProcessMemoryInfo(GetCurrentProcess(), &after, sizeof after);
        EXPECT_NE(String::npos, shown.find(c.inMessage)) << c.name << ": " << shown;
        EXPECT_EQ("Second", manager->SkinName()) << c.name;
        // The platform's peak may even come out a page lower the second time.
        const Int64 grown = static_cast<Int64>(after.PeakPagefileUsage) - static_cast<Int64>(before.PeakPagefileUsage);
        EXPECT_LT(grown, Int64(32) << 20) << c.name << ": memory grew by " << (grown >> 20) << " MB";
    }
    // A pack holding none of the images its options name is no skin.
    SkinEntries optionsOnly = DemoSkin();
    optionsOnly.erase(std::remove_if(optionsOnly.begin(), optionsOnly.end(),
                                     [](const auto& entry) { return entry.first != "Options.dat"; }),
                      optionsOnly.end());
    ASSERT_EQ(optionsOnly.size(), 1u);
    WriteFileBytes(dir + "\\Bare.vdz", PackBytes(optionsOnly));
    {
        String shown;
        ExpectBox(shown);
        manager->SetSkinName("Bare");
        EXPECT_NE(String::npos, shown.find("нет ни одного изображения")) << shown;
        EXPECT_EQ("Second", manager->SkinName());
    }
    // Blank lines within the bound cost nothing and load.
    WriteFileBytes(dir + "\\Blank.vdz", PackBytes(WithOptions(DemoSkin(), demo + String(900000, '\n'))));
    manager->SetSkinName("Blank");
    EXPECT_EQ("Blank", manager->SkinName());
    EXPECT_GE(manager->GetSkinIndex("BUTTON"), 0);
}

// Small files that claim huge pictures, images that are devices or the
// options text, an options file of megabytes: each is refused by its name
// before it is read or decoded, and the skin in use stays.
TEST_F(SkinManagerTest, HostileImagesAndOptionsAreRefusedByNameBeforeTheyAreRead)
{
    const String demo = OptionsOf(DemoSkin());
    const auto replaced = [&](const String& from, const String& to) {
        String text = demo;
        text.replace(text.find(from), from.size(), to);
        return text;
    };
    const auto withImage = [](SkinEntries entries, const String& name, const String& bytes) {
        for (auto& [entry, data] : entries)
            if (entry == name)
                data = bytes;
        return entries;
    };
    SkinEntries twoBig = WithOptions(DemoSkin(), demo + "[ZZBIG1]\r\nBORDERSMASK=BIG1.BMP\r\n"
                                                        "[ZZBIG2]\r\nBORDERSMASK=BIG2.BMP\r\n");
    twoBig.emplace_back("BIG1.BMP", ClaimingBmp(4096, 4096));
    twoBig.emplace_back("BIG2.BMP", ClaimingBmp(4096, 4096));
    SkinEntries longPng = WithOptions(DemoSkin(), demo + "[ZZLONG]\r\nGLYPHMASK=!LONG.PNG!1!0!0\r\n");
    longPng.emplace_back("LONG.PNG", ClaimingPng(1, 16777217));
    MakeFolderSkin(dir + "\\HugeMaster", withImage(DemoSkin(), "MASTER.BMP", ClaimingBmp(4100, 4100)));
    MakeFolderSkin(dir + "\\LongPng", longPng);
    MakeFolderSkin(dir + "\\TwoBig", twoBig);
    // Z: is the root of the host's file system under Wine.
    MakeFolderSkin(dir + "\\HostDevice", WithOptions(DemoSkin(), replaced("MASTERBITMAP=MASTER.BMP",
                                                                             "MASTERBITMAP=Z:\\dev\\zero")));
    MakeFolderSkin(dir + "\\NulImage", WithOptions(DemoSkin(), demo + "[ZZDEV]\r\nGLYPHMASK=!NUL.PNG!1!0!0\r\n"));
    WriteFileBytes(dir + "\\OptionsMaster.vdz", PackBytes(WithOptions(DemoSkin(), replaced("MASTERBITMAP=MASTER.BMP",
                                                                                           "MASTERBITMAP=OPTIONS.DAT"))));
    MakeFolderSkin(dir + "\\BlankLines", WithOptions(DemoSkin(), demo + String(2 << 20, '\n')));
    // Files of many megabytes past what they hold (sparse, so they cost no
    // disk): an image file past any image's bound, a pack file past a pack's.
    const auto growTo = [](const String& file, Int64 size) {
        HANDLE h = CreateFileA(file.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
        ASSERT_NE(h, INVALID_HANDLE_VALUE) << file;
        LARGE_INTEGER at{};
        at.QuadPart = size;
        EXPECT_TRUE(SetFilePointerEx(h, at, nullptr, FILE_BEGIN) && SetEndOfFile(h)) << file;
        CloseHandle(h);
    };
    MakeFolderSkin(dir + "\\PaddedMaster", DemoSkin());
    growTo(dir + "\\PaddedMaster\\MASTER.BMP", Int64(70) << 20);
    WriteFileBytes(dir + "\\Padded.vdz", PackBytes(DemoSkin()));
    growTo(dir + "\\Padded.vdz", Int64(300) << 20);
    NewManager();
    manager->SetSkinName("Second");
    const struct {
        const char* name;
        const char* inMessage;
        bool small; // refused before anything large is decoded
    } cases[] = {
        {"HugeMaster", "Изображение \"MASTER.BMP\": 4100 x 4100 точек, больше допустимых 16777216 точек", true},
        {"LongPng", "Изображение \"LONG.PNG\": 1 x 16777217 точек, больше допустимых", true},
        {"TwoBig", "Изображение \"BIG2.BMP\": вместе с прочитанными до него изображения скина больше допустимых "
                   "33554432 точек",
         false},
        {"HostDevice", "Изображение \"Z:\\dev\\zero\": это имя устройства, а не файла", true},
        {"NulImage", "Изображение \"NUL.PNG\": это имя устройства, а не файла", true},
        {"OptionsMaster", "Изображение \"OPTIONS.DAT\": это текст настроек скина, а не изображение", true},
        {"BlankLines", "Options.dat\" занимает 20", true},
        {"PaddedMaster", "Изображение \"MASTER.BMP\": файл больше 65 МБ, такое изображение не загружается", true},
        {"Padded", "больше 273 МБ: такой скин не загружается", true},
    };
    for (const auto& c : cases) {
        const Int64 before = PeakMemory();
        String shown;
        ExpectBox(shown);
        manager->SetSkinName(c.name);
        EXPECT_NE(String::npos, shown.find(c.inMessage)) << c.name << ": " << shown;
        EXPECT_EQ("Second", manager->SkinName()) << c.name;
        EXPECT_TRUE(manager->LoadedSkin()->IsActive) << c.name;
        const Int64 grown = PeakMemory() - before;
        if (c.small) {
            EXPECT_LT(grown, Int64(32) << 20) << c.name << ": memory grew by " << (grown >> 20) << " MB";
        }
    }
    // Blank lines within the bound cost nothing and load from a folder too.
    MakeFolderSkin(dir + "\\FewBlankLines", WithOptions(DemoSkin(), demo + String(900000, '\n')));
    manager->SetSkinName("FewBlankLines");
    EXPECT_EQ("FewBlankLines", manager->SkinName());
    EXPECT_GE(manager->GetSkinIndex("BUTTON"), 0);
}

TEST_F(SkinManagerTest, SettingsThatReloadKeepTheSkinApplied)
{
    NewManager();
    manager->SetSkinName("Demo");
    const Integer demoColour = ButtonColour(manager);
    const struct {
        const char* setting;
        std::function<void()> change;
    } cases[] = {
        {"extended borders", [this] { manager->SetExtendedBorders(true); }},
        {"hue", [this] { manager->SetHueOffset(120); }},
        {"saturation", [this] { manager->SetSaturation(-40); }},
    };
    for (const auto& c : cases) {
        const int refreshes = Seen(SKC_REFRESH);
        c.change();
        EXPECT_TRUE(manager->LoadedSkin()->IsActive) << c.setting << ": the skin is no longer applied";
        EXPECT_GE(manager->GetSkinIndex("BUTTON"), 0) << c.setting;
        EXPECT_GT(Seen(SKC_REFRESH), refreshes) << c.setting << ": the windows were not repainted";
        EXPECT_EQ(1, Seen(SKC_APPLYSKIN)) << c.setting << ": a reload is no new skin";
    }
    EXPECT_NE(demoColour, ButtonColour(manager)) << "the colours were shifted";
}

TEST_F(SkinManagerTest, MissingSkinWithoutAnyTurnsInactive)
{
    NewManager();
    String shown;
    ExpectBox(shown);
    manager->SetSkinName("Nowhere");
    EXPECT_NE(String::npos, shown.find("Nowhere"));
    EXPECT_FALSE(manager->Active());
    EXPECT_EQ(0, Seen(SKC_APPLYSKIN));
}

TEST_F(SkinManagerTest, NewerSkinWarnsOnceAndKeepsTheRules)
{
    MakeFolderSkin(dir + "\\Future", WithOptions(DemoSkin(), "[GLOBALINFO]\r\nVERSION=9.0\r\n[BUTTON]\r\nCOLOR=1\r\n"));
    MakeFolderSkin(dir + "\\Old", WithOptions(DemoSkin(), "[GLOBALINFO]\r\nVERSION=6.5\r\n[BUTTON]\r\nCOLOR=1\r\n"));
    NewManager();
    int boxes = 0;
    String shown;
    std::function<bool()> press = [&] {
        HWND wnd = driver::FindThreadWindow("TMessageForm");
        if (!wnd)
            return false;
        ++boxes;
        auto* box = dynamic_cast<TCustomForm*>(FindControl(wnd));
        shown = static_cast<TLabel*>(box->FindComponent("Message"))->Caption();
        SendMessageA(static_cast<TButton*>(box->FindComponent("OK"))->Handle(), BM_CLICK, 0, 0);
        return true;
    };
    driver::Until(press);
    manager->SetSkinName("Future");
    // A second box would come within the same load; give it the chance.
    const DWORD start = GetTickCount();
    MSG msg;
    while (GetTickCount() - start < 300)
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE))
            DispatchMessageA(&msg);
    EXPECT_EQ(1, boxes) << "the notice shows once per load";
    EXPECT_NE(String::npos, shown.find("This version of the skin have not complete support"));
    EXPECT_TRUE(manager->SkinningRules().Contains(srStdDialogs));
    EXPECT_GE(manager->GetSkinIndex("BUTTON"), 0);

    // An old skin tells nothing at run time without "/vxtest".
    manager->SetSkinName("Old");
    EXPECT_GE(manager->GetSkinIndex("BUTTON"), 0);
    EXPECT_EQ(1, boxes);
}

// A load asked for while the version notice of another is open (the skin
// editor's message handled in the notice's loop) runs on its own: it reads
// its own options, and the last skin asked for is the one applied whole.
TEST_F(SkinManagerTest, ALoadAskedForDuringTheVersionNoticeIsNotMixedWithIt)
{
    MakeFolderSkin(dir + "\\Future", WithOptions(DemoSkin(), "[GLOBALINFO]\r\nVERSION=9.0\r\n[BUTTON]\r\nCOLOR=1\r\n"));
    NewManager();
    manager->SetSkinName("Second");
    const Integer secondColour = ButtonColour(manager);
    const std::size_t secondSections = manager->Sections.size();
    manager->SetSkinName("Demo");
    ASSERT_NE(secondColour, ButtonColour(manager));
    bool nested = false;
    driver::Until([&] {
        HWND wnd = driver::FindThreadWindow("TMessageForm");
        if (!wnd)
            return false;
        manager->SetSkinName("Second");
        nested = true;
        auto* box = dynamic_cast<TCustomForm*>(FindControl(wnd));
        SendMessageA(static_cast<TButton*>(box->FindComponent("OK"))->Handle(), BM_CLICK, 0, 0);
        return true;
    });
    manager->SetSkinName("Future");
    ASSERT_TRUE(nested);
    EXPECT_EQ("Second", manager->SkinName());
    EXPECT_TRUE(manager->LoadedSkin()->IsActive);
    EXPECT_EQ(secondColour, ButtonColour(manager));
    EXPECT_EQ(secondSections, manager->Sections.size());
    EXPECT_EQ(nullptr, manager->CurrentSkinIni);
}

TEST_F(SkinManagerTest, HooksAreInstalledByTheDefaultManagerAndRemoved)
{
    static int created = 0;
    struct Hook {
        static NativeInt Proc(int code, NativeUInt wParam, NativeInt lParam)
        {
            if (code == HCBT_CREATEWND)
                ++created;
            return CallNextHookEx(static_cast<HHOOK>(CbtHookHandle()), code, wParam, lParam);
        }
    };
    FormSkinningHooks.WindowCreationHook = &Hook::Proc;
    const auto makeWindow = [] {
        HWND w = CreateWindowExA(0, "STATIC", "", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
        DestroyWindow(w);
    };
    NewManager();
    ASSERT_TRUE(manager->GetIsDefault());
    EXPECT_EQ(nullptr, CbtHookHandle()) << "no hook before a skin is applied";
    manager->SetSkinName("Demo");
    EXPECT_NE(nullptr, CbtHookHandle());
    manager->SetSkinName("Second");
    EXPECT_TRUE(manager->HookInstalled) << "installed once, however often applied";
    created = 0;
    makeWindow();
    EXPECT_EQ(1, created) << "the system's hook sees window creation";

    // The second manager is not default and hooks nothing.
    auto* second = New<TsSkinManager>(nullptr);
    EXPECT_FALSE(second->GetIsDefault());
    second->Free();

    // The main-window hook: the class library's activation notice makes
    // every screen form repaint.
    auto* watched = TCustomForm::Create<RepaintCounter>(Application);
    watched->Handle();
    SendMessageA(Application->Handle(), CM_ACTIVATE, 0, 0);
    EXPECT_EQ(1, watched->repaints);

    manager->Free();
    manager = nullptr;
    EXPECT_EQ(nullptr, CbtHookHandle()) << "freeing the manager removes the hook";
    EXPECT_EQ(nullptr, HookedWindows);
    created = 0;
    makeWindow();
    EXPECT_EQ(0, created);
    SendMessageA(Application->Handle(), CM_ACTIVATE, 0, 0);
    EXPECT_EQ(1, watched->repaints) << "the main-window hook is gone with the manager";
    delete watched;
    FormSkinningHooks.WindowCreationHook = nullptr;
}

TEST_F(SkinManagerTest, ANewDefaultManagerTakesTheHookOver)
{
    // One hook serves the thread: a second default manager takes it over;
    // freeing the first leaves it in place, freeing the second removes it.
    static int created = 0;
    struct Hook {
        static NativeInt Proc(int code, NativeUInt wParam, NativeInt lParam)
        {
            if (code == HCBT_CREATEWND)
                ++created;
            return CallNextHookEx(static_cast<HHOOK>(CbtHookHandle()), code, wParam, lParam);
        }
    };
    FormSkinningHooks.WindowCreationHook = &Hook::Proc;
    const auto calls = [] {
        created = 0;
        HWND w = CreateWindowExA(0, "STATIC", "", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
        DestroyWindow(w);
        return created;
    };
    TsSkinManager* first = NewManager();
    first->SetSkinName("Demo");
    auto* second = New<TsSkinManager>(nullptr);
    second->SetSkinDirectory(dir);
    second->SetSkinName("Second");
    second->SetIsDefault(true);
    EXPECT_EQ(1, calls()) << "one hook, not two";
    EXPECT_TRUE(second->HookInstalled);
    EXPECT_FALSE(first->HookInstalled);
    first->Free();
    manager = second;
    // The main window's hook went over with the default: the freed first
    // manager hears nothing more.
    SendMessageA(Application->Handle(), CM_ACTIVATE, 0, 0);
    EXPECT_NE(nullptr, CbtHookHandle()) << "the default manager's hook stays";
    EXPECT_EQ(1, calls());
    second->Free();
    manager = nullptr;
    EXPECT_EQ(nullptr, CbtHookHandle());
    EXPECT_EQ(0, calls()) << "no hook left behind";
    FormSkinningHooks.WindowCreationHook = nullptr;
}

namespace {

// The program's side: a form whose window hands WM_COPYDATA to the manager.
class EditorTarget : public TForm {
    XMLT_CLASS(EditorTarget, TForm)
public:
    explicit EditorTarget(TComponent* owner) : TForm(owner) {}
    TsSkinManager* manager = nullptr;

protected:
    void WndProc(TMessage& m) override
    {
        if (m.Msg == WM_COPYDATA) {
            ApplyEditorPreviewData(m, manager);
            return;
        }
        TForm::WndProc(m);
    }
};

} // namespace

TEST_F(SkinManagerTest, EditorRecordIsTakenOnlyWhole)
{
    NewManager();
    manager->SetSkinName("Second");
    auto* target = TCustomForm::Create<EditorTarget>(Application);
    target->manager = manager;
    // The editor: a window of its own that sends to the program's form.
    HWND editor = CreateWindowExA(0, "STATIC", "editor", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    const String options = "[GLOBALINFO]\r\nVERSION=7\r\n[BUTTON]\r\nCOLOR=255\r\n[EDITORONLY]\r\nCOLOR=1\r\n";
    const auto send = [&](NativeUInt kind, const String& bytes, DWORD size) {
        COPYDATASTRUCT data{};
        data.dwData = 0;
        data.cbData = size;
        data.lpData = const_cast<char*>(bytes.data());
        // The editor's window sends; the kind of the record travels in WParam.
        (void)editor;
        return SendMessageA(target->Handle(), WM_COPYDATA, kind, reinterpret_cast<LPARAM>(&data));
    };
    const String good = EditorRecord(EditorRecordTag, "Demo", dir, options);
    String longer = good + String(16, 'x');
    const struct {
        const char* what;
        NativeUInt kind;
        String bytes;
        DWORD size;
    } bad[] = {
        {"another tag", 7, EditorRecord(0xA401, "Demo", dir, options), EditorRecordSize},
        {"short", 7, good.substr(0, 700), 700},
        {"another kind", 6, good, EditorRecordSize},
    };
    for (const auto& c : bad) {
        EXPECT_EQ(0, send(c.kind, c.bytes, c.size)) << c.what;
        EXPECT_EQ("Second", manager->SkinName()) << c.what;
        EXPECT_LT(manager->GetSkinIndex("EDITORONLY"), 0) << c.what;
    }
    // A record longer than the editor's is read for its first part.
    EXPECT_EQ(1, send(7, longer, static_cast<DWORD>(longer.size()))) << "the program answers the editor";
    EXPECT_TRUE(EditorPreviewMode);
    EXPECT_EQ("Demo", manager->SkinName());
    EXPECT_GE(manager->GetSkinIndex("EDITORONLY"), 0) << "the sent options, not the folder's Options.dat";
    EXPECT_EQ(nullptr, EditorPreviewText);
    EXPECT_FALSE(manager->UpdateHeld);
    DestroyWindow(editor);
    delete target;
}

TEST_F(SkinManagerTest, SettingsStreamInAFormText)
{
    NewManager();
    EXPECT_EQ("TButton", manager->ThirdParty()->GetList(1));
    EXPECT_EQ(" ", manager->ThirdParty()->GetList(0));
    EXPECT_EQ(1, manager->ThirdClassLists[0]->Count());
    TvxAnimEffects* anim = manager->AnimEffects();
    EXPECT_FALSE(anim->BlendOnMoving()->Active());
    EXPECT_EQ(170, anim->BlendOnMoving()->BlendValue());
    EXPECT_EQ(1000, anim->BlendOnMoving()->Time());
    EXPECT_EQ(200, anim->Minimizing()->Time());
    EXPECT_EQ(100, anim->SkinChanging()->Time());
    EXPECT_EQ(atFading, anim->SkinChanging()->Mode());
    EXPECT_EQ(atAero, anim->FormShow()->Mode());
    EXPECT_TRUE(anim->PageChange()->Active());

    anim->SkinChanging()->SetTime(300);
    anim->FormHide()->SetMode(atFading);
    anim->Buttons()->SetEvents(TvxBtnEvents{beMouseDown});
    manager->Effects()->SetAllowAeroBluring(false);
    manager->ThirdParty()->SetList(0, "TMyEdit");
    manager->SetSkinningRules(TvxSkinningRules{srStdForms});
    manager->SetName("sSkinManager1");
    manager->SetSkinDirectory("");
    const String text = ComponentToText(manager);
    EXPECT_NE(String::npos, text.find("AnimEffects.SkinChanging.Time = 300")) << text;
    EXPECT_EQ(String::npos, text.find("BlendValue")) << "defaults are not written:\n" << text;
    // The skin's description is written as it reads, and read back it
    // changes nothing; the library's version is not written.
    EXPECT_NE(String::npos, text.find("SkinInfo = 'N/A'")) << text;
    EXPECT_EQ(String::npos, text.find("Version")) << text;

    auto* read = static_cast<TsSkinManager*>(ReadComponentText(text, nullptr));
    EXPECT_EQ(300, read->AnimEffects()->SkinChanging()->Time());
    EXPECT_EQ(atFading, read->AnimEffects()->FormHide()->Mode());
    EXPECT_EQ(TvxBtnEvents{beMouseDown}, read->AnimEffects()->Buttons()->Events());
    EXPECT_FALSE(read->Effects()->AllowAeroBluring());
    EXPECT_EQ("TMyEdit", read->ThirdParty()->GetList(0));
    EXPECT_EQ("TMyEdit", read->ThirdClassLists[0]->Strings(0));
    EXPECT_EQ(TvxSkinningRules{srStdForms}, read->SkinningRules());
    EXPECT_EQ("c:\\Skins", read->SkinDirectory()) << "an empty directory after loading";
    read->Free();
}
