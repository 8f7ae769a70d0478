/*
 * Keeps a growing list of text lines in one of two forms and converts between them. Add appends
 * bytes to fixed-size blocks and notes where each line starts; ShowIn turns that into one UTF-16
 * buffer handed to a memo, after which reads go through the memo. The same starts_ and size_ count
 * bytes in the first form and UTF-16 units in the second, with shownIn_ telling which holds.
 * Changes to single lines therefore call TakeBack before they touch the blocks.
 */
#include "ReportLines.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "classlib/controls/StdCtrls.h"
#include "classlib/core/Strings.h"
#include "classlib/core/WinApi.h"

namespace {

int WideLength(const String& line)
{
    // The explicit length keeps a terminator out of the count. An empty line is answered here
    // because the call treats a zero length as an error.
    return line.empty() ? 0
                        : MultiByteToWideChar(CP_ACP, 0, line.data(), static_cast<int>(line.size()), nullptr, 0);
}

} // namespace

bool TReportLines::Lost() const
{
    // A read of no characters at the recorded end asks only whether the memo can still serve that
    // place; the text itself is not needed.
    String none;
    return shownIn_ && !shownIn_->ReadWideText(size_, 0, none);
}

int TReportLines::Count() const
{
    return Lost() ? 0 : static_cast<int>(starts_.size());
}

void TReportLines::CheckIndex(int index) const
{
    if (index < 0 || index >= Count())
        Error("List index out of bounds (%d)", index);
}

String TReportLines::Strings(int index) const
{
    CheckIndex(index);
    const auto n = static_cast<std::size_t>(index);
    const bool last = n + 1 == starts_.size();
    String line;
    if (!shownIn_) {
        Unpack(starts_[n], last ? size_ : starts_[n + 1], line);
        return line;
    }
    // The next start lies past the CR LF, so with starts 0 and 5 the first line covers units 0 to
    // 2.
    const std::size_t end = last ? size_ : starts_[n + 1] - 2;
    if (!shownIn_->ReadWideText(starts_[n], end - starts_[n], line))
        Error("List index out of bounds (%d)", index);
    return line;
}

void TReportLines::SetStrings(int index, const String& s)
{
    CheckIndex(index);
    Rebuild(index, &s, false);
}

void TReportLines::Clear()
{
    blocks_.clear();
    // Swapping with an empty vector gives up the capacity too, which clear() would keep.
    std::vector<std::size_t>().swap(starts_);
    size_ = 0;
    shownIn_ = nullptr;
}

void TReportLines::Delete(int index)
{
    CheckIndex(index);
    Rebuild(index, nullptr, false);
}

void TReportLines::Insert(int index, const String& s)
{
    if (index == Count()) {
        Add(s);
        return;
    }
    CheckIndex(index);
    Rebuild(index, &s, true);
}

int TReportLines::Add(const String& s)
{
    TakeBack();
    // The start is noted before packing moves size_. An empty line adds no bytes, so its start
    // equals the next line's.
    starts_.push_back(size_);
    Pack(s.data(), s.size());
    return static_cast<int>(starts_.size()) - 1;
}

String TReportLines::Text() const
{
    String text;
    const int count = Count();
    if (count == 0)
        return text;
    // The window's text already has the breaks between lines, so only the last line's is added.
    if (shownIn_) {
        if (shownIn_->ReadWideText(0, size_, text))
            text += "\r\n";
        return text;
    }
    text.reserve(size_ + 2 * static_cast<std::size_t>(count));
    String line;
    for (std::size_t n = 0; n < starts_.size(); ++n) {
        Unpack(starts_[n], n + 1 < starts_.size() ? starts_[n + 1] : size_, line);
        text.append(line).append("\r\n");
    }
    return text;
}

void TReportLines::Pack(const char* data, std::size_t count)
{
    while (count > 0) {
        // With size_ at 1048570, ten bytes split into six that fill block 0 and four that open
        // block 1.
        const std::size_t block = size_ / kBlockBytes, at = size_ % kBlockBytes;
        // Left as they come: a block's pages are only taken as it fills.
        if (block == blocks_.size())
            blocks_.emplace_back(new char[kBlockBytes]);
        const std::size_t part = std::min(count, kBlockBytes - at);
        std::memcpy(blocks_[block].get() + at, data, part);
        data += part;
        count -= part;
        size_ += part;
    }
}

void TReportLines::Unpack(std::size_t from, std::size_t to, String& text) const
{
    text.resize(to - from);
    for (std::size_t done = 0; from < to;) {
        const std::size_t at = from % kBlockBytes, part = std::min(to - from, kBlockBytes - at);
        std::memcpy(text.data() + done, blocks_[from / kBlockBytes].get() + at, part);
        done += part;
        from += part;
    }
}

