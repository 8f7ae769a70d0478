#pragma once
// Totals shown by text objects of footers, page and column footers and the
// report summary: one accumulator per SUM, AVG, MIN, MAX or COUNT call
// found in their text, fed by the records of the counted data band and
// restarted by the band that shows the total.
#include <memory>
#include <vector>
#include "classlib/core/Variant.h"
#include "report/model/qvbBands.h"

class TqvbReport;
class TqvbEngine;
class TqvbCustomMemoView;

class TqvbAggregateItem : public TObject {
public:
    explicit TqvbAggregateItem(TqvbReport* report) : report_(report) {}

    int Function = 0; // 0 SUM, 1 AVG, 2 MIN, 3 MAX, 4 COUNT
    TqvbBand* CountedBand = nullptr;
    bool CountInvisible = false;
    bool RunningTotal = false;
    String Expression;
    bool OnPageFooter = false;
    String MemoName, CallText;
    TqvbBand* ShowingBand = nullptr;
    int VColumn = 0;

    void Accumulate();
    void Retract();
    // A running total restarts only while it has counted nothing, unless forced.
    void Restart(bool force = false);
    void OpenKeep();
    void CloseKeep();
    Variant Result() const;

private:
    void Merge(Variant& into, int& count, const Variant& v) const;

    TqvbReport* report_;
    int count_ = 0, lastCount_ = 0, keptCount_ = 0;
    Variant value_ = Variant::Null(), lastValue_ = Variant::Null(), keptValue_ = Variant::Null();
    bool keeping_ = false;
    // Per vertical column (1 to 1000), made on first use.
    std::vector<Variant> columnValues_;
    std::vector<int> columnCounts_;
};

class TqvbAggregateList : public TObject {
public:
    explicit TqvbAggregateList(TqvbReport* report) : report_(report) {}

    void Clear() { items_.clear(); }
    int Count() const { return static_cast<int>(items_.size()); }
    TqvbAggregateItem* Items(int index) const { return items_.at(index).get(); }
    void CollectPage(TqvbReportPage* page, TqvbEngine* engine);
    void Accumulate(TqvbBand* band, int vColumn);
    void Retract(TqvbBand* band);
    void ResetFor(TqvbBand* band);
    void OpenKeep();
    void CloseKeep();
    void ResetAll();
    Variant Lookup(TqvbBand* showingBand, int vColumn, const String& functionName, const String& expression,
                   TqvbBand* band, int flags);

    // The text of one call split into its (at most three) trimmed arguments.
    static std::vector<String> SplitAggregateArguments(const String& text, std::size_t open, std::size_t& close);
    static int FunctionNumber(const String& name);

private:
    void CollectChain(TqvbBand* band, TqvbBand* defaultBand);
    void CollectMemo(TqvbCustomMemoView* memo, TqvbBand* defaultBand);
    void ScanExpression(const String& text, TqvbCustomMemoView* memo, TqvbBand* defaultBand, int depth);
    void AddItem(const String& callText, TqvbCustomMemoView* memo, TqvbBand* defaultBand);

    TqvbReport* report_;
    // The engine whose page is being collected (it knows where cells came from).
    TqvbEngine* engine_ = nullptr;
    std::vector<std::unique_ptr<TqvbAggregateItem>> items_;
};
