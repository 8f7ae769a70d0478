// The merge of corrections into the initial statements, the sums per person
// and period, the overpayment report and the totals per employer and period.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <string_view>
#include <utility>
#include <vector>

#include "Unit1.h"
#include "Unit1Preview.h"
#include "RecordImage.h"
#include "classlib/controls/Dialogs.h"
#include "classlib/controls/Forms.h"
#include "classlib/controls/StdCtrls.h"
#include "classlib/core/Files.h"
#include "classlib/core/Format.h"
#include "classlib/core/Scoped.h"
#include "classlib/core/FormatSettings.h"
#include "classlib/core/WinApi.h"
#include "classlib/core/StringList.h"
#include "classlib/core/Strings.h"
#include "classlib/core/Variant.h"
#include "classlib/db/DBConsts.h"
#include "classlib/db/Fields.h"
#include "dbase/Pelmr6db.h"
#include "dbase/jq6_cnst.h"
#include "dbase/jq6_indx.h"

namespace {

// The amount fields in the order of the running sums.
const char* const kAmountFields[] = {"nachiss", "nachisn", "uplachs", "uplachn"};

// Ten-thousandths: exactly 0.99 more paid than accrued is no overpayment.
constexpr Int64 kOverpaymentLimit = 9900;

constexpr int kRegNomLength = 14;
constexpr int kYearLength = 4;
// The number's place in the merge's key of a person.
constexpr std::size_t kPersonNumberPlace = kRegNomLength + 1;

// Whole kopecks as digits with two decimals, written backwards to end;
// returns where they begin.
char* KopecksText(char* end, Int64 kopecks, char separator)
{
    const std::uint64_t magnitude = kopecks < 0 ? 0 - static_cast<std::uint64_t>(kopecks) : kopecks;
    char* p = end;
    *--p = static_cast<char>('0' + magnitude % 10);
    *--p = static_cast<char>('0' + magnitude / 10 % 10);
    *--p = separator;
    std::uint64_t whole = magnitude / 100;
    do {
        *--p = static_cast<char>('0' + whole % 10);
        whole /= 10;
    } while (whole > 0);
    if (kopecks < 0)
        *--p = '-';
    return p;
}

// An amount in whole kopecks as Format("%<width>.2f") writes it, without
// the general formatter; false for an amount with a part of a kopeck, which
// only the general formatter rounds.
bool AppendKopecks(String& text, const Currency& amount, int width)
{
    const Int64 raw = amount.Raw();
    if (raw % 100 != 0)
        return false;
    char digits[32];
    const char* p = KopecksText(std::end(digits), raw / 100, FormatSettings.DecimalSeparator);
    const auto length = static_cast<int>(std::end(digits) - p);
    if (length < width)
        text.append(static_cast<std::size_t>(width - length), ' ');
    text.append(p, static_cast<std::size_t>(length));
    return true;
}

} // namespace

namespace {

void AppendAmounts(String& text, int width, const Currency* sums, const char* separator)
{
    for (int i = 0; i < 4; ++i) {
        if (i > 0)
            text += separator;
        if (!AppendKopecks(text, sums[i], width))
            text += Format("%*.2f", width, sums[i]);
    }
}

} // namespace

String Amounts(int width, const Currency* sums, const char* separator)
{
    String text;
    AppendAmounts(text, width, sums, separator);
    return text;
}

namespace {

// The fields of the sums table, by name.
struct SumFields {
    explicit SumFields(TDataSet* table)
        : snils(table->FieldByName("snils")), fm(table->FieldByName("fm")), im(table->FieldByName("im")),
          ot(table->FieldByName("ot")), regnom(table->FieldByName("regnom")), otchkv(table->FieldByName("otchkv")),
          otchgod(table->FieldByName("otchgod"))
    {
        for (int n = 0; n < 4; ++n)
            amounts[n] = table->FieldByName(kAmountFields[n]);
    }
    TField *snils, *fm, *im, *ot, *regnom, *otchkv, *otchgod;
    TField* amounts[4];
};

String PadTo(const String& text, int length)
{
    String padded = Copy(text, 1, length);
    padded.resize(static_cast<std::size_t>(length), ' ');
    return padded;
}

void IncrementSaturated(Byte& counter)
{
    if (counter < 255)
        ++counter;
}

} // namespace

