#pragma once
// The XML document component: reads a file or its own XML text lines with
// the event parser, either building a node tree while it fires its events
// (the document is then active) or firing the events only.
#include <memory>
#include <string_view>
#include <unordered_map>
#include <vector>
#include "classlib/core/Component.h"
#include "classlib/core/Events.h"
#include "classlib/core/TypInfo.h"
#include "xml/ZVXmlConst.h"
#include "xml/ZVXmlParser.h"

class TStream;
class TStrings;
class TStringList;
class TZVXMLDocument;
class TZVXMLNodeList;

XMLT_ENUM(TZVXMLDocOption, doNodeAutoIndent, doAttrNull, doAutoSave)
XMLT_SET(TZVXMLDocOptions, TZVXMLDocOption)
XMLT_ENUM(TZVXMLParseOption, poPreserveWhiteSpace, poIgnoreXMLReferences)
XMLT_SET(TZVXMLParseOptions, TZVXMLParseOption)

using TZvXMLParseStartElementEvent = TMethod<void(TObject* Sender, const String& Name, TStrings* Attributes)>;
using TZvXMLParseEndElementEvent = TMethod<void(TObject* Sender, const String& Name)>;
using TZvXMLParseTextEvent = TMethod<void(TObject* Sender, const String& str)>;
using TZvXMLParseProcessingInstructionEvent =
    TMethod<void(TObject* Sender, const String& Target, const String& Data)>;

// Node types, numbered as in the document object model.
enum TZVNodeType {
    ntElement = 1, ntAttribute, ntText, ntCData, ntEntityRef, ntEntity, ntProcessingInstr, ntComment,
    ntDocument, ntDocType, ntDocFragment, ntNotation
};

class TZVXMLNode : public TObject {
public:
    // Refuses a node that may not be inserted at index; the base accepts any.
    virtual void CheckChild(int index, TZVXMLNode* node);
    virtual TZVXMLNodeList* InternalAttributeList() const { return nullptr; }
    virtual TZVXMLNodeList* InternalChildList() const { return nullptr; }
    virtual String InternalData() const { return String(); }
    virtual String InternalValue() const { return String(); }
    // The lists, created on first use by the kinds that have them.
    virtual TZVXMLNodeList* AttributeNodes() { return nullptr; }
    virtual TZVXMLNodeList* ChildNodes() { return nullptr; }
    virtual int NodeType() const { return 0; }
    virtual TZVXMLNode* ParentNode() const { return nullptr; }
    virtual void SetAttributeList(TZVXMLNodeList*) {}
    virtual void SetChildList(TZVXMLNodeList*) {}
    virtual void SetInternalData(const String&) {}
    virtual void SetInternalValue(const String&) {}
    // Sets the parent and, through the subtree, the parent's owner document.
    virtual void SetParentNode(TZVXMLNode* node);

    String NodeName() const;
    String LocalName() const;
    // NodeName and LocalName without a copy; valid while the node keeps its name.
    std::string_view NodeNameView() const;
    std::string_view LocalNameView() const;
    bool IsTextElement() const;
    String Text() const;
    void SetText(const String& value);
    // A null value removes the attribute.
    void SetAttribute(const String& name, const Variant& value);
    int Level() const;
    TZVXMLDocument* OwnerDocument() const { return ownerDocument_; }
    void SetOwnerDocument(TZVXMLDocument* document);
    void SaveToStream(TStream* stream, bool childrenOnly = false);

protected:
    TZVXMLNode() = default;
    // The name of an element or attribute, the target of an instruction.
    virtual const String* OwnName() const { return nullptr; }
    // The own name changed: the list holding the node forgets its index of names.
    void Renamed();
    TZVXMLDocument* ownerDocument_ = nullptr;

private:
    friend class TZVXMLNodeList;
    // The list that owns the node; a node added elsewhere leaves it first.
    TZVXMLNodeList* holder_ = nullptr;
};

// Children or attributes of one node; owns its nodes.
class TZVXMLNodeList : public TObject {
public:
    static constexpr int kMaxListSize = 0x7FFFFFF;

    explicit TZVXMLNodeList(TZVXMLNode* owner) : owner_(owner) {}
    ~TZVXMLNodeList() override;

    int Count() const { return count_; }
    int Capacity() const { return capacity_; }
    TZVXMLNode* Owner() const { return owner_; }
    TZVXMLNode* Get(int index) const;
    // An ordinal is an index, anything else a name.
    TZVXMLNode* Nodes(const Variant& indexOrName) const;
    int IndexOf(const String& name) const;
    TZVXMLNode* FindNode(const String& name) const;
    int Add(TZVXMLNode* node);
    // index -1 appends.
    void Insert(int index, TZVXMLNode* node);
    void Delete(int index);
    int Remove(const String& name);
    void Clear();
    void SetCapacity(int value);
    void SetCount(int value);

private:
    friend class TZVXMLNode; // a renamed node drops the index of its list
    static void FreeNodes(std::vector<TZVXMLNode*> pending);
    // Takes the node out of the list that holds it, without freeing it.
    static void Detach(TZVXMLNode* node);
    int DoInsert(int index, TZVXMLNode* node);
    int InsertNode(int index, TZVXMLNode* node);
    void Grow();
    // Appending keeps the index of names; any other change of the list drops it.
    void Indexed(TZVXMLNode* node);
    void DropIndex() { names_.reset(); }

