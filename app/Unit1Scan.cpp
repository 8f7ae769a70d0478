// The folder scan of a reconciliation run and the capture of statements
// from the packs' parse events into the working tables.
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <exception>
#include <functional>
#include <mutex>
#include <string_view>
#include <vector>

#include "Unit1.h"
#include "FileMask.h"
#include "PackReader.h"
#include "RecordImage.h"
#include "classlib/controls/StdCtrls.h"
#include "classlib/core/Files.h"
#include "classlib/core/Scoped.h"
#include "classlib/core/ShortCopy.h"
#include "classlib/core/StringList.h"
#include "classlib/core/Strings.h"
#include "classlib/db/Fields.h"
#include "dbase/Pelmr6db.h"
#include "xml/ZVXmlDoc.h"
#include "xml/ZVXmlConst.h"
#include "xml/ZVXmlFile.h"
#include "classlib/core/WinApi.h"
#include <new>
#include "classlib/controls/Dialogs.h"
#include "classlib/controls/Forms.h"

namespace {

// The registration number inside a pack name: 14 characters from the 20th,
// after "KVT-700-Y-<year>-ORG-".
constexpr int kRegNomStart = 20;
constexpr int kRegNomLength = 14;

// Sub-folders first (depth first, in listing order; hidden and system
// folders are not entered), then the entries of each mask in mask order,
// each in listing order. A folder is listed once and the masks matched here:
// a system search per mask reads the whole folder again each time, which
// with a mask per employer cost as much as parsing the packs. Masks are
// matched against the long names alone: the system's search also tries a
// name's short form where the volume keeps one, so "*.xml" would take
// "....xmlx" on one volume and not on another, and a check would then
// count files and employers differently by where the folders lie.
// A folder that cannot be listed is told to refused with the reason, when
// given: its packs would otherwise be missing from a run without a word.
using TFolderRefused = std::function<void(const String& folder, const String& reason)>;

void WalkFolder(const String& folder, const std::vector<String>& masks, bool subFolders,
                const std::function<void(const String& folder, const String& name)>& visit,
                const TFolderRefused& refused = nullptr)
{
    const String prefix = IncludeTrailingPathDelimiter(folder);
    std::vector<String> names, dirs;
    {
        // Listed by the long-path form: folders nested past the 260
        // characters of the plain form are walked like the others.
        WIN32_FIND_DATAW entry;
        const HANDLE search = FindFirstFileW((LongPathForm(prefix) + L"*").c_str(), &entry);
        TScopeExit close([search]() noexcept {
            if (search != INVALID_HANDLE_VALUE)
                ::FindClose(search);
        });
        if (search == INVALID_HANDLE_VALUE && refused) {
            const DWORD error = GetLastError();
            if (error != ERROR_FILE_NOT_FOUND && error != ERROR_NO_MORE_FILES)
                refused(folder, "папку не удалось просмотреть: " + SystemErrorReason(error));
        }
        for (bool more = search != INVALID_HANDLE_VALUE; more; more = FindNextFileW(search, &entry)) {
            const String name = WideToString(entry.cFileName);
            if (name == "." || name == "..")
                continue;
            const bool folderEntry = (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) &&
                                     !(entry.dwFileAttributes & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM));
            // A folder named outside the code page cannot be opened by its
            // name here: it is told, not entered under a wrong name.
            if (folderEntry && StringToWide(name) != entry.cFileName) {
                if (subFolders && refused)
                    refused(prefix + name, "имя папки содержит знаки вне кодовой страницы Windows");
                continue;
            }
            names.push_back(name);
            if (folderEntry)
                dirs.push_back(name);
        }
    }
    if (subFolders)
        for (const String& dir : dirs)
            WalkFolder(prefix + dir, masks, true, visit, refused);
    std::vector<String> upper;
    upper.reserve(names.size());
    for (const String& name : names)
        upper.push_back(AnsiUpperCase(name));
    for (const String& mask : masks) {
        const std::size_t fixed = FixedPart(mask);
        for (std::size_t i = 0; i < names.size(); ++i)
            if (NameFitsMask(upper[i], mask, fixed))
                visit(folder, names[i]);
    }
}

