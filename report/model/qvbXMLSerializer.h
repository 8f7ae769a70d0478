#pragma once
// Report objects as XML: one element per object, one attribute per stored
// published property, written in the class's property order (ancestors'
// first). Nested objects become dotted attributes ("Frame.Width"), string
// lists ".Text", text objects' lines "Text" (UTF-8), and what a class
// declares besides its published properties one hexadecimal "PropData".
// Reading collects its problems in Errors() and goes on; only malformed
// XML stops it.
#include <functional>
#include <memory>
#include <vector>
#include "classlib/core/Component.h"

class TStream;
class TStringList;
class TPersistent;
class TqvbComponent;
class TqvbXMLItem;
class TPropInfo;
class TReader;

class TqvbXMLSerializer : public TObject {
public:
    explicit TqvbXMLSerializer(TStream* stream);
    ~TqvbXMLSerializer() override;

    // Problems met while reading, sorted, each once.
    TStringList* Errors() const { return errors_.get(); }
    // Names are resolved against it; the first root when unset.
    TComponent* Owner = nullptr;
    // Every stored property, defaults and ancestor values included.
    bool WriteAllValues = false;
    // The same-named object of an ancestor report, or nil.
    std::function<TqvbComponent*(const String& name)> OnFindAncestor;

    void ReadRootComponent(TqvbComponent* root, TqvbXMLItem* item = nullptr);
    void WriteRootComponent(TqvbComponent* root, bool saveChildren, bool keepClassNamesOfInherited,
                            TqvbXMLItem* item = nullptr);
    // "TqvbMemoView l=\"1\" ...": a new object owned and parented by owner;
    // nil for blank text.
    TqvbComponent* ReadComponentStr(TComponent* owner, const String& text, bool dontFixup);
    String ObjectToAttributeText(TqvbComponent* object);
    void WriteComponentTag(TqvbComponent* object);
    void ReadPersistentStr(TComponent* root, TPersistent* target, const String& text);

    void ReadProperties(const String& text, TPersistent* target);
    void GetPropertiesText(TPersistent* target, const String& prefix, String& text, TPersistent* ancestor);

private:
    // An object reference to resolve once the whole tree is read: the
    // object, its property and the name as written.
    struct TqvbFixupItem {
        TPersistent* Object;
        const TPropInfo* Prop;
        String Name;
    };
    void ReadItem(TqvbXMLItem* item, TqvbComponent* object);
    void ReadChildItem(TqvbXMLItem* item, TqvbComponent* parent);
    void WriteItem(TqvbXMLItem* item, TqvbComponent* object, bool saveChildren, bool keepClassNames, bool isRoot);
    void SetValue(TPersistent* target, const String& name, const String& value);
    void DoFixups();
    String DefinedData(TPersistent* target);
    void BeginReferences(TReader& reader);
    void ReadDefinedData(TPersistent* target, const String& hex);
    void AddError(const String& text);

    std::unique_ptr<TStringList> errors_;
    // Collects the references met inside "PropData" while a tree is read.
    std::unique_ptr<TReader> reader_;
    std::vector<TqvbFixupItem> fixups_;
    std::vector<TqvbComponent*> loaded_;
    TStream* stream_;
};

// The class name followed by the object's own attribute text.
String qvbObjectToText(TqvbComponent* object);
