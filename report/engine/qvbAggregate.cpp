/*
 * Keeps one total per aggregate call written in a text object and hands it back when that text is
 * evaluated. CollectPage walks the bands of a page, cuts the expressions out of their texts and
 * makes an item for the calls it finds, noting which band is counted and which band shows the
 * result. From then on Accumulate feeds records to the items by counted band, Lookup finds an item
 * by showing band and call, and ResetFor restarts the items of a showing band. OpenKeep and
 * CloseKeep come as a pair and hold records back from page-footer totals in between.
 */
#include "report/engine/qvbAggregate.h"
#include "classlib/core/WinApi.h"
#include "classlib/core/Conversions.h"
#include "classlib/core/Scoped.h"
#include "classlib/core/Strings.h"
#include "report/engine/qvbEngine.h"
#include "report/model/qvbMemo.h"
#include "report/model/qvbReport.h"
#include "report/model/qvbRes.h"
#include "report/model/qvbUtils.h"

namespace {
constexpr int MaxVColumn = 1000;

// A vertical column past the per-column arrays is the variant index error,
// worded from the report library's text table like the engine's other
// complaints.
[[noreturn]] void RaiseVColumnBounds()
{
    throw EVariantBadIndexError(GetText("SVarArrayBounds"));
}

bool SameExpression(const String& a, const String& b)
{
    return CompareStringA(LOCALE_USER_DEFAULT, NORM_IGNORECASE, a.data(), static_cast<int>(a.size()), b.data(),
                          static_cast<int>(b.size())) == CSTR_EQUAL;
}

bool IsDelimiter(char c)
{
    // The cast matters for letters above 127: as a signed char they would be negative, pass for
    // blanks and cut national-language names apart.
    return static_cast<unsigned char>(c) <= ' ' || String("!#$%&(*+,-./=[]^|").find(c) != String::npos;
}

int FlagsFromText(const String& text)
{
    if (Trim(text).empty())
        return 0;
    return StrToInt(Trim(text)); // a flags text that is no integer fails the run
}
} // namespace

// Item ----------------------------------------------------------------------------------------

void TqvbAggregateItem::Merge(Variant& into, int& count, const Variant& v) const
{
    // An average leaves nulls out of its divisor. The other functions count the record even when
    // its value is null, and COUNT depends on that, since Accumulate hands it a null for each
    // record. AVG over 4, null and 8 ends with the sum 12 and the count 2.
    if (!(Function == 1 && v.IsNull()))
        ++count;
    if (into.IsNull()) {
        into = v;
        return;
    }
    if (v.IsNull())
        return;
    switch (Function) {
    case 0:
    case 1: into = into + v; break;
    case 2:
        if (v < into)
            into = v;
        break;
    case 3:
        if (into < v)
            into = v;
        break;
    default: break;
    }
}

void TqvbAggregateItem::Accumulate()
{
    if (!CountedBand || !(CountedBand->Visible() || CountInvisible))
        return;
    report_->CurrentObjectName = MemoName;
    Variant v = Variant::Null();
    if (Function != 4) {
        v = report_->Calc(Expression);
        if (v.VarType() == varBoolean && v.AsBoolean())
            v = Variant(1);
    }
    // One of three stores takes the record: the slot of a vertical column, the held-back total, or
    // the main total. Only the last has its state saved for Retract.
    if (VColumn > 0) {
        if (VColumn > MaxVColumn)
            RaiseVColumnBounds();
        if (columnValues_.empty()) {
            columnValues_.assign(MaxVColumn + 1, Variant::Null());
            columnCounts_.assign(MaxVColumn + 1, 0);
        }
        Merge(columnValues_[VColumn], columnCounts_[VColumn], v);
    } else if (keeping_) {
        Merge(keptValue_, keptCount_, v);
    } else {
        lastCount_ = count_;
        lastValue_ = value_;
        Merge(value_, count_, v);
    }
}

void TqvbAggregateItem::Retract()
{
    // Takes back the last record merged into the main total. The saved state is one step deep:
    // call this before the next Accumulate or Restart; a second call in a row changes nothing
    // more.
    count_ = lastCount_;
    value_ = lastValue_;
}

void TqvbAggregateItem::Restart(bool force)
{
    // ResetFor comes here without force, so a running total that has begun keeps its value when
    // its showing band restarts. ResetAll forces the restart.
    if (RunningTotal && count_ != 0 && !force)
        return;
    count_ = 0;
    value_ = Variant::Null();
    columnValues_.clear();
    columnCounts_.clear();
}

