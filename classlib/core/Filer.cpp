/*
 * Turns form text into live components and components back into form text. The reader checks the
 * classes in the parsed tree, creates and fills the components, then sets the references between
 * them, binds the root's published fields and calls Loaded; a failure on the way runs the undo
 * steps and frees what was created. The writer collects published and defined properties into a
 * tree of nodes and formats it. Both offer DefineProperty, so one DefineProperties method of an
 * object serves reading and writing. Nested work keeps its state in members, which Saved objects
 * put back when a scope ends.
 */
#include "Filer.h"

#include "Exceptions.h"
#include "MessageArg.h"
#include "StringList.h"
#include "Streams.h"
#include "Strings.h"
#include "classlib/core/Scoped.h"

namespace {
// An error that already names its line; passes outer handlers unchanged.
class ELineReadError : public EReadError {
public:
    using EReadError::EReadError;
};

// The type of the exception marks its message as complete, so outer handlers pass it on and the
// line is named once, by the innermost place that failed.
[[noreturn]] void LineError(int line, const String& text)
{
    throw ELineReadError("Line " + std::to_string(line) + ": " + text);
}

// Throws a plain EReadError without a place; ReadPropertyAt catches it and adds the line and the
// property path.
[[noreturn]] void ValueError(const String& text = SysConst::SInvalidPropertyValue) { throw EReadError(text); }

// Gives at least one part, so callers may use the first and last without a check. Empty parts are
// kept: "Font.Name" gives "Font" and "Name", while "A." gives "A" and an empty string.
std::vector<String> SplitPath(const String& path)
{
    std::vector<String> parts;
    std::size_t start = 0;
    for (;;) {
        std::size_t dot = path.find('.', start);
        parts.push_back(path.substr(start, dot == String::npos ? String::npos : dot - start));
        if (dot == String::npos)
            return parts;
        start = dot + 1;
    }
}

bool IsStringValue(const TFormValue& v) { return v.Type == vaString || v.Type == vaWString; }
// Both tags keep their number in Int, so a caller that accepts either can read that field
// directly.
bool IsIntegerValue(const TFormValue& v) { return v.Type == vaInteger || v.Type == vaInt64; }

// Words such as True and nil carry tags of their own instead of an identifier; this gives their
// names back, so that True can be looked up like any other enumeration name.
String IdentOf(const TFormValue& v)
{
    switch (v.Type) {
    case vaIdent: return v.Ident;
    case vaTrue: return "True";
    case vaFalse: return "False";
    case vaNil: return "nil";
    case vaNull: return "Null";
    default: ValueError();
    }
}

// The single character of a one-character string, or a character code.
unsigned CharCodeOf(const TFormValue& v)
{
    // 65535 is the highest code accepted; 65536 fails here, is no string either, and so ends in
    // ValueError.
    if (IsIntegerValue(v) && v.Int >= 0 && v.Int <= 0xFFFF)
        return static_cast<unsigned>(v.Int);
    if (IsStringValue(v) && v.Str.size() == 1)
        return static_cast<unsigned>(v.Str[0]);
    ValueError();
}

// Restores the value of a member when the scope ends, also on exceptions.
template <class T>
class Saved {
public:
    // Keeps a reference and a copy of the value, so the member must outlive this object.
    explicit Saved(T& ref) : ref_(ref), old_(ref) {}
    ~Saved() { ref_ = old_; }
    // A copy would write the old value back a second time, at the end of some other scope.
    Saved(const Saved&) = delete;
    Saved& operator=(const Saved&) = delete;

private:
    T& ref_;
    T old_;
};
} // namespace

// A component reference that was read but not yet set. Where and Line are stored for the error
// message, because the reader has moved on by the time the reference is resolved; Lookup is the
// owner in force where it was read.
struct TReader::Fixup {
    TObject* Obj;
    const TPropInfo* Info;
    String Ref;
    String Where;
    int Line;
    TComponent* Lookup;
};

// TReader -------------------------------------------------------------------------

TReader::TReader(const String& text) : tree_(ParseFormText(text)) {}

// Leaves the tree empty, for callers that hand over values themselves: BeginReferences first, then
// ReadProperties, then FixupReferences.
TReader::TReader() = default;

namespace {
// Values handed over without a text carry no line: the object and the
// property name the place instead.
String WithoutLineZero(const String& message)
{
    const String prefix = "Line 0: ";
    return message.rfind(prefix, 0) == 0 ? message.substr(prefix.size()) : message;
}
} // namespace

// Has to run before ReadProperties, since event handlers and references are looked up from root_.
// It also drops references left over from an earlier read.
void TReader::BeginReferences(TComponent* root)
{
    root_ = root;
    owner_ = root;
    parent_ = root;
    fixups_.clear();
    undo_.clear();
}

// Component references among the properties are only queued here; they take effect in
// FixupReferences.
void TReader::ReadProperties(TPersistent* instance, const std::vector<TFormProperty>& props)
{
    auto* component = dynamic_cast<TComponent*>(instance);
    String where = component && !component->Name().empty() ? component->Name() : instance->ClassName();
    for (const TFormProperty& prop : props) {
        try {
            ReadPropertyAt(instance, prop, where);
        } catch (const ELineReadError& e) {
            // Catching this one type is enough, because ReadPropertyAt turns library and standard
            // exceptions into it. The new exception is a plain EReadError, so an enclosing read
            // can still add its own place.
            throw EReadError(WithoutLineZero(e.Message));
        }
    }
}

