#pragma once
// The packed skin: the options text and the images of a skin folder, each a
// zlib stream, behind a magic. All integers are 32-bit little-endian:
//
//   OFFSET  SIZE  DESCRIPTION
//   0       4     magic "Vxpk"
//   4       4     N, the number of entries
//   8       ...   N entries:
//                   4   L, the length of the name
//                   L   the name (8-bit text, no terminator)
//                   4   S, the size the entry unpacks to
//                   ..  a zlib stream inflating to exactly S bytes; the next
//                       entry starts where it ends
//
// One entry is "Options.dat" (any case): the options text. The others are
// images found by name; ".BMP" names (any case) are bitmaps.
//
// Reading a pack checks every entry whole (each stream inflates to exactly
// its S bytes) without keeping what it inflates: the options text is kept
// unpacked, each image keeps its zlib stream and is inflated when it is
// asked for (TvxSkinConvertor::Data keeps what it inflates, TakeData hands
// it over). Inflated data is stored as it arrives, never sized from S
// beforehand: S is only a claim of the file, and bounded (vxSkinPack.cpp).
#include <memory>
#include <vector>

#include "classlib/core/Persistent.h"

class TMemoryStream;
class TStream;

// The longest options text of a skin, packed or in a folder: ten times a
// large skin's. It is read whole, so a longer one is refused unread.
constexpr Int64 MaxSkinOptionsBytes = Int64(1) << 20;

struct TvxImageItem {
    String Name;
    bool IsBitmap = false;
    // The entry's bytes once inflated (owned by the convertor); none until
    // Data asks for them.
    TMemoryStream* Stream = nullptr;
    // The entry's zlib stream and the size it inflates to, checked when the
    // pack was read; the stream is let go once inflated.
    String Packed;
    Integer Size = 0;
};
using TvxImageItems = std::vector<TvxImageItem>;

class TvxSkinConvertor : public TPersistent {
public:
    TvxSkinConvertor() = default;
    ~TvxSkinConvertor() override;
    // Frees the items' streams, the options and a source it was given.
    void Clear();
    // The stream to read, which the convertor owns from now on (the one it
    // owned before is freed). A Source set directly stays its setter's.
    void TakeSource(TStream* source);
    // The item's bytes from their start, inflated on first use.
    TMemoryStream* Data(TvxImageItem& item);
    // A copy of the item's bytes for the caller alone, inflated anew and
    // not kept: a reader that needs the bytes once holds one copy only.
    std::unique_ptr<TMemoryStream> TakeData(TvxImageItem& item);

    Integer ItemCount = -1; // entries minus one
    TvxImageItems Items;
    TMemoryStream* Options = nullptr;
    TStream* Source = nullptr;

private:
    std::unique_ptr<TStream> ownedSource_;
};

// Nothing happens when the file does not exist. Otherwise the convertor is
// cleared (or created) and filled from the whole file.
void LoadSkinPack(const String& fileName, TvxSkinConvertor*& convertor, bool freeSource);
// Reads the convertor's Source from its start. A pack that is not one, or
// that is damaged, frees the convertor, sets it to none and raises: a skin
// is loaded whole or not at all.
void ReadSkinPack(TvxSkinConvertor*& convertor);