void TqvbAggregateItem::OpenKeep()
{
    // Until CloseKeep the records go to the kept total, which Result does not read, so a page
    // footer shown meanwhile leaves them out. A repeated call while already keeping is ignored and
    // does not wipe what is kept.
    if (!OnPageFooter || keeping_)
        return;
    keeping_ = true;
    keptCount_ = 0;
    keptValue_ = Variant::Null();
}

void TqvbAggregateItem::CloseKeep()
{
    if (!OnPageFooter || !keeping_)
        return;
    keeping_ = false;
    // The main total may have been restarted since OpenKeep. Restart leaves the kept part alone,
    // so the held records now count towards the total begun anew: nothing in the main sum and a
    // kept sum of 5 from 2 records give 5 and 2.
    count_ += keptCount_;
    if (value_.IsNull())
        value_ = keptValue_;
    else if (!keptValue_.IsNull()) {
        // Partial results are joined by the function's own rule: the smaller minimum, the larger
        // maximum, otherwise the sum. AVG adds sums here because it divides only in Result.
        if (Function == 2) {
            if (keptValue_ < value_)
                value_ = keptValue_;
        } else if (Function == 3) {
            if (value_ < keptValue_)
                value_ = keptValue_;
        } else {
            value_ = value_ + keptValue_;
        }
    }
}

Variant TqvbAggregateItem::Result() const
{
    Variant value = value_;
    int count = count_;
    // Column 0 is outside the vertical columns: the whole row's value.
    if (!columnValues_.empty() && VColumn > 0) {
        if (VColumn > MaxVColumn)
            RaiseVColumnBounds();
        value = columnValues_[VColumn];
        count = columnCounts_[VColumn];
    }
    Variant result;
    switch (Function) {
    case 1: {
        // Texts have no mean: their sum is joined text. It shows as no value.
        const bool number = value.IsNumeric() || value.VarType() == varDate;
        // The division works on a copy, so the item can be read while records go on arriving. A
        // sum of 12 over 2 records gives 6.
        result = (!number || count == 0) ? Variant::Null() : Variant(value.AsDouble() / count);
        break;
    }
    case 4: result = Variant(count); break;
    default: result = value; break;
    }
    // An item without values shows 0, unlike the null of Lookup, which means that no item fits the
    // call.
    return result.IsNull() ? Variant(0) : result;
}

// List ----------------------------------------------------------------------------------------

int TqvbAggregateList::FunctionNumber(const String& name)
{
    String n = UpperCase(Trim(name));
    if (n == "SUM")
        return 0;
    if (n == "AVG")
        return 1;
    if (n == "MIN")
        return 2;
    if (n == "MAX")
        return 3;
    return 4;
}

std::vector<String> TqvbAggregateList::SplitAggregateArguments(const String& text, std::size_t open, std::size_t& close)
{
    // open is the index of the opening bracket; close comes back as the index of its partner, or
    // as the text's length when there is none. Commas split only at depth 1 and outside quotes:
    // SUM(IIF(a, b, c), Data1, 2) gives IIF(a, b, c), Data1 and 2.
    std::vector<String> args;
    String current;
    bool single = false, dbl = false;
    int depth = 1;
    std::size_t i = open + 1;
    for (; i < text.size(); ++i) {
        char c = text[i];
        if (c == '\'')
            single = !single;
        else if (c == '"' && !single)
            dbl = !dbl;
        if (!single && !dbl) {
            if (c == '(')
                ++depth;
            else if (c == ')' && --depth == 0)
                break;
            else if (c == ',' && depth == 1) {
                args.push_back(Trim(current));
                current.clear();
                continue;
            }
        }
        current += c;
    }
    args.push_back(Trim(current));
    // The script functions take at most three arguments; more are ignored.
    if (args.size() > 3)
        args.resize(3);
    if (args.size() == 1 && args[0].empty())
        args.clear();
    close = i;
    return args;
}

