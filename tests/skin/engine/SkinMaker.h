#pragma once
// The project's own skins for tests, benchmarks and the demo: folder skins
// (an options text and images), packed ".vdz" files and the images
// themselves.
//
// The demo skin looks clearly unlike the standard look (warm colours,
// rounded masks, gradients in every mode, glyph strips, textures); the
// second skin has the same sections in cool colours with square masks, to
// test switching. Damaged skins serve the error roads.
#include <utility>
#include <vector>

#include "classlib/core/Types.h"

class TBitmap;
class TsSkinManager;

using SkinEntries = std::vector<std::pair<String, String>>; // name, bytes

// A zlib stream of the bytes.
String ZlibBytes(const String& raw);
// A pack of the entries, in their order.
String PackBytes(const SkinEntries& entries);
void WriteFileBytes(const String& fileName, const String& bytes);
String ReadFileBytes(const String& fileName);
// A new empty folder under the temporary directory.
String MakeTempFolder(const String& prefix);
void RemoveFolder(const String& folder);
// A 32-bit PNG (colour type 6) of a 32-bit bitmap.
String PngBytes(TBitmap& bmp);
// The bitmap as a BMP file, in its own pixel format.
String BmpBytes(TBitmap& bmp);
// The bitmap as a JPEG file, coded by the system's imaging component.
String JpegBytes(TBitmap& bmp);

// The demo skin: "Options.dat" first, then its images: "MASTER.BMP" (the
// master bitmap, 24-bit with key-colour corners), "PANEL.BMP", PNG glyph
// strips and caption with alpha, a small and a large JPEG texture.
SkinEntries DemoSkin();
SkinEntries SecondSkin();
// The options text of a skin's entries.
String OptionsOf(const SkinEntries& entries);
SkinEntries WithOptions(SkinEntries entries, const String& options);

enum class SkinDamage {
    LoopingParents, // A -> B -> A and a section naming itself
    MissingImage,   // a "!" image and a plain ".BMP" that are not there
    BadNumber,      // a fixed-column number that is no number
    BadGradient,    // a gradient word that is no number, in the last section
};
SkinEntries DamagedSkin(SkinDamage damage);
// The pack's bytes cut off in the middle of an entry.
String CutShort(const String& packBytes);

// The skin editor's WM_COPYDATA record: the tag, the skin's name and
// folder and its whole options text.
String EditorRecord(Integer tag, const String& name, const String& folder, const String& options);

void MakeFolderSkin(const String& folder, const SkinEntries& entries);
// Writes the pack as folder\name and returns its path.
String MakePackedSkin(const String& folder, const String& name, const SkinEntries& entries);

// Loads a folder skin or a ".vdz" pack into the manager's tables the way
// loading a skin does: the options text in a case-sensitive in-memory ini,
// the folder or pack as the images' source, the four loaders as one step.
void LoadSkinInto(TsSkinManager& manager, const String& folderOrPack);