    TZVXMLNode* owner_;
    TZVXMLNode** items_ = nullptr;
    int count_ = 0;
    int capacity_ = 0;
    // A long list (an element of thousands of attributes, each set by name
    // while it is built) is searched through an index: every node name and
    // local name to the first node in the list that has it. Made by the
    // first search of a list at kIndexedCount nodes or more, kept up to date
    // by appends, dropped by every other change.
    static constexpr int kIndexedCount = 32;
    std::unique_ptr<std::unordered_map<std::string_view, TZVXMLNode*>> names_;
};

class TZVXmlElementNode : public TZVXMLNode {
public:
    TZVXmlElementNode(const String& name, const String& data);
    ~TZVXmlElementNode() override;
    void CheckChild(int index, TZVXMLNode* node) override;
    TZVXMLNodeList* InternalAttributeList() const override { return attributes_; }
    TZVXMLNodeList* InternalChildList() const override { return children_; }
    String InternalValue() const override { return name_; }
    TZVXMLNodeList* AttributeNodes() override;
    TZVXMLNodeList* ChildNodes() override;
    int NodeType() const override { return ntElement; }
    TZVXMLNode* ParentNode() const override { return parent_; }
    void SetAttributeList(TZVXMLNodeList* list) override;
    void SetChildList(TZVXMLNodeList* list) override;
    void SetInternalValue(const String& value) override
    {
        name_ = value;
        Renamed();
    }
    void SetParentNode(TZVXMLNode* node) override;

protected:
    const String* OwnName() const override { return &name_; }

private:
    TZVXMLNodeList* attributes_ = nullptr;
    TZVXMLNodeList* children_ = nullptr;
    TZVXMLNode* parent_ = nullptr;
    String name_;
};

class TZVXmlAttributeNode : public TZVXMLNode {
public:
    TZVXmlAttributeNode(const String& name, const String& data);
    ~TZVXmlAttributeNode() override;
    void CheckChild(int index, TZVXMLNode* node) override;
    TZVXMLNodeList* InternalChildList() const override { return children_; }
    String InternalValue() const override { return name_; }
    TZVXMLNodeList* ChildNodes() override;
    int NodeType() const override { return ntAttribute; }
    void SetChildList(TZVXMLNodeList* list) override;
    void SetInternalValue(const String& value) override
    {
        name_ = value;
        Renamed();
    }

protected:
    const String* OwnName() const override { return &name_; }

private:
    TZVXMLNodeList* children_ = nullptr;
    String name_;
};

// Text, CDATA and comment nodes: a parent and a text.
class TZVXmlCharacterNode : public TZVXMLNode {
public:
    String InternalValue() const override { return text_; }
    TZVXMLNode* ParentNode() const override { return parent_; }
    void SetInternalValue(const String& value) override { text_ = value; }
    void SetParentNode(TZVXMLNode* node) override;

protected:
    explicit TZVXmlCharacterNode(const String& text) : text_(text) {}

private:
    TZVXMLNode* parent_ = nullptr;
    String text_;
};

class TZVXmlTextNode : public TZVXmlCharacterNode {
public:
    TZVXmlTextNode(const String& text, const String& = String()) : TZVXmlCharacterNode(text) {}
    int NodeType() const override { return ntText; }
};

class TZVXmlCDataNode : public TZVXmlCharacterNode {
public:
    TZVXmlCDataNode(const String& text, const String& = String()) : TZVXmlCharacterNode(text) {}
    int NodeType() const override { return ntCData; }
};

class TZVXmlCommentNode : public TZVXmlCharacterNode {
public:
    TZVXmlCommentNode(const String& text, const String& = String()) : TZVXmlCharacterNode(text) {}
    int NodeType() const override { return ntComment; }
};

class TZVXmlProcessingInstrNode : public TZVXMLNode {
public:
    TZVXmlProcessingInstrNode(const String& target, const String& data);
    String InternalData() const override { return data_; }
    String InternalValue() const override { return target_; }
    int NodeType() const override { return ntProcessingInstr; }
    TZVXMLNode* ParentNode() const override { return parent_; }
    void SetInternalData(const String& value) override { data_ = value; }
    void SetInternalValue(const String& value) override
    {
        target_ = value;
        Renamed();
    }
    void SetParentNode(TZVXMLNode* node) override;

protected:
    const String* OwnName() const override { return &target_; }

private:
    TZVXMLNode* parent_ = nullptr;
    String target_;
    String data_;
};