void TqvbAggregateList::AddItem(const String& callText, TqvbCustomMemoView* memo, TqvbBand* defaultBand)
{
    auto item = std::make_unique<TqvbAggregateItem>(report_);
    std::size_t open = callText.find('(');
    item->Function = FunctionNumber(callText.substr(0, open));
    std::size_t close = 0;
    std::vector<String> args = SplitAggregateArguments(callText, open, close);
    args.resize(3);
    String bandName, flags;
    if (item->Function != 4) {
        item->Expression = args[0];
        bandName = args[1];
        flags = args[2];
    } else {
        // COUNT has no expression, so its arguments move up by one: COUNT(Data1, 2) takes the band
        // from the first and the flags from the second.
        bandName = args[0];
        flags = args[1];
    }
    TqvbBand* band = nullptr;
    // Only a band prints records: another object named there would count
    // nothing and show 0 for ever, so the default band counts instead.
    if (!bandName.empty())
        band = dynamic_cast<TqvbBand*>(report_->FindObject(bandName));
    // The two bits are independent: 2 makes a running total, 3 one that also counts hidden
    // records. A bad flags text throws here, before the item joins the list.
    int f = FlagsFromText(flags);
    item->CountInvisible = (f & 1) != 0;
    item->RunningTotal = (f & 2) != 0;
    item->CountedBand = band ? band : defaultBand;
    item->ShowingBand = dynamic_cast<TqvbBand*>(memo->Parent());
    // A cell moved from a footer or the summary into a vertical band shows
    // its total where it prints: in the row of that band.
    if (item->ShowingBand && item->ShowingBand->Vertical() && engine_)
        if (TqvbBand* host = engine_->HostBand(memo);
            dynamic_cast<TqvbReportSummary*>(host) || dynamic_cast<TqvbPageFooter*>(host) ||
            dynamic_cast<TqvbFooter*>(host) || dynamic_cast<TqvbGroupFooter*>(host))
            item->ShowingBand = host;
    item->OnPageFooter = dynamic_cast<TqvbPageFooter*>(item->ShowingBand) != nullptr;
    item->CallText = Trim(callText);
    item->MemoName = memo->Name();
    item->Restart();
    items_.push_back(std::move(item));
}

void TqvbAggregateList::ScanExpression(const String& text, TqvbCustomMemoView* memo, TqvbBand* defaultBand, int depth)
{
    if (depth > 32)
        return; // a variable that names itself
    String e = Trim(text);
    int v = report_->Variables()->IndexOf(e);
    if (v >= 0) {
        Variant value = report_->Variables()->Items(v)->Value();
        ScanExpression(value.IsNull() ? String() : value.AsString(), memo, defaultBand, depth + 1);
        return;
    }
    TqvbDataSet* ds;
    String field;
    report_->SplitDataSetField(e, ds, field);
    if (ds && !field.empty())
        return;
    std::size_t i = 0;
    while (i < e.size()) {
        char c = e[i];
        // This set and the bracket branch together cover what IsDelimiter stops at. Keep them in
        // step: a delimiter that reached the last branch would give an empty name, and i would not
        // move on.
        if (static_cast<unsigned char>(c) <= ' ' || (c >= '0' && c <= '9') || String("!#$%&*+,-./=[]^|").find(c) != String::npos) {
            ++i;
        } else if (c == '\'' || c == '"') {
            std::size_t end = e.find(c, i + 1);
            i = end == String::npos ? e.size() : end + 1;
        } else if (c == '(' || c == '<') {
            char closeCh = c == '(' ? ')' : '>';
            int level = 0;
            std::size_t j = i;
            for (; j < e.size(); ++j) {
                if (e[j] == c)
                    ++level;
                else if (e[j] == closeCh && --level == 0)
                    break;
            }
            if (j >= e.size()) {
                ++i;
                continue;
            }
            ScanExpression(e.substr(i + 1, j - i - 1), memo, defaultBand, depth + 1);
            i = j + 1;
        } else {
            std::size_t start = i;
            while (i < e.size() && !IsDelimiter(e[i]))
                ++i;
            String ident = e.substr(start, i - start);
            String upper = UpperCase(ident);
            bool aggregate = upper == "SUM" || upper == "MIN" || upper == "MAX" || upper == "AVG" || upper == "COUNT";
            if (aggregate && i < e.size() && e[i] == '(') {
                std::size_t close = 0;
                SplitAggregateArguments(e, i, close);
                // The item gets the whole call from its name to the closing bracket. The arguments
                // are not scanned again, as i jumps behind the call, so a call nested in another
                // makes no item. When the bracket is never closed, close is the text's length and
                // the cut runs to the last character.
                AddItem(e.substr(start, std::min(close, e.size() - 1) - start + 1), memo, defaultBand);
                i = close + 1;
            } else if (!aggregate) {
                int var = report_->Variables()->IndexOf(ident);
                if (var >= 0) {
                    Variant value = report_->Variables()->Items(var)->Value();
                    ScanExpression(value.IsNull() ? String() : value.AsString(), memo, defaultBand, depth + 1);
                }
            }
        }
    }
}

void TqvbAggregateList::CollectMemo(TqvbCustomMemoView* memo, TqvbBand* defaultBand)
{
    if (!memo->AllowExpressions())
        return;
    String text = WideToString(memo->GetText());
    String delims = memo->ExpressionDelimiters();
    std::size_t comma = delims.find(',');
    String open = delims.substr(0, comma);
    String close = comma == String::npos ? String() : delims.substr(comma + 1);
    if (open.empty() || close.empty())
        return;
    // The expressions are found as the text object finds them when it
    // evaluates: nested delimiters and quoted texts belong to the
    // expression, and one never closed runs to the end of the text.
    const int length = static_cast<int>(text.size());
    std::size_t from = 0;
    while ((from = text.find(open, from)) != String::npos) {
        String expression;
        int start = static_cast<int>(from) + 1, end = start;
        ScanBracketedExpression(text, open, close, expression, end, start);
        ScanExpression(expression, memo, defaultBand, 0);
        if (end >= length)
            break;
        from = static_cast<std::size_t>(end);
    }
}

