#pragma once
// Pictures of the prepared pages, each written once as its graphic's own
// file bytes into append-only segments (memory, or temporary files named
// "qvPic..."); output objects carry only the 1-based number of the entry.
#include <memory>
#include <vector>
#include "classlib/core/Types.h"

class TStream;
class TPicture;
class TqvbPictureView;
class TqvbXMLItem;

// Where a cached picture starts: its segment and its byte offset there. Its
// length is not kept: it runs to the next entry of the same segment, or to
// the segment's end. The entries of one segment are thus contiguous.
struct TqvbCacheEntry {
    int Segment;
    Int64 Offset;
};
using TqvbCacheList = std::vector<TqvbCacheEntry>;

class TqvbPictureCache {
public:
    TqvbPictureCache() = default;
    ~TqvbPictureCache();

    void Reset();
    // Both take effect only while no segment exists.
    void SetFolder(const String& folder);
    void SetFileMode(bool inFiles);
    // The new entry's number, 0 for a picture without a graphic.
    int StorePicture(TPicture* picture);
    // Loads entry ImageIndex into the view; clears the picture for 0 or a
    // number beyond the entries.
    void RestorePicture(TqvbPictureView* view);
    int Count() const { return static_cast<int>(entries_.size()); }
    int SegmentCount() const { return static_cast<int>(segments_.size()); }
    // The bytes of entry index (0-based).
    String EntryBytes(int index);
    // The "picturecache" element of a prepared-report file: one "item" per
    // entry whose attribute stream holds its bytes in upper-case hexadecimal.
    void WriteElement(TqvbXMLItem* element);
    // Replaces the entries with those of the element; a stream that is not
    // hexadecimal raises EConvertError.
    void ReadElement(TqvbXMLItem* element);
    void Swap(TqvbPictureCache& other);

private:
    static constexpr Int64 SegmentLimit = 1789569706;
    void BeginEntry();
    void OpenSegment();
    Int64 EntryLength(int index);

    TqvbCacheList entries_;
    std::vector<std::unique_ptr<TStream>> segments_;
    std::vector<String> segmentFiles_;
    bool inFiles_ = false;
    // Empty for the system's temporary folder.
    String tempFolder_;
};