void TReader::FixupReferences()
{
    try {
        DoFixups();
    } catch (const ELineReadError& e) {
        throw EReadError(WithoutLineZero(e.Message));
    }
    // Dropping the undo steps makes the new references final.
    undo_.clear();
}

// Defined here because destroying the queued fixups needs the full definition of Fixup.
TReader::~TReader() = default;

// Walks the whole tree before any component exists. With withSelf false the root's own class is
// not looked up, since that root already exists; its children are checked in either case.
void TReader::CheckClasses(const TFormObject& node, bool withSelf) const
{
    if (withSelf) {
        TClass cls = GetClass(node.ClassName);
        if (!cls)
            LineError(node.Line, InsertArg(SysConst::SClassNotFound, node.ClassName));
        if (!cls->InheritsFrom(TComponent::StaticClass()))
            LineError(node.Line, "Class " + node.ClassName + " is not a component class");
    }
    for (const TFormObject& child : node.Children)
        CheckClasses(child, true);
}

TComponent* TReader::ReadRootComponent(TComponent* root)
{
    // Every class is known before anything changes.
    CheckClasses(tree_, root == nullptr);
    // A root passed in is filled in place and stays with the caller; without one, the root is
    // created from the class named in the text.
    bool ownsRoot = root == nullptr;
    if (ownsRoot)
        root = CreateComponent(GetClass(tree_.ClassName), nullptr);
    else {
        bool matches = false;
        // Climbs from the instance's class through its ancestors, so text headed by a base class
        // can be read into a descendant.
        for (TClass c = root->ClassType(); c && !matches; c = c->ClassParent())
            matches = SameText(c->ClassName(), tree_.ClassName);
        if (!matches)
            LineError(tree_.Line, "Cannot read " + tree_.ClassName + " into " + root->ClassName());
    }
    root_ = root;
    owner_ = root;
    parent_ = root->GetChildParent();
    created_.clear();
    // Runs parallel to created_: entry i is the text line of component i, which BindFields needs
    // for its message.
    createdLines_.clear();
    // Holds the root as well, unlike created_, because the root also gets its Loaded call but is
    // freed under a rule of its own.
    loaded_.assign(1, root);
    fixups_.clear();
    undo_.clear();
    // What was read is undone, and a root made here freed, if reading fails.
    TScopeExit undoOnError([&] {
        // Must come before the root is freed, as the undo steps still call setters on objects of
        // this tree.
        Undo();
        if (ownsRoot)
            root->Free();
        else {
            // A root that the caller keeps must not stay marked as loading; the created children
            // need no such reset because Undo frees them.
            root->SetReading(false);
            root->SetLoading(false);
        }
    });
    root->SetLoading(true);
    root->SetReading(true);
    // A name the root already has wins over the one in the text.
    if (!tree_.Name.empty() && root->Name().empty()) {
        try {
            root->SetName(tree_.Name);
        } catch (const Exception& e) {
            LineError(tree_.Line, e.Message);
        }
    }
    ReadComponentBody(tree_, root);
    // References may point forward in the text, so they can be set only after the whole tree has
    // been read.
    DoFixups();
    BindFields();
    // Three passes instead of one: no component is still marked as reading when the first Loaded
    // runs, and the loading marks are taken off here only after the last one.
    for (TComponent* c : loaded_)
        c->SetReading(false);
    for (TComponent* c : loaded_)
        c->Loaded();
    for (TComponent* c : loaded_)
        c->SetLoading(false);
    // The result stands from here on; an exception from a Loaded call above still triggers the
    // undo.
    undoOnError.Dismiss();
    created_.clear();
    loaded_.clear();
    undo_.clear();
    return root;
}

// Runs the steps backwards, so a property that was set twice ends with the value it had at first.
void TReader::Undo()
{
    // References and fields first: they may point at what is freed below.
    for (auto it = undo_.rbegin(); it != undo_.rend(); ++it) {
        try {
            (*it)();
        } catch (...) {
            // A setter that refuses its old value leaves it as it is.
        }
    }
    undo_.clear();
    // Newest first, so nested components are freed before the ones that contain them.
    for (auto it = created_.rbegin(); it != created_.rend(); ++it)
        (*it)->Free();
    created_.clear();
    loaded_.clear();
}

// Makes the node and its component the current state and calls ReadState, from which ReadData can
// pick them up. Both are restored on return, so the parent's state is current again after each
// child.
void TReader::ReadComponentBody(const TFormObject& node, TComponent* component)
{
    Saved<const TFormObject*> saveNode(stateNode_);
    Saved<TComponent*> saveComponent(stateComponent_);
    stateNode_ = &node;
    stateComponent_ = component;
    component->ReadState(this);
}

void TReader::ReadData(TComponent* instance)
{
    // The current node belongs to one component; a call for another instance would give it the
    // wrong properties.
    if (!stateNode_ || instance != stateComponent_)
        throw EReadError("ReadData outside the ReadState of " + (instance ? String(instance->ClassName()) : "nil"));
    const TFormObject& node = *stateNode_;
    String where = instance->Name().empty() ? instance->ClassName() : instance->Name();
    for (const TFormProperty& prop : node.Props)
        ReadPropertyAt(instance, prop, where);
    // Children come after the component's own properties, so they are created under a component
    // that is already set up.
    ReadChildren(node, instance);
}