// The masks upper-cased, in their order.
std::vector<String> UpperMasks(TStrings* masks)
{
    std::vector<String> upper;
    for (int m = 0; m < masks->Count(); ++m)
        upper.push_back(AnsiUpperCase(masks->Strings(m)));
    return upper;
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
                       [&](std::string_view e) { return SameName(name, e); });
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

// The names the handlers tell apart, each with a code (its place here plus
// one; 0 stands for every other name). The open elements are kept as
// codes: a start copies no name, and a text compares none.
constexpr std::size_t kMaxNames = 24;
struct NameTable {
    std::string_view Names[kMaxNames];
    std::size_t Count = 0;
};

constexpr NameTable kNames = [] {
    NameTable table{};
    const auto add = [&](std::string_view name) {
        if (name.empty())
            return;
        for (std::size_t i = 0; i < table.Count; ++i)
            if (table.Names[i] == name)
                return;
        if (table.Count == kMaxNames)
            throw "more names than kMaxNames";
        table.Names[table.Count++] = name;
    };
    // The statement elements first: their codes are 1 and 2.
    for (std::string_view name : kStatementElements)
        add(name);
    for (const SlotRow& row : kSlotRows) {
        add(row.Element);
        add(row.Parent);
    }
    return table;
}();

constexpr Byte CodeOf(std::string_view name)
{
    for (std::size_t i = 0; i < kNames.Count; ++i)
        if (kNames.Names[i] == name)
            return static_cast<Byte>(i + 1);
    return 0;
}

constexpr bool IsStatementCode(Byte code)
{
    return code >= 1 && code <= std::size(kStatementElements);
}

constexpr std::size_t kLongestName = [] {
    std::size_t longest = 0;
    for (std::size_t i = 0; i < kNames.Count; ++i)
        longest = std::max(longest, kNames.Names[i].size());
    return longest;
}();

// The codes of the names of each length, 0 after the last: a name is
// compared with the few of its length only.
struct CodesOfLength {
    Byte Codes[4];
};

constexpr auto kCodesByLength = [] {
    std::array<CodesOfLength, kLongestName + 1> byLength{};
    for (std::size_t i = 0; i < kNames.Count; ++i) {
        CodesOfLength& codes = byLength[kNames.Names[i].size()];
        std::size_t k = 0;
        while (codes.Codes[k] != 0)
            if (++k == std::size(codes.Codes))
                throw "more names of one length than CodesOfLength holds";
        codes.Codes[k] = static_cast<Byte>(i + 1);
    }
    return byLength;
}();

// The slots of an element's text by the element's code: the code its
// parent must have (0: any parent) and the slot, -1 after the last.
struct SlotOfParent {
    Byte Parent;
    signed char Slot;
};
struct SlotsOfCode {
    SlotOfParent Rows[2];
};

constexpr auto kSlotsByCode = [] {
    std::array<SlotsOfCode, kMaxNames + 1> byCode{};
    for (SlotsOfCode& slots : byCode)
        for (SlotOfParent& row : slots.Rows)
            row = {0, -1};
    for (const SlotRow& row : kSlotRows) {
        SlotsOfCode& slots = byCode[CodeOf(row.Element)];
        std::size_t k = 0;
        while (slots.Rows[k].Slot >= 0)
            if (++k == std::size(slots.Rows))
                throw "more slot rows of one element than SlotsOfCode holds";
        slots.Rows[k] = {row.Parent.empty() ? Byte{0} : CodeOf(row.Parent), static_cast<signed char>(row.Slot)};
    }
    return byCode;
}();

// The code of an element's name.
Byte NameCode(const String& name)
{
    if (name.size() > kLongestName)
        return 0;
    for (const Byte code : kCodesByLength[name.size()].Codes) {
        if (code == 0)
            break;
        if (SameBytes(name.data(), kNames.Names[code - 1].data(), name.size()))
            return code;
    }
    return 0;
}

