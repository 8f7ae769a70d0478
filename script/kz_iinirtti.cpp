// Script binding of the class library's ini files.
#include "classlib/core/Files.h"
#include "classlib/core/IniFiles.h"
#include "classlib/core/Streams.h"
#include "classlib/core/StringList.h"
#include "classlib/core/Units.h"
#include "script/kz_irttitools.h"

namespace {

// Lets scripts create ini file objects and call their members. The constructor registers three
// classes and their member declarations with the script, binding their methods to CallMethod and
// the FileName property to GetProperty. When a script uses a member, the interpreter passes the
// object, the class the member was registered on and the member's name. CallMethod handles
// construction itself and hands the rest to CallCustom for members of the base class or to
// CallFile for those of the two concrete classes. Arguments are taken from the call helper by
// position, so declarations and handlers must agree on their order. The functions at the end add
// the module to the interpreter's list and take it out again.
class TFunctions : public TkzRTTIModule {
public:
    explicit TFunctions(TkzScript* script);

private:
    // The interpreter passes the upper-case member name, so the handlers compare against
    // upper-case words. The class is the one whose registration holds the member, which for an
    // inherited member is an ancestor of the class the script named.
    Variant CallMethod(TObject* instance, TClass cls, const String& name, TkzMethodHelper* caller);
    Variant GetProperty(TObject* instance, TClass cls, const String& name);
    void SetProperty(TObject*, TClass, const String&, const Variant&) {}

