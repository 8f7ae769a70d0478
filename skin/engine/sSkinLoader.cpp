// The options text of a skin and the images it names, loaded into the
// manager's tables.
//
// Value syntaxes of image keys (positions count from 1):
//   ^LLLL TTTT RRRR BBBB wlll wttt wrrr wbbb c m d b   fixed columns, a
//                                     border mask in the master bitmap
//   ~ (rectangle as ^) DD M           a texture in the master bitmap
//   @ (rectangle as ^) C M            kind 2 in the master bitmap
//   !FILE.BMP!count!type!kind!wl!wt!wr!wb!draw    an image of its own
//   x (l,t,r,b) (count,type,border,draw) with a "#"   a border mask
//   name.bmp / name.jpg               an image file of its own / a texture
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <set>
#include <unordered_map>
#include <utility>
#include <vector>

#include "classlib/core/ByteOrder.h"
#include "classlib/core/Conversions.h"
#include "classlib/core/Exceptions.h"
#include "classlib/core/Format.h"
#include "classlib/core/Files.h"
#include "classlib/core/FormatSettings.h"
#include "classlib/core/IniFiles.h"
#include "classlib/core/Scoped.h"
#include "classlib/core/Streams.h"
#include "classlib/core/StringList.h"
#include "classlib/core/Strings.h"
#include "classlib/core/WinApi.h"
#include "classlib/core/WinHandles.h"
#include "classlib/graphics/Bitmap.h"
#include "classlib/graphics/Canvas.h"
#include "classlib/graphics/Graphic.h"
#include "classlib/graphics/Jpeg.h"
#include "sAlphaGraph.h"
#include "sGradient.h"
#include "sGraphUtils.h"
#include "sSkinManager.h"
#include "sUtils.h"
#include "vxPNG.h"
#include "vxSkinPack.h"

