#pragma once
// The forward-only event parser of the XML document. It reads its input
// through a sliding buffer that keeps its size and grows only while one
// construct does not fit in it, so a file larger than it is never held whole.
// Bytes a caller holds in memory already are parsed where they lie.
#include <cstddef>
#include <vector>
#include "classlib/core/StringList.h"
#include "classlib/core/Types.h"
#include "xml/ZVfcnString.h"

class TStream;

// What the parser reports; the document component implements it (and, in
// building mode, builds its node tree from the same calls).
class TZVXmlParseSink {
public:
    virtual ~TZVXmlParseSink() = default;
    virtual void ParseStartDocument() = 0;
    virtual void ParseEndDocument() = 0;
    // empty: an empty-element tag, whose end follows at once with emptyTag set.
    virtual void ParseStartElement(const String& name, TStrings* attributes, bool empty) = 0;
    virtual void ParseEndElement(const String& name, bool emptyTag) = 0;
    virtual void ParseText(const String& text) = 0;
    virtual void ParseComment(const String& text) = 0;
    virtual void ParseCData(const String& text) = 0;
    virtual void ParseProcessingInstruction(const String& target, const String& data) = 0;
};

// The attribute lines of the tag being parsed, one "name=value" each. A
// line is written in place, so that a value of any size is held once (the
// class library's list would take a copy and keep its longest lines for
// reuse); the lines stay for the next tag, the long ones only until the
// parse ends.
class TZVXmlAttributeLines : public TStrings {
public:
    int Count() const override { return static_cast<int>(count_); }
    String Strings(int index) const override;
    void Clear() override { count_ = 0; }
    void Delete(int index) override;
    void Insert(int index, const String& s) override;
    // A new last line, empty, to be written in place.
    String& AddLine();
    // Empties the list and gives back the lines longer than keep bytes.
    void Release(std::size_t keep);

private:
    void CheckIndex(int index) const;
    std::vector<String> lines_;
    std::size_t count_ = 0;
};

class TZVXmlParser {
public:
    // The window's first size and its growth: a read of the platform's
    // costs as much as parsing several kilobytes, so few large ones; a pack
    // of the usual 200 statements fits in one, read by a single call.
    static constexpr std::size_t kBufferStep = 262144;

    TZVXmlParser(TStream* input, TZVXmlParseSink* sink, bool keepWhiteSpace, bool decodeReferences);
    ~TZVXmlParser();
    TZVXmlParser(const TZVXmlParser&) = delete;
    TZVXmlParser& operator=(const TZVXmlParser&) = delete;

    // The next parse reads input, with these options; the buffer and the
    // names seen stay for it.
    void Reset(TStream* input, bool keepWhiteSpace, bool decodeReferences)
    {
        input_ = input;
        keepWhiteSpace_ = keepWhiteSpace;
        decodeReferences_ = decodeReferences;
    }
    // The next parse reads the size bytes at bytes, which stay in place
    // until it ends: they are parsed where they lie, not copied into the
    // window, and nothing beyond them is read.
    void Reset(const char* bytes, std::size_t size, bool keepWhiteSpace, bool decodeReferences)
    {
        Reset(nullptr, keepWhiteSpace, decodeReferences);
        bytes_ = bytes;
        size_ = size;
    }

    // Parses to the end of the input; raises EZVXMLDocError on a damaged
    // construct. Its message (and that of any EZVXMLDocError the sink raises)
    // ends with the line and column where the construct begins.
    void Run();

