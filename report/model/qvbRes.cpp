/*
 * Keeps the library's texts, button images and language list in one shared store, and finds the
 * help page for a form. The store is created on first use and deleted by FinalizeRes. Tables are
 * read from XML, the built-in one through a unit registration at the end; a later table replaces
 * texts of the same name, and each load then hands the compiler messages to the script engine.
 * Lookups by the global GetText fall back to the name itself. Image strips are unpacked when first
 * requested.
 */
#include "report/model/qvbRes.h"

#include "classlib/controls/Forms.h"
#include "classlib/core/Conversions.h"
#include "classlib/core/Files.h"
#include "classlib/core/StringList.h"
#include "classlib/core/Streams.h"
#include "classlib/core/Strings.h"
#include "classlib/core/Units.h"
#include <iterator>
#include "classlib/core/WinApi.h"
#include "classlib/graphics/Bitmap.h"
#include "report/model/qvbChm.h"
#include "report/model/qvbGZip.h"
#include "report/model/qvbImageList.h"
#include "report/model/qvbResNames.h"
#include "report/model/qvbUnicodeUtils.h"
#include "report/model/qvbUtils.h"
#include "report/model/qvbXML.h"
#include "script/kz_iconst.h"

namespace {

TqvbResources* store = nullptr;
// By default the texts go straight to the script engine's message table.
void SetScriptEngineMessage(const String& name, const String& text);
TqvbScriptMessageSetter scriptMessageSetter = &SetScriptEngineMessage;

// The script engine's compiler messages, in the engine's order.
const char* const scriptMessageNames[] = {
    "SLangNotFound", "SInvalidLanguage", "SIdRedeclared",  "SUnknownType",     "SIncompatibleTypes",
    "SIdUndeclared", "SClassRequired",   "SIndexRequired", "SStringError",     "SClassError",
    "SArrayRequired", "SVarRequired",    "SNotEnoughParams", "STooManyParams", "SLeftCantAssigned",
    "SForError",     "SEventError",
};

void SetScriptEngineMessage(const String& name, const String& text)
{
    // Paired with scriptMessageNames by position. The assertion below compares just the lengths,
    // so a new message must go to the same place in both lists.
    String* const targets[] = {
        &SLangNotFound, &SInvalidLanguage, &SIdRedeclared,    &SUnknownType,   &SIncompatibleTypes,
        &SIdUndeclared, &SClassRequired,   &SIndexRequired,   &SStringError,   &SClassError,
        &SArrayRequired, &SVarRequired,    &SNotEnoughParams, &STooManyParams, &SLeftCantAssigned,
        &SForError,     &SEventError,
    };
    static_assert(std::size(targets) == std::size(scriptMessageNames));
    // The compiler appends the quoted name to these three itself: a text
    // with a place for it ("...: '%s'") gives only what comes before.
    String own = text;
    if (name == "SIdRedeclared" || name == "SUnknownType" || name == "SIdUndeclared") {
        std::size_t at = own.find("%s");
        if (at != String::npos) {
            // Cuts the opening quote as well: in "Unknown type: '%s'" the mark is at 15 and the
            // quote at 14, which leaves "Unknown type: ".
            if (at > 0 && own[at - 1] == '\'')
                --at;
            own.resize(at);
        }
    }
    // A name outside the list changes nothing.
    for (std::size_t i = 0; i < std::size(targets); ++i)
        if (name == scriptMessageNames[i])
            *targets[i] = own;
}

// The help page of a form class, compared ignoring case.
struct THelpTopic {
    const char* formClass;
    const char* topic;
};
const THelpTopic helpTopics[] = {
    {"TqvbDesignerForm", "Designer.htm"},
    {"TqvbOptionsEditor", "Designer_options.htm"},
    {"TqvbReportEditorForm", "Report_options.htm"},
    {"TqvbPageEditorForm", "Page_options.htm"},
    {"TqvbCrossEditorForm", "Cross_tab_reports.htm"},
    {"TqvbChartEditorForm", "Diagrams.htm"},
    {"TqvbSyntaxMemo", "Script.htm"},
    {"TqvbDialogPage", "Dialogue_forms.htm"},
    {"TqvbDialogComponent", "Data_access_components.htm"},
    {"TqvbVarEditorForm", "Variables.htm"},
    {"TqvbHighlightEditorForm", "Conditional_highlighting.htm"},
    {"TqvbSysMemoEditorForm", "Inserting_aggregate_function.htm"},
    {"TqvbFormatEditorForm", "Values_formatting.htm"},
    {"TqvbGroupEditorForm", "Report_with_groups.htm"},
    {"TqvbPictureEditorForm", "Picture_object.htm"},
    {"TqvbMemoEditorForm", "Text_object.htm"},
    {"TqvbSQLEditorForm", "TqvbADOQuery.htm"},
};

// Unpacks a packed bitmap strip of the program's resources.
void LoadStrip(const char* name, TBitmap& strip)
{
    TResourceStream packed(0, name, RT_RCDATA_TYPE);
    TMemoryStream unpacked;
    String storedName;
    GUnzipResource(&packed, &unpacked, storedName);
    // Unpacking leaves the position at the end of the data, so the bitmap must be read from the
    // start again.
    unpacked.SetPosition(0);
    strip.LoadFromStream(&unpacked);
}

} // namespace

