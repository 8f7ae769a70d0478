#include "report/model/qvbMemo.h"

#include <cmath>

#include "classlib/core/Conversions.h"
#include "classlib/core/DateTime.h"
#include "classlib/core/Format.h"
#include "classlib/core/FormatSettings.h"
#include "classlib/core/Strings.h"
#include "classlib/core/WinApi.h"
#include "classlib/graphics/Canvas.h"
#include "report/model/qvbDataSet.h"
#include "report/model/qvbOptions.h"
#include "report/model/qvbRes.h"
#include "report/model/qvbReport.h"
#include "report/model/qvbUtils.h"
#include "report/model/qvbVariables.h"
#include "report/model/qvbXML.h"

namespace {
int Round(Extended x) { return static_cast<int>(std::nearbyint(x)); }

// A data field is read in the locale of the font's character set; the
// thread's own locale comes back whatever happens.
class TThreadLocaleSwitch {
public:
    explicit TThreadLocaleSwitch(int charset) : saved_(GetThreadLocale()), switched_(charset != DEFAULT_CHARSET)
    {
        if (switched_)
            SetThreadLocale(CharsetToLocale(charset));
    }
    ~TThreadLocaleSwitch()
    {
        if (switched_)
            SetThreadLocale(saved_);
    }
    TThreadLocaleSwitch(const TThreadLocaleSwitch&) = delete;
    TThreadLocaleSwitch& operator=(const TThreadLocaleSwitch&) = delete;

private:
    LCID saved_;
    bool switched_;
};

// Replaces the first occurrence of an ASCII pattern, letter case ignored.
void ReplaceFirstNoCase(WideString& s, const WideString& pattern, const WideString& by)
{
    auto up = [](wchar_t c) { return c >= L'a' && c <= L'z' ? static_cast<wchar_t>(c - 32) : c; };
    for (std::size_t i = 0; i + pattern.size() <= s.size(); ++i) {
        std::size_t k = 0;
        while (k < pattern.size() && up(s[i + k]) == up(pattern[k]))
            ++k;
        if (k == pattern.size()) {
            s.replace(i, pattern.size(), by);
            return;
        }
    }
}
// What HideZeros hides: a value that is not text and equals the number 0
// (a zero number, False, a zero date, an empty value). Null, objects and
// arrays never equal a number.
bool IsHiddenZero(const Variant& v)
{
    const TVarType t = v.VarType();
    if (v.IsString() || v.IsNull() || v.IsObject() || v.IsArray() || t == varDispatch || t == varUnknown ||
        t == varError)
        return false;
    return v == Variant(0);
}

} // namespace

TqvbCustomMemoView::TqvbCustomMemoView(TComponent* owner)
    : TqvbStretcheable(owner), displayFormat_(new TqvbFormat()), highlight_(new TqvbHighlight()),
      memo_(new TqvbWideStringList())
{
    SetWriteAllAttributes(false);
    SetParentFont(true);
}

TqvbCustomMemoView::~TqvbCustomMemoView()
{
    delete displayFormat_;
    delete highlight_;
    delete memo_;
}

void TqvbCustomMemoView::SetFlowTo(TqvbCustomMemoView* value)
{
    if (value != this)
        Relink(flowTo_, value);
}

void TqvbCustomMemoView::Notification(TComponent* component, TOperation operation)
{
    TqvbStretcheable::Notification(component, operation);
    if (operation == opRemove && component == flowTo_)
        flowTo_ = nullptr;
}

WideString TqvbCustomMemoView::GetText() const { return memo_->Text(); }

void TqvbCustomMemoView::SetText(const WideString& value) { memo_->SetText(value); }

bool TqvbCustomMemoView::IsHighlightStored() const { return !Trim(highlight_->Condition()).empty(); }

void TqvbCustomMemoView::SetStyle(const String& value)
{
    style_ = value;
    TqvbReport* report = GetReport();
    if (report && !value.empty())
        if (TqvbStyleItem* item = report->Styles()->Find(value))
            ApplyStyleItem(item);
}

void TqvbCustomMemoView::ApplyStyleItem(TqvbStyleItem* item)
{
    if (!item)
        return;
    SetColor(item->Color());
    SetFont(item->Font());
    Frame()->Assign(item->Frame());
}

// Expressions ------------------------------------------------------------------

WideString TqvbCustomMemoView::ValueToText(const Variant& value) const
{
    if (value.IsNull() || value.IsEmpty())
        return WideString();
    if (Font()->Charset() == DEFAULT_CHARSET)
        return value.AsWideString();
    return AnsiToWideCP(value.AsString(), Font()->Charset(), 0);
}