namespace {

// The amounts packs carry ("-123.45": a sign, up to 14 digits, up to four
// decimals), read without the general conversion's copy of the format
// settings; false for any other shape.
bool PlainAmountToRaw(std::string_view text, Int64& raw)
{
    const char* p = text.data();
    const char* const end = p + text.size();
    const bool negative = p != end && *p == '-';
    if (negative)
        ++p;
    Int64 value = 0;
    int digits = 0;
    for (; p != end && *p >= '0' && *p <= '9'; ++p, ++digits)
        value = value * 10 + (*p - '0');
    if (digits == 0 || digits > 14)
        return false;
    int decimals = 0;
    if (p != end && *p == '.') {
        for (++p; p != end && *p >= '0' && *p <= '9'; ++p, ++decimals)
            value = value * 10 + (*p - '0');
        if (decimals == 0 || decimals > 4)
            return false;
    }
    if (p != end)
        return false;
    for (; decimals < 4; ++decimals)
        value *= 10;
    raw = negative ? -value : value;
    return true;
}

} // namespace

Currency DotTextToCurrency(std::string_view text)
{
    if (text.empty())
        return Currency();
    if (Int64 raw = 0; PlainAmountToRaw(text, raw))
        return Currency::FromRaw(raw);
    // Packs write "." whatever the machine's separator is.
    String value(text);
    const auto dot = value.find('.');
    if (dot != String::npos)
        value[dot] = ',';
    TFormatSettings settings = FormatSettings;
    settings.DecimalSeparator = ',';
    settings.ThousandSeparator = ' ';
    return StrToCurr(value, settings);
}

namespace {

// The statement fields by name, as places in a statement table handler's image.
struct StatementImage {
    explicit StatementImage(JQO_dBaseFld* h)
        : snils(h, "snils"), fm(h, "fm"), im(h, "im"), ot(h, "ot"), typ(h, "typ"), regnom(h, "regnom"),
          kateg(h, "kateg"), otchkv(h, "otchkv"), otchgod(h, "otchgod"), otchkvkr(h, "otchkvkr"),
          otchgodkr(h, "otchgodkr"), amounts{{h, kAmountFields[0]}, {h, kAmountFields[1]}, {h, kAmountFields[2]},
                                             {h, kAmountFields[3]}}
    {
    }
    TImageField snils, fm, im, ot, typ, regnom, kateg, otchkv, otchgod, otchkvkr, otchgodkr;
    TImageField amounts[4];
};

// A number field of the sums table, written as PutNumberByNumber writes
// the amount's double: a sum in whole kopecks, in a text field of two
// decimals, is laid out here into the record image ("-1234.50", right
// aligned), as the handler's exact road lays it out; any other goes
// through the handler.
class AmountField {
public:
    AmountField(JQO_dBaseFld* table, const char* name)
        : table_(table), number_(table->FindField(name)),
          offset_(static_cast<std::size_t>(table->FieldOffset(number_))),
          width_(static_cast<std::size_t>(table->FieldWidth(number_)))
    {
        const char type = table->FieldTypeOf(number_);
        direct_ = (type == 'N' || type == 'F') && table->FieldDecimals(number_) == 2;
    }

    Integer Number() const { return number_; }