void TReader::ReadChildren(const TFormObject& node, TComponent* component)
{
    if (node.Children.empty())
        return;
    Saved<TComponent*> saveOwner(owner_);
    Saved<TComponent*> saveParent(parent_);
    // Without a child owner the current owner stays in force, whereas the parent is replaced in
    // either case, even by null.
    if (TComponent* childOwner = component->GetChildOwner())
        owner_ = childOwner;
    parent_ = component->GetChildParent();
    for (const TFormObject& child : node.Children) {
        TComponent* c = nullptr;
        try {
            c = CreateComponent(GetClass(child.ClassName), owner_);
        } catch (const Exception& e) {
            LineError(child.Line, e.Message);
        }
        // Recorded before the name and parent are set, because either step can throw and Undo
        // frees only what is listed.
        created_.push_back(c);
        createdLines_.push_back(child.Line);
        loaded_.push_back(c);
        // Marked before the name, parent and properties are set, so code reached by those steps
        // can tell that a read is in progress.
        c->SetLoading(true);
        c->SetReading(true);
        try {
            if (!child.Name.empty())
                c->SetName(child.Name);
            c->SetParentComponent(parent_);
        } catch (const ELineReadError&) {
            throw;
        } catch (const Exception& e) {
            LineError(child.Line, e.Message);
        }
        // Goes down depth-first, so loaded_ lists a component before its children and Loaded is
        // called in that order.
        ReadComponentBody(child, c);
    }
}

void TReader::ReadPropertyAt(TObject* instance, const TFormProperty& prop, const String& where)
{
    // Collection items come through here again with lines of their own; the outer line returns
    // when they are done.
    Saved<int> saveLine(line_);
    line_ = prop.Line;
    try {
        ReadProperty(instance, prop.Name, prop.Value, where);
    } catch (const ELineReadError&) {
        throw;
    } catch (const Exception& e) {
        LineError(prop.Line, "Error reading " + where + "." + prop.Name + ": " + e.Message);
    } catch (const std::exception& e) {
        LineError(prop.Line, "Error reading " + where + "." + prop.Name + ": " + e.what());
    }
}

// Follows all parts but the last as object properties and sets the last on the object reached:
// "Font.Name" fetches Font from the instance and sets Name on it. A published property is tried
// before one announced by DefineProperties.
void TReader::ReadProperty(TObject* instance, const String& path, const TFormValue& value, const String& where)
{
    std::vector<String> parts = SplitPath(path);
    TObject* obj = instance;
    for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
        const TPropInfo* info = dynamic_cast<TPersistent*>(obj) ? GetPropInfo(obj, parts[i]) : nullptr;
        // A property that is missing, is not of class kind or holds no object leaves sub null, and
        // all three are reported as unknown.
        TObject* sub = info && info->Kind() == tkClass ? GetObjectProp(obj, info) : nullptr;
        if (!sub)
            ValueError(InsertArg(SysConst::SUnknownProperty, path));
        obj = sub;
    }
    const String& name = parts.back();
    if (TStrings* strings = dynamic_cast<TStrings*>(obj)) {
        // String lists keep their lines as the defined property "Strings".
        if (!SameText(name, "Strings"))
            ValueError(InsertArg(SysConst::SUnknownProperty, path));
        // The counterpart of WriteProperty, which stores a string list property Lines as
        // "Lines.Strings".
        ReadStrings(strings, value);
        return;
    }
    TPersistent* persistent = dynamic_cast<TPersistent*>(obj);
    if (!persistent)
        ValueError(InsertArg(SysConst::SUnknownProperty, path));
    if (const TPropInfo* info = GetPropInfo(persistent, name)) {
        ReadPropValue(persistent, info, value, where + "." + path);
        return;
    }
    if (!ReadDefined(persistent, name, value))
        ValueError(InsertArg(SysConst::SUnknownProperty, path));
}

