// Script binding of the class library's core classes: objects, collections,
// lists, string lists, streams, components and the engine's XML tree.
#include <algorithm>
#include "classlib/core/Component.h"
#include "classlib/core/Files.h"
#include "classlib/core/Format.h"
#include "classlib/core/Lists.h"
#include "classlib/core/Streams.h"
#include "classlib/core/StringList.h"
#include "classlib/core/Units.h"
#include "script/kz_iconst.h"
#include "script/kz_irttitools.h"
#include "script/kz_ixml.h"

namespace {

// A text split into lines takes a string and a list entry per line besides
// its characters: a text of line breaks alone would take dozens of times
// its size. Sized before the lines are made.
void CheckLines(const String& text, char separator)
{
    // Counting starts at one for the text after the last separator: "a,b,c" has two commas and
    // gives 3. For line breaks, "a\r\nb\n" also gives 3, because the pair counts once, at its line
    // feed, and a trailing break adds one more. The count can therefore come out one above the
    // number of lines, never below it for these breaks.
    Int64 lines = 1;
    if (separator != '\n') {
        lines += std::count(text.begin(), text.end(), separator);
    } else {
        // A line ends at a line feed, a carriage return, or the pair.
        for (size_t i = 0; i < text.size(); ++i)
            if (text[i] == '\n' || (text[i] == '\r' && (i + 1 == text.size() || text[i + 1] != '\n')))
                ++lines;
    }
    // The cost assumed for one line is its String object plus two pointers for the list entry; the
    // characters are added separately from the text's size.
    constexpr Int64 lineBytes = sizeof(String) + 2 * sizeof(void*);
    kzCheckValueBytes(static_cast<Int64>(text.size()) + lines * lineBytes);
}

// What a load would read from the stream, read here first so that its
// size and its lines are known before the list takes them.
String ReadRest(TStream* stream)
{
    // Only the part from the current position on counts: a stream of 10 bytes at position 4 leaves
    // 6. A position past the end makes this negative, so the buffer size below is clamped to 0
    // before it is cast to the unsigned size_t, where a negative number would become enormous.
    const Int64 size = stream->Size() - stream->Position();
    kzCheckValueBytes(size);
    String text(static_cast<size_t>(std::max<Int64>(0, size)), '\0');
    // The buffer is cut to the number of bytes Read reports, so a short read leaves no trailing
    // zero bytes in the text.
    if (!text.empty())
        text.resize(static_cast<size_t>(stream->Read(text.data(), static_cast<Int64>(text.size()))));
    return text;
}

// Loads the list from the stream through its own LoadFromStream (a list
// may read a stream its own way), the text sized and counted first.
void LoadLines(TStrings* list, TStream* stream)
{
    // By the time the list is filled, the caller's stream has already been read to its end; the
    // list sees only the in-memory copy. The size is checked inside ReadRest and the lines after
    // it, both before the list is touched, so a refusal leaves its old content in place.
    const String text = ReadRest(stream);
    CheckLines(text, '\n');
    TStringStream copy(text);
    list->LoadFromStream(&copy);
}

// Declares the classes to one script and answers their members. The constructor binds all members
// to the same three handlers, so these must tell members apart by class and by upper-case name. An
// indexed property arrives as a method call named "ITEMS.GET" or "ITEMS.SET", with the index as
// the first argument and, for a set, the new value as the second.
class TFunctions : public TkzRTTIModule {
public:
    explicit TFunctions(TkzScript* script);

private:
    Variant CallMethod(TObject* instance, TClass cls, const String& name, TkzMethodHelper* caller);
    Variant GetProperty(TObject* instance, TClass cls, const String& name);
    void SetProperty(TObject* instance, TClass cls, const String& name, const Variant& value);