class TZVXmlDocumentNode : public TZVXMLNode {
public:
    explicit TZVXmlDocumentNode(TZVXMLDocument* document);
    ~TZVXmlDocumentNode() override;
    void CheckChild(int index, TZVXMLNode* node) override;
    TZVXMLNodeList* InternalChildList() const override { return children_; }
    TZVXMLNodeList* ChildNodes() override;
    int NodeType() const override { return ntDocument; }
    void SetChildList(TZVXMLNodeList* list) override;

private:
    TZVXMLNodeList* children_ = nullptr;
};

class TZVXMLDocument : public TComponent, private TZVXmlParseSink {
    XMLT_CLASS(TZVXMLDocument, TComponent)
    XMLT_PUBLISHED;

public:
    explicit TZVXMLDocument(TComponent* owner);
    ~TZVXMLDocument() override;

    bool Active() const { return documentNode_ != nullptr; }
    void SetActive(bool value);
    const String& FileName() const { return fileName_; }
    void SetFileName(const String& value);
    const String& NodeIndentStr() const { return nodeIndentStr_; }
    void SetNodeIndentStr(const String& value) { nodeIndentStr_ = value; }
    TZVXMLDocOptions Options() const { return options_; }
    void SetOptions(TZVXMLDocOptions value) { options_ = value; }
    TZVXMLParseOptions ParseOptions() const { return parseOptions_; }
    void SetParseOptions(TZVXMLParseOptions value) { parseOptions_ = value; }
    // The XML text lines; while active, the document is first written into them.
    TStrings* XML();
    void SetXML(TStrings* value);
    TStrings* GetXML() const { return const_cast<TZVXMLDocument*>(this)->XML(); }

    // Fires the parse events for the source without building anything.
    void ParseOnly();
    // Fires the parse events for the size bytes at bytes (a file's whole
    // contents, say, read beforehand), as for a file that holds them; the
    // source, the file name and the XML lines stay as they are.
    void ParseOnly(const char* bytes, std::size_t size);
    TZVXMLNode* DocumentNode() const;
    TZVXMLNode* CreateNode(const String& name, int nodeType = ntElement, const String& data = String());
    void SaveToStream(TStream* stream);
    void SaveToFile(const String& fileName = String());
    String SaveToXML();

    TNotifyEvent BeforeOpen, AfterOpen, BeforeClose, AfterClose;
    TNotifyEvent OnParseStartDocument, OnParseEndDocument;
    TZvXMLParseStartElementEvent OnParseStartElement;
    TZvXMLParseEndElementEvent OnParseEndElement;
    TZvXMLParseTextEvent OnParseText, OnParseComment, OnParseCData;
    TZvXMLParseProcessingInstructionEvent OnParseProcessingInstruction;

protected:
    void Loaded() override;

private:
    enum class Source { None, XmlLines, File };

    void LoadFromSource(TZVXMLNode* node);
    void ParseStream(TStream* stream, TZVXMLNode* node);
    // Parses the stream or, when it is null, the bytes given.
    void ParseInput(TStream* stream, const char* bytes, std::size_t size, TZVXMLNode* node);
    void ReleaseDocument();
    void XMLChanged(TObject* sender);
    void ClearXMLQuietly();
    bool IsNodeIndentStrStored() const { return nodeIndentStr_ != "  "; }
    bool IsXMLStored() const;

    // The parser's events; in building mode they also build the tree.
    void ParseStartDocument() override;
    void ParseEndDocument() override;
    void ParseStartElement(const String& name, TStrings* attributes, bool empty) override;
    void ParseEndElement(const String& name, bool emptyTag) override;
    void BuildStartElement(const String& name, TStrings* attributes, bool empty);
    void BuildEndElement(const String& name);
    void ParseText(const String& text) override;
    void ParseComment(const String& text) override;
    void ParseCData(const String& text) override;
    void ParseProcessingInstruction(const String& target, const String& data) override;

    Source source_ = Source::None;
    TZVXMLNode* documentNode_ = nullptr;
    String fileName_;
    String nodeIndentStr_ = "  ";
    TZVXMLDocOptions options_ = {doAttrNull};
    TZVXMLParseOptions parseOptions_;
    bool streamedActive_ = false;
    bool linesReplaced_ = false; // releasing because new XML lines were assigned
    TStringList* xml_;

    // One parser serves the document's parses one after another: its
    // buffer and the names it has seen stay, so that a run over many small
    // files takes no fresh memory per file. A parse started from a handler
    // of another one gets a parser of its own.
    std::unique_ptr<TZVXmlParser> parser_;
    bool parsing_ = false;

    // State of the building parse.
    TZVXMLNode* buildRoot_ = nullptr;
    TZVXMLNode* current_ = nullptr;
    std::vector<TZVXMLNode*> stack_;
};
