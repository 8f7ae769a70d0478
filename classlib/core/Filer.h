#pragma once
// Component streaming: a reader that builds a component tree from its text
// form (FormText.h) and a writer that produces that text.
//
// Reading creates the nested components by class name through the class
// registry, owned by the root (or by a component's GetChildOwner) and
// parented as the text nests them; sets published properties through RTTI
// and the rest through DefineProperties; after the whole text, resolves
// references to components by name, binds the root's published fields, and
// calls Loaded on every component read (the root first, then in creation
// order). csLoading and csReading are set on each while it is read. A failed
// read frees everything it created, puts back the references and fields it
// set, and raises EReadError (EParserError for bad syntax) naming the line.
//
// Writing stores the stored published properties that differ from their
// defaults, sub-objects as dotted properties, collections, string lists,
// component references by name, handlers by method name, then what
// DefineProperties declares, then every child GetChildren lists (the
// component decides what is written inside it, whoever owns the child).
//
// Other serializers (a report file keeps its objects in a format of its own)
// use the same per-object calls: TWriter::WriteProperties gives one object's
// properties as name/value pairs; TReader::BeginReferences, ReadProperties
// per object, then FixupReferences once the whole tree exists, set them back.
// FormatFormValue/ParseFormValue turn one value into text and back.
#include <functional>
#include <vector>

#include "Component.h"
#include "FormText.h"

class TReader;
class TWriter;
class TStream;
class TStrings;

class TFiler : public TObject {
    XMLT_CLASS(TFiler, TObject)
    using TReaderProc = std::function<void(TReader*)>;
    using TWriterProc = std::function<void(TWriter*)>;
    using TStreamProc = std::function<void(TStream*)>;

    // A value stored under name besides the published properties: read
    // through readData when the text holds it; written through writeData
    // when hasData says there is something to store.
    virtual void DefineProperty(const String& name, const TReaderProc& readData, const TWriterProc& writeData,
                                bool hasData) = 0;
    // The same for a block of bytes, handed over in a memory stream.
    virtual void DefineBinaryProperty(const String& name, const TStreamProc& readData,
                                      const TStreamProc& writeData, bool hasData) = 0;

    TComponent* Root() const { return root_; }

protected:
    TComponent* root_ = nullptr;
};

class TReader : public TFiler {
    XMLT_CLASS(TReader, TFiler)
    // Parses the text at once: a syntax error raises here, before anything
    // is built.
    explicit TReader(const String& text);
    // A reader without a text, for the per-object calls below.
    TReader();
    ~TReader() override;

    // Per-object reading for other serializers. BeginReferences names the
    // root references are looked up from (by name, dotted paths allowed) and
    // forgets earlier ones; ReadProperties sets one object's properties,
    // defined ones included, and only records references to components;
    // FixupReferences resolves every recorded reference once the whole tree
    // exists. Errors raise EReadError naming the object and the property.
    void BeginReferences(TComponent* root);
    void ReadProperties(TPersistent* instance, const std::vector<TFormProperty>& props);
    void FixupReferences();

    // Reads the tree into root; with nil, a new root of the text's class
    // without owner. The text's class must be root's class or an ancestor;
    // the text's name is given to a root that has none. Returns the root.
    TComponent* ReadRootComponent(TComponent* root);
    // The properties and nested components the text holds for instance,
    // the component being read: what its ReadState calls.
    void ReadData(TComponent* instance);

    void DefineProperty(const String& name, const TReaderProc& readData, const TWriterProc& writeData,
                        bool hasData) override;
    void DefineBinaryProperty(const String& name, const TStreamProc& readData, const TStreamProc& writeData,
                              bool hasData) override;

    // The values of a defined property, in the order they were written.
    // A read of the wrong kind raises EReadError.
    TValueType NextValue() const;
    // The kind of the next value; the value (a whole list) is skipped.
    TValueType ReadValue();
    void SkipValue();
    String ReadString();
    WideString ReadWideString();
    int ReadInteger();
    Int64 ReadInt64();
    double ReadFloat();
    bool ReadBoolean();
    char ReadChar();
    // Identifiers, True/False, nil and Null as written.
    String ReadIdent();
    void ReadListBegin();
    bool EndOfList() const;
    void ReadListEnd();
    // Replaces the collection's items with those of a "< item ... end >" value.
    void ReadCollection(TCollection* collection);
    // Line of the value read next, for messages.
    int Line() const;

