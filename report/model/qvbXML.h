#pragma once
// The report library's own XML layer: a tree of items whose attributes stay
// raw escaped text, a buffered tag reader, a buffered writer, and a document
// that can keep subtrees of a large tree (prepared pages) in a temporary file.
//
// An item marked unloadable may be "not loaded": its children are out of
// memory and Offset() is the stream position of its tag in the stream it is
// read back from. That stream is either the source the document was loaded
// from with partial loading, or the document's own temporary file; the item
// remembers which one (both may be in use at once).
#include <vector>
#include "classlib/core/Exceptions.h"
#include "classlib/core/Types.h"

class TStream;
class TFileStream;
class Variant;

XMLT_EXCEPTION(TqvbInvalidXMLException, Exception);
inline constexpr const char* SInvalidXMLFormat = "Invalid file format";
// Levels an element tree reaches from object to object (a report, a page,
// its bands and their objects; the panels of a dialog page): a tree far
// deeper is a damaged file, refused before objects are built from it.
inline constexpr int MaxObjectDepth = 64;

class TqvbXMLItem : public TObject {
public:
    TqvbXMLItem() = default;
    // Frees the children and leaves the parent's list.
    ~TqvbXMLItem() override;

    // Frees every child; an unloadable item becomes not loaded.
    void Clear();
    int GetCount() const { return static_cast<int>(items_.size()); }
    TqvbXMLItem* Items(int index) const;
    TqvbXMLItem* operator[](int index) const { return Items(index); }
    TqvbXMLItem* AddNewItem();
    // Appends item as the last child, taking it out of its previous parent.
    void AddItem(TqvbXMLItem* item);
    void InsertItem(int index, TqvbXMLItem* item);
    int IndexOfItem(TqvbXMLItem* item) const;
    // First child whose name equals name (locale, ignoring case), or -1.
    int FindItemIndex(const String& name) const;
    TqvbXMLItem* FindOrAddItem(const String& name);

    // Attribute values, unescaped on reading and escaped on writing.
    String GetAttribute(const String& name) const;
    void SetAttribute(const String& name, const String& value);

    const String& Name() const { return name_; }
    void SetName(const String& value) { name_ = value; }
    // Everything after the name inside the tag, raw: ' Name="Memo1" Left="10"'.
    const String& Text() const { return text_; }
    void SetText(const String& value) { text_ = value; }
    const String& Value() const { return value_; }
    void SetValue(const String& value) { value_ = value; }
    TqvbXMLItem* Parent() const { return parent_; }
    bool Loaded() const { return loaded_; }
    bool Unloadable() const { return unloadable_; }
    void SetUnloadable(bool value) { unloadable_ = value; }
    Int64 Offset() const { return offset_; }
    void SetOffset(Int64 value) { offset_ = value; }

    void* Data = nullptr; // free for the owner's use

private:
    friend class TqvbXMLDocument;
    friend class TqvbXMLReader;
    friend class TqvbXMLWriter;
    void FreeChildren();
    void Detach();

    std::vector<TqvbXMLItem*> items_;
    TqvbXMLItem* parent_ = nullptr;
    String name_;
    String text_;
    String value_;
    Int64 offset_ = 0;
    bool loaded_ = true;
    bool unloadable_ = false;
    bool inTempFile_ = false; // the offset points into the temporary file
    Int64 tempLength_ = 0;    // bytes written there for it
};

class TqvbXMLReader : public TObject {
public:
    // Starts at the stream's current position.
    explicit TqvbXMLReader(TStream* stream);
    // Leaves the stream at the position the reader has consumed.
    ~TqvbXMLReader() override;

    // The first tag must be the "?xml" header.
    void ReadHeader();
    // The next tag; an empty name at the end of the stream.
    void ReadTag(String& name, String& attributeText);
    // Reads one element with its subtree; true when an end tag or the end
    // of the stream came instead (the item then holds nothing useful).
    bool ReadItem(TqvbXMLItem* item, bool partialLoading);

    Int64 Position() const { return position_; }
    void SetPosition(Int64 value);

private:
    static constexpr int BufferSize = 4096;
    bool NextChar(char& c);
    // Reads an opening tag into item: 0 an end tag or the end of the
    // stream, 1 an element without children, 2 one whose children follow.
    int ReadOpening(TqvbXMLItem* item);
    // Drops the not-loaded mark of a finished element; with partial loading
    // the element's children are left in the file until asked for.
    void FinishItem(TqvbXMLItem* item, Int64 tagPosition, bool partialLoading);

    TStream* stream_;
    char buffer_[BufferSize];
    int bufPos_ = 0;
    int bufEnd_ = 0;
    Int64 position_ = 0; // stream position of the next unread character
    Int64 size_ = 0;
    String lastTag_;
};

class TqvbXMLDocument;

class TqvbXMLWriter : public TObject {
public:
    // document (may be nil) reads back items that are out of memory.
    TqvbXMLWriter(TStream* stream, TqvbXMLDocument* document = nullptr);
    ~TqvbXMLWriter() override;

    void WriteHeader();
    void WriteLine(const String& text);
    void WriteRootItem(TqvbXMLItem* item);
    void Flush();

    bool AutoIndent = false;

private:
    void WriteItem(TqvbXMLItem* item, int indent);

    TStream* stream_;
    TqvbXMLDocument* document_;
    String buffer_;
};

class TqvbXMLDocument : public TObject {
public:
    TqvbXMLDocument();
    ~TqvbXMLDocument() override;

    // Frees the root's children and drops the temporary data.
    void Clear();
    // With allowPartialLoading, items written as unloadable stay on disk and
    // the document takes ownership of stream to read them back later.
    void LoadFromStream(TStream* stream, bool allowPartialLoading = false);
    void SaveToStream(TStream* stream);
    void LoadItem(TqvbXMLItem* item);
    void UnloadItem(TqvbXMLItem* item);

    TqvbXMLItem* Root() const { return root_; }
    bool AutoIndent = false;
    // Folder of the temporary file; the system's when empty or missing.
    String TempDir;
    const String& TempFileName() const { return tempFileName_; }
    // The stream a partial load took over, nil when none.
    TStream* SourceStream() const { return sourceStream_; }
    // Gives that stream back to whoever holds it: the document forgets it
    // without freeing it, and unloaded items can no longer be read.
    void ReleaseSourceStream() { sourceStream_ = nullptr; }

private:
    void DropTempData();
    void CreateTempFile();

    TqvbXMLItem* root_;
    String tempFileName_;
    TStream* sourceStream_ = nullptr; // kept from a partial load, owned
    TFileStream* tempFile_ = nullptr; // created by UnloadItem, owned
};

// The levels of an element tree (1 for an element without children),
// counted without recursion.
int XMLItemDepth(TqvbXMLItem* root);

String EscapeXMLText(const String& text);
String UnescapeXMLText(const String& text);
String VariantToXMLText(const Variant& value);