void TqvbCustomMemoView::FormatValue(const Variant& value, TqvbFormat* format, WideString& result)
{
    result.clear();
    if (value.IsNull())
        return;
    try {
        const String& f = format->FormatStr();
        switch (format->Kind()) {
        case fkNumeric: {
            String text;
            if (f.find('#') != String::npos)
                text = FormatFloat(f, value.AsDouble());
            else if (f.find('d') != String::npos || f.find('u') != String::npos)
                text = Format(f, static_cast<int>(value.AsInteger()));
            else
                text = Format(f, value.AsDouble());
            const String& sep = format->DecimalSeparator();
            char sys = FormatSettings.DecimalSeparator;
            if (sep.size() == 1 && sep[0] != sys)
                for (char& c : text)
                    if (c == sys)
                        c = sep[0];
            result = AnsiToWideCP(text, DEFAULT_CHARSET, 0);
            return;
        }
        case fkDateTime: {
            String text;
            DateTimeToString(text, f, value.AsDate());
            result = AnsiToWideCP(text, DEFAULT_CHARSET, 0);
            return;
        }
        case fkBoolean: {
            std::size_t comma = f.find(',');
            String yes = f.substr(0, comma);
            String no = comma == String::npos ? String() : f.substr(comma + 1);
            bool isTrue = false;
            try {
                isTrue = value == Variant(true);
            } catch (const Exception&) {
            }
            result = AnsiToWideCP(isTrue ? yes : no, DEFAULT_CHARSET, 0);
            return;
        }
        case fkText: break;
        }
    } catch (const Exception&) {
        // A value the format does not fit is shown as plain text.
    }
    result = ValueToText(value);
}

void TqvbCustomMemoView::EvaluateExpression(const WideString& expression, WideString& result)
{
    WideString expr = expression;
    TqvbFormat suffix;
    bool hasSuffix = false;
    std::size_t hash = expr.find(L" #");
    if (hash != WideString::npos) {
        WideString spec = expr.substr(hash + 2);
        if (spec.find(L')') == WideString::npos) {
            expr = expr.substr(0, hash);
            hasSuffix = true;
            String s = WideToAnsiCP(spec, DEFAULT_CHARSET, 0);
            char kind = s.empty() ? '\0' : s[0];
            String fmt = s.empty() ? String() : s.substr(1, 255);
            switch (kind) {
            case 'N':
            case 'n': {
                suffix.SetKind(fkNumeric);
                for (char& c : fmt)
                    if (c == ',' || c == '-' || c == '.') {
                        suffix.SetDecimalSeparator(String(1, c));
                        c = '.';
                    }
                break;
            }
            case 'D':
            case 'd':
            case 'T':
            case 't': suffix.SetKind(fkDateTime); break;
            case 'B':
            case 'b': suffix.SetKind(fkBoolean); break;
            default: break;
            }
            suffix.SetFormatStr(fmt);
        }
    }
    // Blanks around the name are allowed, as around any bracketed name:
    // "[ TOTALPAGES# ]" is the placeholder too, not an unknown expression.
    String upper = UpperCase(Trim(WideToAnsiCP(expr, DEFAULT_CHARSET, 0)));
    if (upper == "TOTALPAGES#") {
        value_ = Variant(String("[TotalPages#]"));
    } else if (upper == "COPYNAME#") {
        value_ = Variant(String("[CopyName#]"));
    } else {
        String narrow = WideToAnsiCP(expr, Font()->Charset(), 0);
        TqvbReport* report = GetReport();
        value_ = report ? report->Calc(narrow) : Variant::Null();
    }
    if (hideZeros_ && IsHiddenZero(value_)) {
        result.clear();
        return;
    }
    FormatValue(value_, hasSuffix ? &suffix : displayFormat_, result);
}

void TqvbCustomMemoView::ExpandText()
{
    String delims = expressionDelimiters_;
    std::size_t comma = delims.find(',');
    WideString open = AnsiToWideCP(delims.substr(0, comma), DEFAULT_CHARSET, 0);
    WideString close =
        comma == String::npos ? WideString() : AnsiToWideCP(delims.substr(comma + 1, 255), DEFAULT_CHARSET, 0);
    if (open.empty())
        return;
    WideString text = GetText();
    if (text.find(open) == WideString::npos)
        return;
    // The expanded text is built as the scan goes: the text between
    // expressions, then each value. A value is never scanned again, so the
    // scan goes on in the design text just after its expression; rebuilding
    // the whole text for every expression made a memo of many expressions
    // take time with their square.
    WideString expanded;
    std::size_t copied = 0; // the design text before this index is in expanded
    const int length = static_cast<int>(text.size());
    int pos = 1;
    while (pos <= length) {
        if (text.compare(static_cast<std::size_t>(pos - 1), open.size(), open) != 0) {
            ++pos;
            continue;
        }
        WideString expr, value;
        int start = pos, end = pos;
        ScanBracketedExpression(text, open, close, expr, end, start);
        EvaluateExpression(expr, value);
        expanded.append(text, copied, static_cast<std::size_t>(start - 1) - copied);
        expanded += value;
        copied = std::min<std::size_t>(static_cast<std::size_t>(end), text.size());
        pos = end + 1;
    }
    expanded.append(text, copied, WideString::npos);
    // The expanded text replaces the lines; a text that ended in a line
    // break keeps it.
    SetText(expanded);
}

