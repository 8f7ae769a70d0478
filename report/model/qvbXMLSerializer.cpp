/*
 * Turns report components into XML attribute text and back, driven by run-time property
 * information. Writing goes through GetPropertiesText, which appends the values that must be
 * stored, and WriteItem, which hangs that text on a tree of items shaped like the tree of objects.
 * Reading splits the text in ReadProperties and stores each value through SetValue, while
 * references to components wait in fixups_ until DoFixups can look them up. Names and paths are
 * resolved against Owner, so it has to be set before either direction starts; the root methods
 * fall back to the root itself. Most failures while reading are gathered in errors_, so that one
 * bad value does not end the load.
 */
#include "report/model/qvbXMLSerializer.h"

#include <cmath>

#include "classlib/core/Scoped.h"
#include "classlib/core/Conversions.h"
#include "classlib/core/Exceptions.h"
#include "classlib/core/Filer.h"
#include "classlib/core/FormText.h"
#include "classlib/core/Streams.h"
#include "classlib/core/StringList.h"
#include "classlib/core/Strings.h"
#include "classlib/core/TypInfo.h"
#include "report/model/qvbMemo.h"
#include "report/model/qvbRes.h"
#include "report/model/qvbReport.h"
#include "report/model/qvbUnicodeUtils.h"
#include "report/model/qvbUtils.h"
#include "report/model/qvbXML.h"

namespace {
// Takes off one CR LF pair at most: "a\r\n\r\n" becomes "a\r\n", and a lone "\n" at the end stays.
String DropFinalLineBreak(const String& s)
{
    if (s.size() >= 2 && s.compare(s.size() - 2, 2, "\r\n") == 0)
        return s.substr(0, s.size() - 2);
    return s;
}

// The same rule for wide text, used on both memo texts before they are compared.
WideString DropFinalLineBreak(const WideString& s)
{
    if (s.size() >= 2 && s.compare(s.size() - 2, 2, L"\r\n") == 0)
        return s.substr(0, s.size() - 2);
    return s;
}

// Tells a reference to another component, stored as a path, from an owned object whose properties
// are stored inline. A property type without a class gives false.
bool IsComponentClass(const TPropInfo* info)
{
    return info->PropType->ClassType && info->PropType->ClassType->InheritsFrom(TComponent::StaticClass());
}

Cardinal TextCRC32(const String& data)
{
    TMemoryStream s;
    if (!data.empty())
        s.Write(data.data(), static_cast<Int64>(data.size()));
    return StreamCRC32(&s);
}
} // namespace

TqvbXMLSerializer::TqvbXMLSerializer(TStream* stream) : errors_(std::make_unique<TStringList>()), stream_(stream)
{
    // Duplicates are dropped only in a sorted list, so a message repeated for many objects is kept
    // once. The price is that errors come out in alphabetical order, not in order of occurrence.
    errors_->SetSorted(true);
    errors_->SetDuplicates(dupIgnore);
}

TqvbXMLSerializer::~TqvbXMLSerializer() = default;

void TqvbXMLSerializer::AddError(const String& text) { errors_->Add(text); }

// Writing ---------------------------------------------------------------------

String TqvbXMLSerializer::DefinedData(TPersistent* target)
{
    // The class library's writer gives every value of the object; what the
    // object declares itself has a plain name that is no published property.
    TWriter writer;
    std::vector<TFormProperty> all = writer.WriteProperties(target, Owner);
    TFormObject data;
    data.ClassName = "TPropData";
    // A dotted name belongs to a nested object, and a name known to GetPropInfo is handled by
    // GetPropertiesText, so both are left out here.
    for (TFormProperty& p : all)
        if (p.Name.find('.') == String::npos && !GetPropInfo(target, p.Name))
            data.Props.push_back(std::move(p));
    // The empty result tells the caller to write no PropData attribute at all.
    if (data.Props.empty())
        return String();
    return FormatFormText(data);
}