// The image lists start empty, which is how the getters know that a strip still has to be loaded.
// The store owns these objects through plain pointers, so a new one also needs its delete in the
// destructor.
TqvbResources::TqvbResources()
    : disabledImages_(new TqvbImageList(16, 16)),
      mainImages_(new TqvbImageList(16, 16)),
      objectImages_(new TqvbImageList(16, 16)),
      previewImages_(new TqvbImageList(16, 16)),
      wizardImages_(new TqvbImageList(32, 32)),
      names_(new TStringList),
      values_(new TqvbWideStringList),
      languages_(new TStringList)
{
    // Find relies on sorted names. Sorting moves names_ but not values_, which is why each name
    // carries the index of its text instead of sharing its position.
    names_->SetSorted(true);
    FillLanguageList();
}

TqvbResources::~TqvbResources()
{
    delete languages_;
    delete values_;
    delete names_;
    delete wizardImages_;
    delete previewImages_;
    delete objectImages_;
    delete mainImages_;
    delete disabledImages_;
}

// An unknown name comes back as the text, so a missing entry shows up as its key. One leading "!"
// is removed from either result: "!Page" gives "Page".
String TqvbResources::GetText(const String& name) const
{
    String text;
    int i;
    if (names_->Find(name, i)) {
        WideString wide = values_->Strings(static_cast<int>(reinterpret_cast<NativeInt>(names_->Objects(i))));
        // A code page of 0 converts by the default character set; another value is used as the
        // code page itself.
        text = codePage_ == 0 ? WideToAnsiCP(wide, DEFAULT_CHARSET, 0) : WideToAnsiCP(wide, 0, codePage_);
    } else {
        text = name;
    }
    if (!text.empty() && text[0] == '!')
        text.erase(0, 1);
    return text;
}

// A known name has its text replaced in place, so its stored index stays valid. A new name gets
// its text appended to values_.
void TqvbResources::Add(const String& name, const WideString& text)
{
    int i;
    if (names_->Find(name, i)) {
        values_->SetStrings(static_cast<int>(reinterpret_cast<NativeInt>(names_->Objects(i))), text);
        return;
    }
    int index = values_->Add(text);
    // The object slot holds an integer index, not a pointer. It must not be dereferenced or freed,
    // and GetText casts it back.
    names_->AddObject(name, reinterpret_cast<TObject*>(static_cast<NativeInt>(index)));
}

void TqvbResources::LoadFromString(const String& xml)
{
    TStringStream stream(xml);
    LoadFromStream(&stream);
}

void TqvbResources::LoadFromStream(TStream* stream)
{
    TqvbXMLDocument doc;
    doc.LoadFromStream(stream);
    TqvbXMLItem* root = doc.Root();
    // A document with another root adds no texts, yet the script messages are still passed on
    // below.
    if (root->Name() == "Resources") {
        // One code page serves the whole store, so loading a table also changes how texts from
        // earlier tables are converted.
        codePage_ = static_cast<unsigned>(StrToInt(root->GetAttribute("CodePage")));
        for (int i = 0; i < root->GetCount(); ++i) {
            TqvbXMLItem* item = root->Items(i);
            // The XML escapes are resolved first and the result is then decoded from UTF-8. Items
            // with other names are skipped.
            if (item->Name() == "StrRes")
                Add(item->GetAttribute("Name"), UTF8Decode(UnescapeXMLText(item->GetAttribute("Text"))));
        }
    }
    // Comes after the loop, so the engine receives the texts as this table left them.
    UpdateScriptMessages();
}

void TqvbResources::UpdateScriptMessages()
{
    if (!scriptMessageSetter)
        return;
    // Goes through GetText, so the engine gets converted text, or the message's own name where the
    // table has none.
    for (const char* name : scriptMessageNames)
        scriptMessageSetter(name, GetText(name));
}

// One strip fills both the normal and the disabled list, so the count of mainImages_ stands for
// both.
TqvbImageList* TqvbResources::GetDesignButtonImages()
{
    if (mainImages_->Count() == 0) {
        TBitmap strip;
        LoadStrip(qvbResDesgnButtons, strip);
        AddImagesFromStrip(&strip, 16, 16, disabledImages_, mainImages_);
    }
    return mainImages_;
}