// Checks the parsed value against the kind of the property, converts it and calls the matching
// setter; a value of the wrong type raises before anything is set.
void TReader::ReadPropValue(TObject* obj, const TPropInfo* info, const TFormValue& v, const String& where)
{
    switch (info->Kind()) {
    case tkInteger:
        // Hexadecimal values up to $FFFFFFFF stand for their 32 bits.
        if (!IsIntegerValue(v) || v.Int < INT32_MIN || v.Int > UINT32_MAX)
            ValueError();
        // The casts keep the low 32 bits: $FFFFFFFF arrives as 4294967295 and is set as -1, the
        // same as when the text says -1.
        SetOrdProp(obj, info, static_cast<Int64>(static_cast<int>(static_cast<Cardinal>(v.Int))));
        return;
    case tkInt64:
        if (!IsIntegerValue(v))
            ValueError();
        SetOrdProp(obj, info, v.Int);
        return;
    case tkChar: {
        unsigned code = CharCodeOf(v);
        if (IsStringValue(v)) {
            String s = WideToString(WideString(1, static_cast<wchar_t>(code)));
            // A character that does not convert to exactly one byte becomes a question mark. A
            // numeric code is taken as the byte itself and may not exceed 255.
            code = s.size() == 1 ? static_cast<unsigned char>(s[0]) : '?';
        } else if (code > 255)
            ValueError();
        SetOrdProp(obj, info, code);
        return;
    }
    case tkWChar:
        SetOrdProp(obj, info, CharCodeOf(v));
        return;
    case tkEnumeration: {
        // Boolean properties come this way too: IdentOf gives "True" or "False", which is looked
        // up among the names of the type. A negative result means an unknown name.
        int ord = GetEnumValue(info->PropType, IdentOf(v));
        if (ord < 0)
            ValueError(String(SysConst::SInvalidPropertyValue) + " " + IdentOf(v));
        SetOrdProp(obj, info, ord);
        return;
    }
    case tkSet: {
        if (v.Type != vaSet)
            ValueError();
        // One bit for each ordinal: elements 0 and 3 give 1 + 8 = 9. An ordinal of 64 or more has
        // no bit here and is refused, since shifting that far is undefined.
        UInt64 mask = 0;
        for (const String& item : v.SetItems) {
            int ord = GetEnumValue(info->PropType, item);
            if (ord < 0 || ord >= 64)
                ValueError(InsertArg(SysConst::SInvalidPropertyElement, item));
            mask |= UInt64(1) << ord;
        }
        SetOrdProp(obj, info, static_cast<Int64>(mask));
        return;
    }
    // A whole number is accepted as well as a fractional one, so 2 need not be written as 2.0.
    case tkFloat:
        if (v.Type == vaExtended)
            SetFloatProp(obj, info, v.Float);
        else if (IsIntegerValue(v))
            SetFloatProp(obj, info, static_cast<double>(v.Int));
        else
            ValueError();
        return;
    case tkLString:
    case tkWString:
        if (!IsStringValue(v))
            ValueError();
        if (info->Kind() == tkWString)
            SetWideStrProp(obj, info, v.Str);
        else
            SetStrProp(obj, info, WideToString(v.Str));
        return;
    case tkVariant: {
        Variant value;
        switch (v.Type) {
        case vaNull: value = Variant::Null(); break;
        case vaTrue: value = Variant(true); break;
        case vaFalse: value = Variant(false); break;
        // The tag decides the width, so a 64-bit value goes into the variant whole instead of
        // being cut to int.
        case vaInteger: value = Variant(static_cast<int>(v.Int)); break;
        case vaInt64: value = Variant(static_cast<long long>(v.Int)); break;
        case vaExtended: value = Variant(v.Float); break;
        case vaString: value = Variant(WideToString(v.Str)); break;
        case vaWString: value = Variant(v.Str); break;
        default: ValueError();
        }
        SetVariantProp(obj, info, value);
        return;
    }
    case tkClass: {
        if (v.Type == vaNil) {
            SetObjectProp(obj, info, nullptr);
            return;
        }
        if (v.Type == vaCollection) {
            // Fills the collection the object already has; none is created here, so a property
            // without one raises.
            TCollection* c = dynamic_cast<TCollection*>(GetObjectProp(obj, info));
            if (!c)
                ValueError();
            ReadCollectionItems(c, v, where);
            return;
        }
        // An identifier can only name a component. Other objects are reached through dotted paths
        // to their own properties.
        if (v.Type != vaIdent || !GetObjectPropClass(info)->InheritsFrom(TComponent::StaticClass()))
            ValueError();
        // Tested now, so that the reference is refused before it gets into the queue.
        if (!info->Writable())
            ValueError(InsertArg(SysConst::SReadOnlyProperty, info->Name));
        // Resolved once the whole text is read: the component may come later.
        fixups_.push_back(Fixup{obj, info, v.Ident, where, line_, owner_});
        return;
    }
    case tkMethod:
        if (v.Type == vaNil) {
            SetMethodProp(obj, info, TRawMethod());
            return;
        }
        if (v.Type != vaIdent)
            ValueError();
        // The handler is looked up on the root, not on the object that has the event. The root
        // exists from the start, so there is no need to wait as with component references.
        SetMethodPropByName(obj, info, root_, v.Ident);
        return;
    default:
        ValueError();
    }
}

void TReader::ReadStrings(TStrings* strings, const TFormValue& value)
{
    if (value.Type != vaList)
        ValueError();
    // The whole list is checked before Clear, so a value of the wrong type leaves the old lines in
    // place.
    for (const TFormValue& e : value.List)
        if (!IsStringValue(e))
            ValueError();
    strings->BeginUpdate();
    // Pairs with BeginUpdate even when an Add throws.
    TScopeExit cleanup([&] { strings->EndUpdate(); });
    strings->Clear();
    for (const TFormValue& e : value.List)
        strings->Add(WideToString(e.Str));
}

// Replaces the old items by those in the text, adding each to the collection before its properties
// are read into it.
void TReader::ReadCollectionItems(TCollection* collection, const TFormValue& value, const String& where)
{
    if (value.Type != vaCollection)
        ValueError();
    collection->BeginUpdate();
    TScopeExit cleanup([&] { collection->EndUpdate(); });
    collection->Clear();
    for (std::size_t i = 0; i < value.Items.size(); ++i) {
        TCollectionItem* item = collection->Add();
        // The index counts from 0: the third item of Grid1.Columns is reported as
        // "Grid1.Columns[2]", followed by the name of its property.
        String itemWhere = where + "[" + std::to_string(i) + "]";
        for (const TFormProperty& prop : value.Items[i].Props)
            ReadPropertyAt(item, prop, itemWhere);
    }
}

// Keeps the name and value pending while the object's DefineProperties announces what it knows.
// The announcement with the same name consumes the value; if there is none, the result is false.
bool TReader::ReadDefined(TPersistent* obj, const String& name, const TFormValue& value)
{
    Saved<const String*> saveName(pendingName_);
    Saved<const TFormValue*> saveValue(pendingValue_);
    Saved<bool> saveFound(pendingFound_);
    pendingName_ = &name;
    pendingValue_ = &value;
    pendingFound_ = false;
    obj->DefineProperties(this);
    // The result is copied before the Saved objects restore the outer pendingFound_.
    return pendingFound_;
}