void TqvbCustomMemoView::FillTwoPassTags(WideString& text) const
{
    if (!allowExpressions_)
        return;
    // The placeholders EvaluateExpression leaves for values known only once
    // the report is finished; the first of each is filled.
    ReplaceFirstNoCase(text, L"[TOTALPAGES#]", std::to_wstring(TotalPages));
    Variant copyName = qvbGlobalVariables()->GetVariable("CopyName" + IntToStr(CopyNo));
    ReplaceFirstNoCase(text, L"[COPYNAME#]", copyName.IsNull() ? WideString() : copyName.AsWideString());
}

// Output ---------------------------------------------------------------------------

void TqvbCustomMemoView::PrepareForPrint()
{
    TqvbStretcheable::PrepareForPrint();
    prepared_ = true;
    if (!HasDataBinding())
        savedText_ = flowedBeforePrepare_ ? designTextBeforeFlow_ : GetText();
    savedParaBreaks_[0] = flowedBeforePrepare_ ? designParaBreaksBeforeFlow_[0] : firstParaBreak_;
    savedParaBreaks_[1] = flowedBeforePrepare_ ? designParaBreaksBeforeFlow_[1] : lastParaBreak_;
}

void TqvbCustomMemoView::RestoreAfterPrint()
{
    TqvbStretcheable::RestoreAfterPrint();
    if (!HasDataBinding())
        SetText(savedText_);
    if (flowChangedAllow_)
        allowExpressions_ = allowBeforeFlow_;
    firstParaBreak_ = savedParaBreaks_[0];
    lastParaBreak_ = savedParaBreaks_[1];
    prepared_ = flowedBeforePrepare_ = flowChangedAllow_ = false;
    designTextBeforeFlow_.clear();
}

void TqvbCustomMemoView::EndFlow()
{
    if (prepared_)
        return; // its RestoreAfterPrint is still to come
    if (flowedBeforePrepare_) {
        SetText(designTextBeforeFlow_);
        firstParaBreak_ = designParaBreaksBeforeFlow_[0];
        lastParaBreak_ = designParaBreaksBeforeFlow_[1];
    }
    if (flowChangedAllow_)
        allowExpressions_ = allowBeforeFlow_;
    flowedBeforePrepare_ = flowChangedAllow_ = false;
    designTextBeforeFlow_.clear();
}

void TqvbCustomMemoView::ReceiveFlow(const WideString& text, bool insideParagraph)
{
    // Written into before its own PrepareForPrint: what it saves then must
    // still be the design text and flags.
    if (!prepared_ && !flowedBeforePrepare_) {
        designTextBeforeFlow_ = GetText();
        designParaBreaksBeforeFlow_[0] = firstParaBreak_;
        designParaBreaksBeforeFlow_[1] = lastParaBreak_;
        flowedBeforePrepare_ = true;
    }
    if (!flowChangedAllow_) {
        allowBeforeFlow_ = allowExpressions_;
        flowChangedAllow_ = true;
    }
    SetText(text);
    firstParaBreak_ = insideParagraph;
    allowExpressions_ = false; // the text is expanded already
}

namespace {
// A text as a layout hands on what does not fit: a blank for an empty line
// and CR LF after every line. A split lays out only the lines a part may
// take and carries the rest as it was; the rest handed to another object
// takes this form all the same.
WideString InLaidOutForm(const WideString& text)
{
    TqvbWideStringList lines;
    lines.SetText(text);
    WideString result;
    result.reserve(text.size() + 2);
    for (int i = 0; i < lines.Count(); ++i) {
        const WideString& line = lines.Strings(i);
        result += line.empty() ? WideString(L" ") : line;
        result += L"\r\n";
    }
    return result;
}
} // namespace