    Variant CallCustom(TCustomIniFile* ini, const String& name, TkzMethodHelper* caller);
    Variant CallFile(TCustomIniFile* ini, const String& name, TkzMethodHelper* caller);
};

// Members of TMemIniFile that TIniFile shares, in registration order.
const char* const SharedMembers[] = {
    "procedure WriteString(const Section, Ident, Value: String)",
    "function ReadString(const Section, Ident, Default: String): String;",
    "procedure ReadSectionValuesEx(const Section: String; Strings: TStrings)",
    "procedure DeleteKey(const Section, Ident: String)",
    "procedure ReadSection(const Section: String; Strings: TStrings)",
    "procedure ReadSections(Strings: TStrings)",
    "procedure ReadSectionValues(const Section: String; Strings: TStrings)",
    "procedure EraseSection(const Section: String)",
};

TFunctions::TFunctions(TkzScript* script) : TkzRTTIModule(script)
{
    // One event serves every method of all three classes. It is bound to this module, which must
    // therefore live as long as scripts can call them.
    const TkzCallMethodEvent call(this, &TFunctions::CallMethod);
    TkzClassVariable* c = script->AddClass(TCustomIniFile::StaticClass(), "TObject");
    // AddConstructor rewrites the heading as a function named Create, so construction arrives in
    // CallMethod as CREATE like any other call.
    c->AddConstructor("constructor Create(const FileName: String)", call);
    // CallCustom reads these parameters by index: 0 is the section, 1 the ident or list, 2 the
    // value, default, stream or IsClear flag. A declaration changed here needs the same change
    // there.
    for (const char* m :
         {"function ReadInteger(const Section, Ident: String; Default: LongInt): LongInt",
          "procedure WriteInteger(const Section, Ident: String; Value: LongInt)",
          "function ReadBool(const Section, Ident: String; Default: Boolean): Boolean",
          "procedure WriteBool(const Section, Ident: String; Value: Boolean)",
          "function ReadDate(const Section, Name: String; Default: TDateTime): TDateTime",
          "procedure WriteDate(const Section, Name: String; Value: TDateTime)",
          "function ReadDateTime(const Section, Name: String; Default: TDateTime): TDateTime",
          "procedure WriteDateTime(const Section, Name: String; Value: TDateTime)",
          "function ReadFloat(const Section, Name: String; Default: Double): Double",
          "procedure WriteFloat(const Section, Name: String; Value: Double)",
          "function ReadTime(const Section, Name: String; Default: TDateTime): TDateTime",
          "procedure WriteTime(const Section, Name: String; Value: TDateTime);",
          "function ReadBinaryStream(const Section, Name: String; Value: TStream): Integer",
          "procedure WriteBinaryStream(const Section, Name: String; Value: TStream)",
          "function SectionExists(const Section: String): Boolean",
          "function ValueExists(const Section, Ident: String): Boolean",
          "procedure WriteTStrings(const Section :String; Value :TStrings; IsClear :Boolean = True)",
          "function ReadTStrings(const Section :String; Value :TStrings; IsClear :Boolean = True): String;"})
        c->AddMethod(m, call);
    // No setter is given, so the property is registered read-only and an assignment from a script
    // is ignored.
    c->AddProperty("FileName", "String", TkzGetPropertyEvent(this, &TFunctions::GetProperty));

    // Naming the ancestor lets member lookup climb to it: ReadInteger on a TMemIniFile is found on
    // TCustomIniFile and is called with that class.
    c = script->AddClass(TMemIniFile::StaticClass(), "TCustomIniFile");
    c->AddConstructor("constructor Create(const FileName: String)", call);
    for (const char* m : SharedMembers)
        c->AddMethod(m, call);
    for (const char* m : {"procedure Clear", "procedure GetStrings(List: TStrings)",
                          "procedure SetStrings(List: TStrings)", "procedure SaveIniFileToStream(oStream: TStream)",
                          "procedure LoadIniFileFromStream(oStream: TStream)"})
        c->AddMethod(m, call);

    // No constructor is registered here. Lookup of Create climbs to TCustomIniFile, so CallMethod
    // sees that class and its check for CREATE lets the call through.
    c = script->AddClass(TIniFile::StaticClass(), "TCustomIniFile");
    for (const char* m : SharedMembers)
        c->AddMethod(m, call);
    // Clear, GetStrings and SetStrings are left out, since CallFile carries them out on a
    // TMemIniFile alone.
    for (const char* m :
         {"procedure SaveIniFileToStream(oStream: TStream)", "procedure LoadIniFileFromStream(oStream: TStream)"})
        c->AddMethod(m, call);
}

// The order matters: CREATE comes first because it works from the class rather than an instance,
// and the stream check comes before kzSelf so that a wrong or nil object ends quietly there.
Variant TFunctions::CallMethod(TObject* instance, TClass cls, const String& name, TkzMethodHelper* caller)
{
    const String member = kzMemberName(cls, caller->Name());
    if (kzIs(name, "CREATE")) {
        if (cls != TCustomIniFile::StaticClass() && cls != TMemIniFile::StaticClass())
            return Variant(0);
        // The class the script named: TIniFile.Create gives a TIniFile.
        return kzObjectValue(kzConstructedClass(cls, caller)->CreateWith({Variant(kzStrArg(caller, 0))}));
    }
    // A stream copy of no ini file, or of an object of another class (a
    // late-bound value), copies nothing, like one to no stream.
    if ((kzIs(name, "SAVEINIFILETOSTREAM") || kzIs(name, "LOADINIFILEFROMSTREAM")) &&
        !dynamic_cast<TCustomIniFile*>(instance))
        return Variant(0);
    if (cls == TCustomIniFile::StaticClass())
        return CallCustom(kzSelf<TCustomIniFile>(instance, member), name, caller);
    // Both classes share one route through the base type; CallFile finds out for itself which kind
    // of object it has.
    if (cls == TMemIniFile::StaticClass() || cls == TIniFile::StaticClass())
        return CallFile(kzSelf<TCustomIniFile>(instance, member), name, caller);
    return Variant(0);
}

Variant TFunctions::CallCustom(TCustomIniFile* ini, const String& name, TkzMethodHelper* caller)
{
    const String section = kzStrArg(caller, 0);
    // Answered before the second argument is read, because this method declares only one
    // parameter.
    if (kzIs(name, "SECTIONEXISTS"))
        return Variant(ini->SectionExists(section));
    // The two list methods must come before the ident is read below: their second argument is a
    // list object, not a text.
    if (kzIs(name, "WRITETSTRINGS")) {
        auto* value = kzArg<TStrings>(caller, 1, true);
        // With IsClear the old section goes first. If a list of five lines is replaced by one of
        // two, Items2 to Items4 would otherwise stay in the section. Without it, other keys of the
        // section are kept.
        if (caller->GetParam(2).AsBoolean())
            ini->EraseSection(section);
        // Lines "a" and "b" become Items0=a and Items1=b, followed by Count=2.
        for (int i = 0; i < value->Count(); ++i)
            ini->WriteString(section, "Items" + IntToStr(i), value->Strings(i));
        // READTSTRINGS relies on Count alone to know how many items to read, so it must match the
        // numbering above, which starts at 0.
        ini->WriteInteger(section, "Count", value->Count());
        return Variant(0);
    }
    if (kzIs(name, "READTSTRINGS")) {
        auto* value = kzArg<TStrings>(caller, 1, true);
        // A section without Count gives 0, so nothing is added; a negative count skips the loop as
        // well.
        const int n = ini->ReadInteger(section, "Count", 0);
        // Without IsClear the items are appended to what the list already holds.
        if (caller->GetParam(2).AsBoolean())
            value->Clear();
        // An item whose key is missing still adds an empty line, so the later ones keep their
        // places.
        for (int i = 0; i < n; ++i)
            value->Add(ini->ReadString(section, "Items" + IntToStr(i), String()));
        return Variant(0);
    }
    const String ident = kzStrArg(caller, 1);
    // Kept as a Variant so that each branch makes its own conversion. Dates and times travel as
    // doubles; the stream methods fetch the object from the same position instead.
    const Variant arg = caller->GetParam(2);
    if (kzIs(name, "READINTEGER"))
        return Variant(ini->ReadInteger(section, ident, arg.AsInteger()));
    if (kzIs(name, "WRITEINTEGER"))
        ini->WriteInteger(section, ident, arg.AsInteger());
    else if (kzIs(name, "READBOOL"))
        return Variant(ini->ReadBool(section, ident, arg.AsBoolean()));
    else if (kzIs(name, "WRITEBOOL"))
        ini->WriteBool(section, ident, arg.AsBoolean());
    else if (kzIs(name, "READDATE"))
        return Variant(ini->ReadDate(section, ident, arg.AsDouble()));
    else if (kzIs(name, "WRITEDATE"))
        ini->WriteDate(section, ident, arg.AsDouble());
    else if (kzIs(name, "READDATETIME"))
        return Variant(ini->ReadDateTime(section, ident, arg.AsDouble()));
    else if (kzIs(name, "WRITEDATETIME"))
        ini->WriteDateTime(section, ident, arg.AsDouble());
    else if (kzIs(name, "READFLOAT"))
        return Variant(ini->ReadFloat(section, ident, arg.AsDouble()));
    else if (kzIs(name, "WRITEFLOAT"))
        ini->WriteFloat(section, ident, arg.AsDouble());
    else if (kzIs(name, "READTIME"))
        return Variant(ini->ReadTime(section, ident, arg.AsDouble()));
    else if (kzIs(name, "WRITETIME"))
        ini->WriteTime(section, ident, arg.AsDouble());
    else if (kzIs(name, "READBINARYSTREAM"))
        return Variant(ini->ReadBinaryStream(section, ident, kzArg<TStream>(caller, 2, true)));
    else if (kzIs(name, "WRITEBINARYSTREAM"))
        ini->WriteBinaryStream(section, ident, kzArg<TStream>(caller, 2, true));
    else if (kzIs(name, "VALUEEXISTS"))
        return Variant(ini->ValueExists(section, ident));
    // Write methods end here, as do names that match no branch.
    return Variant(0);
}

Variant TFunctions::CallFile(TCustomIniFile* ini, const String& name, TkzMethodHelper* caller)
{
    // The object itself decides, not the registered class: this is null for anything but a
    // TMemIniFile, and the branches below use it to choose between memory and the file on disk.
    auto* mem = dynamic_cast<TMemIniFile*>(ini);
    if (kzIs(name, "WRITESTRING")) {
        ini->WriteString(kzStrArg(caller, 0), kzStrArg(caller, 1), kzStrArg(caller, 2));
    } else if (kzIs(name, "READSTRING")) {
        return Variant(ini->ReadString(kzStrArg(caller, 0), kzStrArg(caller, 1), kzStrArg(caller, 2)));
    } else if (kzIs(name, "READSECTIONVALUESEX")) {
        auto* strings = kzArg<TStrings>(caller, 1, true);
        // The section's lines are read as name=value into a list of our own, and only the values
        // are handed on: "a=1" and "b=2" give "1" and "2".
        TStringList lines;
        ini->ReadSectionValues(kzStrArg(caller, 0), &lines);
        // Cleared only after the read, so a read that throws leaves the script's list as it was.
        strings->Clear();
        for (int i = 0; i < lines.Count(); ++i)
            strings->Add(lines.ValueFromIndex(i));
    } else if (kzIs(name, "DELETEKEY")) {
        ini->DeleteKey(kzStrArg(caller, 0), kzStrArg(caller, 1));
    } else if (kzIs(name, "READSECTION")) {
        ini->ReadSection(kzStrArg(caller, 0), kzArg<TStrings>(caller, 1, true));
    } else if (kzIs(name, "READSECTIONS")) {
        ini->ReadSections(kzArg<TStrings>(caller, 0, true));
    } else if (kzIs(name, "READSECTIONVALUES")) {
        ini->ReadSectionValues(kzStrArg(caller, 0), kzArg<TStrings>(caller, 1, true));
    } else if (kzIs(name, "ERASESECTION")) {
        ini->EraseSection(kzStrArg(caller, 0));
    } else if (mem && kzIs(name, "CLEAR")) {
        mem->Clear();
    } else if (mem && kzIs(name, "GETSTRINGS")) {
        mem->GetStrings(kzArg<TStrings>(caller, 0, true));
    } else if (mem && kzIs(name, "SETSTRINGS")) {
        mem->SetStrings(kzArg<TStrings>(caller, 0, true));
    } else if (kzIs(name, "SAVEINIFILETOSTREAM") || kzIs(name, "LOADINIFILEFROMSTREAM")) {
        // A nil stream is accepted here and ends the call before the ini file or its file on disk
        // is touched.
        auto* stream = kzArg<TStream>(caller, 0);
        if (!stream)
            return Variant(0);
        // Both directions pass through this list: ini to list to stream when saving, stream to
        // list to ini when loading.
        TStringList lines;
        if (kzIs(name, "SAVEINIFILETOSTREAM")) {
            // An ini file not written yet holds nothing (its reads give
            // their defaults): its copy is empty, not an error.
            if (mem)
                mem->GetStrings(&lines);
            else if (FileExists(ini->FileName()))
                lines.LoadFromFile(ini->FileName());
            lines.SaveToStream(stream);
        } else {
            // The whole stream is read before the ini is changed, so a failed read leaves the old
            // contents in place.
            lines.LoadFromStream(stream);
            // For a TMemIniFile the new lines replace the contents in memory and this code writes
            // no file. Otherwise the file on disk is overwritten as a whole, not merged section by
            // section.
            if (mem)
                mem->SetStrings(&lines);
            else
                lines.SaveToFile(ini->FileName());
        }
    }
    return Variant(0);
}

Variant TFunctions::GetProperty(TObject* instance, TClass cls, const String& name)
{
    // Only the base class registers FileName, so this class arrives here for the derived ones too.
    if (cls == TCustomIniFile::StaticClass() && kzIs(name, "FILENAME"))
        return Variant(kzSelf<TCustomIniFile>(instance, kzMemberName(cls, name))->FileName());
    return Variant(0);
}

} // namespace

// The caller owns the new module. The address of this function also identifies the entry in the
// module list.
TkzRTTIModule* kzCreateIniRTTI(TkzScript* script) { return new TFunctions(script); }

namespace {

void RegisterModule() { AddRTTIModule(&kzCreateIniRTTI); }
// Must name the same factory as the registration, since entries are removed by comparing
// addresses. It does nothing when the list is already gone.
void UnregisterModule() { RemoveRTTIModule(&kzCreateIniRTTI); }

} // namespace

// The binding units start in the order ini files, core classes, dialogs,
// graphics, forms: each appends its module to the list scripts get.
extern const TUnitRegistration kz_iinirttiUnit;
// Naming kz_iinterpreter as a dependency makes that unit start first and stop last, so the module
// list exists when this unit appends to it.
const TUnitRegistration kz_iinirttiUnit("kz_iinirtti", urScript + 5, &RegisterModule, &UnregisterModule,
                                        {"kz_iinterpreter"});