// A text into a string that mostly has the room for it already (the slots
// keep theirs from one statement to the next): a short one is copied
// inline rather than by the runtime's copy.
void AssignText(String& to, const String& text)
{
    const std::size_t n = text.size();
    if (n > 32 || n > to.capacity()) {
        to = text;
        return;
    }
    to.resize(n);
    CopyShort(to.data(), text.data(), n);
}

constexpr int kStackPlaces = static_cast<int>(sizeof(TForm1::TagStack));

} // namespace

// The slot fields of a statement table, in slot order, for the handler
// they were taken from.
struct TForm1::TStatementPlaces {
    // A character field's place in the record image.
    struct Place {
        std::size_t Offset;
        std::size_t Width;
    };
    struct Table {
        const DBFObject* Handler;
        Integer FieldCount;
        Integer RecordLength;
        std::vector<TImageField> Fields;
        // Filled when the slot fields are character fields lying side by
        // side from the byte after the deletion flag to the record's end
        // (the working tables' layout): a statement then is the blanked
        // image with each slot's text copied into its place.
        std::vector<Place> Places;
    };
    std::vector<Table> Tables;

    const Table& Of(DBFObject* h)
    {
        for (const Table& t : Tables)
            if (t.Handler == h && t.FieldCount == h->FieldCount && t.RecordLength == h->RecordLength)
                return t;
        std::vector<TImageField> fields;
        std::vector<Place> places;
        const Integer count = std::min(h->FieldCount, static_cast<Integer>(sizeof(TForm1::Slots) / sizeof(String)));
        std::size_t end = 1;
        for (Integer n = 1; n <= count; ++n) {
            fields.emplace_back(h, n);
            const auto offset = static_cast<std::size_t>(h->FieldOffset(n));
            const auto width = static_cast<std::size_t>(h->FieldWidth(n));
            if (h->FieldTypeOf(n) == 'C' && offset == end)
                places.push_back({offset, width});
            end = offset + width;
        }
        if (places.size() != fields.size() || h->FieldCount != count || end != static_cast<std::size_t>(h->RecordLength))
            places.clear();
        Tables.push_back({h, h->FieldCount, h->RecordLength, std::move(fields), std::move(places)});
        return Tables.back();
    }
};

void TForm1::CollectRegNumbers(const String& folder, TStrings* masks, bool subFolders)
{
    RegNumFoldersLeftOut.clear();
    WalkFolder(
        folder, UpperMasks(masks), subFolders,
        [&](const String&, const String& name) {
            String number = Copy(name, kRegNomStart, kRegNomLength);
            // A name too short to hold a number gives none: an empty number
            // would become a mask that takes in every pack.
            if (number.empty())
                return;
            if (std::find(RegNoms.begin(), RegNoms.end(), number) == RegNoms.end())
                RegNoms.push_back(number);
        },
        [&](const String& refused, const String& reason) { RegNumFoldersLeftOut.push_back({refused, reason, false, true}); });
}

namespace {

// A mask may take in more than packs ("*"): only packs are read.
bool IsPackName(const String& name)
{
    return AnsiUpperCase(Copy(name, 1, 3)) == "KVT" && AnsiUpperCase(ExtractFileExt(name)) == ".XML";
}

} // namespace