TqvbImageList* TqvbResources::DisabledButtonImages()
{
    // Called for its side effect of filling disabledImages_.
    GetDesignButtonImages();
    return disabledImages_;
}

TqvbImageList* TqvbResources::GetPreviewButtonImages()
{
    if (previewImages_->Count() == 0) {
        TBitmap strip;
        LoadStrip(qvbResPreviewButtons, strip);
        AddImagesFromStrip(&strip, 16, 16, nullptr, previewImages_);
    }
    return previewImages_;
}

TqvbImageList* TqvbResources::GetObjectImages()
{
    if (objectImages_->Count() == 0) {
        TBitmap strip;
        LoadStrip(qvbResObjectButtons, strip);
        AddImagesFromStrip(&strip, 16, 16, nullptr, objectImages_);
    }
    return objectImages_;
}

void TqvbResources::FillLanguageList()
{
    FillLanguageList(GetModuleFolder());
}

void TqvbResources::FillLanguageList(const String& folder)
{
    // Cleared first, so a call for another folder replaces the list instead of adding to it.
    languages_->Clear();
    TSearchRec rec;
    if (FindFirst(IncludeTrailingBackslash(folder) + "*.xml", faAnyFile, rec) == 0) {
        do {
            String name = AnsiLowerCase(rec.Name);
            // These names are not offered as languages. In a do-while loop, continue goes to the
            // FindNext test, so the search still advances.
            if (name == "wizstyle.xml" || name == "users.xml" || name == "config.xml" || name == "schedule.xml")
                continue;
            // The name is already in lower case, so only its first letter is raised: "GERMAN.XML"
            // becomes "German.xml", then "German". That also lets the search for ".xml" match
            // whatever the case on disk.
            name = AnsiUpperCase(name.substr(0, 1)) + name.substr(1);
            std::size_t ext = name.find(".xml");
            if (ext != String::npos)
                name.erase(ext, 4);
            languages_->Add(name);
        } while (FindNext(rec) == 0);
    }
    FindClose(rec);
    languages_->Sort();
}

// --- globals ----------------------------------------------------------------

TqvbResources* GetResourceStore()
{
    if (!store)
        store = new TqvbResources;
    return store;
}

String GetText(const String& name)
{
    return GetResourceStore()->GetText(name);
}

String GetResourceTextByNumber(int number)
{
    return GetText(IntToStr(number));
}

// Null restores the default setter. The change sends nothing by itself; the new setter gets the
// texts at the next UpdateScriptMessages.
void SetScriptMessageSetter(TqvbScriptMessageSetter setter)
{
    scriptMessageSetter = setter ? setter : &SetScriptEngineMessage;
}

// For a TqvbSyntaxMemo the help file's path is followed by "::/Script.htm", the form that names a
// page inside a compiled help file. A null or unlisted form gives the path alone, without a page.
String HelpTopicPath(const TObject* form)
{
    String topic;
    if (form)
        for (const auto& row : helpTopics)
            if (SameText(form->ClassName(), row.formClass))
                topic = String("::/") + row.topic;
    return GetModuleFolder() + GetResourceStore()->HelpFile() + topic;
}

void OpenHelpTopic(const TObject* form)
{
    ShowHtmlHelp(Application ? Application->Handle() : nullptr, HelpTopicPath(form));
}

namespace {

void FinalizeRes()
{
    // Leaves the pointer null, so a later GetResourceStore would build a new store rather than
    // return a deleted one.
    FreeAndNil(store);
}

// Loads the built-in Russian table; the store lives until the library ends.
// The built-in table holds, besides the library's texts, "SVarArrayBounds"
// (the engine's vertical-column bounds error) and "4200".."4213" (the rich
// text editor's captions and hints), so that those show words, not numbers,
// and "clOutOfMemory" and "clInternalError", the run's messages for a
// preparation stopped by memory or by an error of the runtime rather than
// of the library, so that they too reach the error list in words.
void InitializeBuiltInTable()
{
    TResourceStream table(0, qvbResBuiltInTable, RT_RCDATA_TYPE);
    GetResourceStore()->LoadFromStream(&table);
}

// Needs no initializer, because GetResourceStore creates the store when the built-in table is
// loaded or a text is first asked for.
const TUnitRegistration resUnit("qvbRes", urReport + 2, nullptr, &FinalizeRes);
const TUnitRegistration builtInTableUnit("qvbrcClass", urReport + 3, &InitializeBuiltInTable, nullptr);

} // namespace