void TReader::DefineProperty(const String& name, const TReaderProc& readData, const TWriterProc&, bool)
{
    // An object announces its properties regardless of which one is wanted, so a name that does
    // not match is passed over quietly, as is a second match.
    if (!pendingValue_ || pendingFound_ || !SameText(name, *pendingName_) || !readData)
        return;
    pendingFound_ = true;
    // Wraps the value in a list of one, so the Read methods work here just as they do inside a
    // nested list. It is declared before the saved cursors so that the cursors pointing into it
    // are replaced before it is destroyed.
    std::vector<TFormValue> top{*pendingValue_};
    Saved<std::vector<Cursor>> saveCursors(cursors_);
    Saved<const TFormValue*> saveValue(pendingValue_);
    pendingValue_ = nullptr; // a nested object defines its own
    cursors_.assign(1, Cursor{&top, 0});
    readData(this);
    // readData must consume exactly the one value and close each list it opened: one cursor is
    // left, and its index is 1.
    if (cursors_.size() != 1 || cursors_[0].Index != 1)
        ValueError();
}

void TReader::DefineBinaryProperty(const String& name, const TStreamProc& readData, const TStreamProc&, bool)
{
    if (!pendingValue_ || pendingFound_ || !SameText(name, *pendingName_) || !readData)
        return;
    pendingFound_ = true;
    if (pendingValue_->Type != vaBinary)
        ValueError();
    TMemoryStream stream;
    const String& bytes = pendingValue_->Bytes;
    stream.WriteBuffer(bytes.data(), static_cast<Int64>(bytes.size()));
    // Writing left the position behind the last byte, and readData has to start at the first.
    stream.SetPosition(0);
    Saved<const TFormValue*> saveValue(pendingValue_);
    pendingValue_ = nullptr;
    readData(&stream);
}

// Raises at the end of a list and also when no property is being read, which keeps the Read
// methods from running past the values.
const TFormValue& TReader::Current() const
{
    if (cursors_.empty() || cursors_.back().Index >= cursors_.back().List->size())
        ValueError();
    return (*cursors_.back().List)[cursors_.back().Index];
}

// The reference stays good after the cursor moves, because it points into the parsed list and not
// into the cursor.
const TFormValue& TReader::Take()
{
    const TFormValue& v = Current();
    ++cursors_.back().Index;
    return v;
}

TValueType TReader::NextValue() const { return Current().Type; }

TValueType TReader::ReadValue() { return Take().Type; }

// A list or collection counts as one value here and is passed over with all its contents.
void TReader::SkipValue() { Take(); }

String TReader::ReadString()
{
    // The type is checked before the value is taken, so a mismatch leaves the cursor where it was.
    if (!IsStringValue(Current()))
        ValueError();
    return WideToString(Take().Str);
}

WideString TReader::ReadWideString()
{
    if (!IsStringValue(Current()))
        ValueError();
    return Take().Str;
}

int TReader::ReadInteger()
{
    const TFormValue& v = Current();
    // A value tagged vaInt64 raises here instead of being cut to int; ReadInt64 accepts both tags.
    if (v.Type != vaInteger)
        ValueError();
    Take();
    return static_cast<int>(v.Int);
}

Int64 TReader::ReadInt64()
{
    if (!IsIntegerValue(Current()))
        ValueError();
    return Take().Int;
}

double TReader::ReadFloat()
{
    const TFormValue& v = Current();
    if (v.Type != vaExtended && !IsIntegerValue(v))
        ValueError();
    Take();
    return v.Type == vaExtended ? v.Float : static_cast<double>(v.Int);
}

bool TReader::ReadBoolean()
{
    TValueType t = Current().Type;
    if (t != vaTrue && t != vaFalse)
        ValueError();
    Take();
    return t == vaTrue;
}

char TReader::ReadChar()
{
    String s = ReadString();
    // The length counts converted bytes, so a character that needs more than one raises as well.
    if (s.size() != 1)
        ValueError();
    return s[0];
}

String TReader::ReadIdent()
{
    String s = IdentOf(Current());
    Take();
    return s;
}

void TReader::ReadListBegin()
{
    const TFormValue& v = Current();
    if (v.Type != vaList)
        ValueError();
    // The outer cursor passes the list before the inner one is pushed, so after ReadListEnd
    // reading goes on with the value behind the list.
    Take();
    cursors_.push_back(Cursor{&v.List, 0});
}

bool TReader::EndOfList() const
{
    // Also true when nothing is being read, so a loop that runs until the end of the list stops at
    // once.
    return cursors_.empty() || cursors_.back().Index >= cursors_.back().List->size();
}

void TReader::ReadListEnd()
{
    // The bottom cursor belongs to DefineProperty and must not be popped here. Elements that were
    // not read raise too.
    if (cursors_.size() < 2 || !EndOfList())
        ValueError();
    cursors_.pop_back();
}

void TReader::ReadCollection(TCollection* collection)
{
    const TFormValue& v = Current();
    if (v.Type != vaCollection)
        ValueError();
    Take();
    // No property path is at hand in this call, so places in error messages start from the
    // collection's own name path.
    ReadCollectionItems(collection, v, collection->GetNamePath());
}

// Gives the line of the next value, or that of the property being read once the list is used up.
int TReader::Line() const
{
    if (!cursors_.empty() && cursors_.back().Index < cursors_.back().List->size())
        return (*cursors_.back().List)[cursors_.back().Index].Line;
    return line_;
}