void TForm1::ScanFolderForPacks(const String& folder, TStrings* masks, bool subFolders)
{
    // The packs are opened and read on a thread of their own, in the walk's
    // order, while the ones before are parsed here: the platform's reading
    // costs about as much as the parse. The reader stops and ends with the
    // scan, however the scan ends.
    // The walk runs on the reader's thread: the folders it could not list
    // are gathered there and noted here once it has ended.
    std::mutex refusedLock;
    std::vector<TUnreadPack> refusedFolders;
    TPackReader reader(
        [&, folder, upper = UpperMasks(masks), subFolders](const TPackReader::TVisit& visit) {
            WalkFolder(
                folder, upper, subFolders,
                [&](const String& dir, const String& name) {
                    if (IsPackName(name))
                        visit(dir, name);
                },
                [&](const String& refused, const String& reason) {
                    const std::lock_guard<std::mutex> hold(refusedLock);
                    refusedFolders.push_back({refused, reason});
                });
        },
        PackReadAhead);
    TPackReader::TPack pack;
    while (reader.Next(pack))
        ParsePackFile(pack);
    const std::lock_guard<std::mutex> hold(refusedLock);
    for (const TUnreadPack& refused : refusedFolders)
        LeaveFolderOut(refused.Path, refused.Reason);
}

// One pack, as the reader found (and mostly read) it in its turn.
void TForm1::ParsePackFile(const TPackReader::TPack& pack)
{
    StartPack(pack.Path());
    try {
        ZVXMLDocument->SetFileName(pack.Path());
        switch (pack.State()) {
        case TPackReader::TPackState::Read:
            ZVXMLDocument->ParseOnly(pack.Bytes(), pack.Size());
            break;
        case TPackReader::TPackState::Large:
            ZVXMLDocument->ParseOnly();
            break;
        case TPackReader::TPackState::Failed:
            if (pack.Failure())
                std::rethrow_exception(pack.Failure());
            LeavePackOut(pack.Path(), "не удалось открыть: " + SystemErrorReason(pack.OpenError()));
            break;
        case TPackReader::TPackState::NotAFile:
            LeavePackOut(pack.Path(), "не пачка: папка или устройство, а не файл");
            break;
        }
    } catch (...) {
        // A pack that cannot be read or parsed (or runs out of memory) is
        // skipped; what it delivered stays. A record it left half made in
        // a handler's image is blanked by the next append.
        LeavePackOut(pack.Path());
    }
}

namespace {

// The reason a pack is left out for, from the error being handled.
String FailureReason()
{
    try {
        throw;
    } catch (const EZVXMLDocError& e) {
        // The library's text is its own; the place it adds is the user's.
        const String& text = e.Message;
        const std::size_t place = text.find(" (");
        return "ошибка в разметке XML" + (place == String::npos ? ": " + text : text.substr(place));
    } catch (const EFOpenError&) {
        return "не удалось открыть";
    } catch (const std::bad_alloc&) {
        return "не хватило памяти";
    } catch (const Exception& e) {
        return e.Message;
    } catch (...) {
        return "неизвестная ошибка";
    }
}

} // namespace

// A pack a run could not read is skipped, as damaged packs always were,
// but noted: a run that left packs out must not look complete.
void TForm1::LeavePackOut(const String& path)
{
    LeavePackOut(path, FailureReason());
}

// A pack that failed part way has its statements before the failure in
// the run: it is told apart from one that gave nothing.
void TForm1::LeavePackOut(const String& path, const String& reason)
{
    UnreadPacks.push_back({path, reason, path == currentPack_ && packStatements_ > 0});
}

void TForm1::LeaveFolderOut(const String& path, const String& reason)
{
    // A folder both walks could not list is told once.
    for (const TUnreadPack& earlier : UnreadPacks)
        if (earlier.Folder && earlier.Path == path)
            return;
    UnreadPacks.push_back({path, reason, false, true});
}

void TForm1::NoteBadAmounts()
{
    for (int n = 0; n < 4; ++n) {
        const String& text = Slots[9 + n];
        try {
            DotTextToCurrency(text);
        } catch (const EConvertError&) {
            BadAmounts.push_back({currentPack_, Slots[0], Slots[5], n, text});
        }
    }
}

void TForm1::StartPack(const String& path)
{
    currentPack_ = path;
    packStatements_ = 0;
    ++FileCount;
    if (FileCount == 1 || FileCount % 10 == 0)
        Label2->SetCaption(path);
    Application->ProcessMessages();
    // What a damaged pack left open says nothing about the next one.
    ResetTagStack();
    // Tables opened again since the last pack have new places.
    statementPlaces_.reset();
}

