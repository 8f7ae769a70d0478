#pragma once
// The script engine's own small XML tree: grammars and intermediate programs
// live in it. An element keeps its name, its attributes as the raw text of
// the start tag after the name, a user integer and its children; character
// data between tags is not kept. Attributes are found by searching the raw
// text, so names compare without regard to case and values are always
// double-quoted (the writer escapes what would break that).
//
// Every element of an intermediate program has a "pos" attribute, the
// source position "line:column". It is kept packed (kzPackPosition's word)
// in the user integer's place, which no intermediate element uses, and
// stands first or last among the attributes: the text a reader or writer
// sees is the same as if it were written out. Setting the text or the user
// integer, or any attribute, writes the position out first.
#include <cstdint>
#include <span>
#include <string_view>
#include <utility>
#include <vector>
#include "classlib/core/Object.h"
#include "script/kz_ipool.h"

class TStream;

// Attribute value escaping: line feed, carriage return, double quote, "<",
// ">" and "&" become "&#code;". Unescaping turns "&#digits;" and "&quot;"
// back and leaves everything else, so escape-then-unescape is exact.
String kzXMLEscape(const String& value);
String kzXMLUnescape(const String& value);

class TkzXMLItem;

// The children of an element in one word of the element: nothing for a
// leaf; the child itself for one child (the commonest case after leaves);
// otherwise a pool block that holds the count, the room and the child
// pointers, its address marked by the low bit (an item's address, aligned
// to its virtual table pointer, never has it). An
// intermediate program holds hundreds of thousands of elements, and every
// byte an element saves is memory the compile does not take fresh. Null
// children are never held.
class TkzXMLChildren {
public:
    TkzXMLChildren() = default;
    TkzXMLChildren(const TkzXMLChildren&) = delete;
    TkzXMLChildren& operator=(const TkzXMLChildren&) = delete;
    ~TkzXMLChildren() { Free(); }

    size_t size() const
    {
        if (Block* b = block())
            return b->Size;
        return one_ ? 1 : 0;
    }
    TkzXMLItem* const* begin() const
    {
        if (Block* b = block())
            return b->At();
        return one_ ? &one_ : nullptr;
    }
    TkzXMLItem* const* end() const { return begin() + size(); }
    TkzXMLItem*& operator[](size_t i) { return block() ? block()->At()[i] : one_; }
    TkzXMLItem* operator[](size_t i) const { return block() ? block()->At()[i] : one_; }
    void push_back(TkzXMLItem* item)
    {
        if (!one_) {
            one_ = item;
            return;
        }
        Block* b = block();
        if (!b || b->Size == b->Room)
            b = Grow(size() + 1);
        b->At()[b->Size++] = item;
    }
    void pop_back() { truncate(size() - 1); }
    void insert(size_t at, TkzXMLItem* item);
    // Takes out the entries [from, to).
    void erase(size_t from, size_t to);
    // Keeps the first count entries (count no more than the size).
    void truncate(size_t count)
    {
        if (Block* b = block()) {
            if (count < b->Size)
                b->Size = static_cast<std::uint32_t>(count);
        } else if (count == 0) {
            one_ = nullptr;
        }
    }
    // The entries of [first, last) in place of this list's.
    void assign(TkzXMLItem* const* first, TkzXMLItem* const* last);
    void swap(TkzXMLChildren& other) { std::swap(one_, other.one_); }

private:
    // The pointers follow the header.
    struct Block {
        std::uint32_t Size;
        std::uint32_t Room;
        TkzXMLItem** At() { return reinterpret_cast<TkzXMLItem**>(this + 1); }
    };
    static_assert(sizeof(Block) == sizeof(TkzXMLItem*));
    static size_t BlockBytes(size_t room) { return sizeof(Block) + room * sizeof(TkzXMLItem*); }
    Block* block() const
    {
        const auto word = reinterpret_cast<std::uintptr_t>(one_);
        return (word & 1) ? reinterpret_cast<Block*>(word - 1) : nullptr;
    }
    void SetBlock(Block* b) { one_ = reinterpret_cast<TkzXMLItem*>(reinterpret_cast<std::uintptr_t>(b) + 1); }
    // A block with room for needed entries holding the present ones.
    Block* Grow(size_t needed);
    void Free();

    TkzXMLItem* one_ = nullptr; // the only child, or the marked block
};

class TkzXMLItem : public TObject {
    XMLT_CLASS(TkzXMLItem, TObject)
    TkzXMLItem() = default;
    // Frees the children and leaves the parent's list.
    ~TkzXMLItem() override;

    void Clear();
    int Count() const { return static_cast<int>(items_.size()); }
    // Raises EListError for an index out of range.
    TkzXMLItem* Items(int index) const;
    TkzXMLItem* operator[](int index) const { return Items(index); }