// Asks the event handler first, then searches the owner in force where the reference stood, then
// the root. The result is null when a part of the path is not found.
TComponent* TReader::FindReference(const String& ref, TComponent* lookup)
{
    if (OnFindComponentInstance)
        if (TComponent* c = OnFindComponentInstance(this, ref))
            return c;
    std::vector<String> parts = SplitPath(ref);
    TComponent* c = nullptr;
    // The searches below use up the first part, so the walk goes on with the second. For
    // "Form1.PopupMenu1" on a root named Form1, the first part gives the root itself and the
    // second is looked up in it.
    std::size_t next = 1;
    // A name inside a nested owner wins over the same name in the root. When both are the same
    // object, the next step does the search.
    if (lookup && lookup != root_)
        c = lookup->FindComponent(parts[0]);
    if (!c)
        c = root_->FindComponent(parts[0]);
    // "Form1.PopupMenu1": a path from the root by its own name.
    if (!c && SameText(parts[0], root_->Name()))
        c = root_;
    for (; c && next < parts.size(); ++next)
        c = c->FindComponent(parts[next]);
    return c;
}

void TReader::DoFixups()
{
    for (const Fixup& f : fixups_) {
        TComponent* target = FindReference(f.Ref, f.Lookup);
        if (!target)
            LineError(f.Line, "Error reading " + f.Where + ": Unresolved reference to " + f.Ref);
        // Fetched before the new value is set, so that the undo step can put it back.
        TObject* old = GetObjectProp(f.Obj, f.Info);
        try {
            SetObjectProp(f.Obj, f.Info, target);
        } catch (const Exception& e) {
            LineError(f.Line, "Error reading " + f.Where + ": " + e.Message);
        }
        // Copied out of the fixup because the undo step outlives it: the queue is cleared below.
        TObject* obj = f.Obj;
        const TPropInfo* info = f.Info;
        undo_.push_back([obj, info, old] { SetObjectProp(obj, info, old); });
    }
    fixups_.clear();
}

// Points the root's published fields at the created components of the same name. Only named
// components owned directly by the root take part, and a component without such a field is
// skipped.
void TReader::BindFields()
{
    for (std::size_t i = 0; i < created_.size(); ++i) {
        TComponent* c = created_[i];
        if (c->Owner() != root_ || c->Name().empty())
            continue;
        const TFieldEntry* field = FindPublishedField(root_->ClassType(), c->Name());
        if (!field)
            continue;
        TObject* old = field->Access->Get(root_);
        // A false result means that the field cannot hold a component of this class, and that ends
        // the read.
        if (!field->Access->Set(root_, c))
            LineError(createdLines_[i], "Field " + field->Name + " of " + root_->ClassName() +
                                            " cannot hold a " + c->ClassName());
        TComponent* root = root_;
        // The undo step holds a share of the accessor, so it can still be used when the step runs.
        std::shared_ptr<TFieldAccess> access = field->Access;
        undo_.push_back([root, access, old] { access->Set(root, old); });
    }
}

// TWriter -------------------------------------------------------------------------

TWriter::TWriter() = default;

TWriter::~TWriter() = default;

String TWriter::WriteRootComponent(TComponent* root)
{
    root_ = root;
    lookupRoot_ = root;
    return FormatFormText(WriteComponentNode(root));
}

// Only collects the child; WriteComponentNode writes it after GetChildren has returned and the
// outer sink is back.
void TWriter::AddChild(TComponent* child)
{
    if (childSink_)
        childSink_->push_back(child);
}

TFormObject TWriter::WriteComponentNode(TComponent* component)
{
    struct WritingState {
        TComponent* c;
        explicit WritingState(TComponent* comp) : c(comp) { c->SetWriting(true); }
        // Runs on exceptions too, so a failed write does not leave the component marked as
        // writing.
        ~WritingState() { c->SetWriting(false); }
    } state(component);

    TFormObject node;
    node.Name = component->Name();
    node.ClassName = component->ClassName();
    // Comes before lookupRoot_ changes: the component's own references are named relative to the
    // outer root, those of its children relative to its child owner.
    WriteProperties(component, String(), node.Props);

    Saved<TComponent*> saveLookup(lookupRoot_);
    if (TComponent* childOwner = component->GetChildOwner())
        lookupRoot_ = childOwner;
    std::vector<TComponent*> children;
    {
        Saved<std::vector<TComponent*>*> saveSink(childSink_);
        childSink_ = &children;
        component->GetChildren(TGetChildProc(this, &TWriter::AddChild), lookupRoot_);
    }
    for (TComponent* child : children)
        node.Children.push_back(WriteComponentNode(child));
    return node;
}

std::vector<TFormProperty> TWriter::WriteProperties(TPersistent* instance, TComponent* lookupRoot)
{
    Saved<TComponent*> saveLookup(lookupRoot_);
    lookupRoot_ = lookupRoot;
    // Without a component tree the lookup root stands in as the root; one that is already set is
    // kept.
    if (!root_)
        root_ = lookupRoot;
    std::vector<TFormProperty> props;
    WriteProperties(instance, String(), props);
    return props;
}

// Appends the stored published properties, then whatever the object announces in DefineProperties.
// The prefix carries the path, so "Font." turns Name into "Font.Name".
void TWriter::WriteProperties(TPersistent* obj, const String& prefix, std::vector<TFormProperty>& props)
{
    for (const TPropInfo* info : GetPropList(obj->ClassType()))
        if (IsStoredProp(obj, info))
            WriteProperty(obj, info, prefix, props);

    Saved<std::vector<TFormProperty>*> saveProps(props_);
    Saved<String> savePrefix(prefix_);
    Saved<std::vector<std::vector<TFormValue>*>> saveSinks(sinks_);
    props_ = &props;
    prefix_ = prefix;
    // A nested object starts with no list open, so its values cannot end up in a list of the
    // object around it.
    sinks_.clear();
    obj->DefineProperties(this);
}