void TForm1::ResetTagStack()
{
    TagDepth = 0;
    tagOverflow_ = 0;
}

void TForm1::ZVXMLDocumentParseStartElement(TObject*, const String& Name, TStrings*)
{
    // Deeper elements than the stack holds are only counted, so their ends
    // pop nothing that is still open above them.
    const Byte code = NameCode(Name);
    if (TagDepth < kStackPlaces && tagOverflow_ == 0)
        TagStack[TagDepth++] = code;
    else
        ++tagOverflow_;
    if (IsStatementCode(code))
        for (String& slot : Slots)
            slot.clear();
}

void TForm1::ZVXMLDocumentParseText(TObject*, const String& Text)
{
    // Inside an element deeper than the stack the names are unknown.
    if (TagDepth == 0 || tagOverflow_ > 0)
        return;
    const Byte parent = TagDepth >= 2 ? TagStack[TagDepth - 2] : Byte{0};
    for (const SlotOfParent& row : kSlotsByCode[TagStack[TagDepth - 1]].Rows) {
        if (row.Slot < 0)
            break;
        if (row.Parent != 0 && row.Parent != parent)
            continue;
        String& slot = Slots[row.Slot];
        if (row.Slot == 0) {
            // The 12th character becomes a blank; a shorter text ends with it.
            slot.assign(Text, 0, 11);
            slot += ' ';
            if (Text.size() > 12)
                slot.append(Text, 12);
        } else {
            AssignText(slot, Text);
        }
    }
}

void TForm1::ZVXMLDocumentParseEndElement(TObject*, const String& Name)
{
    if (tagOverflow_ > 0)
        --tagOverflow_;
    else if (TagDepth > 0)
        --TagDepth;
    if (!IsStatementElement(Name))
        return;
    const std::string_view kind = Slots[4];
    if (SameName(kind, "ИСХОДНАЯ")) {
        NoteBadAmounts();
        AppendStatementRecord(ishd);
    } else if (SameName(kind, "КОРРЕКТИРУЮЩАЯ")) {
        NoteBadAmounts();
        AppendStatementRecord(korr);
    } else if (SameName(kind, "ОТМЕНЯЮЩАЯ")) {
        for (int i = 9; i <= 12; ++i)
            Slots[i] = "0.00";
        AppendStatementRecord(korr);
    }
}

void TForm1::AppendStatementRecord(TPelmiraDataSet* table)
{
    // The statement is made in the handler's record image and appended
    // there: the data set's insert state, buffers and field events cost
    // more than the record itself. Nothing reads the table through the data
    // set before the merge moves its cursor again.
    table->CheckActive();
    DBFObject* h = table->Handler();
    if (!statementPlaces_)
        statementPlaces_ = std::make_shared<TStatementPlaces>();
    const TStatementPlaces::Table& places = statementPlaces_->Of(h);
    if (places.Places.empty()) {
        h->BlankRecord();
        for (std::size_t n = 0; n < places.Fields.size(); ++n)
            places.Fields[n].Put(Slots[n]);
    } else {
        // What BlankRecord and a Put for each field leave, made in one pass.
        Byte* image = h->CurrentBuffer;
        std::memset(image, ' ', static_cast<std::size_t>(h->RecordLength));
        for (std::size_t n = 0; n < places.Places.size(); ++n) {
            const String& text = Slots[n];
            const TStatementPlaces::Place& place = places.Places[n];
            CopyBytes(image + place.Offset, text.data(),
                      LengthBeforeNul(text.data(), std::min(text.size(), place.Width)));
        }
        std::fill(h->FieldChanged.begin(), h->FieldChanged.end(), Byte{1});
        h->RecordModified = true;
    }
    h->Append();
    table->HandlerMoved();
    ++packStatements_;
}

void TForm1::OpenAndZapTables()
{
    TPelmiraDataSet* current = nullptr;
    statementPlaces_.reset();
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