    void Put(const Currency& amount) const
    {
        const Int64 raw = amount.Raw();
        // Below this the handler's road also writes the exact digits.
        constexpr Int64 kExactLimit = 900000000000000;
        if (direct_ && raw % 100 == 0 && raw / 100 < kExactLimit && raw / 100 > -kExactLimit) {
            char digits[32];
            const char* p = KopecksText(std::end(digits), raw / 100, '.');
            const auto length = static_cast<std::size_t>(std::end(digits) - p);
            if (length <= width_) {
                Byte* place = table_->CurrentBuffer + offset_;
                std::memset(place, ' ', width_ - length);
                CopyShort(place + width_ - length, p, length);
                table_->FieldChanged[static_cast<std::size_t>(number_)] = 1;
                table_->RecordModified = true;
                return;
            }
        }
        table_->PutNumberByNumber(number_, amount.ToDouble());
    }

private:
    JQO_dBaseFld* table_;
    Integer number_;
    std::size_t offset_;
    std::size_t width_;
    bool direct_ = false;
};

// The sums table's fields in a handler's image; the amounts are numbers,
// written (AmountField) or read (AmountReader) as the data set's float
// fields write and read them.
template <class Amount>
struct SumsImage {
    explicit SumsImage(JQO_dBaseFld* h)
        : snils(h, "snils"), fm(h, "fm"), im(h, "im"), ot(h, "ot"), regnom(h, "regnom"), otchkv(h, "otchkv"),
          otchgod(h, "otchgod"), amounts{{h, kAmountFields[0]}, {h, kAmountFields[1]}, {h, kAmountFields[2]},
                                         {h, kAmountFields[3]}}
    {
    }
    TImageField snils, fm, im, ot, regnom, otchkv, otchgod;
    Amount amounts[4];
};

// The key of the tag "ID" of the initial statements for a correction:
// regnom+snils+kateg+otchgod+otchkv of a record holding the correction's
// number, person, category and corrected period. While the tag's key is
// that chain of character fields, it is their texts, each padded to its
// field's width, made here without the general road's values and
// expression; otherwise the general road makes it.
class CorrectionKey {
public:
    explicit CorrectionKey(JQO_dBHandler* ishd) : ishd_(ishd)
    {
        for (const char* name : {"regnom", "snils", "kateg", "otchgod", "otchkv"}) {
            const Integer n = ishd->FindField(name);
            characters_ = characters_ && ishd->FieldTypeOf(n) == 'C';
            widths_.push_back(static_cast<std::size_t>(ishd->FieldWidth(n)));
        }
    }

    const String& Of(const StatementImage& k)
    {
        if (!ishd_->CurrentTag)
            DatabaseError(jq6_cnst::SNoIndexForFind);
        if (ishd_->CurrentTag != tag_) {
            tag_ = ishd_->CurrentTag;
            String chain;
            for (char c : UpperCase(tag_->KeyExpression))
                if (c != ' ')
                    chain += c;
            plain_ = characters_ && chain == "REGNOM+SNILS+KATEG+OTCHGOD+OTCHKV";
        }
        const std::string_view texts[] = {k.regnom.Text(), k.snils.Text(), k.kateg.Text(), k.otchgodkr.Text(),
                                          k.otchkvkr.Text()};
        if (!plain_) {
            std::vector<Variant> values;
            for (std::string_view text : texts)
                values.emplace_back(String(text));
            key_ = ishd_->BuildSeekKey(VarArrayOf(values), static_cast<Integer>(values.size()) - 1,
                                       tag_->KeyExpression);
            return key_;
        }
        key_.clear();
        for (std::size_t n = 0; n < std::size(texts); ++n) {
            const std::size_t length = std::min(texts[n].size(), widths_[n]);
            key_.append(texts[n].data(), length).append(widths_[n] - length, ' ');
        }
        return key_;
    }

private:
    JQO_dBHandler* ishd_;
    std::vector<std::size_t> widths_;
    bool characters_ = true;
    const JQobjIndexTag* tag_ = nullptr;
    bool plain_ = false;
    String key_;
};

} // namespace