// Appends to text and never clears it. The prefix is the dotted path to a nested object, so a
// property Size reached with the prefix "Font." is written as Font.Size. With an ancestor, only
// differences from it are written, unless WriteAllValues is set.
void TqvbXMLSerializer::GetPropertiesText(TPersistent* target, const String& prefix, String& text,
                                          TPersistent* ancestor)
{
    auto* component = dynamic_cast<TqvbComponent*>(target);
    if (component)
        component->SetWritingFlag(true);
    // Clears the writing flag on every way out, including an exception from a property getter.
    struct Reset {
        TqvbComponent* c;
        ~Reset()
        {
            if (c)
                c->SetWritingFlag(false);
        }
    } reset{component};
    // The lookup by name is made only at the top level; a nested object gets its counterpart from
    // the caller.
    if (!ancestor && component && OnFindAncestor && prefix.empty())
        ancestor = OnFindAncestor(component->Name());

    // The value goes between the quotes as it is, so callers must have escaped any free text.
    auto add = [&](const String& name, const String& value) { text += " " + prefix + name + "=\"" + value + "\""; };

    for (const TPropInfo* info : GetPropList(target->ClassType())) {
        if (!IsStoredProp(target, info))
            continue;
        switch (info->Kind()) {
        case tkInteger:
        case tkChar:
        case tkWChar:
        case tkSet:
        case tkEnumeration: {
            Int64 v = GetOrdProp(target, info);
            bool write = WriteAllValues;
            if (!write) {
                // The ancestor's value replaces the declared default as the base. With a default
                // of 0, an ancestor at 5 and an object at 0, the 0 is written, since an inherited
                // object would otherwise keep 5 after loading.
                if (ancestor)
                    write = v != GetOrdProp(ancestor, info);
                else
                    write = !info->HasDefault || v != info->DefaultValue;
            }
            // Booleans are enumerations too, hence the double test: they are written as True or
            // False, other enumerations by value name, and the remaining kinds as numbers.
            if (write)
                add(info->Name, info->Kind() == tkEnumeration && info->PropType != BooleanTypeInfo()
                                    ? GetEnumProp(target, info)
                                    : (info->PropType == BooleanTypeInfo() ? String(v ? "True" : "False")
                                                                           : IntToStr(v)));
            break;
        }
        case tkFloat: {
            double v = GetFloatProp(target, info);
            // Differences below 1e-6 count as equal: against an ancestor at 10, 10.0000005 is
            // skipped and 10.00001 is written. Without an ancestor the value is written even when
            // it is zero.
            bool write = WriteAllValues || !ancestor || std::fabs(v - GetFloatProp(ancestor, info)) >= 1e-6;
            if (write)
                add(info->Name, FloatToStr(v));
            break;
        }
        case tkString:
        case tkLString: {
            String v = GetStrProp(target, info);
            // Without an ancestor an empty string is left out. With one, an emptied string is
            // written as "", or the inherited text would come back on loading.
            bool write = WriteAllValues || (ancestor ? v != GetStrProp(ancestor, info) : !v.empty());
            if (write)
                add(info->Name, EscapeXMLText(v));
            break;
        }
        case tkWString: {
            WideString v = GetWideStrProp(target, info);
            // The text is converted to UTF-8 first and escaped second; SetValue undoes the two
            // steps in reverse order.
            bool write = WriteAllValues || (ancestor ? v != GetWideStrProp(ancestor, info) : !v.empty());
            if (write)
                add(info->Name, EscapeXMLText(UTF8Encode(v)));
            break;
        }
        case tkVariant: {
            Variant v = GetVariantProp(target, info);
            bool write = WriteAllValues || !ancestor || !(v == GetVariantProp(ancestor, info));
            if (write)
                // The value's text comes escaped already: escaping it again made every
                // save add a level that a load takes off only once.
                add(info->Name, VariantToXMLText(v));
            break;
        }
        case tkClass: {
            TObject* obj = GetObjectProp(target, info);
            if (IsComponentClass(info)) {
                auto* ref = static_cast<TComponent*>(obj);
                auto* anc = ancestor ? static_cast<TComponent*>(GetObjectProp(ancestor, info)) : nullptr;
                // The two references are compared by component name, ignoring case, not by
                // pointer, so a same-named object in another report counts as unchanged.
                if (ancestor) {
                    if (ref && (!anc || CompareText(ref->Name(), anc->Name()) != 0))
                        add(info->Name, GetComponentPath(Owner, ref));
                    else if (!ref && anc)
                        add(info->Name, "nil");
                } else if (ref) {
                    add(info->Name, GetComponentPath(Owner, ref));
                }
            } else if (auto* list = dynamic_cast<TStrings*>(obj)) {
                // The final line break is dropped on both sides of the comparison, so it alone
                // never makes a list count as changed. The ".Text" suffix leads ReadProperties
                // into the list object and then to the "Text" branch of SetValue.
                String t = DropFinalLineBreak(list->Text());
                TStrings* ancList = ancestor ? dynamic_cast<TStrings*>(GetObjectProp(ancestor, info)) : nullptr;
                if (WriteAllValues || !ancList || t != DropFinalLineBreak(ancList->Text()))
                    add(info->Name + ".Text", EscapeXMLText(t));
            } else if (dynamic_cast<TqvbWideStringList*>(obj)) {
                // written as the text object's "Text" below
            } else if (auto* nested = dynamic_cast<TPersistent*>(obj)) {
                // When the ancestor has no matching nested object this is null, and the nested
                // values are then written as for an object without an ancestor.
                auto* ancNested = ancestor ? dynamic_cast<TPersistent*>(GetObjectProp(ancestor, info)) : nullptr;
                GetPropertiesText(nested, prefix + info->Name + ".", text, ancNested);
            }
            break;
        }
        default: break;
        }
    }

    // Memo text is written apart from the property loop and without the prefix, under the name
    // SetValue tests for memos. Without a memo as ancestor it is written even when empty.
    if (auto* memo = dynamic_cast<TqvbCustomMemoView*>(target)) {
        WideString t = DropFinalLineBreak(memo->GetText());
        auto* ancMemo = dynamic_cast<TqvbCustomMemoView*>(ancestor);
        if (WriteAllValues || !ancMemo || DropFinalLineBreak(ancMemo->GetText()) != t)
            text += " Text=\"" + EscapeXMLText(UTF8Encode(t)) + "\"";
    }

    // Runs for nested objects as well, so each level can carry its own PropData under its prefix.
    // The block is stored as hex digits, which need no escaping inside the attribute.
    String data = DefinedData(target);
    if (!data.empty()) {
        // Blocks are compared by checksum of their formatted text, so the ancestor's data is
        // formatted again for each object.
        bool write = WriteAllValues || !ancestor || TextCRC32(DefinedData(ancestor)) != TextCRC32(data);
        if (write) {
            TMemoryStream s;
            s.Write(data.data(), static_cast<Int64>(data.size()));
            text += " " + prefix + "PropData=\"" + StreamToHex(&s) + "\"";
        }
    }
}

