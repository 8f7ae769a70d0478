// The folder scan of a reconciliation run and the capture of statements
// from the packs' parse events into the working tables.
#include <algorithm>
#include <functional>
#include <string_view>

#include "Unit1.h"
#include "classlib/controls/StdCtrls.h"
#include "classlib/core/Files.h"
#include "classlib/core/Scoped.h"
#include "classlib/core/StringList.h"
#include "classlib/core/Strings.h"
#include "classlib/db/Fields.h"
#include "dbase/Pelmr6db.h"
#include "xml/ZVXmlDoc.h"
#include "classlib/controls/Dialogs.h"
#include "classlib/controls/Forms.h"

namespace {

// Closes a directory search however the walk ends.
struct TSearch {
    TSearchRec rec;
    ~TSearch() { FindClose(rec); }
};

// The registration number inside a pack name: 14 characters from the 20th,
// after "KVT-700-Y-<year>-ORG-".
constexpr int kRegNomStart = 20;
constexpr int kRegNomLength = 14;

// Sub-folders first (depth first, in listing order; hidden and system
// folders are not listed), then the files of each mask in mask order.
void WalkFolder(const String& folder, TStrings* masks, bool subFolders,
                const std::function<void(const String& folder, const String& name)>& visit)
{
    const String prefix = IncludeTrailingPathDelimiter(folder);
    if (subFolders) {
        TSearch dirs;
        for (int r = FindFirst(prefix + "*.*", faDirectory, dirs.rec); r == 0; r = FindNext(dirs.rec)) {
            if (dirs.rec.Name == "." || dirs.rec.Name == "..")
                continue;
            if (dirs.rec.Attr & faDirectory)
                WalkFolder(prefix + dirs.rec.Name, masks, true, visit);
        }
    }
    for (int m = 0; m < masks->Count(); ++m) {
        TSearch files;
        for (int r = FindFirst(prefix + masks->Strings(m), faAnyFile, files.rec); r == 0; r = FindNext(files.rec))
            visit(folder, files.rec.Name);
    }
}

// Names are compared as views, length first: the handlers run for every
// element and text of every pack.
constexpr std::string_view kStatementElements[] = {
    "СВЕДЕНИЯ_О_СТРАХОВЫХ_ВЗНОСАХ_И_СТРАХОВОМ_СТАЖЕ_ЗЛ",
    "СВЕДЕНИЯ_О_СУММЕ_ВЫПЛАТ_О_СТРАХОВЫХ_ВЗНОСАХ_И_СТРАХОВОМ_СТАЖЕ_ЗЛ",
};

bool IsStatementElement(std::string_view name)
{
    return std::any_of(std::begin(kStatementElements), std::end(kStatementElements),
                       [&](std::string_view e) { return name == e; });
}

// Where the text of an element goes; an empty parent matches any parent.
struct SlotRow {
    std::string_view Element;
    std::string_view Parent;
    int Slot;
};

constexpr SlotRow kSlotRows[] = {
    {"СтраховойНомер", {}, 0},
    {"Фамилия", {}, 1},
    {"Имя", {}, 2},
    {"Отчество", {}, 3},
    {"ТипСведений", {}, 4},
    {"РегистрационныйНомер", {}, 5},
    {"КодКатегории", {}, 6},
    {"Квартал", "ОтчетныйПериод", 7},
    {"Год", "ОтчетныйПериод", 8},
    {"Начислено", "СуммаВзносовНаСтраховую", 9},
    {"Начислено", "СуммаВзносовНаНакопительную", 10},
    {"Уплачено", "СуммаВзносовНаСтраховую", 11},
    {"Уплачено", "СуммаВзносовНаНакопительную", 12},
    {"Квартал", "КорректируемыйОтчетныйПериод", 13},
    {"Год", "КорректируемыйОтчетныйПериод", 14},
};

constexpr int kStackPlaces = static_cast<int>(sizeof(TForm1::TagStack) / sizeof(String));

} // namespace

void TForm1::CollectRegNumbers(const String& folder, TStrings* masks, bool subFolders)
{
    WalkFolder(folder, masks, subFolders, [&](const String&, const String& name) {
        String number = Copy(name, kRegNomStart, kRegNomLength);
        // A name too short to hold a number gives none: an empty number
        // would become a mask that takes in every pack.
        if (number.empty())
            return;
        if (std::find(RegNoms.begin(), RegNoms.end(), number) == RegNoms.end())
            RegNoms.push_back(number);
    });
}

void TForm1::ScanFolderForPacks(const String& folder, TStrings* masks, bool subFolders)
{
    WalkFolder(folder, masks, subFolders, [&](const String& dir, const String& name) { ParsePackFile(dir, name); });
}