void TForm1::MergeCorrectionsAndTotal()
{
    ishd->SetIndexName("ID");
    temp1->SetIndexName("ID");
    // A table that did not open fails here with the data set's own error.
    for (TDataSet* table : {korr, ishd, temp1})
        table->CheckActive();
    // The loops below read, append and write records on the tables'
    // handlers, each record in the handler's own image: the data set's
    // buffers, states and field events would cost more than the records.
    // The tables are opened exclusively, so no lock is to be taken.
    DBFObject* const kh = korr->Handler();
    DBFObject* const ih = ishd->Handler();
    DBFObject* const th = temp1->Handler();
    const StatementImage k(kh), i(ih);
    const SumsImage<AmountField> t(th);
    // A correction without its initial statement is copied field by field.
    std::vector<std::pair<TImageField, TImageField>> copied;
    for (Integer n = 1; n <= std::min(ih->FieldCount, kh->FieldCount); ++n)
        copied.emplace_back(TImageField(ih, n), TImageField(kh, n));
    CorrectionKey correctionKey(ih);
    // The corrections seek the initial statements' tag all over: its pages
    // are kept for the whole loop (the file of a million statements is
    // some 12 MB), where the usual cache keeps the upper levels and reads
    // most leaves again. The walk below sets its own cache.
    constexpr std::size_t kSeekCachePages = 32768;
    std::vector<std::pair<JQobjIndexFile*, std::size_t>> usualPages;
    for (auto& file : ih->IndexFiles)
        if (file && file->CachePages < kSeekCachePages) {
            usualPages.emplace_back(file.get(), file->CachePages);
            file->CachePages = kSeekCachePages;
        }
    const auto restorePages = [&]() noexcept {
        for (const auto& [file, pages] : usualPages)
            file->CachePages = pages;
    };
    TScopeExit restoreOnError(restorePages);
    // A correction's initial statement is looked up in the tag alone where
    // the seek would pass over no record; its amounts are kept and written
    // below in record order, so that the statements are read near each other
    // rather than one system call each all over the table. The corrections
    // without one are appended in their turn, as a later correction may
    // find them.
    // Writes held back leave the tag as it was only where the amounts are
    // no part of its keys or its condition.
    const auto namesAmount = [](const String& expression) {
        const String upper = UpperCase(expression);
        return std::any_of(std::begin(kAmountFields), std::end(kAmountFields),
                           [&](const char* name) { return upper.find(UpperCase(name)) != String::npos; });
    };
    const JQobjIndexTag* tag = ih->CurrentTag;
    const bool tagAlone =
        tag && !namesAmount(tag->KeyExpression) && !namesAmount(tag->ForExpression) && ih->ShowsEveryRecord();
    struct Corrected {
        Integer Record;
        std::uint32_t Texts;
    };
    std::vector<Corrected> corrected;
    std::string amountTexts;
    for (kh->GotoRecord(grFirst); !kh->AtEOF && !kh->AtBOF; kh->GotoRecord(grNext)) {
        // Sought as the data set's SeekKeyValues seeks: neither exact nor soft.
        ih->ExactMatch = false;
        ih->SoftSeek = false;
        const String& key = correctionKey.Of(k);
        if (!tagAlone && ih->SeekKey(key)) {
            // A write may hide the statement from a later correction: each
            // is written in its turn.
            for (int n = 0; n < 4; ++n)
                i.amounts[n].CopyFrom(k.amounts[n]);
            ih->WriteRecordAt(ih->RecordNumber);
        } else if (const Integer record = tagAlone ? ih->SeekKeyRecord(key) : 0; record > 0) {
            corrected.push_back({record, static_cast<std::uint32_t>(amountTexts.size())});
            for (int n = 0; n < 4; ++n) {
                const std::string_view text = k.amounts[n].Text();
                const auto length = static_cast<std::uint16_t>(text.size()); // a field is narrower
                amountTexts.append(reinterpret_cast<const char*>(&length), sizeof length).append(text);
            }
        } else {
            ih->BlankRecord();
            for (const auto& [to, from] : copied)
                to.CopyFrom(from);
            ih->Append();
        }
    }
    if (!corrected.empty()) {
        // The last correction of a statement is the one that stays.
        std::stable_sort(corrected.begin(), corrected.end(),
                         [](const Corrected& a, const Corrected& b) { return a.Record < b.Record; });
        std::vector<Integer> records(corrected.size());
        std::transform(corrected.begin(), corrected.end(), records.begin(),
                       [](const Corrected& c) { return c.Record; });
        const Corrected* c = corrected.data();
        ih->SelectTag(String(), true); // record order: a move finds no entry in the tag
        ih->RewriteRecords(records, [&] {
            const char* text = amountTexts.data() + (c++)->Texts;
            for (int n = 0; n < 4; ++n) {
                std::uint16_t length;
                std::memcpy(&length, text, sizeof length);
                i.amounts[n].Put(std::string_view(text + sizeof length, length));
                text += sizeof length + length;
            }
        });
        ih->SelectTag("ID", false);
    }
    restoreOnError.Dismiss();
    restorePages();
    // temp1 starts empty and the walk in ID order meets each person's
    // statements together: a period not yet met for the person has no row
    // of its own, and the row a search finds for one met before is the one
    // appended for it, which is gone back to directly. So nothing is looked
    // up in temp1, and its tags are rebuilt once after the walk instead of
    // taking every row's keys. A period without a quarter makes the search
    // key shorter than the tag's keys, so that it finds the first row that
    // starts alike: from there on the search is made, on tags kept up to
    // date, but only for such a period met before (its row sorts first).
    // Not met, it gets a row of its own: the search would find the person's
    // first row of that year whatever its quarter and add the statement to
    // another quarter's sums.
    temp1->DeferIndexUpkeep(true);
    String person, thisPerson, period;
    struct PeriodRow {
        String Period;
        Integer Row;
    };
    std::vector<PeriodRow> periodsMet;
    // A new row starts from the blank record, laid out once on the first:
    // BlankRecord works out each field's empty value by its type again for
    // every row.
    std::vector<Byte> blankRow;
    for (ih->GotoRecord(grFirst); !ih->AtEOF && !ih->AtBOF; ih->GotoRecord(grNext)) {
        const bool initial = SameName(i.typ.Text(), "ИСХОДНАЯ");
        const std::string_view year = (initial ? i.otchgod : i.otchgodkr).Text();
        const std::string_view quarter = (initial ? i.otchkv : i.otchkvkr).Text();
        const std::string_view regnom = i.regnom.Text();
        const std::string_view snils = i.snils.Text();
        // The person is the number cut or padded to its place and the
        // insurance number, the period the year, "|" and the quarter; both
        // are made and compared in place, without the runtime's copies.
        const std::size_t numberPart = std::min(regnom.size(), kPersonNumberPlace);
        thisPerson.resize(kPersonNumberPlace + snils.size());
        CopyBytes(thisPerson.data(), regnom.data(), numberPart);
        std::memset(thisPerson.data() + numberPart, ' ', kPersonNumberPlace - numberPart);
        CopyBytes(thisPerson.data() + kPersonNumberPlace, snils.data(), snils.size());
        if (!SameName(thisPerson, person)) {
            person.swap(thisPerson);
            periodsMet.clear();
        }
        period.resize(year.size() + 1 + quarter.size());
        CopyBytes(period.data(), year.data(), year.size());
        period[year.size()] = '|';
        CopyBytes(period.data() + year.size() + 1, quarter.data(), quarter.size());
        const auto met = std::find_if(periodsMet.begin(), periodsMet.end(),
                                      [&](const PeriodRow& row) { return SameName(row.Period, period); });
        bool found = false;
        if (met != periodsMet.end()) {
            if (quarter.empty() && !th->CurrentTag) {
                temp1->HandlerMoved();
                temp1->SetIndexName("ID");
            }
            if (!th->CurrentTag) {
                th->GotoRecord(met->Row);
                found = true;
            } else {
                th->ExactMatch = false;
                th->SoftSeek = false;
                found = th->SeekKey(th->BuildSeekKey(
                    VarArrayOf({String(regnom), String(snils), String(year), String(quarter)}), 3,
                    th->CurrentTag->KeyExpression));
            }
        }
        // An amount that is no number stops the run, as the conversion
        // error always did, but the message names the amount, its field,
        // the person and the pack rather than the bare text.
        const auto amount = [&](int n) {
            const std::string_view text = i.amounts[n].Text();
            try {
                return DotTextToCurrency(text);
            } catch (const EConvertError&) {
                const String fio = String(i.fm.Text()) + " " + String(i.im.Text()) + " " + String(i.ot.Text());
                BadAmountError(n, text, snils, regnom, fio, String(year) + " г. " + String(quarter) + " кв.");
            }
        };
        // Amounts as the float fields take and give them.
        if (found) {
            for (int n = 0; n < 4; ++n) {
                const Currency sum = Currency(th->NumberByNumber(t.amounts[n].Number())) + amount(n);
                t.amounts[n].Put(sum);
            }
            th->WriteRecordAt(th->RecordNumber);
            continue;
        }
        if (blankRow.empty()) {
            th->BlankRecord();
            blankRow.assign(th->CurrentBuffer, th->CurrentBuffer + th->RecordLength);
        } else {
            CopyBytes(th->CurrentBuffer, blankRow.data(), blankRow.size());
            std::fill(th->FieldChanged.begin(), th->FieldChanged.end(), Byte{1});
            th->RecordModified = true;
        }
        t.snils.Put(snils);
        t.fm.CopyFrom(i.fm);
        t.im.CopyFrom(i.im);
        t.ot.CopyFrom(i.ot);
        t.regnom.Put(regnom);
        t.otchkv.Put(quarter);
        t.otchgod.Put(year);
        for (int n = 0; n < 4; ++n)
            t.amounts[n].Put(amount(n));
        th->Append();
        if (met == periodsMet.end())
            periodsMet.push_back({std::move(period), th->RecordNumber});
    }
    for (TPelmiraDataSet* table : {korr, ishd, temp1})
        table->HandlerMoved();
    // The statement tables are only closed after the report: what their
    // caches hold goes to the files now, and the rebuild of temp1's tags
    // and the report have their memory.
    ishd->ReleaseCaches();
    korr->ReleaseCaches();
    temp1->SetIndexName("ID");
}