    // CallMethod hands each family of classes to one of these. CallList and CallStrings take no
    // class because they do not need it: the first serves a single class, and the second
    // recognises the TStringList methods by name.
    Variant CallObject(TObject* instance, TClass cls, const String& name, TkzMethodHelper* caller);
    Variant CallList(TObject* instance, const String& name, TkzMethodHelper* caller);
    Variant CallStrings(TObject* instance, const String& name, TkzMethodHelper* caller);
    Variant CallStream(TObject* instance, TClass cls, const String& name, TkzMethodHelper* caller);
    Variant CallXML(TObject* instance, TClass cls, const String& name, TkzMethodHelper* caller);
};

// A parent is given by name, so each class is declared after the one it descends from; keep that
// order when adding one. A member added here also needs a branch in the matching handler,
// otherwise a call or a read quietly gives 0 and a write does nothing.
TFunctions::TFunctions(TkzScript* script) : TkzRTTIModule(script)
{
    const TkzCallMethodEvent call(this, &TFunctions::CallMethod);
    const TkzGetPropertyEvent get(this, &TFunctions::GetProperty);
    const TkzSetPropertyEvent set(this, &TFunctions::SetProperty);
    auto methods = [&](TkzClassVariable* c, std::initializer_list<const char*> list) {
        for (const char* m : list)
            c->AddMethod(m, call);
    };

    // Open and share modes are separate bits meant to be combined: fmOpenReadWrite with
    // fmShareDenyWrite is 2 + 32 = 34. fmCreate has all 16 bits set, which is also the largest
    // mode the TFileStream constructor below accepts.
    const std::pair<const char*, int> constants[] = {
        {"fmCreate", 0xFFFF},        {"fmOpenRead", 0},         {"fmOpenWrite", 1},
        {"fmOpenReadWrite", 2},      {"fmShareExclusive", 16},  {"fmShareDenyWrite", 32},
        {"fmShareDenyNone", 64},     {"soFromBeginning", 0},    {"soFromCurrent", 1},
        {"soFromEnd", 2},
    };
    for (const auto& [name, value] : constants)
        script->AddConst(name, "Integer", Variant(value));
    // The names must stay in step with the C++ TDuplicates, because GetProperty and SetProperty
    // exchange the bare number with the script.
    script->AddEnum("TDuplicates", "dupIgnore, dupAccept, dupError");
    script->AddEnum("TPrinterOrientation", "poPortrait, poLandscape");

    TkzClassVariable* c = script->AddClass(TObject::StaticClass(), String());
    c->AddConstructor("constructor Create", call);
    methods(c, {"procedure Free", "function ClassName: String"});

    c = script->AddClass(TPersistent::StaticClass(), "TObject");
    methods(c, {"procedure Assign(Source: TPersistent)"});

    // Has no members of its own here; the declaration gives the Items property of TCollection a
    // type to answer.
    script->AddClass(TCollectionItem::StaticClass(), "TPersistent");

    c = script->AddClass(TCollection::StaticClass(), "TPersistent");
    methods(c, {"procedure Clear"});
    c->AddProperty("Count", "Integer", get);
    // The final true goes with the indexed properties that have a ".GET" branch but no ".SET" one:
    // Items here, Names of TStrings and Items of TkzXMLItem. Dropping it without adding the branch
    // would let an assignment fall through without effect.
    c->AddDefaultProperty("Items", "Integer", "TCollectionItem", call, true);

    c = script->AddClass(TList::StaticClass(), "TObject");
    methods(c, {"function Add(Item: TObject): Integer", "procedure Clear", "procedure Delete(Index: Integer)",
                "function IndexOf(Item: TObject): Integer", "procedure Insert(Index: Integer; Item: TObject)",
                "function Remove(Item: TObject): Integer"});
    // Given without a set handler, like the other properties that SetProperty has no branch for.
    c->AddProperty("Count", "Integer", get);
    c->AddDefaultProperty("Items", "Integer", "TObject", call);

    c = script->AddClass(TStrings::StaticClass(), "TPersistent");
    methods(c, {"function Add(const S: string): Integer",
                "function AddObject(const S: string; AObject: TObject): Integer", "procedure Clear",
                "procedure Delete(Index: Integer)", "function IndexOf(const S: string): Integer",
                "function IndexOfName(const Name: string): Integer",
                "function IndexOfObject(AObject: TObject): Integer", "procedure Insert(Index: Integer; const S: string)",
                "procedure InsertObject(Index: Integer; const S: string; AObject: TObject)",
                "procedure LoadFromFile(const FileName: string)", "procedure LoadFromStream(Stream: TStream)",
                "procedure SaveToFile(const FileName: string)", "procedure Move(CurIndex, NewIndex: Integer)",
                "procedure SaveToStream(Stream: TStream)"});
    c->AddProperty("CommaText", "string", get, set);
    c->AddProperty("Count", "Integer", get);
    c->AddIndexProperty("Names", "Integer", "string", call, true);
    c->AddIndexProperty("Objects", "Integer", "TObject", call);
    c->AddIndexProperty("Values", "String", "string", call);
    c->AddDefaultProperty("Strings", "Integer", "string", call);
    c->AddProperty("Text", "string", get, set);

    c = script->AddClass(TStringList::StaticClass(), "TStrings");
    // Index is a var parameter: CallStrings writes it back through the caller besides answering
    // the result.
    methods(c, {"function Find(s: String; var Index: Integer): Boolean", "procedure Sort"});
    c->AddProperty("Duplicates", "TDuplicates", get, set);
    c->AddProperty("Sorted", "Boolean", get, set);

    c = script->AddClass(TStream::StaticClass(), "TObject");
    methods(c, {"function Read(var Buffer: string; Count: Longint): Longint",
                "function Write(Buffer: string; Count: Longint): Longint",
                "function Seek(Offset: Longint; Origin: Word): Longint",
                "function CopyFrom(Source: TStream; Count: Longint): Longint"});
    c->AddProperty("Position", "Longint", get, set);
    c->AddProperty("Size", "Longint", get);

    c = script->AddClass(TFileStream::StaticClass(), "TStream");
    c->AddConstructor("constructor Create(Filename: String; Mode: Word)", call);

    c = script->AddClass(TMemoryStream::StaticClass(), "TStream");
    methods(c, {"procedure Clear", "procedure LoadFromStream(Stream: TStream)",
                "procedure LoadFromFile(Filename: String)", "procedure SaveToStream(Stream: TStream)",
                "procedure SaveToFile(Filename: String)"});

    c = script->AddClass(TComponent::StaticClass(), "TPersistent");
    // Declared apart from the parameterless constructor of TObject because it takes an owner;
    // CallObject has a branch for each.
    c->AddConstructor("constructor Create(AOwner: TComponent)", call);
    c->AddProperty("Owner", "TComponent", get);

    c = script->AddClass(TkzXMLItem::StaticClass(), "TObject");
    c->AddConstructor("constructor Create", call);
    methods(c, {"procedure AddItem(Item: TkzXMLItem)", "procedure Clear",
                "procedure InsertItem(Index: Integer; Item: TkzXMLItem)", "function Add: TkzXMLItem",
                "function Find(const Name: String): Integer", "function FindItem(const Name: String): TkzXMLItem",
                "function Root: TkzXMLItem"});
    c->AddProperty("Data", "Integer", get, set);
    c->AddProperty("Count", "Integer", get);
    c->AddDefaultProperty("Items", "Integer", "TkzXMLItem", call, true);
    c->AddIndexProperty("Prop", "String", "String", call);
    c->AddProperty("Name", "String", get, set);
    c->AddProperty("Parent", "TkzXMLItem", get);
    c->AddProperty("Text", "String", get, set);

    c = script->AddClass(TkzXMLDocument::StaticClass(), "TObject");
    c->AddConstructor("constructor Create", call);
    methods(c, {"procedure SaveToStream(Stream: TStream)", "procedure LoadFromStream(Stream: TStream)",
                "procedure SaveToFile(const FileName: String)", "procedure LoadFromFile(const FileName: String)"});
    c->AddProperty("Root", "TkzXMLItem", get);
}

// Routes by exact class, not by inheritance, so cls has to be one of the classes listed here,
// whatever the instance's real class is. TCollectionItem is left out because it declares no
// methods.
Variant TFunctions::CallMethod(TObject* instance, TClass cls, const String& name, TkzMethodHelper* caller)
{
    if (cls == TObject::StaticClass() || cls == TPersistent::StaticClass() || cls == TCollection::StaticClass() ||
        cls == TComponent::StaticClass())
        return CallObject(instance, cls, name, caller);
    if (cls == TList::StaticClass())
        return CallList(instance, name, caller);
    if (cls == TStrings::StaticClass() || cls == TStringList::StaticClass())
        return CallStrings(instance, name, caller);
    if (cls == TStream::StaticClass() || cls == TFileStream::StaticClass() || cls == TMemoryStream::StaticClass())
        return CallStream(instance, cls, name, caller);
    if (cls == TkzXMLItem::StaticClass() || cls == TkzXMLDocument::StaticClass())
        return CallXML(instance, cls, name, caller);
    return Variant(0);
}

Variant TFunctions::CallObject(TObject* instance, TClass cls, const String& name, TkzMethodHelper* caller)
{
    // The member's name is used in error messages, both those raised here and those of the helpers
    // it is passed to.
    const String member = kzMemberName(cls, caller->Name());
    if (cls == TObject::StaticClass()) {
        // In this branch cls is TObject, so the class to build is asked of kzConstructedClass
        // instead.
        if (kzIs(name, "CREATE")) {
            // A class whose constructor takes arguments has its own entry;
            // this one builds the classes that need none.
            return kzObjectValue(kzConstructedClass(cls, caller)->CreateWith({}));
        }
        // All three refusals come before the object is touched, so a refused Free leaves it
        // intact. A nil instance passes them all and the call does nothing.
        if (kzIs(name, "FREE")) {
            // Freed at once while its own event runs, the object would be
            // used by the code that raised the event after the handler.
            if (instance && kzEventRunsOn(instance))
                throw EkzScriptError(Format(SFreeInOwnEvent, instance->ClassName()), String());
            // The item at the top of a document is refused with its own message; other items can
            // be freed like any object.
            if (auto* item = dynamic_cast<TkzXMLItem*>(instance); item && kzIsDocumentRoot(item))
                throw EkzScriptError(SXMLDocumentRoot, String());
            // Objects the host program holds on to are refused too, as freeing one would leave the
            // host with a dangling pointer.
            if (instance && kzHostObjectHeld(caller->Program(), instance))
                throw EkzScriptError(Format(SHostObjectFree, instance->ClassName()), String());
            if (instance)
                instance->Free();
            return Variant(0);
        }
        if (kzIs(name, "CLASSNAME"))
            return Variant(kzSelf<TObject>(instance, member)->ClassName());
    } else if (cls == TPersistent::StaticClass()) {
        if (kzIs(name, "ASSIGN"))
            kzSelf<TPersistent>(instance, member)->Assign(kzArg<TPersistent>(caller, 0));
    } else if (cls == TCollection::StaticClass()) {
        auto* collection = kzSelf<TCollection>(instance, member);
        if (kzIs(name, "CLEAR"))
            collection->Clear();
        else if (kzIs(name, "ITEMS.GET"))
            return kzObjectValue(collection->Items(kzIntArg(caller, 0)));
    } else if (cls == TComponent::StaticClass()) {
        // As with the plain constructor, the class comes from kzConstructedClass; the script's
        // single argument supplies the owner.
        if (kzIs(name, "CREATE")) {
            TComponent* owner = kzArg<TComponent>(caller, 0);
            return kzObjectValue(CreateComponent(kzConstructedClass(cls, caller), owner));
        }
    }
    return Variant(0);
}

Variant TFunctions::CallList(TObject* instance, const String& name, TkzMethodHelper* caller)
{
    // The list stores untyped pointers, and ITEMS.GET casts them straight back to TObject. That
    // holds for what scripts put in, since ADD, INSERT and ITEMS.SET take TObject arguments, but a
    // list the host shows to scripts must hold TObject pointers as well.
    auto* list = kzSelf<TList>(instance, kzMemberName(TList::StaticClass(), caller->Name()));
    if (kzIs(name, "ADD"))
        return Variant(list->Add(kzArg<TObject>(caller, 0)));
    if (kzIs(name, "CLEAR"))
        list->Clear();
    else if (kzIs(name, "DELETE"))
        list->Delete(kzIntArg(caller, 0));
    else if (kzIs(name, "INDEXOF"))
        return Variant(list->IndexOf(kzArg<TObject>(caller, 0)));
    else if (kzIs(name, "INSERT"))
        list->Insert(kzIntArg(caller, 0), kzArg<TObject>(caller, 1));
    else if (kzIs(name, "REMOVE"))
        list->Remove(kzArg<TObject>(caller, 0)); // answers 0 whatever the index was
    else if (kzIs(name, "ITEMS.GET"))
        return kzObjectValue(static_cast<TObject*>(list->Items(kzIntArg(caller, 0))));
    else if (kzIs(name, "ITEMS.SET"))
        list->SetItems(kzIntArg(caller, 0), kzArg<TObject>(caller, 1));
    return Variant(0);
}

Variant TFunctions::CallStrings(TObject* instance, const String& name, TkzMethodHelper* caller)
{
    const String member = kzMemberName(TStrings::StaticClass(), caller->Name());
    // Find and Sort exist only on TStringList, so they are handled before the instance is taken as
    // a plain TStrings for everything else.
    if (kzIs(name, "FIND")) {
        auto* list = kzSelf<TStringList>(instance, member);
        int index = 0;
        const bool found = list->Find(kzStrArg(caller, 0), index);
        // The index is written back whether or not the text was found, so the script's variable
        // changes in both cases.
        caller->SetParam(1, Variant(index));
        return Variant(found);
    }
    if (kzIs(name, "SORT")) {
        kzSelf<TStringList>(instance, member)->Sort();
        return Variant(0);
    }
    auto* s = kzSelf<TStrings>(instance, member);
    if (kzIs(name, "ADD"))
        return Variant(s->Add(kzStrArg(caller, 0)));
    if (kzIs(name, "ADDOBJECT"))
        return Variant(s->AddObject(kzStrArg(caller, 0), kzArg<TObject>(caller, 1)));
    if (kzIs(name, "CLEAR"))
        s->Clear();
    else if (kzIs(name, "DELETE"))
        s->Delete(kzIntArg(caller, 0));
    else if (kzIs(name, "INDEXOF"))
        return Variant(s->IndexOf(kzStrArg(caller, 0)));
    else if (kzIs(name, "INDEXOFNAME"))
        return Variant(s->IndexOfName(kzStrArg(caller, 0)));
    else if (kzIs(name, "INDEXOFOBJECT"))
        return Variant(s->IndexOfObject(kzArg<TObject>(caller, 0)));
    else if (kzIs(name, "INSERT"))
        s->Insert(kzIntArg(caller, 0), kzStrArg(caller, 1));
    else if (kzIs(name, "INSERTOBJECT"))
        s->InsertObject(kzIntArg(caller, 0), kzStrArg(caller, 1), kzArg<TObject>(caller, 2));
    else if (kzIs(name, "LOADFROMFILE")) {
        const String fileName = kzStrArg(caller, 0);
        // A string list takes the route that counts lines as well as bytes, the same one as
        // LOADFROMSTREAM. The file is opened with writing denied to others, so its size should
        // hold still between the check and the read, and it is closed when the block ends.
        if (dynamic_cast<TStringList*>(s)) {
            TFileStream file(fileName, fmOpenRead | fmShareDenyWrite);
            LoadLines(s, &file);
        } else {
            // A list with a file road of its own (a rich text's lines, read
            // by the file's kind) keeps it, held to the bound by its size.
            kzCheckValueBytes(FileSizeByName(fileName));
            s->LoadFromFile(fileName);
        }
    } else if (kzIs(name, "LOADFROMSTREAM"))
        LoadLines(s, kzArg<TStream>(caller, 0, true));
    else if (kzIs(name, "SAVETOFILE"))
        s->SaveToFile(kzStrArg(caller, 0));
    else if (kzIs(name, "MOVE"))
        s->Move(kzIntArg(caller, 0), kzIntArg(caller, 1));
    else if (kzIs(name, "SAVETOSTREAM"))
        s->SaveToStream(kzArg<TStream>(caller, 0, true));
    else if (kzIs(name, "NAMES.GET"))
        return Variant(s->Names(kzIntArg(caller, 0)));
    else if (kzIs(name, "OBJECTS.GET"))
        return kzObjectValue(s->Objects(kzIntArg(caller, 0)));
    else if (kzIs(name, "OBJECTS.SET"))
        s->SetObjects(kzIntArg(caller, 0), kzArg<TObject>(caller, 1));
    else if (kzIs(name, "VALUES.GET"))
        return Variant(s->Values(kzStrArg(caller, 0)));
    else if (kzIs(name, "VALUES.SET"))
        s->SetValues(kzStrArg(caller, 0), kzStrArg(caller, 1));
    else if (kzIs(name, "STRINGS.GET"))
        return Variant(s->Strings(kzIntArg(caller, 0)));
    else if (kzIs(name, "STRINGS.SET"))
        s->SetStrings(kzIntArg(caller, 0), kzStrArg(caller, 1));
    return Variant(0);
}

// A memory stream written at its position grows to hold it: a Seek far
// past the end followed by a Write would take gigabytes at once.
void CheckMemoryGrowth(TStream* stream, Int64 count)
{
    // The end of the write is what counts, not the bytes written: after a seek to 1,000,000,
    // writing 10 bytes is checked as 1,000,010 even if the stream was empty. Other kinds of stream
    // are not checked here, and a negative count adds nothing.
    if (dynamic_cast<TMemoryStream*>(stream))
        kzCheckValueBytes(stream->Position() + std::max<Int64>(0, count));
}

Variant TFunctions::CallStream(TObject* instance, TClass cls, const String& name, TkzMethodHelper* caller)
{
    const String member = kzMemberName(cls, caller->Name());
    // TFileStream declares just its constructor; reading, writing and seeking on a file arrive
    // with cls set to TStream and reach the code further down.
    if (cls == TFileStream::StaticClass()) {
        if (kzIs(name, "CREATE")) {
            const int mode = kzIntArg(caller, 1);
            // The range is tested before the cast to a 16-bit Word, which would otherwise wrap: -1
            // would become 0xFFFF, which is fmCreate, and 65536 would become 0, which is
            // fmOpenRead.
            if (mode < 0 || mode > 0xFFFF)
                throw EkzScriptError(member + ": invalid file mode " + IntToStr(mode), String());
            return kzObjectValue(New<TFileStream>(kzStrArg(caller, 0), static_cast<Word>(mode)));
        }
        return Variant(0);
    }
    // These are all procedures, so the branch answers 0. Both loads check the size before the
    // stream takes the data.
    if (cls == TMemoryStream::StaticClass()) {
        auto* m = kzSelf<TMemoryStream>(instance, member);
        if (kzIs(name, "CLEAR"))
            m->Clear();
        else if (kzIs(name, "LOADFROMSTREAM")) {
            auto* source = kzArg<TStream>(caller, 0, true);
            // The whole size of the source is checked, not what is left after its position as in
            // ReadRest.
            kzCheckValueBytes(source->Size());
            m->LoadFromStream(source);
        } else if (kzIs(name, "LOADFROMFILE")) {
            kzCheckValueBytes(FileSizeByName(kzStrArg(caller, 0)));
            m->LoadFromFile(kzStrArg(caller, 0));
        }
        else if (kzIs(name, "SAVETOSTREAM"))
            m->SaveToStream(kzArg<TStream>(caller, 0, true));
        else if (kzIs(name, "SAVETOFILE"))
            m->SaveToFile(kzStrArg(caller, 0));
        return Variant(0);
    }
    auto* stream = kzSelf<TStream>(instance, member);
    if (kzIs(name, "READ")) {
        // A negative count reads nothing rather than sizing a buffer from
        // it; a count past what the stream holds sizes it by what is left.
        Int64 count = std::max<Int64>(0, caller->GetParam(1).AsInt64());
        // With 100 bytes in the stream and the position at 90, a count of 50 becomes 10. A
        // position past the end gives 0 instead of a negative count.
        count = std::min(count, std::max<Int64>(0, stream->Size() - stream->Position()));
        kzCheckValueBytes(count);
        String buffer(static_cast<size_t>(count), '\0');
        const Int64 read = stream->Read(buffer.data(), count);
        // The buffer is cut to what was really read before it replaces the script's variable, so
        // its length matches the answered count; a negative answer leaves it empty.
        buffer.resize(static_cast<size_t>(std::max<Int64>(0, read)));
        caller->SetParam(0, Variant(buffer));
        return Variant(read);
    }
    if (kzIs(name, "WRITE")) {
        // Never more than the string holds: a count beyond it would write
        // whatever memory follows.
        const String buffer = kzStrArg(caller, 0);
        // For "abc", a count of 10 writes 3 bytes and a count of -1 writes none.
        const Int64 count = std::clamp<Int64>(caller->GetParam(1).AsInt64(), 0, static_cast<Int64>(buffer.size()));
        // Uses the clamped count, so an overlong request is not refused for bytes that would never
        // be written.
        CheckMemoryGrowth(stream, count);
        return Variant(stream->Write(buffer.data(), count));
    }
    if (kzIs(name, "SEEK")) {
        const int origin = kzIntArg(caller, 1);
        // Tested before the cast, so that Seek is never given a value outside its enumeration: an
        // origin of 3 raises an error.
        if (origin < soBeginning || origin > soEnd)
            throw EkzScriptError(member + ": invalid origin " + IntToStr(origin), String());
        return Variant(stream->Seek(caller->GetParam(0).AsInt64(), static_cast<TSeekOrigin>(origin)));
    }
    if (kzIs(name, "COPYFROM")) {
        auto* source = kzArg<TStream>(caller, 0, true);
        const Int64 count = caller->GetParam(1).AsInt64();
        // Both a count and a whole-source copy are checked before any byte moves; the count itself
        // goes to CopyFrom unchanged.
        CheckMemoryGrowth(stream, count > 0 ? count : source->Size()); // 0: the whole source
        return Variant(stream->CopyFrom(source, count));
    }
    return Variant(0);
}

Variant TFunctions::CallXML(TObject* instance, TClass cls, const String& name, TkzMethodHelper* caller)
{
    const String member = kzMemberName(cls, caller->Name());
    // Handled before kzSelf, since a constructor has no instance to work on yet. Both classes are
    // built directly, and the cast to TObject gives the two arms of the conditional a common type.
    if (kzIs(name, "CREATE"))
        return kzObjectValue(cls == TkzXMLItem::StaticClass() ? static_cast<TObject*>(New<TkzXMLItem>())
                                                               : New<TkzXMLDocument>());
    // The document's methods all end here, so the code after this block deals with items alone.
    if (cls == TkzXMLDocument::StaticClass()) {
        auto* doc = kzSelf<TkzXMLDocument>(instance, member);
        if (kzIs(name, "SAVETOSTREAM"))
            doc->SaveToStream(kzArg<TStream>(caller, 0, true));
        else if (kzIs(name, "LOADFROMSTREAM"))
            doc->LoadFromStream(kzArg<TStream>(caller, 0, true));
        else if (kzIs(name, "SAVETOFILE"))
            doc->SaveToFile(kzStrArg(caller, 0));
        else if (kzIs(name, "LOADFROMFILE"))
            doc->LoadFromFile(kzStrArg(caller, 0));
        return Variant(0);
    }
    auto* item = kzSelf<TkzXMLItem>(instance, member);
    if (kzIs(name, "ADDITEM")) {
        item->AddItem(kzArg<TkzXMLItem>(caller, 0, true));
    } else if (kzIs(name, "CLEAR")) {
        item->Clear();
    } else if (kzIs(name, "INSERTITEM")) {
        const int index = kzIntArg(caller, 0);
        // An index equal to Count is allowed and inserts after the last child: with 3 children, 0
        // to 3 pass and 4 raises an error. The test comes before the item argument is fetched.
        if (index < 0 || index > item->Count())
            throw EkzScriptError(member + ": index " + IntToStr(index) + " out of range", String());
        item->InsertItem(index, kzArg<TkzXMLItem>(caller, 1, true));
    } else if (kzIs(name, "ADD")) {
        // Answers the new child for the script to fill in, whereas ADDITEM and INSERTITEM are
        // given an existing item.
        return kzObjectValue(item->Add());
    } else if (kzIs(name, "FIND")) {
        return Variant(item->Find(kzStrArg(caller, 0)));
    } else if (kzIs(name, "FINDITEM")) {
        return kzObjectValue(item->FindItem(kzStrArg(caller, 0)));
    } else if (kzIs(name, "ROOT")) {
        return kzObjectValue(item->Root());
    } else if (kzIs(name, "ITEMS.GET")) {
        return kzObjectValue(item->Items(kzIntArg(caller, 0)));
    } else if (kzIs(name, "PROP.GET")) {
        return Variant(item->Prop(kzStrArg(caller, 0)));
    } else if (kzIs(name, "PROP.SET")) {
        // Takes two arguments, the property's name as the index and then its new text; PROP.GET
        // takes the name alone.
        item->SetProp(kzStrArg(caller, 0), kzStrArg(caller, 1));
    }
    return Variant(0);
}

// Here cls is the class that declares the property, not the instance's own. Count and Text of a
// string list are therefore found under TStrings, and the TStringList branch holds just the two
// properties that class adds. An unmatched name reads as 0.
Variant TFunctions::GetProperty(TObject* instance, TClass cls, const String& name)
{
    const String member = kzMemberName(cls, name);
    if (cls == TCollection::StaticClass()) {
        if (kzIs(name, "COUNT"))
            return Variant(kzSelf<TCollection>(instance, member)->Count());
    } else if (cls == TList::StaticClass()) {
        if (kzIs(name, "COUNT"))
            return Variant(kzSelf<TList>(instance, member)->Count());
    } else if (cls == TStrings::StaticClass()) {
        auto* s = kzSelf<TStrings>(instance, member);
        if (kzIs(name, "COMMATEXT"))
            return Variant(s->CommaText());
        if (kzIs(name, "COUNT"))
            return Variant(s->Count());
        if (kzIs(name, "TEXT"))
            return Variant(s->Text());
    } else if (cls == TStringList::StaticClass()) {
        auto* s = kzSelf<TStringList>(instance, member);
        // Answered as a plain number, the form SetProperty takes back.
        if (kzIs(name, "DUPLICATES"))
            return Variant(static_cast<int>(s->Duplicates()));
        if (kzIs(name, "SORTED"))
            return Variant(s->Sorted());
    } else if (cls == TStream::StaticClass()) {
        auto* stream = kzSelf<TStream>(instance, member);
        if (kzIs(name, "POSITION"))
            return Variant(stream->Position());
        if (kzIs(name, "SIZE"))
            return Variant(stream->Size());
    } else if (cls == TComponent::StaticClass()) {
        if (kzIs(name, "OWNER"))
            return kzObjectValue(kzSelf<TComponent>(instance, member)->Owner());
    } else if (cls == TkzXMLItem::StaticClass()) {
        auto* item = kzSelf<TkzXMLItem>(instance, member);
        if (kzIs(name, "DATA"))
            return Variant(item->Data());
        if (kzIs(name, "COUNT"))
            return Variant(item->Count());
        if (kzIs(name, "NAME"))
            return Variant(item->Name());
        if (kzIs(name, "PARENT"))
            return kzObjectValue(item->Parent());
        if (kzIs(name, "TEXT"))
            return Variant(String(item->Text()));
    } else if (cls == TkzXMLDocument::StaticClass()) {
        if (kzIs(name, "ROOT"))
            return kzObjectValue(kzSelf<TkzXMLDocument>(instance, member)->Root());
    }
    return Variant(0);
}

// Covers just the properties declared with a set handler; any other name is ignored. Each value
// arrives as a Variant and is converted to the property's type here.
void TFunctions::SetProperty(TObject* instance, TClass cls, const String& name, const Variant& value)
{
    const String member = kzMemberName(cls, name);
    if (cls == TStrings::StaticClass()) {
        auto* s = kzSelf<TStrings>(instance, member);
        if (kzIs(name, "COMMATEXT")) {
            const String text = VarToStr(value);
            // Sized by its commas before the list splits it, as the line breaks are for Text
            // below: "a,b" is counted as 2 entries. The text is converted once, so the string that
            // was checked is the one that is set.
            CheckLines(text, ',');
            s->SetCommaText(text);
        } else if (kzIs(name, "TEXT")) {
            const String text = VarToStr(value);
            CheckLines(text, '\n');
            s->SetText(text);
        }
    } else if (cls == TStringList::StaticClass()) {
        auto* s = kzSelf<TStringList>(instance, member);
        if (kzIs(name, "DUPLICATES")) {
            const int d = value.AsInteger();
            // Tested before the cast, so a number outside the enumeration, such as 3 or -1, raises
            // an error and the list keeps its setting.
            if (d < dupIgnore || d > dupError)
                throw EkzScriptError(member + ": invalid value " + IntToStr(d), String());
            s->SetDuplicates(static_cast<TDuplicates>(d));
        } else if (kzIs(name, "SORTED")) {
            s->SetSorted(value.AsBoolean());
        }
    } else if (cls == TStream::StaticClass()) {
        // No limit is applied to the position itself; for a memory stream the size is checked
        // later, when Write or CopyFrom would make it grow.
        if (kzIs(name, "POSITION"))
            kzSelf<TStream>(instance, member)->SetPosition(value.AsInt64());
    } else if (cls == TkzXMLItem::StaticClass()) {
        auto* item = kzSelf<TkzXMLItem>(instance, member);
        if (kzIs(name, "DATA"))
            item->SetData(value.AsInteger());
        else if (kzIs(name, "NAME"))
            item->SetName(VarToStr(value));
        else if (kzIs(name, "TEXT"))
            item->SetText(VarToStr(value));
    }
}

} // namespace

// Creating the module is what declares the classes, as its constructor does it all. A new one is
// made for the given script and no pointer is kept here, so the caller has to hold on to it.
TkzRTTIModule* kzCreateClassesRTTI(TkzScript* script) { return new TFunctions(script); }

namespace {

// Registration works by the address of the creator function, so both calls must name the same one
// for the removal to find it.
void RegisterModule() { AddRTTIModule(&kzCreateClassesRTTI); }
void UnregisterModule() { RemoveRTTIModule(&kzCreateClassesRTTI); }

} // namespace

// The binding units start in the order ini files, core classes, dialogs,
// graphics, forms: each appends its module to the list scripts get.
extern const TUnitRegistration kz_iclassesrttiUnit;
// The number places this unit in the start-up order described above, and kz_iinterpreter is named
// as a unit it depends on. Changing the number would change where the module lands in the list.
const TUnitRegistration kz_iclassesrttiUnit("kz_iclassesrtti", urScript + 6, &RegisterModule, &UnregisterModule,
                                            {"kz_iinterpreter"});