    // The owner and parent that components nested at the current level get.
    TComponent* Owner() const { return owner_; }
    TComponent* Parent() const { return parent_; }

    // Consulted first when a reference by name is resolved; nil: not found
    // there.
    std::function<TComponent*(TReader*, const String& name)> OnFindComponentInstance;

private:
    struct Fixup;
    struct Cursor {
        const std::vector<TFormValue>* List;
        std::size_t Index;
    };

    void CheckClasses(const TFormObject& node, bool withSelf) const;
    void ReadComponentBody(const TFormObject& node, TComponent* component);
    void ReadChildren(const TFormObject& node, TComponent* component);
    void ReadPropertyAt(TObject* instance, const TFormProperty& prop, const String& where);
    void ReadProperty(TObject* instance, const String& path, const TFormValue& value, const String& where);
    void ReadPropValue(TObject* obj, const TPropInfo* info, const TFormValue& value, const String& where);
    void ReadStrings(TStrings* strings, const TFormValue& value);
    void ReadCollectionItems(TCollection* collection, const TFormValue& value, const String& where);
    bool ReadDefined(TPersistent* obj, const String& name, const TFormValue& value);
    const TFormValue& Current() const;
    const TFormValue& Take();
    TComponent* FindReference(const String& ref, TComponent* lookup);
    void DoFixups();
    void BindFields();
    void Undo();

    TFormObject tree_;
    TComponent* owner_ = nullptr;
    TComponent* parent_ = nullptr;
    int line_ = 0;
    std::vector<TComponent*> created_;   // in creation order
    std::vector<int> createdLines_;
    std::vector<TComponent*> loaded_;    // root first, then created_
    std::vector<Fixup> fixups_;
    // Undo records of references and fields set on surviving objects.
    std::vector<std::function<void()>> undo_;
    // A defined property being looked for, and the values a read proc takes.
    const String* pendingName_ = nullptr;
    const TFormValue* pendingValue_ = nullptr;
    // The text of the component whose ReadState runs.
    const TFormObject* stateNode_ = nullptr;
    TComponent* stateComponent_ = nullptr;
    bool pendingFound_ = false;
    std::vector<Cursor> cursors_;
};

class TWriter : public TFiler {
    XMLT_CLASS(TWriter, TFiler)
    TWriter();
    ~TWriter() override;

    // The text of root with its children, grandchildren...
    String WriteRootComponent(TComponent* root);
    // One object's stored properties, defined ones included, without its
    // children; references and handlers are named from lookupRoot.
    std::vector<TFormProperty> WriteProperties(TPersistent* instance, TComponent* lookupRoot);

    void DefineProperty(const String& name, const TReaderProc& readData, const TWriterProc& writeData,
                        bool hasData) override;
    void DefineBinaryProperty(const String& name, const TStreamProc& readData, const TStreamProc& writeData,
                              bool hasData) override;

    // Values of a defined property; one value (a list counts as one) per
    // property.
    void WriteString(const String& value);
    void WriteWideString(const WideString& value);
    void WriteInteger(Int64 value);
    void WriteFloat(double value);
    void WriteBoolean(bool value);
    void WriteChar(char value);
    void WriteIdent(const String& ident);
    void WriteListBegin();
    void WriteListEnd();
    void WriteCollection(TCollection* collection);

private:
    TFormObject WriteComponentNode(TComponent* component);
    void AddChild(TComponent* child);
    void WriteProperties(TPersistent* obj, const String& prefix, std::vector<TFormProperty>& props);
    void WriteProperty(TPersistent* obj, const TPropInfo* info, const String& prefix,
                       std::vector<TFormProperty>& props);
    TFormValue CollectionValue(TCollection* collection);
    void Put(TFormValue value);

    TComponent* lookupRoot_ = nullptr;
    std::vector<TComponent*>* childSink_ = nullptr;
    std::vector<TFormProperty>* props_ = nullptr;
    String prefix_;
    std::vector<std::vector<TFormValue>*> sinks_;
};

// Reads a form text into root (nil: a new root of the text's class).
TComponent* ReadComponentText(const String& text, TComponent* root);
// The form text of a component and everything it writes as children.
String ComponentToText(TComponent* component);
// Reads the form text linked into the executable as the RCDATA resource
// resName into instance; EResNotFound when there is none.
TComponent* ReadComponentResource(TComponent* instance, const String& resName);
// Reads the resource named after the instance's class in upper case
// ("TFORM1").
void InitInheritedComponent(TComponent* instance);