void TForm1::BadAmountError(int field, std::string_view text, std::string_view snils, std::string_view regnom,
                            std::string_view fio, std::string_view period) const
{
    // Where the pack writes it.
    static const char* const kAmountElements[] = {
        "Начислено в СуммаВзносовНаСтраховую", "Начислено в СуммаВзносовНаНакопительную",
        "Уплачено в СуммаВзносовНаСтраховую", "Уплачено в СуммаВзносовНаНакопительную"};
    // The statement's amount came from the pack of the statement, or of a
    // correction that replaced it: the scan noted where each such text was.
    // The table keeps a field's width of a text, without trailing blanks.
    const auto same = [](const String& slot, std::string_view stored) {
        return std::string_view(slot).substr(0, stored.size()) == stored;
    };
    String pack;
    for (const TBadAmount& bad : BadAmounts)
        if (bad.Field == field && same(bad.Text, text) && same(bad.Snils, snils) && same(bad.RegNom, regnom))
            pack = bad.Pack;
    String message = "Сумма «" + String(text) + "» не является числом: поле " + kAmountFields[field] + " (" +
                     kAmountElements[field] + "), СНИЛС " + String(snils) + ", " + String(fio) + ", рег. № " +
                     String(regnom) + ", период " + String(period);
    if (!pack.empty())
        message += ", пачка " + pack;
    throw EReconciliationError(message + ".\r\nСверка остановлена: отчёт не построен, файлы " + kBadRegNumsFile +
                               " и " + kGoodRegNumsFile + " не записаны.");
}