// Gives the class name followed by the attributes, the form ReadComponentStr splits at the first
// blank. Children are not included.
String TqvbXMLSerializer::ObjectToAttributeText(TqvbComponent* object)
{
    String text;
    GetPropertiesText(object, "", text, nullptr);
    return object->ClassName() + text;
}

// The null stream is enough because ObjectToAttributeText only builds a string. The object's
// report serves as Owner for the paths of references.
String qvbObjectToText(TqvbComponent* object)
{
    TqvbXMLSerializer s(nullptr);
    s.Owner = object->GetReport();
    return s.ObjectToAttributeText(object);
}

// Writes straight to the stream as a self-closed tag, without a header or child objects.
void TqvbXMLSerializer::WriteComponentTag(TqvbComponent* object)
{
    String tag = "<" + ObjectToAttributeText(object) + "/>";
    stream_->Write(tag.data(), static_cast<Int64>(tag.size()));
}

void TqvbXMLSerializer::WriteItem(TqvbXMLItem* item, TqvbComponent* object, bool saveChildren,
                                  bool keepClassNames, bool isRoot)
{
    String text;
    // The root keeps its class name even when it is an inherited object, and gets no Name
    // attribute from here, since the reader is handed the root object instead of searching for it.
    if (isRoot) {
        item->SetName(object->ClassName());
    } else {
        // "inherited" makes ReadChildItem look for an existing object of that name instead of
        // creating one. With keepClassNames the class is written, so the object can be created
        // where it does not exist yet.
        item->SetName(object->IsAncestorObject() && !keepClassNames ? String("inherited") : object->ClassName());
        text = " Name=\"" + EscapeXMLText(object->Name()) + "\"";
    }
    GetPropertiesText(object, "", text, nullptr);
    item->SetText(text);
    // Once children are wanted the whole subtree follows, in the order of the child list.
    if (saveChildren)
        for (TqvbComponent* child : object->GetChildList())
            WriteItem(item->AddNewItem(), child, true, keepClassNames, false);
}

