#include "report/engine/qvbPictureCache.h"
#include "classlib/core/Exceptions.h"
#include "classlib/core/HexText.h"
#include "classlib/core/Scoped.h"
#include "classlib/core/Streams.h"
#include "classlib/core/WinApi.h"
#include "classlib/graphics/Graphic.h"
#include "classlib/graphics/Picture.h"
#include "report/model/qvbShapes.h"
#include "report/model/qvbUtils.h"
#include "report/model/qvbXML.h"

namespace {
// A segment that can end early: while EndOverride is set (not 0), a reader
// asking for the end, or the size, gets EndOverride, so a picture read in
// place sees a stream that ends where the picture does.
struct TqvbSegmentEnd {
    Int64 EndOverride = 0;
    virtual ~TqvbSegmentEnd() = default;
};

class TqvbFileStream : public TFileStream, public TqvbSegmentEnd {
public:
    using TFileStream::TFileStream;
    Int64 Seek(Int64 offset, TSeekOrigin origin) override
    {
        if (EndOverride != 0 && offset == 0 && origin == soEnd)
            return EndOverride;
        return TFileStream::Seek(offset, origin);
    }
    Int64 Size() override { return EndOverride != 0 ? EndOverride : TFileStream::Size(); }
};

class TqvbMemoryStream : public TMemoryStream, public TqvbSegmentEnd {
public:
    Int64 Seek(Int64 offset, TSeekOrigin origin) override
    {
        if (EndOverride != 0 && offset == 0 && origin == soEnd)
            return EndOverride;
        return TMemoryStream::Seek(offset, origin);
    }
    Int64 Size() override { return EndOverride != 0 ? EndOverride : TMemoryStream::Size(); }
};
} // namespace

TqvbPictureCache::~TqvbPictureCache() { Reset(); }

void TqvbPictureCache::Reset()
{
    for (std::size_t i = 0; i < segments_.size(); ++i) {
        segments_[i].reset();
        if (inFiles_ && i < segmentFiles_.size())
            DeleteFileA(segmentFiles_[i].c_str());
    }
    segments_.clear();
    segmentFiles_.clear();
    entries_.clear();
}

void TqvbPictureCache::SetFolder(const String& folder)
{
    if (segments_.empty())
        tempFolder_ = folder;
}

void TqvbPictureCache::SetFileMode(bool inFiles)
{
    if (segments_.empty())
        inFiles_ = inFiles;
}

void TqvbPictureCache::OpenSegment()
{
    if (inFiles_) {
        // A folder name longer than 64 characters cut to that length would
        // name another folder, or none: the system's temporary one serves.
        const String name = GetTempFile(tempFolder_.size() > 64 ? String() : tempFolder_, "qvPic");
        segmentFiles_.push_back(name);
        segments_.push_back(std::make_unique<TqvbFileStream>(String(name), fmOpenReadWrite));
    } else {
        segments_.push_back(std::make_unique<TqvbMemoryStream>());
    }
}

void TqvbPictureCache::BeginEntry()
{
    if (segments_.empty() || segments_.back()->Size() >= SegmentLimit)
        OpenSegment();
    TStream* s = segments_.back().get();
    entries_.push_back({static_cast<int>(segments_.size()) - 1, s->Size()});
    s->SetPosition(s->Size());
}

int TqvbPictureCache::StorePicture(TPicture* picture)
{
    if (!picture || !picture->Graphic())
        return 0;
    BeginEntry();
    picture->Graphic()->SaveToStream(segments_.back().get());
    return Count();
}

Int64 TqvbPictureCache::EntryLength(int index)
{
    const TqvbCacheEntry& e = entries_[index];
    if (index + 1 < Count() && entries_[index + 1].Segment == e.Segment)
        return entries_[index + 1].Offset - e.Offset;
    return segments_[e.Segment]->Size() - e.Offset;
}

String TqvbPictureCache::EntryBytes(int index)
{
    const TqvbCacheEntry& e = entries_.at(index);
    String bytes(static_cast<std::size_t>(EntryLength(index)), '\0');
    TStream* s = segments_[e.Segment].get();
    s->SetPosition(e.Offset);
    if (!bytes.empty())
        s->Read(bytes.data(), static_cast<Int64>(bytes.size()));
    return bytes;
}

void TqvbPictureCache::RestorePicture(TqvbPictureView* view)
{
    int index = view->ImageIndex();
    if (index <= 0 || index > Count()) {
        view->Picture()->SetGraphic(nullptr);
        return;
    }
    if (segments_.empty())
        return;
    // The picture is read where it lies: the segment ends at its end for
    // the time of the reading.
    const TqvbCacheEntry& e = entries_[index - 1];
    const Int64 length = EntryLength(index - 1);
    if (length <= 0) {
        // An end override of 0 would mean none: the picture would run on
        // into the next entries.
        view->Picture()->SetGraphic(nullptr);
        return;
    }
    TStream* segment = segments_[e.Segment].get();
    auto* end = dynamic_cast<TqvbSegmentEnd*>(segment);
    segment->SetPosition(e.Offset);
    end->EndOverride = e.Offset + length;
    TScopeExit restoreEnd([end] { end->EndOverride = 0; });
    view->LoadPictureFromStream(segment, false);
}

void TqvbPictureCache::WriteElement(TqvbXMLItem* element)
{
    element->Clear();
    for (int i = 0; i < Count(); ++i) {
        TqvbXMLItem* item = element->AddNewItem();
        item->SetName("item");
        item->SetAttribute("stream", BytesToHex(EntryBytes(i)));
    }
}

void TqvbPictureCache::ReadElement(TqvbXMLItem* element)
{
    Reset();
    for (int i = 0; i < element->GetCount(); ++i) {
        String hex = element->Items(i)->GetAttribute("stream");
        String bytes;
        // A stream that is not hexadecimal is a damaged file: refused here,
        // so that the load fails as a whole instead of showing pictures
        // made of whatever bytes the text would give.
        if (!HexToBytes(hex, bytes))
            throw EConvertError("Неверные данные рисунка в файле отчёта");
        BeginEntry();
        if (!bytes.empty())
            segments_.back()->Write(bytes.data(), static_cast<Int64>(bytes.size()));
    }
}

void TqvbPictureCache::Swap(TqvbPictureCache& other)
{
    std::swap(entries_, other.entries_);
    std::swap(segments_, other.segments_);
    std::swap(segmentFiles_, other.segmentFiles_);
    std::swap(inFiles_, other.inFiles_);
    std::swap(tempFolder_, other.tempFolder_);
}