namespace {

// A window that keeps UTF-16 is given a new empty buffer, so that the former
// report's goes now rather than when the next one is shown.
void EmptyMemo(TMemo* memo)
{
    if (memo->KeepsWideText())
        if (HLOCAL empty = LocalAlloc(LMEM_MOVEABLE | LMEM_ZEROINIT, sizeof(WCHAR))) {
            if (memo->TakeWideText(empty))
                return;
            LocalFree(empty);
        }
    memo->Lines()->Clear();
}

} // namespace

bool TForm1::HasOverpayment() const
{
    return (Sums[2] - Sums[0]).Raw() > kOverpaymentLimit || (Sums[3] - Sums[1]).Raw() > kOverpaymentLimit;
}

void TForm1::AddBadRegNumber(const String& regNom)
{
    if (BadNums->IndexOf(regNom) < 0)
        BadNums->Add(regNom);
}

void TForm1::FlushPersonLines()
{
    if (!CheckBox1->Checked() || (MarkCount > 0 && PersonLines->Count() > 0))
        OutLines->AddStrings(PersonLines);
}

namespace {

// A number field with decimals of the sums table (temp1's amounts are
// N(17,2)) read as the data set's float field for it reads it,
// Currency(NumberByNumber): an amount written as digits with up
// to four decimals ("-1234.50") is taken from the record image's text
// straight into ten-thousandths, any other text through the handler.
// Below 2^51 ten-thousandths the double the handler would parse turns
// back into the same number, so both roads give the same amount.
class AmountReader {
public:
    AmountReader(JQO_dBaseFld* table, const char* name)
        : table_(table), number_(table->FindField(name)),
          offset_(static_cast<std::size_t>(table->FieldOffset(number_))),
          width_(static_cast<std::size_t>(table->FieldWidth(number_)))
    {
        const char type = table->FieldTypeOf(number_);
        text_ = type == 'N' || type == 'F';
    }

    Currency Read() const
    {
        if (text_) {
            const char* text = reinterpret_cast<const char*>(table_->CurrentBuffer) + offset_;
            std::size_t end = width_, begin = 0;
            while (end > 0 && text[end - 1] == ' ')
                --end;
            while (begin < end && text[begin] == ' ')
                ++begin;
            constexpr Int64 kExactLimit = Int64{1} << 51;
            Int64 raw = 0;
            if (PlainAmountToRaw(std::string_view(text + begin, end - begin), raw) && raw < kExactLimit &&
                raw > -kExactLimit)
                return Currency::FromRaw(raw);
        }
        return Currency(table_->NumberByNumber(number_));
    }

private:
    JQO_dBaseFld* table_;
    Integer number_;
    std::size_t offset_;
    std::size_t width_;
    bool text_ = false;
};

} // namespace