void TqvbXMLSerializer::WriteRootComponent(TqvbComponent* root, bool saveChildren, bool keepClassNamesOfInherited,
                                           TqvbXMLItem* item)
{
    if (!Owner)
        Owner = root;
    // With an item from the caller only the tree is filled: stream_ is not touched, and saving is
    // up to the caller.
    if (item) {
        WriteItem(item, root, saveChildren, keepClassNamesOfInherited, true);
        return;
    }
    TqvbXMLDocument doc;
    doc.AutoIndent = true;
    WriteItem(doc.Root(), root, saveChildren, keepClassNamesOfInherited, true);
    doc.SaveToStream(stream_);
}

// Reading ---------------------------------------------------------------------

void TqvbXMLSerializer::BeginReferences(TReader& reader)
{
    // References met by the reader are held back until FixupReferences. When Owner is a report,
    // names are looked up through it; the callback keeps a plain pointer, so the report must
    // outlive the reader.
    reader.BeginReferences(Owner);
    if (auto* report = dynamic_cast<TqvbReport*>(Owner))
        reader.OnFindComponentInstance = [report](TReader*, const String& name) -> TComponent* {
            return report->FindReaderComponent(name);
        };
}

// Reverses the hex step of the writer and parses the text back into properties. During
// ReadRootComponent the shared reader_ keeps references open until DoFixups; otherwise a local
// reader resolves them at once, against the objects that exist by then.
void TqvbXMLSerializer::ReadDefinedData(TPersistent* target, const String& hex)
{
    try {
        TMemoryStream s;
        HexToStream(hex, &s);
        String data(static_cast<std::size_t>(s.Size()), '\0');
        // Reading has to start at the first byte, whatever position the hex conversion left.
        s.SetPosition(0);
        if (!data.empty())
            s.Read(data.data(), static_cast<Int64>(data.size()));
        TFormObject obj = ParseFormText(data);
        if (reader_) {
            reader_->ReadProperties(target, obj.Props);
            return;
        }
        TReader reader;
        BeginReferences(reader);
        reader.ReadProperties(target, obj.Props);
        reader.FixupReferences();
    } catch (const Exception& e) {
        // A damaged block ends its own reading only; the list says whose it
        // was, or the object would load empty without a word.
        const auto* component = dynamic_cast<const TComponent*>(target);
        AddError(component && !component->Name().empty() ? component->Name() + ": " + e.Message : e.Message);
    }
}