void TWriter::WriteProperty(TPersistent* obj, const TPropInfo* info, const String& prefix,
                            std::vector<TFormProperty>& props)
{
    String name = prefix + info->Name;
    auto add = [&](TFormValue v) { props.push_back(TFormProperty{name, std::move(v), 0}); };
    TTypeKind kind = info->Kind();
    // Values that only a setter could take back are not worth storing.
    if (kind != tkClass && !info->Writable())
        return;
    switch (kind) {
    case tkInteger: case tkInt64: case tkChar: case tkWChar: case tkEnumeration: case tkSet: {
        Int64 v = GetOrdProp(obj, info);
        // A value equal to the declared default is left out, so that default has to match what a
        // newly made object starts with.
        if (info->HasDefault && v == info->DefaultValue)
            return;
        if (kind == tkInteger || kind == tkInt64)
            add(TFormValue::Integer(v));
        else if (kind == tkChar)
            add(TFormValue::Text(StringToWide(String(1, static_cast<char>(v)))));
        else if (kind == tkWChar)
            add(TFormValue::Text(WideString(1, static_cast<wchar_t>(v))));
        else if (kind == tkEnumeration) {
            TFormValue e = TFormValue::Identifier(GetEnumName(info->PropType, static_cast<int>(v)));
            // Booleans are enumerations by kind, but get the tags for True and False instead of a
            // plain identifier.
            if (info->PropType == BooleanTypeInfo())
                e.Type = v ? vaTrue : vaFalse;
            add(std::move(e));
        } else {
            TFormValue s;
            s.Type = vaSet;
            const TTypeInfo* elem = info->PropType->CompType;
            // Turns the mask back into names: 9 has bits 0 and 3 set and gives the first and
            // fourth. Bits without a name are ignored.
            for (std::size_t i = 0; i < elem->EnumNames.size() && i < 64; ++i)
                if (static_cast<UInt64>(v) & (UInt64(1) << i))
                    s.SetItems.push_back(elem->EnumNames[i]);
            add(std::move(s));
        }
        return;
    }
    case tkFloat: {
        double v = GetFloatProp(obj, info);
        // Zero is taken as the default of every float property, as the empty string is for text,
        // and is not stored.
        if (v != 0)
            add(TFormValue::Float64(v));
        return;
    }
    case tkLString: {
        String v = GetStrProp(obj, info);
        if (!v.empty())
            add(TFormValue::Text(StringToWide(v)));
        return;
    }
    case tkWString: {
        WideString v = GetWideStrProp(obj, info);
        if (!v.empty())
            add(TFormValue::Text(v));
        return;
    }
    case tkVariant: {
        Variant v = GetVariantProp(obj, info);
        TVarType t = v.VarType();
        TFormValue out;
        // An empty variant is left out, whereas Null is a value of its own and is written.
        if (t == varEmpty)
            return;
        if (t == varNull)
            out.Type = vaNull;
        else if (t == varBoolean)
            out.Type = v.AsBoolean() ? vaTrue : vaFalse;
        else if (t == varSmallint || t == varInteger || t == varShortInt || t == varByte || t == varWord ||
                 t == varLongWord || t == varInt64)
            out = TFormValue::Integer(v.AsInt64());
        else if (t == varSingle || t == varDouble || t == varCurrency || t == varDate)
            out = TFormValue::Float64(v.AsDouble());
        else if (t == varString)
            out = TFormValue::Text(StringToWide(v.AsString()));
        else if (t == varOleStr)
            out = TFormValue::Text(v.AsWideString());
        else
            return; // objects, arrays and interfaces have no text form
        add(std::move(out));
        return;
    }
    case tkMethod: {
        TRawMethod m = GetMethodProp(obj, info);
        // Only a handler bound to the lookup root can be written, because the text holds just a
        // method name and no object.
        if (!m.Assigned() || m.Data != static_cast<void*>(static_cast<TObject*>(lookupRoot_)))
            return;
        String method = lookupRoot_->MethodName(m.Code);
        if (!method.empty())
            add(TFormValue::Identifier(method));
        return;
    }
    case tkClass: {
        TObject* value = GetObjectProp(obj, info);
        if (!value)
            return;
        if (TComponent* c = dynamic_cast<TComponent*>(value)) {
            // A component can only be stored by name, and a read-only property could not take the
            // reference back.
            if (!info->Writable() || c->Name().empty())
                return;
            String ref = c->Name();
            // A component of another owner gets that owner's name in front: Menu1 owned by Form2
            // becomes "Form2.Menu1". The lookup root, its own components and those without a named
            // owner go by their plain name.
            if (c != lookupRoot_ && c->Owner() != lookupRoot_ && c->Owner() && !c->Owner()->Name().empty())
                ref = c->Owner()->Name() + "." + ref;
            add(TFormValue::Identifier(ref));
        } else if (TCollection* coll = dynamic_cast<TCollection*>(value)) {
            if (coll->Count() > 0)
                add(CollectionValue(coll));
        } else if (TStrings* strings = dynamic_cast<TStrings*>(value)) {
            if (strings->Count() == 0)
                return;
            TFormValue list;
            list.Type = vaList;
            for (int i = 0; i < strings->Count(); ++i)
                list.List.push_back(TFormValue::Text(StringToWide(strings->Strings(i))));
            props.push_back(TFormProperty{name + ".Strings", std::move(list), 0});
        } else if (TPersistent* sub = dynamic_cast<TPersistent*>(value))
            WriteProperties(sub, name + ".", props);
        return;
    }
    default:
        return;
    }
}