    TkzXMLItem* Add();
    // Frees the children from the index on.
    void DeleteFrom(int index);
    // Frees the children from + k for which which[k] is true; the others
    // keep their order. Returns how many went.
    int DeleteItems(int from, std::span<const bool> which);
    // Moves the children from the index on into a new child of that name
    // (kzKeptText's) and attribute text, which takes their place at the end.
    // A nonzero pos is the new child's packed "pos", first.
    TkzXMLItem* WrapFrom(int index, const String* name, std::string_view text, std::uint32_t pos = 0);
    // Takes the item from its previous parent.
    void AddItem(TkzXMLItem* item);
    void InsertItem(int index, TkzXMLItem* item);
    // Index of the first child of that name (locale, case-insensitive); -1.
    int Find(const String& name) const;
    // That child, or a new child of that name appended.
    TkzXMLItem* FindItem(const String& name);
    TkzXMLItem* Root();
    TkzXMLItem* Parent() const { return parent_; }

    String Prop(const String& name) const;
    // Prop("text"): a leaf of an intermediate program has it first, and the
    // compile reads it of every leaf.
    String TextProp() const;
    void SetProp(const String& name, const String& value);
    // Copies name, attribute text, data and the whole subtree of source.
    void AssignTree(const TkzXMLItem* source);
    // The same, moving source's children over instead of copying them
    // (source keeps no children).
    void TakeTree(TkzXMLItem* source);

    // Items come from the script engine's block pool: an intermediate
    // program holds hundreds of thousands of them, and the heap's own
    // allocation would dominate the parse. Freed items are kept for reuse,
    // by items or by compiled objects.
    static void* operator new(size_t size);
    static void operator delete(void* p, size_t size);

    const String& Name() const { return name_ ? *name_ : NoName(); }
    void SetName(const String& value);
    // A name kzKeptText gave: not copied. For the names used over and over
    // (a grammar's node names).
    void SetName(const String* kept);
    // The attribute text, the packed position written in its place.
    String Text() const;
    bool HasText() const { return textSize_ != 0 || posAt_ != kNoPos; }
    // Appends Text() to out without a copy of its own.
    void AppendText(String& out) const;
    void SetText(std::string_view value);
    // The attribute text and a "pos" attribute kept packed (nonzero): first
    // ("pos" before the text) or last.
    void SetTextWithPos(std::string_view value, std::uint32_t pos, bool first);
    // The packed "pos" attribute; 0 when the element keeps none packed.
    std::uint32_t PackedPos() const { return posAt_ != kNoPos ? static_cast<std::uint32_t>(data_) : 0; }
    int Data() const { return posAt_ != kNoPos ? 0 : data_; }
    void SetData(int value)
    {
        WritePosOut();
        data_ = value;
    }

private:
    enum : std::uint32_t { kNoPos, kPosFirst, kPosLast };
    void Detach();
    void SetOwnName(const String* name);
    static const String& NoName();
    std::string_view RawText() const
    {
        return std::string_view(textSize_ <= sizeof text_ ? inText_ : text_, textSize_);
    }
    void SetRawText(std::string_view value);
    // The packed position becomes part of the attribute text.
    void WritePosOut();

    // An intermediate program holds hundreds of thousands of items: their
    // texts and child lists come from the block pool too, and a name from
    // kzKeptText is not copied.
    int data_ = 0; // the user integer, or the packed "pos" (posAt_)
    std::uint32_t textSize_ : 29 = 0;
    std::uint32_t ownName_ : 1 = 0; // name_ is the item's own copy
    std::uint32_t posAt_ : 2 = kNoPos; // where the packed "pos" stands
    TkzXMLChildren items_; // owned
    const String* name_ = nullptr;
    TkzXMLItem* parent_ = nullptr;
    // A pool block of textSize_ bytes; a text of no more bytes than the
    // pointer takes stands in its place (most leaves' texts: 'text="x"').
    union {
        char* text_ = nullptr;
        char inText_[sizeof(char*)];
    };
};

// Whether the item is the root a document owns (and frees).
bool kzIsDocumentRoot(const TkzXMLItem* item);

class TkzXMLDocument : public TObject {
    XMLT_CLASS(TkzXMLDocument, TObject)
    TkzXMLDocument();
    ~TkzXMLDocument() override;

    // Raise Exception("Invalid file format") for malformed input; what was
    // read so far stays in the tree.
    void LoadFromStream(TStream* stream);
    void LoadFromFile(const String& fileName);
    // Loads from a text in memory without a stream.
    void LoadFromText(const String& text);
    void SaveToStream(TStream* stream);
    void SaveToFile(const String& fileName);
    String SaveToText();

    TkzXMLItem* Root() const { return root_; }
    bool AutoIndent() const { return autoIndent_; }
    void SetAutoIndent(bool value) { autoIndent_ = value; }

private:
    bool autoIndent_ = false;
    TkzXMLItem* root_;
};
