#pragma once
// The project's own skins for tests and the demo: folder skins (an options
// text and images), packed ".vdz" files and the images themselves.
#include <utility>
#include <vector>

#include "classlib/core/Types.h"

class TBitmap;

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

// The demo skin: its options text and its images as BMP and PNG bytes.
SkinEntries DemoSkin();
void MakeFolderSkin(const String& folder, const SkinEntries& entries);
