#pragma once
// The script engine's own small XML tree: grammars and intermediate programs
// live in it. An element keeps its name, its attributes as the raw text of
// the start tag after the name, a user integer and its children; character
// data between tags is not kept. Attributes are found by searching the raw
// text, so names compare without regard to case and values are always
// double-quoted (the writer escapes what would break that).
#include <vector>
#include "classlib/core/Object.h"

class TStream;

// Attribute value escaping: line feed, carriage return, double quote, "<",
// ">" and "&" become "&#code;". Unescaping turns "&#digits;" and "&quot;"
// back and leaves everything else, so escape-then-unescape is exact.
String kzXMLEscape(const String& value);
String kzXMLUnescape(const String& value);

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
    int DeleteItems(int from, const std::vector<bool>& which);
    // Moves the children from the index on into a new child of that name
    // and attribute text, which takes their place at the end.
    TkzXMLItem* WrapFrom(int index, const String& name, String&& text);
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
    void SetProp(const String& name, const String& value);
    // Copies name, attribute text, data and the whole subtree of source.
    void AssignTree(const TkzXMLItem* source);

    // Items come from the script engine's block pool: an intermediate
    // program holds hundreds of thousands of them, and the heap's own
    // allocation would dominate the parse. Freed items are kept for reuse,
    // by items or by compiled objects.
    static void* operator new(size_t size);
    static void operator delete(void* p, size_t size);

    const String& Name() const { return name_; }
    void SetName(const String& value) { name_ = value; }
    const String& Text() const { return text_; }
    void SetText(const String& value) { text_ = value; }
    void SetText(String&& value) { text_ = std::move(value); }
    int Data() const { return data_; }
    void SetData(int value) { data_ = value; }

private:
    void Detach();

    int data_ = 0;
    std::vector<TkzXMLItem*> items_; // owned
    String name_;
    TkzXMLItem* parent_ = nullptr;
    String text_;
};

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