void TForm1::BuildReconciliationReport()
{
    EmptyMemo(Memo1);
    PersonLines->Clear();
    OutLines->Clear();
    GoodNums->Clear();
    BadNums->Clear();
    String previousRegNom, previousPerson, previousPeriod;
    PeriodCount = 0;
    MarkCount = 0;
    std::fill(std::begin(Sums), std::end(Sums), Currency());
    auto placeGood = [&] {
        if (!previousRegNom.empty() && BadNums->IndexOf(previousRegNom) < 0)
            GoodNums->Add(previousRegNom);
    };
    temp1->CheckActive();
    // The walk reads the records on the table's handler, each in the
    // handler's own image, as the merge wrote them there (temp1 keeps its
    // texts untranslated): the data set's buffers and fields would cost
    // more than the records.
    DBFObject* const th = temp1->Handler();
    const SumsImage<AmountReader> t(th);
    // A person's periods are kept until the person ends, and the lines are
    // written only for a person whose lines go to the report (with "only
    // overpayments", a few in a hundred), straight into the report, and for
    // the last one, whose lines stay in PersonLines after the run. Keys and
    // texts live in buffers kept over the walk, so that a record costs no
    // allocation for them.
    struct PeriodRow {
        String Year, Quarter;
        Currency Amounts[4], Sums[4];
        bool Marked;
    };
    std::vector<PeriodRow> rows;
    std::size_t rowCount = 0;
    String names, person, period, line, lastBad;
    // Records without registration and insurance number come first and
    // make no person change (their key equals the empty one the walk
    // starts with): their period lines are written without a rule and a
    // header, and the empty number is marked like any other.
    bool personStarted = false, badMarked = false;
    const auto writePersonLines = [&](auto&& add) {
        if (personStarted) {
            line.assign(80, '-');
            add(line);
            add(names);
        }
        for (std::size_t r = 0; r < rowCount; ++r) {
            const PeriodRow& row = rows[r];
            // The first period's line carries its own mark; later ones are
            // followed by the totals so far, which carry it.
            line.assign("  ").append(row.Year).append(" г. ").append(row.Quarter).append(" кв. ");
            AppendAmounts(line, 10, row.Amounts, "; ");
            if (r > 0) {
                add(line);
                line.assign("         Итого: ");
                AppendAmounts(line, 10, row.Sums, "; ");
            }
            if (row.Marked)
                line += kOverpaymentMark;
            add(line);
        }
    };
    const bool onlyOverpayments = CheckBox1->Checked();
    auto endPerson = [&](bool last) {
        if (!personStarted && rowCount == 0)
            return;
        if (last) {
            PersonLines->Clear();
            writePersonLines([this](const String& text) { PersonLines->Add(text); });
            FlushPersonLines();
        } else if (!onlyOverpayments || MarkCount > 0) {
            writePersonLines([this](const String& text) { OutLines->Add(text); });
        }
    };
    TScopeExit moved([this] { temp1->HandlerMoved(); });
    for (th->GotoRecord(grFirst); !th->AtEOF && !th->AtBOF; th->GotoRecord(grNext)) {
        const std::string_view regnom = t.regnom.Text(), snils = t.snils.Text();
        const std::string_view year = t.otchgod.Text(), quarter = t.otchkv.Text();
        if (regnom != previousRegNom) {
            placeGood();
            previousRegNom.assign(regnom);
        }
        person.assign(regnom).append(snils);
        if (person != previousPerson) {
            endPerson(false);
            MarkCount = 0;
            PeriodCount = 0;
            rowCount = 0;
            std::fill(std::begin(Sums), std::end(Sums), Currency());
            names.assign("Рег.№ ").append(regnom).append(" СНИЛС: ").append(snils).append(" ФИО: ");
            names.append(t.fm.Text()).append(" ").append(t.im.Text()).append(" ").append(t.ot.Text());
            previousPerson.swap(person);
            personStarted = true;
        }
        period.assign(previousPerson).append(year).append(quarter);
        if (period == previousPeriod)
            continue;
        // The counters only tell the first period and a marked person apart:
        // they stop at their top instead of wrapping to zero.
        IncrementSaturated(PeriodCount);
        if (rowCount == rows.size())
            rows.emplace_back();
        PeriodRow& row = rows[rowCount++];
        row.Year.assign(year);
        row.Quarter.assign(quarter);
        for (int i = 0; i < 4; ++i) {
            row.Amounts[i] = t.amounts[i].Read();
            Sums[i] += row.Amounts[i];
            row.Sums[i] = Sums[i];
        }
        previousPeriod.swap(period);
        row.Marked = HasOverpayment();
        if (row.Marked) {
            // An employer's rows follow each other: its number is looked up
            // in the sorted list once, not for every marked period.
            if (!badMarked || regnom != lastBad) {
                AddBadRegNumber(previousRegNom);
                lastBad.assign(regnom);
                badMarked = true;
            }
            IncrementSaturated(MarkCount);
        }
    }
    moved.Dismiss();
    temp1->HandlerMoved();
    endPerson(true);
    placeGood();
    // Nothing more is read from temp1 in the run: its caches make room for
    // the memo's window, which takes the lines as its text from here on.
    temp1->ReleaseCaches();
    OutLines->ShowIn(Memo1);
    Button1->SetEnabled(OutLines->Count() > 0);
    Button3->SetEnabled(OutLines->Count() > 0);
    Button4->SetEnabled(temp1->RecordCount() > 0);
}