void TqvbCustomMemoView::FetchData()
{
    TqvbStretcheable::FetchData();
    TqvbReport* report = GetReport();
    if (HasDataBinding()) {
        const int charset = Font()->Charset();
        TThreadLocaleSwitch locale(charset);
        TqvbDataSet* ds = DataSet();
        if (ds->IsBlobField(DataField())) {
            ds->CopyBlobTo(DataField(), memo_);
        } else {
            value_ = ds->GetValue(DataField());
            WideString text;
            if (displayFormat_->Kind() != fkText) {
                FormatValue(value_, displayFormat_, text);
            } else {
                text = ds->GetDisplayText(DataField());
                // The field's bytes are text of the font's character set.
                if (charset != DEFAULT_CHARSET)
                    text = AnsiToWideCP(WideToAnsiCP(text, DEFAULT_CHARSET, 0), charset, 0);
            }
            if (hideZeros_ && IsHiddenZero(value_))
                text.clear();
            SetText(text);
        }
    } else if (allowExpressions_) {
        ExpandText();
    }
    if (report)
        report->SetValueVariable(value_);
    highlight_->SetActive(false);
    if (!highlight_->Condition().empty() && report) {
        Variant v = report->Calc(highlight_->Condition());
        highlight_->SetActive(!v.IsNull() && v.AsBoolean());
    }
    if (suppressRepeated_) {
        WideString current = GetText();
        if (!lastValue_.IsNull() && lastValue_.AsWideString() == current)
            SetText(WideString());
        else
            lastValue_ = Variant(current);
    }
    if (flowTo_) {
        BeginSplit();
        TakeNextPart();
        flowTo_->ReceiveFlow(InLaidOutForm(RemainingPartText()), lastParaBreak_);
    }
}

void TqvbCustomMemoView::GetPlainText(WideString& text)
{
    // Search and export see the page total where drawing shows it: in the
    // placeholder an expression left; "[TOTALPAGES]" is an expression of its
    // own, answered by the report when the text is fetched.
    text = GetText();
    FillTwoPassTags(text);
}

// Layout -----------------------------------------------------------------------------

void TqvbCustomMemoView::ComputeDrawRect(TCanvas* canvas, Extended scaleX, Extended scaleY, Extended offsetX,
                                         Extended offsetY)
{
    TqvbStretcheable::ComputeDrawRect(canvas, scaleX, scaleY, offsetX, offsetY);
    // The text stays clear of the half of each frame line that lies inside.
    TqvbFrame* f = Frame();
    TqvbFrameTypes typ = f->Typ();
    int left = X, right = X1, top = Y, bottom = Y1;
    if (typ.Contains(ftLeft))
        left = X + Round((scaleX * f->Width() - 1) / 2);
    if (typ.Contains(ftRight))
        right = X1 - Round(scaleX * f->Width() / 2);
    if (typ.Contains(ftTop))
        top = Y + Round((scaleY * f->Width() - 1) / 2);
    if (typ.Contains(ftBottom))
        bottom = Y1 - Round(scaleY * f->Width() / 2);
    int gx = Round(scaleX * gapX_), gy = Round(scaleY * gapY_);
    TextRect = TRect(left + gx, top + gy, right - gx + 1, bottom - gy + 1);
}

Extended TqvbCustomMemoView::VerticalAllowance() const
{
    TqvbFrame* f = Frame();
    Extended a = 2 * gapY_;
    if (f->Typ().Contains(ftTop))
        a += (f->Width() - 1) / 2;
    if (f->Typ().Contains(ftBottom))
        a += f->Width() / 2;
    if (f->DropShadow())
        a += f->ShadowWidth();
    return a;
}

Extended TqvbCustomMemoView::HorizontalAllowance() const
{
    TqvbFrame* f = Frame();
    Extended a = 2 * gapX_;
    if (f->Typ().Contains(ftLeft))
        a += (f->Width() - 1) / 2;
    if (f->Typ().Contains(ftRight))
        a += f->Width() / 2;
    if (f->DropShadow())
        a += f->ShadowWidth();
    return a;
}

// Objects outside a report use the library's drawer.
TqvbDrawText* TqvbCustomMemoView::Drawer() const
{
    TqvbReport* report = GetReport();
    return report && report->Drawer() ? report->Drawer() : qvbGlobalDrawText();
}

void TqvbCustomMemoView::SetDrawerOptions(TqvbDrawText* drawer)
{
    bool lit = highlight_->Active();
    drawer->SetFont(lit ? highlight_->Font() : Font());
    if (lit)
        SetColor(highlight_->Color()); // clNone clears the background
    drawer->SetOptions(wordWrap_, allowHTMLTags_, rtlReading_, wordBreak_, clipped_, wysiwyg_, rotation_);
    drawer->SetGaps(paragraphGap_, charSpacing_, lineSpacing_);
}

namespace {
// Room enough for any text on one line per paragraph.
const TRect wideArea(0, 0, 10000, 10000);
} // namespace

