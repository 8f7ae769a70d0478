#pragma once
// The lines of the reconciliation report, held once however long the
// report grows.
#include <cstddef>
#include <memory>
#include <vector>

#include "classlib/core/StringList.h"

class TMemo;

// Until they are shown the lines lie packed one after another in blocks of
// text, with the place where each starts: a line costs its characters and
// one number, not a string of its own. ShowIn gives them to a memo's
// window as its own text, and from then on the list reads them back from
// the window's buffer, so that the report is not held twice; a change made
// to the list after that first takes the lines back from the window.
//
//   packed:  blocks_  kBlockBytes each, the text of every line without
//                     breaks, a line running on into the next block
//            starts_  the byte where each line starts; a line ends where
//                     the next starts, the last at size_
//   shown:   starts_  the unit of the window's text where each line
//                     starts; lines there are joined by CR LF, the last
//                     ends at size_ (the text's length)
class TReportLines : public TStrings {
public:
    TReportLines() = default;
    ~TReportLines() override = default;

    // Without the memo's window holding the lines by now (its text was set
    // anew), the list is empty.
    int Count() const override;
    String Strings(int index) const override;
    void SetStrings(int index, const String& s) override;
    void Clear() override;
    void Delete(int index) override;
    void Insert(int index, const String& s) override;
    int Add(const String& s) override;
    String Text() const override;

    // Makes the lines the memo's whole text, joined by line breaks (the
    // last one without). A memo whose window keeps UTF-16 takes them as its
    // buffer, which is written as the packed text is let go; any other gets
    // them as its text and the list keeps its own.
    void ShowIn(TMemo* memo);

private:
    static constexpr std::size_t kBlockBytes = std::size_t{1} << 20;

    // The shown lines have gone with the window's text.
    bool Lost() const;
    // Brings shown lines back into blocks (none when they were lost).
    void TakeBack();
    // Packs the shown lines anew, each read by read(start, length, text);
    // the list is empty when one cannot be read.
    template <class Read>
    void Repack(Read read);
    // Appends count bytes to the packed text.
    void Pack(const char* data, std::size_t count);
    // The packed bytes from..to into text.
    void Unpack(std::size_t from, std::size_t to, String& text) const;
    // The list anew from its lines with line index replaced by s (when
    // given) or s put before it (insert) or line index left out.
    void Rebuild(int index, const String* s, bool insert);
    void CheckIndex(int index) const;

    std::vector<std::unique_ptr<char[]>> blocks_;
    std::vector<std::size_t> starts_;
    std::size_t size_ = 0;
    TMemo* shownIn_ = nullptr;
};