// Special names are tested before published properties, so the order of the branches matters. The
// name arrives with its path already removed by ReadProperties, and the value still escaped.
void TqvbXMLSerializer::SetValue(TPersistent* target, const String& name, const String& value)
{
    auto* component = dynamic_cast<TqvbComponent*>(target);
    // One-letter names are a short form for position and size and apply to components only. Other
    // letters fall through to the memo tests below.
    if (name.size() == 1 && component) {
        switch (name[0]) {
        case 'l': component->SetLeft(TextToFloat(value)); return;
        case 't': component->SetTop(TextToFloat(value)); return;
        case 'w': component->SetWidth(TextToFloat(value)); return;
        case 'h': component->SetHeight(TextToFloat(value)); return;
        default: break;
        }
    }
    if (auto* memo = dynamic_cast<TqvbCustomMemoView*>(target)) {
        // Both names mean UTF-8 text; "Text" is the one GetPropertiesText writes.
        if (name == "u" || name == "Text") {
            memo->SetText(UTF8Decode(UnescapeXMLText(value)));
            return;
        }
        // This form holds text in an ANSI code page, so it is widened by code page instead of
        // being decoded as UTF-8.
        if (name == "x") {
            memo->SetText(AnsiToWideCP(UnescapeXMLText(value), 1, 0));
            return;
        }
    }
    if (name == "Text") {
        if (auto* list = dynamic_cast<TStrings*>(target)) {
            list->SetText(UnescapeXMLText(value));
            return;
        }
        if (auto* wide = dynamic_cast<TqvbWideStringList*>(target)) {
            wide->SetText(StringToWide(UnescapeXMLText(value)));
            return;
        }
    }
    if (name == "PropData") {
        ReadDefinedData(target, value);
        return;
    }
    // A report keeps the name it already has, whatever the text says.
    if (name == "Name" && dynamic_cast<TqvbReport*>(target))
        return;
    const TPropInfo* info = GetPropInfo(target, name);
    // Unknown and read-only properties are passed over without an error entry, so text with
    // attributes this class lacks still loads.
    if (!info || !info->Writable())
        return;
    switch (info->Kind()) {
    case tkEnumeration: {
        String v = UnescapeXMLText(value);
        Int64 n;
        // A number is taken as the ordinal itself, so "2" and the name of the value with ordinal 2
        // store the same. For a boolean, any other text than True, in any case, gives false.
        if (TryStrToInt64(v, n))
            SetOrdProp(target, info, n);
        else if (info->PropType == BooleanTypeInfo())
            SetOrdProp(target, info, SameText(v, "True") ? 1 : 0);
        else
            SetEnumProp(target, info, v);
        break;
    }
    case tkFloat: SetFloatProp(target, info, TextToFloat(value)); break;
    case tkString:
    case tkLString: SetStrProp(target, info, UnescapeXMLText(value)); break;
    case tkWString: SetWideStrProp(target, info, UTF8Decode(UnescapeXMLText(value))); break;
    case tkClass:
        // The object referred to may come later in the file, so only its name is kept. The entry
        // holds a plain pointer to target, which must stay alive until DoFixups.
        if (IsComponentClass(info))
            fixups_.push_back({target, info, UnescapeXMLText(value)});
        break;
    case tkVariant: SetVariantProp(target, info, Variant(UnescapeXMLText(value))); break;
    case tkInteger:
    case tkInt64: // read too: a 64-bit value skipped would load as 0
    case tkChar:
    case tkWChar:
    // Text that is no number raises an exception here, which ReadProperties records before going
    // on with the next attribute.
    case tkSet: SetOrdProp(target, info, StrToInt64(value)); break;
    default: break;
    }
}