void TqvbCustomMemoView::PrepareDrawer(TqvbDrawText* drawer, const TqvbWideStringList* lines, TCanvas* canvas,
                                       Extended scaleX, Extended scaleY, Extended offsetX, Extended offsetY)
{
    SetDrawerOptions(drawer);
    if (autoWidth_ && !IsDesigning()) {
        drawer->SetDimensions(wideArea, wideArea, 1, 1, 1);
        drawer->SetText(lines);
        Extended old = Width();
        Extended width = drawer->CalcWidth() + HorizontalAllowance();
        SetWidth(width);
        if (hAlign_ == haRight)
            SetLeft(old + Left() - width);
        else if (hAlign_ == haCenter)
            SetLeft((old - width) / 2 + Left());
        if (TqvbComponent* parent = Parent())
            parent->ArrangeAlignedChildren();
    }
    ComputeDrawRect(canvas, scaleX, scaleY, offsetX, offsetY);
    TRect scaled = TextRect;
    ComputeDrawRect(nullptr, 1, 1, 0, 0);
    TRect unscaled = TextRect;
    Extended outputScale = TqvbDrawText::IsPrinterCanvas(canvas) ? OutputScale : 1;
    drawer->SetDimensions(unscaled, scaled, scaleX, scaleY, outputScale);
    drawer->SetText(lines);
    drawer->SetParaBreaks(firstParaBreak_, lastParaBreak_);
}

namespace {
// Holds a drawer locked and an object's colour (a highlight may change it)
// for the length of one layout, whatever happens.
class TDrawerUse {
public:
    TDrawerUse(TqvbDrawText* drawer, TqvbView* view) : drawer_(drawer), view_(view), color_(view->Color())
    {
        drawer_->Lock();
    }
    ~TDrawerUse()
    {
        drawer_->Unlock();
        view_->SetColor(color_);
    }
    TDrawerUse(const TDrawerUse&) = delete;
    TDrawerUse& operator=(const TDrawerUse&) = delete;

private:
    TqvbDrawText* drawer_;
    TqvbView* view_;
    TColor color_;
};
} // namespace

Extended TqvbCustomMemoView::CalcHeight()
{
    TqvbDrawText* drawer = Drawer();
    TDrawerUse use(drawer, this);
    SetDrawerOptions(drawer);
    if (autoWidth_) {
        drawer->SetDimensions(wideArea, wideArea, 1, 1, 1);
    } else {
        ComputeDrawRect(nullptr, 1, 1, 0, 0);
        drawer->SetDimensions(TextRect, TextRect, 1, 1, 1);
    }
    drawer->SetText(memo_);
    return Round(drawer->CalcHeight() + VerticalAllowance());
}

Extended TqvbCustomMemoView::CalcWidth()
{
    TqvbDrawText* drawer = Drawer();
    TDrawerUse use(drawer, this);
    SetDrawerOptions(drawer);
    drawer->SetDimensions(wideArea, wideArea, 1, 1, 1);
    drawer->SetText(memo_);
    return Round(drawer->CalcWidth() + HorizontalAllowance());
}

void TqvbCustomMemoView::BeginSplit()
{
    partText_ = GetText();
    partStart_ = 0;
    partHead_.clear();
    lastPartLength_ = 0;
    firstParaBreak_ = false;
    lastParaBreak_ = false;
}

WideString TqvbCustomMemoView::RemainingPartText() const
{
    return partHead_ + partText_.substr(std::min(partStart_, partText_.size()));
}

Extended TqvbCustomMemoView::TakeNextPart() { return TakePart(false); }

Extended TqvbCustomMemoView::TakeNextPartForced() { return TakePart(true); }

namespace {
// The length of the first `count` lines of a text with their line breaks,
// the breaks taken as a list of lines takes them (CR, LF or CR LF).
std::size_t LeadingLinesLength(const WideString& text, int count)
{
    std::size_t end = 0;
    const std::size_t n = text.size();
    for (int i = 0; i < count && end < n; ++i) {
        while (end < n && text[end] != L'\r' && text[end] != L'\n')
            ++end;
        if (end < n && text[end] == L'\r')
            ++end;
        if (end < n && text[end] == L'\n')
            ++end;
    }
    return end;
}
} // namespace