template <class Read>
void TReportLines::Repack(Read read)
{
    // The starts and the end are saved before Clear wipes them. Clear also resets shownIn_, so the
    // Add calls below append to blocks and don't come back here through TakeBack.
    std::vector<std::size_t> starts;
    starts.swap(starts_);
    const std::size_t end = size_;
    Clear();
    String line;
    for (std::size_t n = 0; n < starts.size(); ++n) {
        const std::size_t to = n + 1 < starts.size() ? starts[n + 1] - 2 : end;
        if (!read(starts[n], to - starts[n], line)) {
            Clear();
            return;
        }
        Add(line);
    }
}

void TReportLines::TakeBack()
{
    if (!shownIn_)
        return;
    // Copied because Repack clears shownIn_ before the first read.
    TMemo* memo = shownIn_;
    Repack([memo](std::size_t start, std::size_t length, String& line) {
        return memo->ReadWideText(start, length, line);
    });
}

// For lines a, b, c and index 1, replacing gives a, s, c; inserting gives a, s, b, c; a null s
// without insert gives a, c. Every line is copied, so each call costs the whole list.
void TReportLines::Rebuild(int index, const String* s, bool insert)
{
    TakeBack();
    TReportLines rebuilt;
    const auto count = static_cast<int>(starts_.size());
    String line;
    for (int n = 0; n <= count; ++n) {
        if (n == index && s)
            rebuilt.Add(*s);
        if (n == count)
            break;
        if (n == index && !insert)
            continue;
        const auto at = static_cast<std::size_t>(n);
        Unpack(starts_[at], n + 1 < count ? starts_[at + 1] : size_, line);
        rebuilt.Add(line);
    }
    std::swap(blocks_, rebuilt.blocks_);
    std::swap(starts_, rebuilt.starts_);
    std::swap(size_, rebuilt.size_);
}

void TReportLines::ShowIn(TMemo* memo)
{
    if (shownIn_ == memo && !Lost())
        return;
    TakeBack();
    const auto setText = [&] {
        String text = Text();
        // Text ends every line with CR LF; the memo gets none after the last.
        if (text.size() >= 2)
            text.resize(text.size() - 2);
        memo->SetText(text);
    };
    const std::size_t count = starts_.size();
    HLOCAL buffer = nullptr;
    String line;
    if (memo->KeepsWideText()) {
        // Starts at one for the closing NUL; every line after the first adds two for its CR LF.
        std::size_t units = 1;
        for (std::size_t n = 0; n < count; ++n) {
            Unpack(starts_[n], n + 1 < count ? starts_[n + 1] : size_, line);
            units += static_cast<std::size_t>(WideLength(line)) + (n > 0 ? 2 : 0);
        }
        buffer = LocalAlloc(LMEM_MOVEABLE, units * sizeof(WCHAR));
    }
    if (!buffer) {
        setText();
        return;
    }
    // Each line goes into the window's form as the blocks it came from are
    // let go, so that the two forms of the report do not stand side by
    // side; the starts become places in the window's text.
    auto* const text = static_cast<WCHAR*>(LocalLock(buffer));
    WCHAR* at = text;
    std::size_t released = 0;
    for (std::size_t n = 0; n < count; ++n) {
        const std::size_t to = n + 1 < count ? starts_[n + 1] : size_;
        Unpack(starts_[n], to, line);
        if (n > 0) {
            *at++ = L'\r';
            *at++ = L'\n';
        }
        // Overwritten in place only after this line's bytes are unpacked; the next start is still
        // a byte position when the next pass reads it.
        starts_[n] = static_cast<std::size_t>(at - text);
        const int length = WideLength(line);
        if (length > 0)
            MultiByteToWideChar(CP_ACP, 0, line.data(), static_cast<int>(line.size()), at, length);
        at += length;
        // Blocks wholly before the end of this line are finished with. If it ends at byte 2500000,
        // blocks 0 and 1 go and block 2 stays for the next line.
        for (; released < to / kBlockBytes; ++released)
            blocks_[released].reset();
    }
    *at = 0;
    size_ = static_cast<std::size_t>(at - text);
    blocks_.clear();
    LocalUnlock(buffer);
    shownIn_ = memo;
    // Once taken, the buffer is not freed here; when refused, it is still ours and is freed below.
    if (memo->TakeWideText(buffer))
        return;
    // Nothing took the text after all: the lines come back from it.
    shownIn_ = nullptr;
    const auto* kept = static_cast<const WCHAR*>(LocalLock(buffer));
    // By now the blocks are gone and starts_ counts units, so this buffer is the only copy and
    // must stay locked until Repack is done.
    Repack([kept](std::size_t start, std::size_t length, String& part) {
        part = WideToString(WideString(kept + start, length));
        return true;
    });
    LocalUnlock(buffer);
    LocalFree(buffer);
    setText();
}