    // The memory the window holds now: kBufferStep, more only while a
    // parse meets a construct larger than that (after such a parse the
    // window is given back whole, and the next parse takes the usual one).
    std::size_t BufferCapacity() const { return committed_; }

private:
    bool ReadMoreXmlInput();
    // Makes the window hold at least size bytes, the valid ones kept.
    void GrowWindow(std::size_t size);
    void ReleaseWindow();
    // What a parse that met large constructs holds beyond the usual is given back.
    void ReleaseLargeMemory();
    // Offset of term at or after from, refilling as needed; npos when missing.
    std::size_t FindTerminator(std::size_t from, const char* term, std::size_t termLen);
    // The text's bytes appended to out, references decoded where a '&'
    // asks for it.
    void AppendDecoded(const char* text, std::size_t len, String& out) const;
    // Where a point of the input is: its line, the characters before it on
    // that line, and whether the byte before it is a CR (a LF right after
    // it ends no other line).
    struct TPlace {
        Int64 Line = 1;
        Int64 Column = 0;
        bool AfterCR = false;
    };
    // Moves place on over data_[0, upto).
    void CountLines(std::size_t upto, TPlace& place) const;

    void ParseConstructs();
    void ParseXmlText();
    void ParseXmlProcessingInstruction();
    void ParseXmlComment();
    void ParseXmlCData();
    void ParseXmlTag();
    bool ParsePlainTag(const char* tag);
    // The name an end tag of n bytes at p closes: the open element's name
    // when they are the same, else the name looked up.
    const String& EndName(const char* p, std::size_t n);
    void Opened(const String& name);
    // Note the name of an element event: a start tag's name is also what
    // the next start tag after the previous event is guessed to have.
    void Started(const String& name);
    void Ended(const String& name) { last_ = static_cast<std::size_t>(&name - names_) * 2 + 1; }
    // The start event of a tag without attributes.
    void StartPlain(const String& name, bool empty);
    void ParseAttributes(const char* text, std::size_t len);
    bool ParsePlainAttributes(const char* text, std::size_t len);
    // The string an event gets for the name of n bytes at p.
    const String& Name(const char* p, std::size_t n);
    // A name in neither of its slots: copied into one of them.
    [[gnu::noinline]] const String& NewName(std::size_t slot, const char* p, std::size_t n);

    TStream* input_;           // null: the bytes given in memory
    const char* bytes_ = nullptr;
    std::size_t size_ = 0;
    TZVXmlParseSink* sink_;
    bool keepWhiteSpace_;
    bool decodeReferences_;
    bool utf8_ = false;
    bool atEnd_ = false;       // the input has said it has no more

    // The window over a stream: address space reserved_ bytes long, of
    // which the first committed_ bytes are memory. A construct larger than
    // the usual window takes more pages in place (a range as long as the
    // rest of the input is reserved for it), so its bytes are never moved
    // to a larger copy and the window holds about the construct itself.
    char* window_ = nullptr;
    std::size_t reserved_ = 0;
    std::size_t committed_ = 0;
    const char* data_ = nullptr; // the window's bytes or those given in memory
    std::size_t length_ = 0;   // bytes [0, length_) of data_ are valid
    std::size_t pos_ = 0;      // next unread byte
    Int64 base_ = 0;           // input offset of data_[0]
    TPlace place_;             // where data_[0] is
    Int64 constructAt_ = 0;    // input offset of the construct being parsed

    // Names of the elements open, innermost last (the deepest beyond the
    // places only counted): an end tag is mostly its own element's.
    static constexpr std::size_t kOpenPlaces = 64;
    const String* open_[kOpenPlaces] = {};
    std::size_t depth_ = 0;

    TZVXmlAttributeLines attributes_;
    std::vector<String> fields_;
    // What the events are given: reused from construct to construct, so
    // that names and texts cost no allocation once they have been seen.
    String names_[128];
    unsigned char nameUsed_[64] = {};
    // Of the start and of the end of each name, the name of the start tag
    // that came next the last time; which of them the latest event was.
    const String* next_[256] = {};
    std::size_t last_ = 0;
    String text_, value_;
    // A text of n bytes up to kShortText is copied into shortTexts_[n],
    // which always has n bytes: no allocation, no call of the runtime's
    // copy for the short texts most elements hold.
    static constexpr std::size_t kShortText = 32;
    String shortTexts_[kShortText + 1];
};