// Scans name="value" pairs. For ' Left="10" Top="5"' the blank is skipped, '=' is found at 5 and
// the quotes at 6 and 9, giving Left and 10; the next round starts at 10. Quotes inside a value
// must be escaped, since the next raw quote ends it.
void TqvbXMLSerializer::ReadProperties(const String& text, TPersistent* target)
{
    std::size_t pos = 0;
    const std::size_t n = text.size();
    while (true) {
        while (pos < n && static_cast<unsigned char>(text[pos]) <= ' ')
            ++pos;
        std::size_t eq = text.find('=', pos);
        if (eq == String::npos)
            return;
        String name = TrimRight(text.substr(pos, eq - pos));
        if (name.empty())
            return;
        std::size_t q1 = text.find('"', eq);
        if (q1 == String::npos)
            return;
        std::size_t q2 = text.find('"', q1 + 1);
        // Without a closing quote the value runs to the end of the text. The position then lies
        // past the end, which stops the loop at the bottom.
        if (q2 == String::npos)
            q2 = n;
        String value = text.substr(q1 + 1, q2 - q1 - 1);
        pos = q2 + 1;

        // The guard covers one attribute, so a value that cannot be stored costs only itself.
        try {
            TPersistent* current = target;
            String rest = name;
            std::size_t dot;
            // Follows the dotted path one object at a time: "Font.Size" moves current to the Font
            // object and leaves "Size". The walk stops at a component reference, so text cannot
            // reach into another component's properties. What is left, dots included, goes to
            // SetValue.
            while ((dot = rest.find('.')) != String::npos) {
                const TPropInfo* info = GetPropInfo(current, rest.substr(0, dot));
                if (!info || info->Kind() != tkClass || IsComponentClass(info))
                    break;
                auto* nested = dynamic_cast<TPersistent*>(GetObjectProp(current, info));
                if (!nested)
                    break;
                current = nested;
                rest = rest.substr(dot + 1);
            }
            SetValue(current, rest, value);
        } catch (const Exception& e) {
            AddError(e.Message);
        }
        if (pos >= n)
            return;
    }
}

// Must run when all objects have been created, since a reference can point forward.
void TqvbXMLSerializer::DoFixups()
{
    for (const TqvbFixupItem& f : fixups_) {
        TComponent* found = nullptr;
        // The report's own search by name comes first; the path search is for what it does not
        // find, such as objects outside the report.
        if (auto* owner = dynamic_cast<TqvbComponent*>(Owner))
            found = owner->FindObject(f.Name);
        if (!found && Owner && f.Name != "nil") {
            try {
                found = FindComponentByPath(Owner, f.Name);
            } catch (const Exception& e) {
                // "Missing <path>" goes to the error list instead of ending
                // the load: one reference to a form that is gone would lose
                // the whole report, which reads well without it.
                AddError(e.Message);
            }
        }
        // A missing object, or one of a class the property cannot hold, leaves the property as it
        // was.
        if (found && found->InheritsFrom(f.Prop->PropType->ClassType)) {
            try {
                SetObjectProp(f.Object, f.Prop, found);
            } catch (const Exception& e) {
                AddError(e.Message);
            }
        }
    }
    // The entries point to objects that may be freed later, so none may stay for the next read.
    fixups_.clear();
    if (reader_) {
        try {
            reader_->FixupReferences();
        } catch (const Exception& e) {
            AddError(e.Message);
        }
        // From here on ReadDefinedData uses a local reader again.
        reader_.reset();
    }
}

// Both flags are set before the first property, so setters run with the object marked as loading.
// An object enters loaded_ before its children, which later finishes parents first.
void TqvbXMLSerializer::ReadItem(TqvbXMLItem* item, TqvbComponent* object)
{
    object->SetLoadingFlag(true);
    object->SetLoading(true);
    ReadProperties(item->Text(), object);
    loaded_.push_back(object);
    for (int i = 0; i < item->GetCount(); ++i)
        ReadChildItem(item->Items(i), object);
}

void TqvbXMLSerializer::ReadChildItem(TqvbXMLItem* item, TqvbComponent* parent)
{
    String name = item->GetAttribute("Name");
    if (SameText(item->Name(), "inherited")) {
        auto* existing = Owner ? dynamic_cast<TqvbComponent*>(Owner->FindComponent(name)) : nullptr;
        // An inherited item whose object does not exist is skipped with its whole subtree and
        // leaves no error entry.
        if (existing)
            ReadItem(item, existing);
        return;
    }
    TClass cls = GetClass(item->Name());
    // This test is also what permits the static_cast after CreateComponent.
    if (!cls || !cls->InheritsFrom(TqvbComponent::StaticClass())) {
        AddError(GetText("xrCantFindClass") + " " + item->Name());
        return;
    }
    TqvbComponent* object = nullptr;
    // An object that Owner already has under this name is filled in place, so reading into an
    // existing report does not create a second one.
    if (!name.empty() && Owner)
        object = dynamic_cast<TqvbComponent*>(Owner->FindComponent(name));
    if (!object) {
        try {
            object = static_cast<TqvbComponent*>(CreateComponent(cls, parent));
        } catch (const Exception& e) {
            AddError(e.Message);
            // The children of an object that could not be created are given up with it.
            return;
        }
    } else if (object->Parent() != parent) {
        // A reused object may sit elsewhere in the tree; the file's nesting decides.
        object->SetParent(parent);
    }
    ReadItem(item, object);
}