void TqvbAggregateList::CollectChain(TqvbBand* band, TqvbBand* defaultBand)
{
    for (; band; band = band->Child())
        for (TqvbComponent* c : band->GetChildList())
            if (auto* memo = dynamic_cast<TqvbCustomMemoView*>(c))
                CollectMemo(memo, defaultBand);
}

void TqvbAggregateList::CollectPage(TqvbReportPage* page, TqvbEngine* engine)
{
    engine_ = engine;
    // AddItem asks this engine where moved cells came from. The pointer is dropped on the way out,
    // also when a bad flags text throws.
    TScopeExit done([this] { engine_ = nullptr; });
    // Each data band is the default counted band for its own footer and for the footers of its
    // groups. Its detail bands are then walked in the same way, each as the default for its own.
    std::function<void(TqvbBand*)> walk = [&](TqvbBand* d) {
        const TqvbBandLinks& links = engine->Links(d);
        CollectChain(links.FooterBand, d);
        if (links.GroupBand)
            for (TqvbBand* h : engine->Links(links.GroupBand).DetailBands)
                CollectChain(engine->Links(h).FooterBand, d);
        if (d->Vertical()) {
            CollectChain(d, d);
            // The column of row labels of a cross-tab is a vertical header:
            // the footer's label cell there may show a total of the footer.
            CollectChain(links.HeaderBand, d);
            if (links.GroupBand)
                for (TqvbBand* h : engine->Links(links.GroupBand).DetailBands)
                    CollectChain(h, d);
        }
        for (TqvbBand* detail : links.DetailBands)
            walk(detail);
    };
    const TqvbBandLinks& pageLinks = engine->Links(page);
    for (TqvbBand* d : pageLinks.DetailBands)
        walk(d);
    for (TqvbBand* d : pageLinks.TopVerticalBands)
        walk(d);
    // Page footers, column footers and the summary belong to no data band, so their calls count
    // the page's first one unless they name another. On a page without detail bands they get no
    // items.
    if (!pageLinks.DetailBands.empty()) {
        TqvbBand* first = pageLinks.DetailBands.front();
        CollectChain(FindPageBand(page, TqvbPageFooter::StaticClass()), first);
        CollectChain(FindPageBand(page, TqvbColumnFooter::StaticClass()), first);
        CollectChain(FindPageBand(page, TqvbReportSummary::StaticClass()), first);
    }
}

void TqvbAggregateList::Accumulate(TqvbBand* band, int vColumn)
{
    for (auto& item : items_)
        if (item->CountedBand == band) {
            item->VColumn = vColumn;
            item->Accumulate();
        }
}

void TqvbAggregateList::Retract(TqvbBand* band)
{
    for (auto& item : items_)
        if (item->CountedBand == band)
            item->Retract();
}

void TqvbAggregateList::ResetFor(TqvbBand* band)
{
    for (auto& item : items_)
        if (item->ShowingBand == band)
            item->Restart();
}

void TqvbAggregateList::OpenKeep()
{
    for (auto& item : items_)
        item->OpenKeep();
}

void TqvbAggregateList::CloseKeep()
{
    for (auto& item : items_)
        item->CloseKeep();
}

void TqvbAggregateList::ResetAll()
{
    // Running totals too: each pass counts its records from the start.
    for (auto& item : items_)
        item->Restart(true);
}

Variant TqvbAggregateList::Lookup(TqvbBand* showingBand, int vColumn, const String& functionName,
                                  const String& expression, TqvbBand* band, int flags)
{
    int function = FunctionNumber(functionName);
    String expr = Trim(expression);
    // The first fitting item wins. Items of the same call that count the same band are fed alike,
    // so the first can speak for the others. A null band accepts any counted band, while both
    // flags have to agree: flags 0 does not find a running total.
    for (auto& item : items_) {
        if (item->ShowingBand != showingBand || item->Function != function)
            continue;
        if (!SameExpression(item->Expression, expr))
            continue;
        if (band && item->CountedBand != band)
            continue;
        if (item->CountInvisible != ((flags & 1) != 0) || item->RunningTotal != ((flags & 2) != 0))
            continue;
        item->VColumn = vColumn;
        return item->Result();
    }
    return Variant::Null();
}