namespace {

const char* const kGlobalInfo = "GLOBALINFO";

bool Contains(const String& s, const char* part) { return s.find(part) != String::npos; }

Integer IntOrZero(const String& s) { return StrToIntDef(s, 0); }

bool TextIsTrue(const String& s)
{
    const String u = UpperCase(Trim(s));
    return u == "1" || u == "TRUE";
}

// Percentages outside 0..100 would paint outside the colour range.
Integer Percent(Integer v) { return std::clamp(v, 0, 100); }

// A text of the options as a message shows it: a damaged text of any
// length must not flood the message (the system's message box does not
// survive a hundred thousand characters).
String CutForMessage(const String& text)
{
    constexpr std::size_t kShown = 32;
    if (text.size() <= kShown)
        return text;
    return text.substr(0, kShown) + Format("... (%d знаков)", static_cast<Integer>(text.size()));
}

// Fixed-column number: strict, so a damaged text stops the load, with a
// message that names the section, the key and the columns.
Integer Column(const TsMaskData& e, const String& value, int position, int length)
{
    const String text = Copy(value, position, length);
    Integer number = 0;
    if (!TryStrToInt(text, number))
        throw EConvertError(Format("Раздел [%s], ключ %s: в значении \"%s\" знаки %d-%d (\"%s\") не целое число",
                                   CutForMessage(e.SectionName), CutForMessage(e.PropertyName), CutForMessage(value),
                                   position, position + length - 1, text));
    return number;
}

// Numbers of the options text are checked where they are read: a value
// outside what the painters can use (a state count that wraps to -1 and
// divides by zero, a glow margin that makes a window of that size) stops
// the load, and the message names the section, the key and the value.
[[noreturn]] void RefuseNumber(const String& section, const String& key, const String& text, Integer low, Integer high)
{
    throw EConvertError(Format("Раздел [%s], ключ %s: значение \"%s\" не целое число от %d до %d",
                               CutForMessage(section), CutForMessage(key), CutForMessage(text), low, high));
}

// A number that must stand in the text. A text longer than any integer is
// refused before it is converted.
Integer CheckedNumber(const String& section, const String& key, const String& text, Integer low, Integer high)
{
    Integer value = 0;
    if (text.size() > 16 || !TryStrToInt(Trim(text), value) || value < low || value > high)
        RefuseNumber(section, key, text, low, high);
    return value;
}

// A number read leniently (what is no number counts as its default),
// within its range.
Integer InRange(const String& section, const String& key, const String& text, Integer value, Integer low, Integer high)
{
    if (value < low || value > high)
        RefuseNumber(section, key, text, low, high);
    return value;
}

// Sizes and counts of masks: their rectangles lie in images of at most
// this many pixels a side, and no mask has more frames or states than this.
constexpr Integer kMaxPixels = 32767;
constexpr Integer kMaxImages = 1000;

void CheckMaskRect(const String& section, const String& key, const String& text, const TRect& r)
{
    for (Integer v : {r.Left, r.Top, r.Right, r.Bottom})
        InRange(section, key, text, v, 0, kMaxPixels);
    if (r.Right < r.Left || r.Bottom < r.Top)
        throw EConvertError(Format("Раздел [%s], ключ %s: в значении \"%s\" правый или нижний край прямоугольника "
                                   "меньше левого или верхнего",
                                   CutForMessage(section), CutForMessage(key), CutForMessage(text)));
}

// The counts, widths and drawing mode of a mask just read.
void CheckMask(const String& section, const String& key, const String& text, const TsMaskData& e)
{
    CheckMaskRect(section, key, text, e.R);
    InRange(section, key, text, e.ImageCount, 0, kMaxImages);
    InRange(section, key, text, e.MaskType, 0, kMaxImages);
    for (Integer w : {e.WL, e.WT, e.WR, e.WB, e.BorderWidth})
        InRange(section, key, text, w, 0, kMaxPixels);
    InRange(section, key, text, e.DrawMode, 0, 255);
}

// An image reader's error in the user's words: which image, and what is
// wrong with it (where in the file, when the reader says so).
String ImageFault(const Exception& e)
{
    String what = "не читается";
    if (dynamic_cast<const EGraphicCompression*>(&e))
        what = "сжатые данные изображения испорчены";
    else if (dynamic_cast<const EColorConversionError*>(&e))
        what = "такой формат точек не поддерживается";
    else if (dynamic_cast<const EInvalidGraphic*>(&e))
        what = "файл повреждён или это изображение другого формата";
    else if (dynamic_cast<const EStreamError*>(&e))
        what = "файл обрывается";
    const std::size_t at = e.Message.find(" (смещение ");
    if (at != String::npos)
        what += e.Message.substr(at);
    return what;
}

// Reads an image of the skin; a reader's error becomes one that names the
// image. Memory the system could not give stays a lack of memory, named by
// the image it was asked for.
template <class Read>
void ReadImage(const String& name, Read read)
{
    try {
        read();
    } catch (const EOutOfMemory&) {
        throw EOutOfResources(Format("Изображение \"%s\": не хватает памяти для его точек", CutForMessage(name)));
    } catch (const Exception& e) {
        throw EReadError(Format("Изображение \"%s\": %s", CutForMessage(name), ImageFault(e)));
    }
}

String FileOf(const String& folder, const String& name) { return Contains(name, ":") ? name : folder + name; }

// Whether a path names a device rather than a file: the device namespace,
// a reserved device name in any folder, or what the system opens as a
// character device or a pipe (a path into the host's devices under Wine).
// A device reads as endless or as nothing, never as an image.
bool IsDevicePath(const String& path)
{
    if (path.compare(0, 4, "\\\\.\\") == 0)
        return true;
    String name = ExtractFileName(path);
    name = UpperCase(name.substr(0, name.find('.')));
    while (!name.empty() && (name.back() == ' ' || name.back() == ':'))
        name.pop_back();
    for (const char* reserved : {"CON", "PRN", "AUX", "NUL", "CLOCK$", "CONIN$", "CONOUT$"})
        if (name == reserved)
            return true;
    if (name.size() == 4 && (name.compare(0, 3, "COM") == 0 || name.compare(0, 3, "LPT") == 0) && name[3] >= '0' &&
        name[3] <= '9')
        return true;
    // Opened for no access: nothing is read, the system only says what it is.
    const TFileHandle file(CreateFileA(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                       OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    return file && GetFileType(file.Get()) != FILE_TYPE_DISK;
}

// The file of an image of the skin folder; empty when there is none. An
// image value may name a file anywhere (a value with ':'), but never a
// device.
String ImageFile(const String& folder, const String& name)
{
    const String file = FileOf(folder, name);
    if (IsDevicePath(file))
        throw EReadError(Format("Изображение \"%s\": это имя устройства, а не файла", CutForMessage(name)));
    return FileExists(file) ? file : String();
}

// The largest image file read: a bitmap of the most pixels an image may
// have (below) at 32 bits, with room for its headers and palette. A file
// past it could hold no image the load takes, and is refused by its size
// before its bytes are read into memory.
constexpr Int64 kMaxImageFileBytes = Int64(4096) * 4096 * 4 + (Int64(1) << 20);

// The bytes of an image file of the skin folder; nullptr when there is none.
std::unique_ptr<TMemoryStream> FileImage(const String& folder, const String& name)
{
    const String file = ImageFile(folder, name);
    if (file.empty())
        return nullptr;
    if (FileSizeByName(file) > kMaxImageFileBytes)
        throw EReadError(Format("Изображение \"%s\": файл больше %d МБ, такое изображение не загружается",
                                CutForMessage(name), static_cast<int>(kMaxImageFileBytes >> 20)));
    std::unique_ptr<TMemoryStream> stream(new TMemoryStream);
    ReadImage(name, [&] { stream->LoadFromFile(file); });
    return stream;
}

// --- The images of one load ------------------------------------------------
//
// Every image is decoded once per load, however many keys name it: their
// masks share the bitmap (the tables free each image once), and a name that
// finds no image is looked for once. Before an image is decoded, the size
// its header claims is checked: one image holds at most kMaxImagePixels
// and the images of a skin together kMaxSkinPixels (64 and 128 MiB once
// loaded, at 32 bits a pixel: many times a large skin's), so a small file
// that claims a huge picture is refused by its name before memory is taken
// for it. A JPEG's pixels count as a bitmap's though it is kept at 24 bits.
constexpr Int64 kMaxImagePixels = Int64(4096) * 4096;
constexpr Int64 kMaxSkinPixels = Int64(32) << 20;

enum class ImageKind { Bmp, Png, Jpeg };

// The width and height the header of an image file gives, without decoding
// it; false when the bytes do not start as such a file (its reader then
// says what is wrong).
bool HeaderSize(TMemoryStream& stream, ImageKind kind, Int64& width, Int64& height)
{
    const auto* p = static_cast<const Byte*>(stream.Memory());
    const std::size_t n = static_cast<std::size_t>(stream.Size());
    switch (kind) {
    case ImageKind::Bmp:
        // The file header, then the core header's 16-bit sizes or the info
        // header's 32-bit ones (a negative height runs top-down).
        if (n < 26 || p[0] != 'B' || p[1] != 'M')
            return false;
        if (GetLE32(p + 14) == 12) {
            width = GetLE16(p + 18);
            height = GetLE16(p + 20);
        } else {
            width = static_cast<Integer>(GetLE32(p + 18));
            height = static_cast<Integer>(GetLE32(p + 22));
        }
        height = height < 0 ? -height : height;
        return true;
    case ImageKind::Png:
        // The signature, then the IHDR chunk: width and height big-endian.
        if (n < 24 || std::memcmp(p, "\x89PNG\r\n\x1A\n", 8) != 0 || std::memcmp(p + 12, "IHDR", 4) != 0)
            return false;
        width = GetBE32(p + 16);
        height = GetBE32(p + 20);
        return true;
    case ImageKind::Jpeg:
        // Segments after SOI until a start-of-frame (SOF0..SOF15 but DHT,
        // JPG and DAC), whose height and width follow its precision byte.
        if (n < 4 || p[0] != 0xFF || p[1] != 0xD8)
            return false;
        for (std::size_t at = 2; at + 4 <= n;) {
            if (p[at] != 0xFF)
                return false;
            const Byte marker = p[at + 1];
            if (marker == 0xFF) {
                ++at;
                continue;
            }
            if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) {
                at += 2;
                continue;
            }
            if (marker == 0xDA || marker == 0xD9)
                return false;
            if (marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC) {
                if (at + 9 > n)
                    return false;
                height = GetBE16(p + at + 5);
                width = GetBE16(p + at + 7);
                return true;
            }
            at += 2 + GetBE16(p + at + 2);
        }
        return false;
    }
    return false;
}

class ImageStore {
public:
    explicit ImageStore(TsSkinManager& manager) : manager_(manager) {}
    ImageStore(const ImageStore&) = delete;
    ImageStore& operator=(const ImageStore&) = delete;
    // An image decoded here that no table took (a load stopped half-way)
    // is freed with the store.
    ~ImageStore()
    {
        std::set<const TGraphic*> held;
        for (const TsMaskData& m : manager_.Masks)
            held.insert(m.Bmp);
        for (const TsPatternData& p : manager_.Patterns)
            held.insert(p.Image);
        for (TGraphic* image : made_)
            if (!held.count(image))
                delete image;
    }

    // The image found and decoded once by the key; nullptr when missing or
    // empty. Decode reads the stream into a new image, after the size its
    // header gives has been counted.
    template <class Find, class Decode>
    TGraphic* Get(const String& key, const String& name, ImageKind kind, Find find, Decode decode)
    {
        const auto known = images_.find(key);
        if (known != images_.end())
            return known->second;
        TGraphic* image = nullptr;
        if (std::unique_ptr<TMemoryStream> stream = find()) {
            Count(name, *stream, kind);
            std::unique_ptr<TGraphic> decoded(decode(*stream));
            if (decoded) {
                made_.push_back(decoded.get());
                image = decoded.release();
            }
        }
        images_.emplace(key, image);
        return image;
    }

    // Counts the pixels the image's header claims against both bounds.
    void Count(const String& name, TMemoryStream& stream, ImageKind kind)
    {
        Int64 width = 0, height = 0;
        if (!HeaderSize(stream, kind, width, height))
            return;
        const Int64 pixels = width * height;
        if (pixels > kMaxImagePixels)
            throw EReadError(Format("Изображение \"%s\": %d x %d точек, больше допустимых %d точек в одном "
                                    "изображении скина",
                                    CutForMessage(name), width, height, kMaxImagePixels));
        pixels_ += pixels;
        if (pixels_ > kMaxSkinPixels)
            throw EReadError(Format("Изображение \"%s\": вместе с прочитанными до него изображения скина больше "
                                    "допустимых %d точек",
                                    CutForMessage(name), kMaxSkinPixels));
    }

private:
    TsSkinManager& manager_;
    std::unordered_map<String, TGraphic*> images_;
    std::vector<TGraphic*> made_;
    Int64 pixels_ = 0;
};

// The store of the load that runs.
ImageStore* currentImages = nullptr;

// Makes the store when none exists and drops it again at the end; a scope
// inside another one uses the outer store.
class ImageScope {
public:
    explicit ImageScope(TsSkinManager& manager) : owned_(currentImages ? nullptr : new ImageStore(manager))
    {
        if (owned_)
            currentImages = owned_.get();
    }
    ~ImageScope()
    {
        if (owned_)
            currentImages = nullptr;
    }
    ImageScope(const ImageScope&) = delete;
    ImageScope& operator=(const ImageScope&) = delete;
    ImageStore& operator*() const { return *currentImages; }

private:
    std::unique_ptr<ImageStore> owned_;
};

// Makes a skin image 32-bit the way the master bitmap is: pixels other
// than the key colour become opaque, key pixels keep alpha 0.
void MakeSkinBitmap32(TBitmap* bmp)
{
    if (bmp->PixelFormat() != pf32bit) {
        bmp->SetPixelFormat(pf32bit);
        SetRectAlpha(bmp, TRect{0, 0, bmp->Width(), bmp->Height()}, 255, true);
    }
    bmp->SetHandleType(bmDIB);
}

// The skin's tables and global values, moved aside while a new skin loads.
struct SavedTables {
    TsMaskArray masks;
    TsPatternArray patterns;
    TsGeneralDataArray sections;
    TBitmap* master = nullptr;
    TsSkinData* data = nullptr;
    TsWellKnownIndexes indexes;
};

// The options text read once per load: its sections in order with their
// keys, found by exact name, each with the section its PARENTCLASS names.
// The text's own lookups walk lists, and a skin of tens of thousands of
// sections asks hundreds of thousands of questions; reads through the
// parents are answered once per section and key and kept, so a long
// PARENTCLASS chain is walked once, not once for every section on it.
//
// The text is taken as the options object holds it: sections by their
// first occurrence (a second section of the same name is never read),
// "key=value" lines in order, comments left out.
class OptionsIndex {
public:
    struct Section {
        String name;
        std::vector<std::pair<String, String>> keys;
        // Per key: the position of its first occurrence, whose value every
        // read of that key takes.
        std::vector<std::uint32_t> first;
        Integer parent = -1; // the section its PARENTCLASS names; -1 none
    };
    std::vector<Section> sections;
    std::unordered_map<String, std::size_t> byName;

    explicit OptionsIndex(TMemIniFile& ini)
    {
        const int count = ini.SectionCount();
        sections.reserve(static_cast<std::size_t>(count));
        byName.reserve(static_cast<std::size_t>(count));
        for (int i = 0; i < count; ++i) {
            String name = ini.SectionName(i);
            if (!byName.emplace(name, sections.size()).second)
                continue;
            sections.push_back(Section{std::move(name), {}, {}, -1});
            Section& section = sections.back();
            const TStringList& lines = *ini.SectionLines(i);
            section.keys.reserve(static_cast<std::size_t>(lines.Count()));
            for (int k = 0; k < lines.Count(); ++k) {
                const String& line = lines.Strings(k);
                const std::size_t eq = line.find('=');
                if (!line.empty() && line[0] != ';' && eq != String::npos)
                    section.keys.emplace_back(line.substr(0, eq), line.substr(eq + 1));
            }
        }
        for (Section& section : sections) {
            FindFirstKeys(section);
            const String* parent = Own(section, "PARENTCLASS");
            if (parent && !parent->empty() && *parent != "?") {
                const auto at = byName.find(*parent);
                if (at != byName.end())
                    section.parent = static_cast<Integer>(at->second);
            }
        }
    }

    // The first value of the key in the section; nullptr when it has none.
    const String* Find(const String& section, const String& key) const
    {
        const auto at = byName.find(section);
        return at == byName.end() ? nullptr : Own(sections[at->second], key);
    }
    static const String* Own(const Section& section, const String& key)
    {
        for (const auto& [k, v] : section.keys)
            if (k == key)
                return &v;
        return nullptr;
    }
    // The section whose value of key a read of the section takes: its own
    // when usable, else its parent's, and so on; -1 when none, also for a
    // chain that comes back to a section on the way. A usable text is not
    // "?"; a usable number is an integer other than -1.
    Integer Holder(const String& section, const String& key, bool number)
    {
        const auto at = byName.find(section);
        return at == byName.end() ? -1 : Holder(at->second, key, number);
    }
    Integer Holder(std::size_t section, const String& key, bool number)
    {
        std::vector<Integer>& answers = (number ? numberHolders_ : textHolders_)[key];
        if (answers.empty())
            answers.assign(sections.size(), kUnknown);
        path_.clear();
        Integer result = -1;
        for (Integer i = static_cast<Integer>(section); i >= 0; i = sections[static_cast<std::size_t>(i)].parent) {
            Integer& answer = answers[static_cast<std::size_t>(i)];
            if (answer >= -1) {
                result = answer;
                break;
            }
            if (answer == kOnTheWay)
                break;
            answer = kOnTheWay;
            path_.push_back(i);
            if (const String* v = Own(sections[static_cast<std::size_t>(i)], key);
                v && (number ? StrToIntDef(*v, -1) != -1 : *v != "?")) {
                result = i;
                break;
            }
        }
        for (Integer i : path_)
            answers[static_cast<std::size_t>(i)] = result;
        return result;
    }

private:
    static constexpr Integer kUnknown = -2, kOnTheWay = -3;

    static void FindFirstKeys(Section& section)
    {
        const std::size_t n = section.keys.size();
        section.first.resize(n);
        if (n <= 16) {
            for (std::size_t k = 0; k < n; ++k) {
                std::size_t f = 0;
                while (section.keys[f].first != section.keys[k].first)
                    ++f;
                section.first[k] = static_cast<std::uint32_t>(f);
            }
            return;
        }
        std::unordered_map<String, std::uint32_t> seen;
        for (std::size_t k = 0; k < n; ++k)
            section.first[k] = seen.emplace(section.keys[k].first, static_cast<std::uint32_t>(k)).first->second;
    }

    std::unordered_map<String, std::vector<Integer>> textHolders_, numberHolders_;
    std::vector<Integer> path_;
};

// The index of the options text while a load runs.
std::unique_ptr<OptionsIndex> currentIndex;

// Makes the index when none exists and drops it again at the end; a scope
// inside another one uses the outer index.
class IndexScope {
public:
    explicit IndexScope(TMemIniFile& ini) : owner_(!currentIndex)
    {
        if (owner_)
            currentIndex.reset(new OptionsIndex(ini));
    }
    ~IndexScope()
    {
        if (owner_)
            currentIndex.reset();
    }
    IndexScope(const IndexScope&) = delete;
    IndexScope& operator=(const IndexScope&) = delete;
    OptionsIndex& operator*() const { return *currentIndex; }

private:
    bool owner_;
};

String ReadOption(TMemIniFile& ini, const String& section, const String& key, const String& def)
{
    if (!currentIndex)
        return ini.ReadString(section, key, def);
    const String* value = currentIndex->Find(section, key);
    return value ? *value : def;
}

} // namespace

// --- Inheritance -------------------------------------------------------

String TsSkinManager::ReadSectionString(const String& section, const String& key, const String& def)
{
    const IndexScope scope(*CurrentSkinIni);
    OptionsIndex& index = *scope;
    const Integer holder = index.Holder(section, key, false);
    return holder < 0 ? def : *OptionsIndex::Own(index.sections[static_cast<std::size_t>(holder)], key);
}

Integer TsSkinManager::ReadSectionInteger(const String& section, const String& key, Integer def)
{
    const IndexScope scope(*CurrentSkinIni);
    OptionsIndex& index = *scope;
    const Integer holder = index.Holder(section, key, true);
    if (holder < 0)
        return def;
    const OptionsIndex::Section& s = index.sections[static_cast<std::size_t>(holder)];
    const Integer value = StrToIntDef(*OptionsIndex::Own(s, key), -1);
    // A value taken from a parent is a colour given as RGB.
    return s.name == section ? value : static_cast<Integer>(ColorToRGB(value));
}

// --- Loader 1: masks ------------------------------------------------------

void TsSkinManager::FreeMasks()
{
    FreeMaskImages(Masks);
    Masks.clear();
    InvalidateLookups();
    delete MasterBitmap;
    MasterBitmap = nullptr;
}

namespace {

// An image of the skin by the name as the value writes it: the pack entry
// whose upper-cased name equals it, else the file of the skin folder.
// nullptr when neither exists. The options text is no image: a value that
// names it is refused, in a pack (where it is no entry among the images)
// as in a folder.
std::unique_ptr<TMemoryStream> FindImage(TsSkinManager& m, const String& name)
{
    if (UpperCase(ExtractFileName(name)) == "OPTIONS.DAT")
        throw EReadError(Format("Изображение \"%s\": это текст настроек скина, а не изображение", CutForMessage(name)));
    if (m.FromPackedFile && m.CurrentPack) {
        for (TvxImageItem& item : m.CurrentPack->Items)
            if (UpperCase(item.Name) == name)
                return m.CurrentPack->TakeData(item);
        return nullptr;
    }
    return FileImage(m.SkinData->SkinFolder, name);
}

// Makes a bitmap of the stream as a BMP or PNG image of the skin, 32-bit;
// nullptr for an image of no pixels. PNG images of newer skins are
// premultiplied.
TBitmap* DecodeImage(TsSkinManager& m, const String& name, TMemoryStream& stream, bool png)
{
    std::unique_ptr<TBitmap> bmp;
    ReadImage(name, [&] {
        if (png) {
            std::unique_ptr<TPNGGraphic> picture(new TPNGGraphic);
            picture->LoadFromStream(&stream);
            bmp.reset(new TBitmap);
            bmp->Assign(picture.get());
            if (m.SkinData->SkinVersion > 7.45)
                PremultiplyBitmap(bmp.get());
            else
                ClearWhitePixels(bmp.get());
        } else {
            bmp.reset(new TBitmap);
            bmp->LoadFromStream(&stream);
        }
        if (bmp->Width() > 0 && bmp->Height() > 0)
            MakeSkinBitmap32(bmp.get());
    });
    if (bmp->Width() == 0 || bmp->Height() == 0)
        return nullptr;
    return bmp.release();
}

// A BMP or PNG image of the skin, 32-bit, decoded once per load; nullptr
// when it is missing or empty.
TBitmap* LoadImage(TsSkinManager& m, const String& name, bool png)
{
    const ImageScope images(m);
    return static_cast<TBitmap*>((*images).Get(
        (png ? "P:" : "B:") + name, name, png ? ImageKind::Png : ImageKind::Bmp, [&] { return FindImage(m, name); },
        [&](TMemoryStream& stream) { return DecodeImage(m, name, stream, png); }));
}

// Borders from BorderWidth, else a third of a frame and of a state.
void DefaultBorders(TsMaskData& e)
{
    if (e.WL + e.WT + e.WR + e.WB != 0)
        return;
    if (e.BorderWidth != 0) {
        e.WL = e.WT = e.WR = e.WB = e.BorderWidth;
        return;
    }
    const int frames = std::max<int>(e.ImageCount, 1), rows = std::max(e.MaskType + 1, 1);
    e.WL = e.WR = static_cast<SmallInt>(e.R.Width() / (frames * 3));
    e.WT = e.WB = static_cast<SmallInt>(e.R.Height() / (rows * 3));
}

void ReadRectColumns(const String& v, TsMaskData& e)
{
    e.R = TRect{Column(e, v, 2, 4), Column(e, v, 7, 4), Column(e, v, 12, 4), Column(e, v, 17, 4)};
}

// The "#" form: word 2 the rectangle, word 3 count, type, border, draw mode.
void ReadHashValue(const String& v, TsMaskData& e)
{
    const TSysCharSet words = MakeCharSet(" ()");
    const TSysCharSet numbers = MakeCharSet(", ");
    String rect, counts;
    WordAt(2, v, words, rect);
    WordAt(3, v, words, counts);
    auto number = [&](const String& text, int n) {
        String word;
        WordAt(n, text, numbers, word);
        return word;
    };
    // Each number checked before it is narrowed: 2147483647 states would
    // wrap to -1 and divide by zero.
    const auto checked = [&](Integer value, Integer low, Integer high) {
        return static_cast<SmallInt>(InRange(e.SectionName, e.PropertyName, v, value, low, high));
    };
    e.R = TRect{IntOrZero(number(rect, 1)), IntOrZero(number(rect, 2)), IntOrZero(number(rect, 3)),
                IntOrZero(number(rect, 4))};
    CheckMaskRect(e.SectionName, e.PropertyName, v, e.R);
    e.ImageCount = checked(std::max(IntOrZero(number(counts, 1)), 1), 1, kMaxImages);
    e.MaskType = checked(std::max(IntOrZero(number(counts, 2)), 0), 0, kMaxImages);
    const String border = number(counts, 3), draw = number(counts, 4);
    e.BorderWidth = border.empty() ? SmallInt(0)
                                   : checked(std::max(CheckedNumber(e.SectionName, e.PropertyName, border, -kMaxPixels,
                                                                    kMaxPixels),
                                                      0),
                                             0, kMaxPixels);
    e.DrawMode = draw.empty() ? SmallInt(1) : checked(CheckedNumber(e.SectionName, e.PropertyName, draw, 0, 255), 0, 255);
}

} // namespace

void TsSkinManager::LoadMaskValue(const String& section, const String& key, const String& value)
{
    TsMaskData e;
    e.Manager = this;
    e.SectionName = section;
    e.PropertyName = key;
    const char first = value[0];
    if (first == '^') {
        ReadRectColumns(value, e);
        e.WL = static_cast<SmallInt>(Column(e, value, 22, 4));
        e.WT = static_cast<SmallInt>(Column(e, value, 27, 4));
        e.WR = static_cast<SmallInt>(Column(e, value, 32, 4));
        e.WB = static_cast<SmallInt>(Column(e, value, 37, 4));
        e.ImageCount = static_cast<SmallInt>(Column(e, value, 42, 1));
        e.MaskType = static_cast<SmallInt>(Column(e, value, 44, 1));
        e.DrawMode = static_cast<SmallInt>(Column(e, value, 46, 1));
        if (SkinData->SkinVersion < 7.4 && e.MaskType > 0 && e.ImageCount > 0) {
            const int frame = e.R.Width() / e.ImageCount, state = e.R.Height() / (e.MaskType + 1);
            if (frame - e.WL - e.WR == 1 && state - e.WT - e.WB == 1)
                e.DrawMode |= 1;
            else
                e.DrawMode &= ~1;
        }
        e.BorderWidth = static_cast<SmallInt>(Column(e, value, 48, 1));
        CheckMask(section, key, value, e);
        DefaultBorders(e);
        e.CornerType = DetectCornerType(MasterBitmap, e);
    } else if (first == '~') {
        ReadRectColumns(value, e);
        e.DrawMode = static_cast<SmallInt>(Column(e, value, 22, 2));
        e.MaskType = static_cast<SmallInt>(value.size() <= 24 ? 0 : Column(e, value, 25, 1));
        e.ImgType = 1;
        e.ImageCount = 1;
        CheckMask(section, key, value, e);
    } else if (first == '@') {
        ReadRectColumns(value, e);
        e.ImageCount = static_cast<SmallInt>(Column(e, value, 22, 1));
        e.MaskType = static_cast<SmallInt>(Column(e, value, 24, 1));
        e.ImgType = 2;
        CheckMask(section, key, value, e);
    } else if (first == '!') {
        std::vector<String> fields;
        for (std::size_t at = 1;;) {
            const std::size_t next = value.find('!', at);
            fields.push_back(value.substr(at, next == String::npos ? String::npos : next - at));
            if (next == String::npos)
                break;
            at = next + 1;
        }
        const String& file = fields[0];
        const bool png = Contains(file, ".PNG");
        if (!png && !Contains(file, ".BMP"))
            return;
        auto field = [&](std::size_t n) { return n <= fields.size() ? IntOrZero(fields[n - 1]) : 0; };
        // Checked before they are narrowed.
        auto checked = [&](Integer v, Integer low, Integer high) {
            return static_cast<SmallInt>(InRange(section, key, value, v, low, high));
        };
        // A count or type left out or not a number reads 0; the painters
        // divide by the image count and take a negative type as a mask
        // without rows, so 0 images count 1 and a mask type 0 rows.
        e.ImageCount = checked(std::max(field(2), 1), 1, kMaxImages);
        e.MaskType = checked(std::max(field(3), 0), 0, kMaxImages);
        e.ImgType = static_cast<Byte>(std::clamp(field(4), 0, 4));
        if (fields.size() > 4) {
            e.WL = checked(field(5), 0, kMaxPixels);
            e.WT = checked(field(6), 0, kMaxPixels);
            e.WR = checked(field(7), 0, kMaxPixels);
            e.WB = checked(field(8), 0, kMaxPixels);
        }
        e.DrawMode = checked(fields.size() > 8 ? field(9) : 1, 0, 255);
        e.Bmp = LoadImage(*this, file, png);
        if (!e.Bmp)
            return;
        e.R = TRect{0, 0, e.Bmp->Width(), e.Bmp->Height()};
        if (fields.size() <= 4)
            DefaultBorders(e);
        if (e.ImgType == 0)
            e.CornerType = DetectCornerType(MasterBitmap, e);
    } else if (Contains(value, "#") && value != "#") {
        e.SectionName = UpperCase(section);
        e.PropertyName = UpperCase(key);
        ReadHashValue(value, e);
        DefaultBorders(e);
        e.CornerType = DetectCornerType(MasterBitmap, e);
    } else if (Contains(UpperCase(value), ".BMP")) {
        e.SectionName = UpperCase(section);
        e.PropertyName = UpperCase(key);
        e.Bmp = LoadImage(*this, UpperCase(value), false);
        if (!e.Bmp)
            return;
        e.ImageCount = 3;
        e.MaskType = 1;
        e.R = TRect{0, 0, e.Bmp->Width(), e.Bmp->Height()};
        e.WL = e.WR = static_cast<SmallInt>(e.Bmp->Width() / 9);
        e.WT = e.WB = static_cast<SmallInt>(e.Bmp->Height() / 6);
        e.CornerType = DetectCornerType(MasterBitmap, e);
    } else {
        return;
    }
    Masks.push_back(e);
}

void TsSkinManager::LoadMasks()
{
    FreeMasks();
    const String masterName = CurrentSkinIni->ReadString(kGlobalInfo, "MASTERBITMAP", "");
    TFormatSettings dot = FormatSettings;
    dot.DecimalSeparator = '.';
    SkinData->SkinVersion = StrToFloatDef(CurrentSkinIni->ReadString(kGlobalInfo, "VERSION", "0"), 0, dot);
    const ImageScope images(*this);
    // A skin without a master bitmap keeps none rather than an empty one:
    // every reader takes a missing master bitmap as one of no pixels.
    if (!masterName.empty()) {
        if (std::unique_ptr<TMemoryStream> stream = FindImage(*this, masterName)) {
            (*images).Count(masterName, *stream, ImageKind::Bmp);
            MasterBitmap = new TBitmap;
            ReadImage(masterName, [&] {
                MasterBitmap->LoadFromStream(stream.get());
                MakeSkinBitmap32(MasterBitmap);
            });
            MasterBitmap->SetTransparentColor(static_cast<TColor>(0xFF00FF));
            MasterBitmap->SetTransparent(true);
        }
    }
    const IndexScope index(*CurrentSkinIni);
    for (const OptionsIndex::Section& section : (*index).sections)
        for (std::size_t k = 0; k < section.keys.size(); ++k) {
            const String& key = section.keys[k].first;
            // A key written twice reads its first value, as the text's own lookup does.
            const String& first = section.keys[section.first[k]].second;
            if ((section.name == kGlobalInfo && key == "MASTERBITMAP") || first.empty())
                continue;
            LoadMaskValue(section.name, key, first);
        }
    LoadCommonMasks();
}

void TsSkinManager::LoadCommonMasks()
{
    if (commonSections_->Count() == 0)
        return;
    TMemIniFile ini("1.tmp");
    ini.SetCaseSensitive(true);
    ini.SetStrings(commonSections_);
    std::unique_ptr<TStringList> sections(new TStringList), keys(new TStringList);
    ini.ReadSections(sections.get());
    for (int i = 0; i < sections->Count(); ++i) {
        const String section = sections->Strings(i);
        if (UpperCase(section) == kGlobalInfo)
            continue;
        ini.ReadSection(section, keys.get());
        for (int k = 0; k < keys->Count(); ++k) {
            const String key = keys->Strings(k);
            const String value = ini.ReadString(section, key, "-");
            // A rectangle of the master bitmap is taken whether the skin
            // has one or not, as the skin's own "#" values are: without
            // one it paints nothing.
            if (Contains(value, "#") && value != "#") {
                LoadMaskValue(section, key, value);
                continue;
            }
            const String upper = UpperCase(value);
            if (!Contains(upper, ".BMP"))
                continue;
            // Always a file of the skin folder, packed skin or not.
            const ImageScope images(*this);
            auto* bmp = static_cast<TBitmap*>((*images).Get(
                "F:" + upper, upper, ImageKind::Bmp, [&] { return FileImage(SkinData->SkinFolder, upper); },
                [&](TMemoryStream& stream) { return DecodeImage(*this, upper, stream, false); }));
            if (!bmp)
                continue;
            TsMaskData e;
            e.Manager = this;
            e.SectionName = UpperCase(section);
            e.PropertyName = UpperCase(key);
            e.Bmp = bmp;
            Masks.push_back(e);
        }
    }
}

// --- Loader 2: patterns -------------------------------------------------

void TsSkinManager::FreePatterns()
{
    FreePatternImages(Patterns);
    Patterns.clear();
    InvalidateLookups();
}

namespace {

// A JPEG texture of the skin, decoded once per load: large ones stay
// pictures for the patterns table, smaller ones become 32-bit opaque
// bitmaps for the masks table, or, for the common sections, stay pictures
// whatever their size. nullptr when missing or empty.
TGraphic* LoadTexture(TsSkinManager& m, const String& name, bool common)
{
    const ImageScope images(m);
    return (*images).Get(
        (common ? "C:" : "J:") + name, name, ImageKind::Jpeg,
        [&] { return common ? FileImage(m.SkinData->SkinFolder, name) : FindImage(m, name); },
        [&](TMemoryStream& stream) -> TGraphic* {
            std::unique_ptr<TJPEGImage> picture(new TJPEGImage);
            std::unique_ptr<TBitmap> bmp;
            ReadImage(name, [&] {
                picture->LoadFromStream(&stream);
                if (common || picture->Width() == 0 ||
                    static_cast<Int64>(picture->Width()) * picture->Height() >= 900000)
                    return;
                bmp.reset(CreateBitmap32(picture->Width(), picture->Height()));
                bmp->Canvas()->Draw(0, 0, picture.get());
                SetRectAlpha(bmp.get(), TRect{0, 0, bmp->Width(), bmp->Height()}, 255, true);
            });
            if (picture->Width() == 0)
                return nullptr;
            if (bmp)
                return bmp.release();
            return picture.release();
        });
}

} // namespace

void TsSkinManager::LoadPatterns()
{
    FreePatterns();
    const ImageScope images(*this);
    const IndexScope index(*CurrentSkinIni);
    for (const OptionsIndex::Section& options : (*index).sections)
        for (const auto& [key, text] : options.keys) {
            const String& section = options.name;
            const String value = UpperCase(text);
            if (!Contains(value, ".JPG") && !Contains(value, ".JPEG"))
                continue;
            TGraphic* image = LoadTexture(*this, value, false);
            if (!image)
                continue;
            auto* bmp = dynamic_cast<TBitmap*>(image);
            if (!bmp) {
                Patterns.push_back(TsPatternData{image, UpperCase(section), UpperCase(key)});
                continue;
            }
            TsMaskData e;
            e.Manager = this;
            e.SectionName = UpperCase(section);
            e.PropertyName = UpperCase(key);
            e.ImgType = 1;
            e.ImageCount = 1;
            e.Bmp = bmp;
            Masks.push_back(e);
        }
    if (commonSections_->Count() == 0)
        return;
    std::unique_ptr<TStringList> sections(new TStringList), keys(new TStringList);
    TMemIniFile ini("2.tmp");
    ini.SetCaseSensitive(true);
    ini.SetStrings(commonSections_);
    ini.ReadSections(sections.get());
    for (int i = 0; i < sections->Count(); ++i) {
        const String section = sections->Strings(i);
        ini.ReadSection(section, keys.get());
        for (int k = 0; k < keys->Count(); ++k) {
            const String value = UpperCase(ini.ReadString(section, keys->Strings(k), "-"));
            if (!Contains(value, ".JPG") && !Contains(value, ".JPEG"))
                continue;
            if (TGraphic* picture = LoadTexture(*this, value, true))
                Patterns.push_back(TsPatternData{picture, UpperCase(section), UpperCase(keys->Strings(k))});
        }
    }
}

// --- Loader 3: sections -------------------------------------------------

void TsSkinManager::ReadSection(const String& name, TsGeneralData& d)
{
    d.SectionName = name;
    d.ParentClass = ReadOption(*CurrentSkinIni, name, "PARENTCLASS", "");
    // The section found once for all its keys.
    const IndexScope scope(*CurrentSkinIni);
    OptionsIndex& index = *scope;
    const auto at = index.byName.find(name);
    auto text = [&](const char* key, const char* def) -> String {
        const Integer holder = at == index.byName.end() ? -1 : index.Holder(at->second, key, false);
        return holder < 0 ? String(def) : *OptionsIndex::Own(index.sections[static_cast<std::size_t>(holder)], key);
    };
    auto number = [&](const char* key, Integer def) -> Integer {
        const Integer holder = at == index.byName.end() ? -1 : index.Holder(at->second, key, true);
        if (holder < 0)
            return def;
        const Integer value = StrToIntDef(*OptionsIndex::Own(index.sections[static_cast<std::size_t>(holder)], key), -1);
        // A value taken from a parent is a colour given as RGB.
        return holder == static_cast<Integer>(at->second) ? value : static_cast<Integer>(ColorToRGB(value));
    };
    auto gradient = [](const String& text, Integer& percent, TsGradArrayRef& steps) {
        steps = std::make_shared<TsGradArray>();
        if (text.size() >= 2)
            ParseGradientData(text, *steps);
        else
            percent = 0;
    };
    d.Color = static_cast<TColor>(ColorToRGB(number("COLOR", 0xFFFFFF)));
    d.ReservedBoolean = TextIsTrue(text("RESERVEDBOOLEAN", "0"));
    d.GiveOwnFont = TextIsTrue(text("GIVEOWNFONT", "0"));
    // Sizes and counts within what painting can use.
    auto ranged = [&](const char* key, Integer def, Integer low, Integer high) {
        const Integer v = number(key, def);
        return InRange(name, key, IntToStr(v), v, low, high);
    };
    d.Glow = ranged("GLOW", 0, -255, 255);
    d.GlowMargin = ranged("GLOWMARGIN", 0, -255, 255);
    d.FontColor = number("FONTCOLOR", 0);
    d.ContourLeft = number("TCLEFT", -1);
    d.ContourTop = number("TCTOP", -1);
    d.ContourRight = number("TCRIGHT", -1);
    d.ContourBottom = number("TCBOTTOM", -1);
    d.Transparency = Percent(number("TRANSPARENCY", 0));
    d.GradientPercent = Percent(number("GRADIENTPERCENT", 0));
    d.ImagePercent = Percent(number("IMAGEPERCENT", 0));
    d.GradientText = text("GRADIENTDATA", " ");
    gradient(d.GradientText, d.GradientPercent, d.GradientSteps);
    d.ShowFocus = TextIsTrue(text("SHOWFOCUS", "0"));
    d.FadingEnabled = TextIsTrue(text("FADINGENABLED", "0"));
    d.FadingIterations = ranged("FADINGITERATIONS", 5, 0, 100);
    d.GlowColor = static_cast<TColor>(ColorToRGB(number("GCOL", 0xFFFFFF)));
    d.GlowSize = static_cast<Byte>(ranged("GSIZE", 0, 0, 255));
    d.States = ranged("STATES", 3, 0, 100);
    if (d.States >= 2) {
        d.HotFontColor = number("HOTFONTCOLOR", 0);
        d.HotContourLeft = number("HOTTCLEFT", -1);
        d.HotContourTop = number("HOTTCTOP", -1);
        d.HotContourRight = number("HOTTCRIGHT", -1);
        d.HotContourBottom = number("HOTTCBOTTOM", -1);
        d.HotGlowColor = static_cast<TColor>(ColorToRGB(number("HGCOL", 0xFFFFFF)));
        d.HotGlowSize = static_cast<Byte>(ranged("HGSIZE", 0, 0, 255));
        d.HotColor = number("HOTCOLOR", 0xFFFFFF);
        d.HotTransparency = Percent(number("HOTTRANSPARENCY", 0));
        d.HotGradientPercent = Percent(number("HOTGRADIENTPERCENT", 0));
        d.HotGradientText = text("HOTGRADIENTDATA", "");
        gradient(d.HotGradientText, d.HotGradientPercent, d.HotGradientSteps);
        d.HotImagePercent = Percent(number("HOTIMAGEPERCENT", 0));
    }
    d.SyncProps(-1);
}

namespace {

// One section of the common sections' text: key names without case.
struct CommonSection {
    String name;
    std::vector<std::pair<String, String>> keys;
    const String* Find(const String& key) const
    {
        for (const auto& [k, v] : keys)
            if (SameText(k, key))
                return &v;
        return nullptr;
    }
};

std::vector<CommonSection> ParseCommonSections(const TStringList& lines)
{
    std::vector<CommonSection> result;
    for (int i = 0; i < lines.Count(); ++i) {
        const String line = Trim(lines.Strings(i));
        if (line.empty() || line[0] == ';')
            continue;
        if (line.front() == '[' && line.back() == ']') {
            result.push_back(CommonSection{line.substr(1, line.size() - 2), {}});
            continue;
        }
        const std::size_t eq = line.find('=');
        if (result.empty() || eq == String::npos)
            continue;
        result.back().keys.emplace_back(Trim(line.substr(0, eq)), Trim(line.substr(eq + 1)));
    }
    return result;
}

// A section merged from the common sections: each key from the text, else
// from the parent, else the default.
TsGeneralData MergeCommonSection(const CommonSection& c, const TsGeneralData* parent)
{
    TsGeneralData d;
    const TsGeneralData none;
    const TsGeneralData& p = parent ? *parent : none;
    auto integer = [&](const char* key, Integer inherited, Integer def) {
        const String* v = c.Find(key);
        return v ? StrToIntDef(*v, def) : parent ? inherited : def;
    };
    auto boolean = [&](const char* key, bool inherited) {
        const String* v = c.Find(key);
        return v ? TextIsTrue(*v) : parent ? inherited : false;
    };
    auto text = [&](const char* key, const String& inherited, const char* def) {
        const String* v = c.Find(key);
        return v ? *v : parent ? inherited : String(def);
    };
    // Written as -1 these take the parent's value; missing they are 0.
    auto explicitOnly = [&](const char* key, Integer inherited) {
        const String* v = c.Find(key);
        if (!v)
            return Integer(0);
        const Integer value = StrToIntDef(*v, 0);
        return value == -1 ? (parent ? inherited : 0) : value;
    };
    d.SectionName = c.name;
    const String* parentClass = c.Find("PARENTCLASS");
    d.ParentClass = UpperCase(parentClass ? *parentClass : String("-1"));
    d.Color = integer("COLOR", p.Color, 0xFFFFFF);
    d.ReservedBoolean = boolean("RESERVEDBOOLEAN", p.ReservedBoolean);
    d.GiveOwnFont = boolean("GIVEOWNFONT", p.GiveOwnFont);
    d.Glow = explicitOnly("GLOW", p.Glow);
    d.GlowMargin = explicitOnly("GLOWMARGIN", p.GlowMargin);
    d.FontColor = integer("FONTCOLOR", p.FontColor, 0);
    d.ContourLeft = integer("TCLEFT", p.ContourLeft, -1);
    d.ContourTop = integer("TCTOP", p.ContourTop, -1);
    d.ContourRight = integer("TCRIGHT", p.ContourRight, -1);
    d.ContourBottom = integer("TCBOTTOM", p.ContourBottom, -1);
    d.Transparency = Percent(integer("TRANSPARENCY", p.Transparency, 0));
    d.GradientPercent = Percent(integer("GRADIENTPERCENT", p.GradientPercent, 0));
    d.ImagePercent = Percent(integer("IMAGEPERCENT", p.ImagePercent, 0));
    d.GradientText = text("GRADIENTDATA", p.GradientText, " ");
    if (d.GradientText.size() >= 2)
        ParseGradientData(d.GradientText, *d.GradientSteps);
    d.ShowFocus = boolean("SHOWFOCUS", p.ShowFocus);
    d.FadingEnabled = boolean("FADINGENABLED", p.FadingEnabled);
    d.FadingIterations = integer("FADINGITERATIONS", p.FadingIterations, 5);
    d.GlowColor = integer("GCOL", p.GlowColor, 0xFFFFFF);
    d.GlowSize = static_cast<Byte>(explicitOnly("GSIZE", p.GlowSize));
    d.HotFontColor = integer("HOTFONTCOLOR", p.HotFontColor, 0);
    d.HotContourLeft = integer("HOTTCLEFT", p.HotContourLeft, -1);
    d.HotContourTop = integer("HOTTCTOP", p.HotContourTop, -1);
    d.HotContourRight = integer("HOTTCRIGHT", p.HotContourRight, -1);
    d.HotContourBottom = integer("HOTTCBOTTOM", p.HotContourBottom, -1);
    d.HotGlowColor = integer("HGCOL", p.HotGlowColor, 0xFFFFFF);
    d.HotGlowSize = static_cast<Byte>(explicitOnly("HGSIZE", p.HotGlowSize));
    d.HotColor = integer("HOTCOLOR", p.HotColor, 0xFFFFFF);
    d.HotTransparency = Percent(integer("HOTTRANSPARENCY", p.HotTransparency, 0));
    d.HotGradientPercent = Percent(integer("HOTGRADIENTPERCENT", p.HotGradientPercent, 0));
    d.HotGradientText = text("HOTGRADIENTDATA", p.HotGradientText, "");
    if (d.HotGradientText.size() >= 2)
        ParseGradientData(d.HotGradientText, *d.HotGradientSteps);
    d.HotImagePercent = Percent(integer("HOTIMAGEPERCENT", p.HotImagePercent, 0));
    return d;
}

} // namespace

void TsSkinManager::LoadCommonSections()
{
    if (commonSections_->Count() == 0)
        return;
    for (const CommonSection& c : ParseCommonSections(*commonSections_)) {
        if (GetSkinIndex(c.name) >= 0)
            continue;
        const String* parentClass = c.Find("PARENTCLASS");
        const String parentName = UpperCase(parentClass ? *parentClass : String("-1"));
        const TsGeneralData* parent = nullptr;
        for (const TsGeneralData& s : Sections)
            if (UpperCase(s.SectionName) == parentName) {
                parent = &s;
                break;
            }
        TsGeneralData d = MergeCommonSection(c, parent);
        d.States = ReadSectionInteger(c.name, "STATES", 3);
        d.SyncProps(-1);
        Sections.push_back(std::move(d));
    }
}

void TsSkinManager::LoadSections()
{
    TsSkinData& g = *SkinData;
    TMemIniFile& ini = *CurrentSkinIni;
    // Numbers that must be numbers, and numbers read leniently; both within
    // what the frame and its shadow can use.
    auto strict = [&](const char* key, const char* def, Integer low, Integer high) {
        return static_cast<SmallInt>(CheckedNumber(kGlobalInfo, key, ini.ReadString(kGlobalInfo, key, def), low, high));
    };
    auto small = [&](const char* key, Integer def, Integer low, Integer high) {
        const Integer v = ini.ReadInteger(kGlobalInfo, key, def);
        return static_cast<SmallInt>(InRange(kGlobalInfo, key, ini.ReadString(kGlobalInfo, key, ""), v, low, high));
    };
    g.AuthorText = ini.ReadString(kGlobalInfo, "AUTHOR", "");
    g.DescriptionText = ini.ReadString(kGlobalInfo, "DESCRIPTION", "");
    g.Shadow1Color = ini.ReadInteger(kGlobalInfo, "SHADOW1COLOR", 0);
    g.Shadow1Offset = strict("SHADOW1OFFSET", "0", -100, 100);
    g.Shadow1Blur = strict("SHADOW1BLUR", "-1", -1, 100);
    g.Shadow1Transparency = strict("SHADOW1TRANSPARENCY", "0", 0, 100);
    g.FormBorderWidth = small("BORDERWIDTH", 4, 0, 200);
    g.TitleHeight = small("TITLEHEIGHT", 30, 0, 500);
    if (g.TitleHeight == 0)
        g.TitleHeight = 30;
    g.MaxTitleHeight = small("MAXHEIGHT", 0, 0, 500);
    if (g.MaxTitleHeight == 0)
        g.MaxTitleHeight = g.TitleHeight;
    g.FormOffset = small("FORMOFFSET", GetSystemMetrics(SM_CXFRAME), 0, 200);
    g.AlignOffset = small("ALIGNOFFSET", 0, -500, 500);
    g.CenterOffset = small("CENTEROFFSET", 0, -500, 500);
    g.BorderMode = small("BORDERMODE", 0, 0, 255);
    g.BorderColor = ini.ReadInteger(kGlobalInfo, "BORDERCOLOR", 0);
    g.TitleButtonSpace = small("BISPACE", 0, -500, 500);
    g.TitleButtonVAlign = small("BIVALIGN", 0, -500, 500);
    g.TitleButtonRight = small("BIRIGHT", 0, -500, 500);
    g.TitleButtonLeft = small("BILEFT", 0, -500, 500);
    g.TitleButtonTop = small("BITOP", 0, -500, 500);
    g.TitleButtonKeepHue = small("BIKEEPHUE", 0, 0, 255);
    g.CloseGlow = strict("BICONCLOSEGLOW", "0", 0, 255);
    g.CloseGlowMargin = strict("BICONCLOSEGLOWMARGIN", "0", 0, 255);
    g.MaxGlow = strict("BICONMAXGLOW", "0", 0, 255);
    g.MaxGlowMargin = strict("BICONMAXGLOWMARGIN", "0", 0, 255);
    g.MinGlow = strict("BICONMINGLOW", "0", 0, 255);
    g.MinGlowMargin = strict("BICONMINGLOWMARGIN", "0", 0, 255);
    g.AeroBlur = ini.ReadInteger(kGlobalInfo, "AEROBLUR", 0) != 0;
    g.ExtShadow = ini.ReadInteger(kGlobalInfo, "EXTSHADOW", 0);
    CheckSkinVersion();

    Sections.clear();
    InvalidateLookups();
    {
        const IndexScope index(ini);
        Sections.resize((*index).sections.size());
        for (std::size_t i = 0; i < Sections.size(); ++i)
            ReadSection((*index).sections[i].name, Sections[i]);
        LoadCommonSections();
    }
    FindSectionIndexes();
    ChangeHue(HueOffset);
    ChangeSaturation(Saturation);
}

void TsSkinManager::FindSectionIndexes()
{
    // Each key for all sections at once: a chain is walked once per key.
    const std::vector<Integer> border = InheritedMaskIndexes("BORDERSMASK", false),
                               topLeft = InheritedMaskIndexes("IMGTOPLEFT", false),
                               topRight = InheritedMaskIndexes("IMGTOPRIGHT", false),
                               bottomLeft = InheritedMaskIndexes("IMGBTMLEFT", false),
                               bottomRight = InheritedMaskIndexes("IMGBTMRIGHT", false),
                               pattern = InheritedMaskIndexes("PATTERN", true),
                               hotPattern = InheritedMaskIndexes("HOTPATTERN", true);
    for (std::size_t i = 0; i < Sections.size(); ++i) {
        TsGeneralData& s = Sections[i];
        if (s.SectionName == kGlobalInfo) {
            s.BorderMaskIndex = s.TextureIndex = s.Props[0].TextureIndex = s.Props[1].TextureIndex = 0;
            s.TopLeftIndex = s.TopRightIndex = s.BottomLeftIndex = s.BottomRightIndex = -1;
            continue;
        }
        s.BorderMaskIndex = border[i];
        s.TopLeftIndex = topLeft[i];
        s.TopRightIndex = topRight[i];
        s.BottomLeftIndex = bottomLeft[i];
        s.BottomRightIndex = bottomRight[i];
        s.TextureIndex = s.Props[0].TextureIndex = pattern[i];
        s.Props[1].TextureIndex = s.States > 1 ? hotPattern[i] : s.Props[0].TextureIndex;
    }
}

// --- Loader 4: well-known indexes ----------------------------------------

void TsSkinManager::FindWellKnownIndexes()
{
    TsWellKnownIndexes& k = WellKnownIndexes;
    auto sec = [&](const char* name) { return GetSkinIndex(name); };
    auto mask = [&](const char* section, const char* key) { return GetMaskIndex(GetSkinIndex(section), section, key); };
    auto set = [](auto& field, Integer value) { field = static_cast<std::remove_reference_t<decltype(field)>>(value); };
    set(k.SecGlobalInfo, sec("GLOBALINFO"));
    set(k.MskGlobalInfoExBorder, mask("GLOBALINFO", "EXBORDER"));
    const char* tabs[4] = {"TABTOP", "TABBOTTOM", "TABLEFT", "TABRIGHT"};
    SmallInt* tabSections[4] = {&k.SecTabTop, &k.SecTabBottom, &k.SecTabLeft, &k.SecTabRight};
    SmallInt* tabMasks[4] = {&k.MskTabTopBordersMask, &k.MskTabBottomBordersMask, &k.MskTabLeftBordersMask,
                             &k.MskTabRightBordersMask};
    for (int i = 0; i < 4; ++i) {
        set(*tabSections[i], sec(tabs[i]));
        set(*tabMasks[i], mask(tabs[i], "BORDERSMASK"));
    }
    const char* buttons[4] = {"SCROLLBTNTOP", "SCROLLBTNBOTTOM", "SCROLLBTNLEFT", "SCROLLBTNRIGHT"};
    SmallInt* btnSections[4] = {&k.SecScrollBtnTop, &k.SecScrollBtnBottom, &k.SecScrollBtnLeft, &k.SecScrollBtnRight};
    SmallInt* btnMasks[4] = {&k.MskScrollBtnTopBordersMask, &k.MskScrollBtnBottomBordersMask,
                             &k.MskScrollBtnLeftBordersMask, &k.MskScrollBtnRightBordersMask};
    SmallInt* btnPatterns[4] = {&k.MskScrollBtnTopPattern, &k.MskScrollBtnBottomPattern, &k.MskScrollBtnLeftPattern,
                                &k.MskScrollBtnRightPattern};
    SmallInt* btnHot[4] = {&k.MskScrollBtnTopHotPattern, &k.MskScrollBtnBottomHotPattern,
                           &k.MskScrollBtnLeftHotPattern, &k.MskScrollBtnRightHotPattern};
    SmallInt* btnGlyphs[4] = {&k.MskScrollBtnTopGlyphMask, &k.MskScrollBtnBottomGlyphMask,
                              &k.MskScrollBtnLeftGlyphMask, &k.MskScrollBtnRightGlyphMask};
    for (int i = 0; i < 4; ++i) {
        set(*btnSections[i], sec(buttons[i]));
        set(*btnMasks[i], mask(buttons[i], "BORDERSMASK"));
        set(*btnPatterns[i], mask(buttons[i], "PATTERN"));
        set(*btnHot[i], mask(buttons[i], "HOTPATTERN"));
    }
    const char* icons[11] = {"BICONCLOSE", "BICLOSEALONE", "BICONMAX", "BICONNORM", "BICONMIN", "BICONHELP",
                             "SICONCLOSE", "SICONMAX",     "SICONNORM", "SICONMIN", "SICONHELP"};
    SmallInt* iconMasks[11] = {&k.MskGlobalInfoBiconClose, &k.MskGlobalInfoBiCloseAlone, &k.MskGlobalInfoBiconMax,
                               &k.MskGlobalInfoBiconNorm,  &k.MskGlobalInfoBiconMin,     &k.MskGlobalInfoBiconHelp,
                               &k.MskGlobalInfoSiconClose, &k.MskGlobalInfoSiconMax,     &k.MskGlobalInfoSiconNorm,
                               &k.MskGlobalInfoSiconMin,   &k.MskGlobalInfoSiconHelp};
    for (int i = 0; i < 11; ++i)
        set(*iconMasks[i], mask("GLOBALINFO", icons[i]));
    // Glyph masks keep their earlier value when the section is missing.
    for (int i = 0; i < 4; ++i)
        if (*btnSections[i] >= 0)
            set(*btnGlyphs[i], mask(buttons[i], "GLYPHMASK"));
    set(k.SecScrollSliderV, sec("SCROLLSLIDERV"));
    set(k.SecScrollSliderH, sec("SCROLLSLIDERH"));
    set(k.MskScrollSliderVBordersMask, mask("SCROLLSLIDERV", "BORDERSMASK"));
    set(k.MskScrollSliderHBordersMask, mask("SCROLLSLIDERH", "BORDERSMASK"));
    if (k.SecScrollSliderV >= 0)
        set(k.MskScrollSliderVGlyphMask, mask("SCROLLSLIDERV", "GLYPHMASK"));
    if (k.SecScrollSliderH >= 0)
        set(k.MskScrollSliderHGlyphMask, mask("SCROLLSLIDERH", "GLYPHMASK"));
    set(k.MskScrollSliderHPattern, mask("SCROLLSLIDERH", "PATTERN"));
    set(k.MskScrollSliderHHotPattern, mask("SCROLLSLIDERH", "HOTPATTERN"));
    set(k.MskScrollSliderVPattern, mask("SCROLLSLIDERV", "PATTERN"));
    set(k.MskScrollSliderVHotPattern, mask("SCROLLSLIDERV", "HOTPATTERN"));
    const char* bars[4] = {"SCROLLBAR1H", "SCROLLBAR1V", "SCROLLBAR2H", "SCROLLBAR2V"};
    SmallInt* barSections[4] = {&k.SecScrollBar1H, &k.SecScrollBar1V, &k.SecScrollBar2H, &k.SecScrollBar2V};
    SmallInt* barMasks[4] = {&k.MskScrollBar1HBordersMask, &k.MskScrollBar1VBordersMask, &k.MskScrollBar2HBordersMask,
                             &k.MskScrollBar2VBordersMask};
    SmallInt* barPatterns[4] = {&k.MskScrollBar1HPattern, &k.MskScrollBar1VPattern, &k.MskScrollBar2HPattern,
                                &k.MskScrollBar2VPattern};
    SmallInt* barHot[4] = {&k.MskScrollBar1HHotPattern, &k.MskScrollBar1VHotPattern, &k.MskScrollBar2HHotPattern,
                           &k.MskScrollBar2VHotPattern};
    for (int i = 0; i < 4; ++i) {
        set(*barSections[i], sec(bars[i]));
        set(*barMasks[i], mask(bars[i], "BORDERSMASK"));
        set(*barPatterns[i], mask(bars[i], "PATTERN"));
        set(*barHot[i], mask(bars[i], "HOTPATTERN"));
    }
    const char* boxes[9] = {"BOXCHECKED",   "BOXUNCHECKED", "BOXGRAYED",      "RADIOCHECKED", "RADIOUNCHECKED",
                            "RADIOGRAYED",  "SMALLCHECKED", "SMALLUNCHECKED", "SMALLGRAYED"};
    SmallInt* boxMasks[9] = {&k.MskGlobalInfoBoxChecked,     &k.MskGlobalInfoBoxUnchecked,   &k.MskGlobalInfoBoxGrayed,
                             &k.MskGlobalInfoRadioChecked,   &k.MskGlobalInfoRadioUnchecked, &k.MskGlobalInfoRadioGrayed,
                             &k.MskGlobalInfoSmallChecked,   &k.MskGlobalInfoSmallUnchecked, &k.MskGlobalInfoSmallGrayed};
    for (int i = 0; i < 9; ++i)
        set(*boxMasks[i], mask("GLOBALINFO", boxes[i]));
    k.SecComboBtn = sec("COMBOBTN");
    k.MskComboBtnBordersMask = FindMask("COMBOBTN", "BORDERSMASK");
    k.MskComboBtnPattern = GetTextureIndex(k.SecComboBtn, "COMBOBTN", "PATTERN");
    k.MskComboBtnHotPattern = GetTextureIndex(k.SecComboBtn, "COMBOBTN", "HOTPATTERN");
    k.MskComboBoxGlyphMask = FindMask("COMBOBOX", "GLYPHMASK");
    k.MskGlobalInfoGripImage = mask("GLOBALINFO", "GRIPIMAGE");
    k.MskGlobalInfoGripHorz = mask("GLOBALINFO", "GRIPHORZ");
    k.MskGlobalInfoGripVert = mask("GLOBALINFO", "GRIPVERT");
    k.SecWebButton = sec("WEBBUTTON");
    FindSectionIndexes();
    PrepareShadowTemplates();
}

// --- The whole load ------------------------------------------------------

void TsSkinManager::LoadSkinTables()
{
    SavedTables saved;
    saved.masks.swap(Masks);
    saved.patterns.swap(Patterns);
    saved.sections.swap(Sections);
    saved.master = MasterBitmap;
    MasterBitmap = nullptr;
    saved.data = SkinData;
    SkinData = new TsSkinData;
    SkinData->SkinFolder = saved.data->SkinFolder;
    saved.indexes = WellKnownIndexes;
    InvalidateLookups();
    // Nothing of a damaged skin stays in the tables: the previous ones come back.
    TScopeExit putBack([&] {
        FreeMasks();
        FreePatterns();
        Masks.swap(saved.masks);
        Patterns.swap(saved.patterns);
        Sections.swap(saved.sections);
        MasterBitmap = saved.master;
        delete SkinData;
        SkinData = saved.data;
        WellKnownIndexes = saved.indexes;
        InvalidateLookups();
        PrepareShadowTemplates();
    });
    {
        // One index of the options text and one store of decoded images
        // serve the four loaders. The store goes before the tables are put
        // back, freeing what no table took.
        const IndexScope index(*CurrentSkinIni);
        const ImageScope images(*this);
        LoadMasks();
        LoadPatterns();
        LoadSections();
        FindWellKnownIndexes();
    }
    // A pack whose options find none of their images in it would be applied
    // as a skin of colours only: the user is told instead.
    if (FromPackedFile && CurrentPack && !MasterBitmap && Patterns.empty() &&
        std::none_of(Masks.begin(), Masks.end(), [](const TsMaskData& m) { return m.Bmp != nullptr; }))
        throw EReadError("В упакованном скине нет ни одного изображения, которое называют его настройки");
    putBack.Dismiss();
    FreeMaskImages(saved.masks);
    FreePatternImages(saved.patterns);
    delete saved.master;
    delete saved.data;
}