Extended TqvbCustomMemoView::TakePart(bool forced)
{
    TqvbDrawText* drawer = Drawer();
    TDrawerUse use(drawer, this);
    const bool empty = partHead_.empty() && partStart_ >= partText_.size();
    // What is left is partHead_ followed by partText_ from partStart_ on:
    // a part takes its lines from the front, and the rest is never copied
    // whole, so a long text is split in time linear in its length.
    // Only the lines that may fit are laid out, more than the area holds
    // (each lays out as one line at least: an empty one as a blank, one of
    // tags alone as an empty line), and of a long line no more characters
    // than twice the last part took (more when they all fit): laid out, a
    // front of a line ending inside the line gives the lines of the whole
    // line but for the last two, which the cut may change, so when at
    // least two lines are left over the lines kept are the whole text's.
    // An object as wide as its text measures the whole rest, as its width
    // needs.
    std::size_t budget = std::max<std::size_t>(256, 2 * lastPartLength_);
    WideString work;
    std::size_t head = 0, taken = partStart_;
    for (;;) {
        const std::size_t more = budget > partHead_.size() ? budget - partHead_.size() : 0;
        taken = autoWidth_ ? partText_.size() : std::min(partText_.size(), partStart_ + more);
        // A CR LF stays whole: cut between, it would part as two breaks.
        if (taken > 0 && taken < partText_.size() && partText_[taken - 1] == L'\r' && partText_[taken] == L'\n')
            ++taken;
        work = partHead_;
        work.append(partText_, std::min(partStart_, partText_.size()), taken - std::min(partStart_, taken));
        head = work.size();
        if (!autoWidth_) {
            memo_->Clear();
            PrepareDrawer(drawer, memo_, nullptr, 1, 1, 0, 0);
            const Extended line = drawer->LineHeight();
            const Extended height = TextRect.Bottom - TextRect.Top + 1;
            const Extended lines = line > 0 ? std::max<Extended>(0, height / line) : 0;
            if (lines < 1e6)
                head = LeadingLinesLength(work, static_cast<int>(lines) + 2);
        }
        memo_->SetText(head == work.size() ? work : work.substr(0, head));
        PrepareDrawer(drawer, memo_, nullptr, 1, 1, 0, 0);
        TRect area = TextRect;
        const Extended line = drawer->LineHeight();
        if (forced && area.Bottom - area.Top + 1 < line) {
            // Exactly one line fits the taller area; it prints clipped.
            area.Bottom = area.Top + static_cast<int>(std::ceil(line)) - 1;
            drawer->SetDimensions(area, area, 1, 1, 1);
        }
        if (head < work.size() || taken >= partText_.size())
            break; // cut after a line break, or the whole rest
        // The lines the area keeps, as the drawer counts them.
        const Extended height = area.Bottom - area.Top + 1;
        const int fit = line > 0 ? static_cast<int>(std::trunc(height / line)) : 0;
        if (drawer->Lines()->Count() - std::max(fit, 0) >= 2)
            break;
        budget *= 2;
    }
    bool paraBreak = false;
    const std::size_t before = work.size();
    // The lines laid out overflow the area: what is cut off of them goes
    // on before the rest.
    partHead_ = drawer->GetOutBoundsText(paraBreak);
    // The drawer ends every line it laid out with a CR LF; a front cut
    // inside a line goes on with the rest of that line instead.
    const bool cutInLine =
        head == work.size() && taken < partText_.size() && !work.empty() && work.back() != L'\r' && work.back() != L'\n';
    if (cutInLine && partHead_.size() >= 2 && partHead_.compare(partHead_.size() - 2, 2, L"\r\n") == 0)
        partHead_.resize(partHead_.size() - 2);
    partHead_.append(work, head, WideString::npos);
    partStart_ = taken;
    lastPartLength_ = before > partHead_.size() ? before - partHead_.size() : 0;
    memo_->SetText(drawer->GetInBoundsText());
    lastParaBreak_ = paraBreak;
    Extended unused = drawer->UnusedHeight();
    if (empty)
        return unused; // nothing to print: the object is done wherever it is
    if (unused == 0)
        return Height(); // not even one line fits
    // The height the kept lines leave of the object, rather than what they
    // leave of the text area: the engine takes height minus this answer off
    // the object's remaining height, which holds the gaps and frame once
    // for all parts; counting them here again would shrink the last part
    // below its text and lose its last lines.
    return Height() - drawer->Lines()->Count() * drawer->LineHeight();
}

void TqvbCustomMemoView::DrawUnderlines(TqvbDrawText* drawer)
{
    TPen* pen = Canvas->Pen();
    pen->SetColor(Frame()->Color());
    pen->SetWidth(FrameWidth);
    pen->SetStyle(psSolid);
    pen->SetMode(pmCopy);
    Extended step = drawer->LineHeight() * ScaleY;
    Extended first = Y + (gapY_ - lineSpacing_ + 1) * ScaleY;
    for (int k = 1;; ++k) {
        int y = Round(first + k * step);
        if (y >= Y1 || step <= 0)
            break;
        Canvas->MoveTo(X, y);
        Canvas->LineTo(X1, y);
    }
}