void TForm1::ParsePackFile(const String& folder, const String& name)
{
    // The masks also match long names through their short ones ("x.xmlx"
    // as "X~1.XML"): the long name decides.
    if (AnsiUpperCase(Copy(name, 1, 3)) != "KVT" || AnsiUpperCase(ExtractFileExt(name)) != ".XML")
        return;
    const String path = IncludeTrailingPathDelimiter(folder) + name;
    ++FileCount;
    if (FileCount == 1 || FileCount % 10 == 0)
        Label2->SetCaption(path);
    Application->ProcessMessages();
    // What a damaged pack left open says nothing about the next one.
    ResetTagStack();
    try {
        ZVXMLDocument->SetFileName(path);
        ZVXMLDocument->ParseOnly();
    } catch (...) {
        // A pack that cannot be read or parsed (or runs out of memory) is
        // skipped; what it delivered stays. A record it left half made is
        // dropped so the next append starts clean.
        for (TPelmiraDataSet* table : {ishd, korr})
            if (table->State() == dsInsert || table->State() == dsEdit)
                table->Cancel();
    }
}

void TForm1::ResetTagStack()
{
    for (int i = 0; i < TagDepth; ++i)
        TagStack[i].clear();
    TagDepth = 0;
    tagOverflow_ = 0;
}

void TForm1::ZVXMLDocumentParseStartElement(TObject*, const String& Name, TStrings*)
{
    // Deeper elements than the stack holds are only counted, so their ends
    // pop nothing that is still open above them.
    if (TagDepth < kStackPlaces && tagOverflow_ == 0)
        TagStack[TagDepth++] = Name;
    else
        ++tagOverflow_;
    if (IsStatementElement(Name))
        for (String& slot : Slots)
            slot.clear();
}

void TForm1::ZVXMLDocumentParseText(TObject*, const String& Text)
{
    // Inside an element deeper than the stack the names are unknown.
    if (TagDepth == 0 || tagOverflow_ > 0)
        return;
    const std::string_view current = TagStack[TagDepth - 1];
    const std::string_view parent = TagDepth >= 2 ? std::string_view(TagStack[TagDepth - 2]) : std::string_view();
    for (const SlotRow& row : kSlotRows) {
        if (current != row.Element || (!row.Parent.empty() && parent != row.Parent))
            continue;
        String& slot = Slots[row.Slot];
        if (row.Slot == 0) {
            // The 12th character becomes a blank; a shorter text ends with it.
            slot.assign(Text, 0, 11);
            slot += ' ';
            if (Text.size() > 12)
                slot.append(Text, 12);
        } else {
            slot = Text;
        }
    }
}

void TForm1::ZVXMLDocumentParseEndElement(TObject*, const String& Name)
{
    if (tagOverflow_ > 0)
        --tagOverflow_;
    else if (TagDepth > 0)
        TagStack[--TagDepth].clear();
    if (!IsStatementElement(Name))
        return;
    const String& kind = Slots[4];
    if (kind == "ИСХОДНАЯ") {
        AppendStatementRecord(ishd);
    } else if (kind == "КОРРЕКТИРУЮЩАЯ") {
        AppendStatementRecord(korr);
    } else if (kind == "ОТМЕНЯЮЩАЯ") {
        for (int i = 9; i <= 12; ++i)
            Slots[i] = "0.00";
        AppendStatementRecord(korr);
    }
}

void TForm1::AppendStatementRecord(TPelmiraDataSet* table)
{
    table->Append();
    TScopeExit cancelOnError([table] { table->Cancel(); });
    TFields* fields = table->Fields();
    const int count = std::min(fields->Count(), static_cast<int>(std::size(Slots)));
    for (int i = 0; i < count; ++i)
        fields->Fields(i)->SetAsString(Slots[i]);
    table->Post();
    cancelOnError.Dismiss();
}

void TForm1::OpenAndZapTables()
{
    TPelmiraDataSet* current = nullptr;
    try {
        for (int i = 0; i < ComponentCount(); ++i) {
            TComponent* c = Components(i);
            if (c->ClassType() != TPelmiraDataSet::StaticClass())
                continue;
            current = static_cast<TPelmiraDataSet*>(c);
            current->Open();
            current->Zap();
            // The scan only appends: the tags are rebuilt in one pass when
            // the merge selects them, cheaper than taking every key in turn.
            current->DeferIndexUpkeep(true);
        }
    } catch (...) {
        ShowMessage("Не могу открыть файл " + current->DatabaseName() + "\\" + current->TableName());
    }
}

void TForm1::CloseTables()
{
    TPelmiraDataSet* current = nullptr;
    try {
        for (int i = 0; i < ComponentCount(); ++i) {
            TComponent* c = Components(i);
            if (c->ClassType() != TPelmiraDataSet::StaticClass())
                continue;
            current = static_cast<TPelmiraDataSet*>(c);
            current->Close();
        }
    } catch (...) {
        ShowMessage("Не могу закрыть файл " + current->DatabaseName() + "\\" + current->TableName());
    }
}