void TqvbXMLSerializer::ReadRootComponent(TqvbComponent* root, TqvbXMLItem* item)
{
    if (!Owner)
        Owner = root;
    // Declared outside the block because item points into this document's tree until the load is
    // done. Partial loading is off, so every item is in memory for the recursion.
    std::unique_ptr<TqvbXMLDocument> doc;
    if (!item) {
        doc = std::make_unique<TqvbXMLDocument>();
        doc->LoadFromStream(stream_, false);
        item = doc->Root();
    }
    // Only a name that is neither "inherited" nor a registered class is refused, and root is then
    // left untouched. The class is not compared with that of root.
    if (!SameText(item->Name(), "inherited") && !GetClass(item->Name())) {
        AddError(GetText("xrCantFindClass") + " " + item->Name());
        return;
    }
    // A report nests a few levels (report, page, band, object; panels of a
    // dialog page): a file nested far deeper is damaged, and reading it
    // would build objects as deep as every later walk over them recurses.
    if (XMLItemDepth(item) > MaxObjectDepth)
        throw TqvbInvalidXMLException(SInvalidXMLFormat);
    loaded_.clear();
    // The reader must exist before ReadItem, so that references in PropData of all objects wait
    // for the same DoFixups.
    reader_ = std::make_unique<TReader>();
    BeginReferences(*reader_);
    ReadItem(item, root);
    DoFixups();
    // Comes after DoFixups so that Loaded can rely on references that were resolved. A report only
    // gets its loading state cleared here; its Loaded is not called.
    for (TqvbComponent* c : loaded_) {
        c->SetLoadingFlag(false);
        if (dynamic_cast<TqvbReport*>(c))
            c->SetLoading(false);
        else
            c->Loaded();
    }
    loaded_.clear();
}

// Creates one object from the form ObjectToAttributeText gives. Blank text yields null, and an
// unknown class or a failed creation ends in an exception instead of an error entry.
TqvbComponent* TqvbXMLSerializer::ReadComponentStr(TComponent* owner, const String& text, bool dontFixup)
{
    Owner = owner;
    String t = Trim(text);
    if (t.empty())
        return nullptr;
    // A class name alone is valid: without a blank the whole text is the class and the attribute
    // text is empty.
    std::size_t blank = t.find(' ');
    String className = t.substr(0, blank);
    TClass cls = FindClass(className);
    auto* object = dynamic_cast<TqvbComponent*>(CreateComponent(cls, owner));
    if (!object)
        throw EInvalidOperation("Not a report object class: " + className);
    object->SetLoadingFlag(true);
    {
        // Ends the loading state even when reading throws, and runs after the references are set
        // or dropped.
        TScopeExit cleanUp([&] {
            object->SetLoadingFlag(false);
            if (!dynamic_cast<TqvbReport*>(object))
                object->Loaded();
        });
        ReadProperties(blank == String::npos ? String() : t.substr(blank + 1), object);
        // Component references are then discarded, not postponed: the caller gets an object with
        // those properties unset. References inside PropData were already resolved during reading.
        if (dontFixup)
            fixups_.clear();
        else
            DoFixups();
    }
    return object;
}

// For objects that need not be components: no loading flags are set and Loaded is not called.
// References are resolved at once against root, so the objects named must already exist.
void TqvbXMLSerializer::ReadPersistentStr(TComponent* root, TPersistent* target, const String& text)
{
    Owner = root;
    ReadProperties(text, target);
    DoFixups();
}