void TqvbCustomMemoView::DrawOnCanvas(TCanvas* canvas, Extended scaleX, Extended scaleY, Extended offsetX,
                                      Extended offsetY)
{
    TqvbWideStringList lines;
    if (IsDesigning() && HasDataBinding()) {
        // Built piecewise: one long concatenation trips a false alarm of the compiler.
        String shown = "[";
        shown += GetDataSetName();
        shown += ".\"";
        shown += DataField();
        shown += "\"]";
        lines.SetText(StringToWide(shown));
    } else {
        WideString text = GetText();
        if (!IsDesigning())
            FillTwoPassTags(text);
        lines.SetText(text);
    }
    TqvbDrawText* drawer = Drawer();
    TDrawerUse use(drawer, this);
    PrepareDrawer(drawer, &lines, canvas, scaleX, scaleY, offsetX, offsetY);
    TqvbStretcheable::DrawOnCanvas(canvas, scaleX, scaleY, offsetX, offsetY);
    if (underlines_ && rotation_ == 0)
        DrawUnderlines(drawer);
    drawer->DrawText(canvas, hAlign_, vAlign_);
}

void TqvbCustomMemoView::DiffAttributes(TqvbComponent* source, String& text)
{
    TqvbStretcheable::DiffAttributes(source, text);
    auto* s = dynamic_cast<TqvbCustomMemoView*>(source);
    if (!s)
        return;
    auto add = [&](const String& name, const String& value) { text += " " + name + "=\"" + value + "\""; };
    auto flag = [](bool b) { return String(b ? "1" : "0"); };
    if (autoWidth_ != s->autoWidth_)
        add("AutoWidth", flag(autoWidth_));
    if (FloatsDiffer(charSpacing_, s->charSpacing_))
        add("CharSpacing", FloatToStr(charSpacing_));
    if (FloatsDiffer(gapX_, s->gapX_))
        add("GapX", FloatToStr(gapX_));
    if (FloatsDiffer(gapY_, s->gapY_))
        add("GapY", FloatToStr(gapY_));
    if (hAlign_ != s->hAlign_)
        add("HAlign", IntToStr(hAlign_));
    if (highlight_->Active() != s->highlight_->Active())
        add("Highlight.Active", flag(highlight_->Active()));
    if (FloatsDiffer(lineSpacing_, s->lineSpacing_))
        add("LineSpacing", FloatToStr(lineSpacing_));
    // The text without the line break after its last line.
    WideString whole = GetText();
    if (whole.size() >= 2 && whole.compare(whole.size() - 2, 2, L"\r\n") == 0)
        whole.resize(whole.size() - 2);
    add("u", EscapeXMLText(UTF8Encode(whole)));
    if (FloatsDiffer(paragraphGap_, s->paragraphGap_))
        add("ParagraphGap", FloatToStr(paragraphGap_));
    if (rotation_ != s->rotation_)
        add("Rotation", IntToStr(rotation_));
    if (rtlReading_ != s->rtlReading_)
        add("RTLReading", flag(rtlReading_));
    if (underlines_ != s->underlines_)
        add("Underlines", flag(underlines_));
    if (vAlign_ != s->vAlign_)
        add("VAlign", IntToStr(vAlign_));
    if (wordWrap_ != s->wordWrap_)
        add("WordWrap", flag(wordWrap_));
    if (firstParaBreak_)
        add("FirstParaBreak", "1");
    if (lastParaBreak_)
        add("LastParaBreak", "1");
    // The next part of a split text starts inside this paragraph.
    firstParaBreak_ = lastParaBreak_;
    lastParaBreak_ = false;
}

String TqvbMemoView::GetKindName() const { return ::GetText("obText"); }
String TqvbSysMemoView::GetKindName() const { return ::GetText("obSysText"); }