TFormValue TWriter::CollectionValue(TCollection* collection)
{
    TFormValue v;
    v.Type = vaCollection;
    for (int i = 0; i < collection->Count(); ++i) {
        TFormItem item;
        // Starts with an empty prefix, because property names inside an item are relative to that
        // item.
        WriteProperties(collection->Items(i), String(), item.Props);
        v.Items.push_back(std::move(item));
    }
    return v;
}

// Runs writeData against a temporary list and keeps the result only if it is a single value;
// several values have to be wrapped in WriteListBegin and WriteListEnd.
void TWriter::DefineProperty(const String& name, const TReaderProc&, const TWriterProc& writeData, bool hasData)
{
    if (!hasData || !writeData || !props_)
        return;
    std::vector<TFormValue> values;
    {
        Saved<std::vector<std::vector<TFormValue>*>> saveSinks(sinks_);
        sinks_.assign(1, &values);
        writeData(this);
        // More than one sink means that a list was opened and not ended; none but the bottom one
        // may remain.
        if (sinks_.size() != 1)
            throw EWriteError("Property " + prefix_ + name + ": list not closed");
    }
    if (values.size() != 1)
        throw EWriteError("Property " + prefix_ + name + " must write one value");
    props_->push_back(TFormProperty{prefix_ + name, std::move(values[0]), 0});
}

void TWriter::DefineBinaryProperty(const String& name, const TStreamProc&, const TStreamProc& writeData,
                                   bool hasData)
{
    if (!hasData || !writeData || !props_)
        return;
    TMemoryStream stream;
    writeData(&stream);
    TFormValue v;
    v.Type = vaBinary;
    // Copied by size, since the bytes may contain zeros and the stream is gone when this method
    // returns.
    v.Bytes.assign(static_cast<const char*>(stream.Memory()), static_cast<std::size_t>(stream.Size()));
    props_->push_back(TFormProperty{prefix_ + name, std::move(v), 0});
}

void TWriter::Put(TFormValue value)
{
    // There is a sink only while DefineProperty runs writeData, so a Write call at another time
    // raises.
    if (sinks_.empty())
        throw EWriteError("No property is being written");
    sinks_.back()->push_back(std::move(value));
}

void TWriter::WriteString(const String& value) { Put(TFormValue::Text(StringToWide(value))); }

void TWriter::WriteWideString(const WideString& value) { Put(TFormValue::Text(value)); }

void TWriter::WriteInteger(Int64 value) { Put(TFormValue::Integer(value)); }

void TWriter::WriteFloat(double value) { Put(TFormValue::Float64(value)); }

void TWriter::WriteBoolean(bool value)
{
    TFormValue v;
    v.Type = value ? vaTrue : vaFalse;
    Put(std::move(v));
}

void TWriter::WriteChar(char value) { WriteString(String(1, value)); }

// The reverse of IdentOf: the four constant words, in either case, get their own tags, so the
// reader sees them as constants and not as names.
void TWriter::WriteIdent(const String& ident)
{
    TFormValue v = TFormValue::Identifier(ident);
    if (SameText(ident, "True"))
        v.Type = vaTrue;
    else if (SameText(ident, "False"))
        v.Type = vaFalse;
    else if (SameText(ident, "nil"))
        v.Type = vaNil;
    else if (SameText(ident, "Null"))
        v.Type = vaNull;
    Put(std::move(v));
}

void TWriter::WriteListBegin()
{
    TFormValue v;
    v.Type = vaList;
    Put(std::move(v));
    // Points at the list inside the value just added. The pointer holds because the outer list
    // gets no further values until WriteListEnd, so its storage does not move.
    sinks_.push_back(&sinks_.back()->back().List);
}

void TWriter::WriteListEnd()
{
    // The bottom sink belongs to DefineProperty and is not a list that could be ended here.
    if (sinks_.size() < 2)
        throw EWriteError("No list is open");
    sinks_.pop_back();
}

void TWriter::WriteCollection(TCollection* collection) { Put(CollectionValue(collection)); }

// Helpers -------------------------------------------------------------------------

TComponent* ReadComponentText(const String& text, TComponent* root)
{
    // The reader ends with this call, but the component it returns lives on; when root is null,
    // the caller receives a newly created one.
    TReader reader(text);
    return reader.ReadRootComponent(root);
}

String ComponentToText(TComponent* component)
{
    TWriter writer;
    return writer.WriteRootComponent(component);
}

TComponent* ReadComponentResource(TComponent* instance, const String& resName)
{
    TResourceStream stream(0, resName, RT_RCDATA_TYPE);
    // Uses the stream's size instead of looking for a closing zero, which resource data need not
    // have.
    String text(static_cast<const char*>(stream.Memory()), static_cast<std::size_t>(stream.Size()));
    return ReadComponentText(text, instance);
}

void InitInheritedComponent(TComponent* instance)
{
    // The resource carries the class name in capitals: an instance of TMainForm is filled from
    // "TMAINFORM".
    ReadComponentResource(instance, UpperCase(instance->ClassName()));
}