void TForm1::AppendTotalsPeriodLines(const String& previousKey, bool employerEnds, const Currency* periodSums,
                                     const Currency* employerSums)
{
    ItogiLines->Add("  " + Copy(previousKey, kRegNomLength + 1, kYearLength) + " " +
                    Copy(previousKey, kRegNomLength + kYearLength + 1, 1) + Amounts(20, periodSums, ""));
    if (employerEnds) {
        ItogiLines->Add("Итого:  " + Amounts(20, employerSums, ""));
        ItogiLines->Add("");
    }
}

void TForm1::BuildTotalsReport()
{
    delete ItogiLines;
    ItogiLines = new TStringList;
    String previousKey;
    Currency periodSums[4], employerSums[4];
    temp1->Open();
    {
        TScopeExit close([this] { temp1->Close(); });
        temp1->SetIndexName("rn_period");
        const SumFields t(temp1);
        for (temp1->First(); !temp1->Eof(); temp1->Next()) {
            // Cut at fixed places: a shorter number must not shift the year.
            const String regnom = t.regnom->AsString();
            const String key = PadTo(regnom, kRegNomLength) + PadTo(t.otchgod->AsString(), kYearLength) +
                               PadTo(t.otchkv->AsString(), 1);
            if (key != previousKey) {
                const bool newEmployer = Copy(key, 1, kRegNomLength) != Copy(previousKey, 1, kRegNomLength);
                if (!previousKey.empty())
                    AppendTotalsPeriodLines(previousKey, newEmployer, periodSums, employerSums);
                std::fill(std::begin(periodSums), std::end(periodSums), Currency());
                if (newEmployer) {
                    ItogiLines->Add(regnom);
                    std::fill(std::begin(employerSums), std::end(employerSums), Currency());
                }
                previousKey = key;
            }
            for (int i = 0; i < 4; ++i) {
                const Currency amount = t.amounts[i]->AsCurrency();
                periodSums[i] += amount;
                employerSums[i] += amount;
            }
        }
        // An empty table has no period to close.
        if (!previousKey.empty())
            AppendTotalsPeriodLines(previousKey, true, periodSums, employerSums);
    }
    // Told in Russian with the file and the reason, where the class
    // library's error names only the file; the preview is not shown.
    String reason;
    if (!WriteLinesFile(ItogiLines, kItogiFile, reason))
        throw EReconciliationError("Не удалось записать файл " + ExpandFileName(kItogiFile) + ": " + reason +
                                   ". Итоги не показаны.");
}

void TForm1::Button4Click(TObject*)
{
    // The totals read temp1, which a run going on is filling.
    if (running_)
        return;
    try {
        BuildTotalsReport();
        ShowLinesReport(qvbReport3, qvbUserDataSet2, ItogiLines);
    } catch (...) {
        Application->HandleException(this);
    }
    delete ItogiLines;
    ItogiLines = nullptr;
}
