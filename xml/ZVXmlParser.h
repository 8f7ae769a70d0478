#pragma once
// The forward-only event parser of the XML document. It reads its input
// through a sliding buffer that keeps its size and grows only while one
// construct does not fit in it, so a file larger than it is never held whole.
// Bytes a caller holds in memory already are parsed where they lie.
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

class TZVXmlParser {
public:
    // The window's first size and its growth: a read of the platform's
    // costs as much as parsing several kilobytes, so few large ones; a pack
    // of the usual 200 statements fits in one, read by a single call.
    static constexpr std::size_t kBufferStep = 262144;

    TZVXmlParser(TStream* input, TZVXmlParseSink* sink, bool keepWhiteSpace, bool decodeReferences);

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

    // Largest size the buffer reached (for measurements).
    std::size_t BufferCapacity() const { return buffer_.size(); }

private:
    bool ReadMoreXmlInput();
    // Offset of term at or after from, refilling as needed; npos when missing.
    std::size_t FindTerminator(std::size_t from, const char* term, std::size_t termLen);
    // The text's bytes appended to out, references decoded where a '&'
    // asks for it.
    void AppendDecoded(const char* text, std::size_t len, String& out) const;
    // Moves line and column (characters before the point on its line) on
    // over data_[0, upto).
    void CountLines(std::size_t upto, Int64& line, Int64& column) const;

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

    std::vector<char> buffer_; // the window over a stream; its allocated size
    const char* data_ = nullptr; // the window's bytes or those given in memory
    std::size_t length_ = 0;   // bytes [0, length_) of data_ are valid
    std::size_t pos_ = 0;      // next unread byte
    Int64 base_ = 0;           // input offset of buffer_[0]
    Int64 line_ = 1;           // line and column of buffer_[0]
    Int64 column_ = 0;
    Int64 constructAt_ = 0;    // input offset of the construct being parsed

    // Names of the elements open, innermost last (the deepest beyond the
    // places only counted): an end tag is mostly its own element's.
    static constexpr std::size_t kOpenPlaces = 64;
    const String* open_[kOpenPlaces] = {};
    std::size_t depth_ = 0;

    TStringList attributes_;
    std::vector<String> fields_;
    // What the events are given: reused from construct to construct, so
    // that names and texts cost no allocation once they have been seen.
    String names_[128];
    unsigned char nameUsed_[64] = {};
    // Of the start and of the end of each name, the name of the start tag
    // that came next the last time; which of them the latest event was.
    const String* next_[256] = {};
    std::size_t last_ = 0;
    String text_, field_, value_;
    // A text of n bytes up to kShortText is copied into shortTexts_[n],
    // which always has n bytes: no allocation, no call of the runtime's
    // copy for the short texts most elements hold.
    static constexpr std::size_t kShortText = 32;
    String shortTexts_[kShortText + 1];
};