void TqvbMemoView::Publish(TPublisher& p)
{
    using M = TqvbMemoView;
    p.Property("AutoWidth", &M::AutoWidth, &M::SetAutoWidth).Default(false);
    p.Property("AllowExpressions", &M::AllowExpressions, &M::SetAllowExpressions).Default(true);
    p.Property("AllowHTMLTags", &M::AllowHTMLTags, &M::SetAllowHTMLTags).Default(false);
    p.Property("BrushStyle", &M::BrushStyle, &M::SetBrushStyle).Default(bsSolid);
    p.Property("CharSpacing", &M::CharSpacing, &M::SetCharSpacing).Stored(&M::IsCharSpacingStored);
    p.Property("Clipped", &M::Clipped, &M::SetClipped).Default(true);
    p.Property("Color", &M::Color, &M::SetColor).Default(clNone);
    p.Property("DataField", &M::DataField, &M::SetDataField);
    p.Property("DataSet", &M::DataSet, &M::SetDataSet);
    p.Property("DataSetName", &M::GetDataSetName, &M::SetDataSetName);
    p.Property("DisplayFormat", &M::DisplayFormat, &M::SetDisplayFormat);
    p.Property("ExpressionDelimiters", &M::ExpressionDelimiters, &M::SetExpressionDelimiters)
        .Stored(&M::IsExpressionDelimitersStored);
    p.Property("FlowTo", &M::FlowTo, &M::SetFlowTo);
    p.Property("Font", &M::Font, &M::SetFont).Stored(&M::IsFontStored);
    p.Property("Frame", &M::Frame, &M::SetFrame);
    p.Property("GapX", &M::GapX, &M::SetGapX).Stored(&M::IsGapXStored);
    p.Property("GapY", &M::GapY, &M::SetGapY).Stored(&M::IsGapYStored);
    p.Property("HAlign", &M::HAlign, &M::SetHAlign).Default(haLeft);
    p.Property("HideZeros", &M::HideZeros, &M::SetHideZeros).Default(false);
    p.Property("Highlight", &M::Highlight, &M::SetHighlight).Stored(&M::IsHighlightStored);
    p.Property("LineSpacing", &M::LineSpacing, &M::SetLineSpacing).Stored(&M::IsLineSpacingStored);
    p.Property("Memo", &M::Memo, &M::SetMemo);
    p.Property("ParagraphGap", &M::ParagraphGap, &M::SetParagraphGap).Stored(&M::IsParagraphGapStored);
    p.Property("ParentFont", &M::ParentFont, &M::SetParentFont).Default(true);
    p.Property("Rotation", &M::Rotation, &M::SetRotation).Default(0);
    p.Property("RTLReading", &M::RTLReading, &M::SetRTLReading).Default(false);
    p.Property("Style", &M::Style, &M::SetStyle);
    // A text that outgrows its object grows it (and a stretched band with it)
    // instead of being clipped on paper.
    p.Property("StretchMode", &M::StretchMode, &M::SetStretchMode).Default(smDontStretch);
    p.Property("SuppressRepeated", &M::SuppressRepeated, &M::SetSuppressRepeated).Default(false);
    p.Property("Underlines", &M::Underlines, &M::SetUnderlines).Default(false);
    p.Property("WordBreak", &M::WordBreak, &M::SetWordBreak).Default(false);
    p.Property("WordWrap", &M::WordWrap, &M::SetWordWrap).Default(true);
    p.Property("Wysiwyg", &M::Wysiwyg, &M::SetWysiwyg).Default(true);
    p.Property("VAlign", &M::VAlign, &M::SetVAlign).Default(vaTop);
    p.Property("FirstParaBreak", &M::FirstParaBreak, &M::SetFirstParaBreak).Default(false);
    p.Property("LastParaBreak", &M::LastParaBreak, &M::SetLastParaBreak).Default(false);
    p.Property("Cursor", &M::Cursor, &M::SetCursor).Default(0);
    p.Property("TagStr", &M::TagStr, &M::SetTagStr);
    p.Property("URL", &M::URL, &M::SetURL);
}

void TqvbSysMemoView::Publish(TPublisher& p)
{
    using M = TqvbSysMemoView;
    p.Property("AutoWidth", &M::AutoWidth, &M::SetAutoWidth).Default(false);
    p.Property("BrushStyle", &M::BrushStyle, &M::SetBrushStyle).Default(bsSolid);
    p.Property("CharSpacing", &M::CharSpacing, &M::SetCharSpacing).Stored(&M::IsCharSpacingStored);
    p.Property("Color", &M::Color, &M::SetColor).Default(clNone);
    p.Property("DisplayFormat", &M::DisplayFormat, &M::SetDisplayFormat);
    p.Property("Font", &M::Font, &M::SetFont).Stored(&M::IsFontStored);
    p.Property("Frame", &M::Frame, &M::SetFrame);
    p.Property("GapX", &M::GapX, &M::SetGapX).Stored(&M::IsGapXStored);
    p.Property("GapY", &M::GapY, &M::SetGapY).Stored(&M::IsGapYStored);
    p.Property("HAlign", &M::HAlign, &M::SetHAlign).Default(haLeft);
    p.Property("HideZeros", &M::HideZeros, &M::SetHideZeros).Default(false);
    p.Property("Highlight", &M::Highlight, &M::SetHighlight).Stored(&M::IsHighlightStored);
    p.Property("Memo", &M::Memo, &M::SetMemo);
    p.Property("ParentFont", &M::ParentFont, &M::SetParentFont).Default(true);
    p.Property("Rotation", &M::Rotation, &M::SetRotation).Default(0);
    p.Property("RTLReading", &M::RTLReading, &M::SetRTLReading).Default(false);
    p.Property("Style", &M::Style, &M::SetStyle);
    p.Property("SuppressRepeated", &M::SuppressRepeated, &M::SetSuppressRepeated).Default(false);
    p.Property("VAlign", &M::VAlign, &M::SetVAlign).Default(vaTop);
    p.Property("WordWrap", &M::WordWrap, &M::SetWordWrap).Default(true);
}
