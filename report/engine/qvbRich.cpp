#include "qvbRich.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "classlib/core/Scoped.h"
#include "classlib/core/Exceptions.h"
#include "classlib/core/Filer.h"
#include "classlib/core/Streams.h"
#include "classlib/core/Strings.h"
#include "classlib/core/Units.h"
#include "classlib/core/Variant.h"
#include "classlib/core/WinApi.h"
#include "classlib/graphics/Canvas.h"
#include "classlib/graphics/GraphicsObjects.h"
#include "classlib/graphics/Metafile.h"
#include "qvbEngine.h"
#include "qvbRichEdit.h"
#include "qvbRichEditor.h"
#include "qvbRichRTTI.h"
#include "report/model/qvbDataSet.h"
#include "report/model/qvbDsgnIntf.h"
#include "report/model/qvbPrinter.h"
#include "report/model/qvbReport.h"
#include "report/model/qvbRes.h"
#include "report/model/qvbUtils.h"
#include <richedit.h>

namespace {

// The hidden window the objects' controls live in; it is never shown. It
// hands its children's notifications back to them, as a parent control does.
HWND hiddenParent = nullptr;
const char kHiddenParentClass[] = "TqvbRichParent";

LRESULT CALLBACK HiddenParentProc(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    try {
        HWND child = nullptr;
        if (msg == WM_NOTIFY && lParam)
            child = reinterpret_cast<NMHDR*>(lParam)->hwndFrom;
        else if (msg == WM_COMMAND)
            child = reinterpret_cast<HWND>(lParam);
        if (child)
            if (TWinControl* control = FindControl(child))
                return control->Perform(CN_BASE + msg, wParam, lParam);
    } catch (...) {
        // A window procedure: no error may leave it; it is reported.
        ApplicationHandleException(nullptr);
        return 0;
    }
    return DefWindowProcA(wnd, msg, wParam, lParam);
}

HWND HiddenParentWindow()
{
    if (hiddenParent && IsWindow(hiddenParent))
        return hiddenParent;
    HINSTANCE inst = GetModuleHandleA(nullptr);
    WNDCLASSA wc{};
    if (!GetClassInfoA(inst, kHiddenParentClass, &wc)) {
        wc.lpfnWndProc = &HiddenParentProc;
        wc.hInstance = inst;
        wc.lpszClassName = kHiddenParentClass;
        RegisterClassA(&wc);
    }
    hiddenParent = CreateWindowExA(0, kHiddenParentClass, "", WS_POPUP, 0, 0, 1000, 1000, nullptr, nullptr, inst,
                                   nullptr);
    if (!hiddenParent)
        RaiseLastOSError();
    return hiddenParent;
}

void InitializeRich()
{
    GetObjectRegistry()->AddObjectClass(TqvbRichView::StaticClass(), nullptr, 0, 26);
    // Report scripts know the object wherever the object is known.
    RegisterRichTextScriptBindings();
    // ... and its editor wherever the object is linked.
    RegisterRichTextEditor();
}

void FinalizeRich()
{
    GetObjectRegistry()->RemoveObjectClass(TqvbRichView::StaticClass());
    if (hiddenParent)
        DestroyWindow(hiddenParent);
    hiddenParent = nullptr;
}

const TUnitRegistration richUnit("qvbRich", urReport + 21, &InitializeRich, &FinalizeRich,
                                 {"qvbDsgnIntf", "qvbRichEdit"});

int Twips(Extended pixels)
{
    // A size from a damaged file may lie past what a record of twips holds.
    const Extended twips = std::nearbyint(pixels * 1440 / 96);
    return std::isfinite(twips) ? static_cast<int>(std::clamp<Extended>(twips, -1e9, 1e9)) : 0;
}

// The device every measurement and rendering takes: the current printer's
// when it is a real one and the object asks for it, else the screen's,
// released as soon as the call is done.
class ReferenceDevice {
public:
    explicit ReferenceDevice(bool printer)
    {
        if (printer)
            if (TqvbCustomPrinter* p = GetPrinterList()->GetCurrentPrinter(); p && p->Canvas)
                dc_ = p->Canvas->Handle();
        if (!dc_) {
            dc_ = GetDC(nullptr);
            screen_ = true;
        }
    }
    ~ReferenceDevice() { Release(); }
    void Release()
    {
        if (screen_ && dc_)
            ReleaseDC(nullptr, dc_);
        if (screen_)
            dc_ = nullptr;
    }
    HDC Handle() const { return dc_; }

private:
    HDC dc_ = nullptr;
    bool screen_ = false;
};

// Frees the control's formatting cache after a measurement or rendering.
void FreeFormatCache(TVkRichEdit* edit)
{
    edit->FormatRange(false, nullptr);
}

// Position p (1-based) of the window text, in which a paragraph break is
// CR LF, as a character index of the control, where it is one character.
int ControlPosition(const String& text, int p)
{
    int n = std::min<int>(p - 1, static_cast<int>(text.size()));
    int pairs = 0;
    for (int i = 0; i + 1 < n; ++i)
        if (text[static_cast<size_t>(i)] == '\r' && text[static_cast<size_t>(i) + 1] == '\n') {
            ++pairs;
            ++i;
        }
    return n - pairs;
}

// The control's window lets what lies below show (a style of the window,
// which a new window of the control does not have by itself).
void MakeTransparent(TVkRichEdit* edit)
{
    HWND wnd = edit->Handle();
    SetWindowLongPtrA(wnd, GWL_EXSTYLE, GetWindowLongPtrA(wnd, GWL_EXSTYLE) | WS_EX_TRANSPARENT);
}

// A control of the hidden window, laid out as the objects' content is.
TVkRichEdit* NewHiddenRichEdit()
{
    TVkRichEdit* edit = New<TVkRichEdit>(nullptr);
    edit->SetVisible(false);
    edit->SetSelectionBar(false);
    edit->SetParentWindow(HiddenParentWindow());
    edit->HandleNeeded();
    edit->SetAutoURLDetect(false);
    MakeTransparent(edit);
    return edit;
}

// The run's Cancel, asked while the object's control loads or lays out a
// long text: the progress window's button is heard inside that work, not
// after it. Outside a run it never stops anything.
std::function<bool()> RunStopQuestion(TqvbReport* report)
{
    if (!report)
        return nullptr;
    return [report] {
        auto* engine = dynamic_cast<TqvbEngine*>(report->Engine());
        return engine && engine->Running && engine->StopAsked();
    };
}

// Whether work starting now began after the run was stopped: a stop heard
// while the band is being output (by another object, or by the notice of
// the page the band starts) cuts the band's own work too; the bands the
// run outputs as it unwinds keep their texts. Asked without letting
// messages through.
std::function<bool()> RunStoppedBefore(TqvbReport* report)
{
    if (!report)
        return nullptr;
    return [report] {
        auto* engine = dynamic_cast<TqvbEngine*>(report->Engine());
        return engine && engine->Running ? engine->BandBegunAfterStop() : report->Terminated();
    };
}

} // namespace

int CountLineBreakChars(const String& text, int n)
{
    int count = 0;
    for (int i = 0; i < n && i < static_cast<int>(text.size()); ++i)
        if (text[static_cast<size_t>(i)] == '\r' || text[static_cast<size_t>(i)] == '\n')
            ++count;
    return count;
}

int FindFrom(const String& sub, const String& text, int from)
{
    if (sub.empty() || from < 1)
        return 0;
    size_t pos = text.find(sub, static_cast<size_t>(from - 1));
    return pos == String::npos ? 0 : static_cast<int>(pos) + 1;
}

void CopyRichContent(TVkRichEdit* source, TVkRichEdit* target)
{
    TMemoryStream stream;
    source->Lines()->SaveToStream(&stream);
    stream.SetPosition(0);
    target->Lines()->LoadFromStream(&stream);
}

TqvbRichView::TqvbRichView(TComponent* owner)
    : TqvbStretcheable(owner), richEdit_(NewHiddenRichEdit()), savedContent_(new TMemoryStream)
{
}

TqvbRichView::~TqvbRichView()
{
    if (splitRemainder_)
        splitRemainder_->Free();
    richEdit_->Free();
    delete savedContent_;
}

String TqvbRichView::GetKindName() const
{
    return GetResourceStore()->GetText("obRich");
}

void TqvbRichView::SetFlowTo(TqvbRichView* value)
{
    if (value != this)
        Relink(flowTo_, value);
}

void TqvbRichView::Notification(TComponent* component, TOperation operation)
{
    TqvbStretcheable::Notification(component, operation);
    if (operation == opRemove && component == flowTo_)
        flowTo_ = nullptr;
}

void TqvbRichView::DefineProperties(TFiler* filer)
{
    TqvbStretcheable::DefineProperties(filer);
    filer->DefineBinaryProperty(
        "RichEdit", [this](TStream* s) { ReadRichEdit(s); }, [this](TStream* s) { WriteRichEdit(s); }, true);
}

void TqvbRichView::ReadRichEdit(TStream* stream)
{
    richEdit_->Lines()->LoadFromStream(stream);
}

void TqvbRichView::WriteRichEdit(TStream* stream)
{
    richEdit_->Lines()->SaveToStream(stream);
}

bool TqvbRichView::UsesPrinterCanvas() const
{
    // Without the library's own range formatting the layout is the screen's.
    return wysiwyg_ && GetPrinterList()->HasPhysicalPrinters() && TVkCustomRichEdit::SystemFormatsRanges();
}

TMetafile* TqvbRichView::CreateMetafile()
{
    ReferenceDevice ref(UsesPrinterCanvas());
    auto* metafile = new TMetafile;
    {
        TScopeExit undoOnError([&] {
            FreeFormatCache(richEdit_);
            delete metafile;
        });
        // The frame is the object's size on paper, whatever the device.
        metafile->SetMMWidth(static_cast<int>(std::nearbyint(Width() * 2540 / 96)));
        metafile->SetMMHeight(static_cast<int>(std::nearbyint(Height() * 2540 / 96)));
        {
            TMetafileCanvas canvas(metafile, ref.Handle());
            FORMATRANGE fr{};
            fr.hdc = fr.hdcTarget = canvas.Handle();
            const Extended gx = UsedGapX(), gy = UsedGapY();
            fr.rc = {Twips(gx), Twips(gy), Twips(Width() - gx), Twips(Height() - gy)};
            fr.rcPage = fr.rc;
            fr.chrg = {0, -1};
            // Behind the text the control draws the object's colour, as the
            // background painted before; a transparent object sets none and
            // the control keeps its own default.
            if (Color() == clNone)
                SendMessageA(richEdit_->Handle(), EM_SETBKGNDCOLOR, 1, 0);
            else
                SendMessageA(richEdit_->Handle(), EM_SETBKGNDCOLOR, 0, static_cast<LPARAM>(ColorToRGB(Color())));
            richEdit_->FormatRange(true, &fr);
            ref.Release();
            FreeFormatCache(richEdit_);
        }
        undoOnError.Dismiss();
    }
    return metafile;
}

void TqvbRichView::DrawOnCanvas(TCanvas* canvas, Extended scaleX, Extended scaleY, Extended offsetX,
                                Extended offsetY)
{
    ComputeDrawRect(canvas, scaleX, scaleY, offsetX, offsetY);
    PaintBackground();
    if (TVkCustomRichEdit::SystemFormatsRanges()) {
        std::unique_ptr<TMetafile> metafile(CreateMetafile());
        canvas->StretchDraw(TRect(X, Y, X1, Y1), metafile.get());
    } else {
        // Laid out in the control's window at the screen's resolution and
        // painted straight onto the canvas, scaled: a metafile in between
        // loses glyphs on some printer drivers.
        int dpi = ScreenPixelsPerInch();
        auto px = [dpi](Extended v) { return static_cast<int>(std::nearbyint(v * dpi / 96)); };
        const Extended gx = UsedGapX(), gy = UsedGapY();
        int width = std::clamp(px(Width() - 2 * gx), 1, TVkCustomRichEdit::kMaxLayoutWidth);
        TVkCustomRichEdit::TLayout layout = richEdit_->LayOut(width, px(Height() - 2 * gy));
        // A transparent object leaves the band and the page below its
        // letters; a coloured one lets the control paint its colour.
        const bool transparent = Color() == clNone;
        if (!transparent)
            SendMessageA(richEdit_->Handle(), EM_SETBKGNDCOLOR, 0, static_cast<LPARAM>(ColorToRGB(Color())));
        int left = X + static_cast<int>(std::nearbyint(gx * scaleX));
        int top = Y + static_cast<int>(std::nearbyint(gy * scaleY));
        TRect target(left, top, left + static_cast<int>(std::nearbyint(width * 96.0 / dpi * scaleX)),
                     top + static_cast<int>(std::nearbyint(layout.Fitted * 96.0 / dpi * scaleY)));
        richEdit_->PaintLayout(canvas->Handle(), target, width, layout.Fitted, layout.FirstOut, transparent);
    }
    PaintFrame();
}

void TqvbRichView::PrepareForPrint()
{
    TqvbStretcheable::PrepareForPrint();
    savedContent_->Clear();
    richEdit_->Lines()->SaveToStream(savedContent_);
    TqvbReport* report = GetReport();
    richEdit_->SetStopQuestion(RunStopQuestion(report), RunStoppedBefore(report));
}

void TqvbRichView::RestoreAfterPrint()
{
    // The design content comes back whole, whatever stopped the run.
    richEdit_->SetStopQuestion(nullptr);
    if (savedContent_->Size() > 0) {
        savedContent_->SetPosition(0);
        richEdit_->Lines()->LoadFromStream(savedContent_);
    }
    // What a split left is dropped with its window: emptying the control
    // would take its paragraphs out one by one.
    if (splitRemainder_) {
        splitRemainder_->Free();
        splitRemainder_ = nullptr;
    }
    TqvbStretcheable::RestoreAfterPrint();
}

void TqvbRichView::FetchData()
{
    TqvbStretcheable::FetchData();
    if (HasDataBinding()) {
        String value = VarToStr(DataSet()->GetValue(DataField()));
        TStringStream stream(value);
        TRichEditStrings* lines = richEdit_->Lines();
        TRichStreamSettings settings(lines, value.compare(0, 5, "{\\rtf") == 0 ? sfRichText : sfPlainText,
                                     lines->StreamMode());
        lines->LoadFromStream(&stream);
    }
    if (allowExpressions_)
        ExpandRichExpressions();
    if (flowTo_) {
        BeginSplit();
        TakeNextPart();
        TMemoryStream remainder;
        SaveSplitRemainder(&remainder);
        remainder.SetPosition(0);
        // The rest of a long text is loaded here, before the next object
        // prints: the run's Cancel is heard in it as in this object's own.
        TqvbReport* report = GetReport();
        TVkRichEdit* next = flowTo_->richEdit_;
        const bool asks = next->StopQuestionSet();
        if (!asks)
            next->SetStopQuestion(RunStopQuestion(report), RunStoppedBefore(report));
        TScopeExit forget([next, asks] {
            if (!asks)
                next->SetStopQuestion(nullptr);
        });
        next->Lines()->LoadFromStream(&remainder);
        flowTo_->SetAllowExpressions(false);
    }
}

void TqvbRichView::ExpandRichExpressions()
{
    size_t comma = expressionDelimiters_.find(',');
    if (comma == String::npos)
        return;
    String open = expressionDelimiters_.substr(0, comma);
    String close = expressionDelimiters_.substr(comma + 1, 255);
    if (open.empty())
        return;
    TqvbReport* report = GetReport();
    if (!report)
        return; // only a report evaluates expressions
    TRichEditStrings* lines = richEdit_->Lines();
    lines->BeginUpdate();
    {
        TScopeExit cleanUp([&] { lines->EndUpdate(); });
        String text = richEdit_->Text();
        int p = FindFrom(open, text, 1);
        while (p > 0) {
            String expression;
            int start = p, end = p;
            ScanBracketedExpression(text, open, close, expression, end, start);
            if (end < start) // not on a delimiter after all
                break;
            Variant value = report->Calc(expression);
            String v = VarToStr(value);
            int from = ControlPosition(text, start);
            int to = ControlPosition(text, end + 1);
            richEdit_->SelectRange(from, to, false);
            int l1 = static_cast<int>(text.size());
            richEdit_->SetSelText(v);
            text = richEdit_->Text();
            int l2 = static_cast<int>(text.size());
            // Right after the inserted value: a value holding the delimiters
            // is not expanded again.
            p = FindFrom(open, text, start + (end - start + 1) + (l2 - l1));
        }
    }
}

namespace {
// A gap is a margin of a few pixels. One past any paper's size (only a
// damaged file holds one) would lay the text out and paint it kilometres
// wide: the gaps the object lays out and paints with stay within this.
constexpr Extended kGapBound = 2000;

Extended BoundGap(Extended gap)
{
    return std::isfinite(gap) ? std::clamp(gap, -kGapBound, kGapBound) : 0;
}
} // namespace

Extended TqvbRichView::UsedGapX() const { return BoundGap(gapX_); }

Extended TqvbRichView::UsedGapY() const { return BoundGap(gapY_); }

Extended TqvbRichView::CalcHeight()
{
    ReferenceDevice ref(UsesPrinterCanvas());
    FORMATRANGE fr{};
    fr.hdc = fr.hdcTarget = ref.Handle();
    fr.rc = {0, 0, Twips(Width() - 2 * UsedGapX()), 15000000};
    fr.rcPage = fr.rc;
    fr.chrg = {0, -1};
    richEdit_->FormatRange(false, &fr);
    ref.Release();
    Extended result = 0;
    if (richEdit_->TextLength() != 0)
        result = std::nearbyint(fr.rc.bottom / 15.0) + 2 * UsedGapY() + 2;
    FreeFormatCache(richEdit_);
    return result;
}

TVkRichEdit* TqvbRichView::SplitRemainder()
{
    if (!splitRemainder_) {
        splitRemainder_ = NewHiddenRichEdit();
        // Only read from, never measured: without wrapping, the control
        // keeps a long paragraph as few runs, and a position in it is
        // found without walking a run per line.
        SendMessageA(splitRemainder_->Handle(), EM_SETTARGETDEVICE, 0, 1);
    }
    return splitRemainder_;
}

void TqvbRichView::BeginSplit()
{
    TMemoryStream content;
    richEdit_->Lines()->SaveToStream(&content);
    content.SetPosition(0);
    SplitRemainder()->Lines()->LoadFromStream(&content);
    // Parts replace the whole text in the object's own control; emptied
    // by a load, it would take a long text out a paragraph at a time.
    richEdit_->DropContent();
    MakeTransparent(richEdit_);
    splitTaken_ = 0;
    continuesParagraph_ = false;
    lastPartLength_ = 0;
}

void TqvbRichView::SaveSplitRemainder(TStream* stream)
{
    TVkRichEdit* remainder = SplitRemainder();
    if (splitTaken_ > 0) {
        // Written whole, the rest keeps the layout of a paragraph it starts
        // inside of; once, so the cut costs no more than the writing.
        remainder->SelectRange(0, splitTaken_, false);
        remainder->SetSelText("");
        splitTaken_ = 0;
    }
    remainder->Lines()->SaveToStream(stream);
}

void TqvbRichView::TakeFromSplitRemainder(int count)
{
    TRichEditStrings* lines = splitRemainder_->Lines();
    TMemoryStream part;
    const int from = splitTaken_;
    const int to = count < 0 ? splitRemainder_->TextLength() : from + count;
    if (count < 0 && from == 0) {
        lines->SaveToStream(&part);
    } else {
        splitRemainder_->SelectRange(from, count < 0 ? to + 1 : to, false);
        TRichStreamSettings settings(lines, lines->StreamFormat(), TRichStreamModes{smSelection});
        lines->SaveToStream(&part);
    }
    part.SetPosition(0);
    richEdit_->Lines()->LoadFromStream(&part);
    // The control writes a paragraph's layout with its paragraph mark: a
    // part that ends inside a paragraph, or starts inside one, takes that
    // paragraph's layout from the text.
    auto takeLayout = [&](int at, int position) {
        splitRemainder_->SelectRange(at, at, false);
        richEdit_->SelectRange(position, position, false);
        richEdit_->Paragraph()->Assign(splitRemainder_->Paragraph());
    };
    if (count >= 0 && to > from) {
        WideString last = splitRemainder_->WideTextBetween(to - 1, to);
        if (!last.empty() && last[0] != L'\r' && last[0] != L'\n')
            takeLayout(to - 1, richEdit_->TextLength());
    }
    if (continuesParagraph_) {
        takeLayout(from, 0);
        // The rest of a paragraph begun on the last part: no indent again.
        richEdit_->Paragraph()->SetFirstIndent(0);
        richEdit_->Paragraph()->SetLeftIndent(0);
    }
}

Extended TqvbRichView::TakeNextPart()
{
    TVkRichEdit* remainder = SplitRemainder();
    // What is left of the split text starts splitTaken_ characters in:
    // parts are read from the text, which stays as it was loaded, since
    // cutting a part off a long paragraph would have the control lay out
    // all of the paragraph's rest again for every part.
    const int base = splitTaken_;
    const int total = remainder->TextLength() - base;
    // Paragraphs are laid out each on its own: the lines of the first
    // paragraphs stand where they stand in the whole text, so the part is
    // measured on whole paragraphs from the front, enough of them that the
    // first line left out lies before the last one, or on all that is left.
    // A long text is then laid out a part at a time, not whole per part.
    // Where the layout is the control's own window, a paragraph running on
    // past the wanted length is cut inside it (after a blank where there is
    // one): greedy wrapping gives a paragraph's front the lines of the whole
    // but for the one holding the cut, the window tells where that line
    // starts, and a part ending before it is the whole text's. A device's
    // layout tells no lines, so there the paragraph is taken whole.
    const bool cutsInside = !TVkCustomRichEdit::SystemFormatsRanges();
    int want = std::max(256, lastPartLength_ + lastPartLength_ / 4);
    int k = 0;
    Extended u = 0;
    for (;;) {
        int lastStart = 0;   // where the front's last paragraph begins
        int end = total;     // where the front ends: after a paragraph mark
        bool inside = false; // or inside a paragraph
        wchar_t previous = 0;
        for (int from = 0; end == total && from < total;) {
            // Wide: one unit per character position of the control.
            WideString text = remainder->WideTextBetween(base + from, base + std::min(total, from + 4096));
            if (text.empty())
                break;
            for (size_t i = 0; i < text.size(); previous = text[i++]) {
                int at = from + static_cast<int>(i);
                if (text[i] != L'\r' && text[i] != L'\n') {
                    if (cutsInside && at > want && (previous == L' ' || at > want + 1024) &&
                        !IS_HIGH_SURROGATE(previous)) {
                        end = at;
                        inside = true;
                        break;
                    }
                    continue;
                }
                int after = at + 1;
                if (after > want) {
                    end = after;
                    break;
                }
                lastStart = after;
            }
            from += static_cast<int>(text.size());
        }
        bool whole = end >= total;
        TakeFromSplitRemainder(whole ? -1 : end);
        ReferenceDevice ref(UsesPrinterCanvas());
        FORMATRANGE fr{};
        fr.hdc = fr.hdcTarget = ref.Handle();
        fr.rc = {0, 0, Twips(Width() - 2 * UsedGapX()), Twips(Height() - 2 * UsedGapY())};
        fr.rcPage = fr.rc;
        fr.chrg = {0, -1};
        k = richEdit_->FormatRange(false, &fr);
        u = std::nearbyint((fr.rcPage.bottom - fr.rc.bottom) / 15.0) + 2 * UsedGapY() + 0.1;
        ref.Release();
        FreeFormatCache(richEdit_);
        if (whole || (!inside && k < lastStart))
            break;
        if (inside) {
            HWND wnd = richEdit_->Handle();
            LRESULT lines = SendMessageA(wnd, EM_GETLINECOUNT, 0, 0);
            if (k < SendMessageA(wnd, EM_LINEINDEX, static_cast<WPARAM>(lines - 1), 0))
                break;
        }
        want = end * 2;
    }
    if (u < 0) {
        // The control laid out more than the height: the object takes all
        // that is left, and the text stays to split.
        TakeFromSplitRemainder(-1);
        return Height();
    }
    int length = richEdit_->TextLength();
    if (k > 1) {
        String last = richEdit_->TextBetween(k - 1, k);
        continuesParagraph_ = last != "\r" && last != "\n" && last != "\r\n";
    }
    remainder->SelectRange(base + k, base + total + 1, false);
    // Only the final paragraph mark is left (a selection of 1), or nothing
    // at all: the selection past the end of a control that keeps no final
    // mark of its own (Wine's) is empty. Either way no text is left.
    if (remainder->SelLength() == 1 || remainder->SelLength() == 0)
        u = 0;
    // The part is what fits; the next part starts after it. A cut inside
    // a paragraph that has more paragraphs after it in the control joins
    // the paragraph's front to the last paragraph mark, whose layout the
    // control keeps: the front keeps its own.
    PARAFORMAT2 layout{};
    layout.cbSize = RichEditLevel() == 1 ? sizeof(PARAFORMAT) : sizeof(PARAFORMAT2);
    if (continuesParagraph_ && k > 0) {
        richEdit_->SelectRange(k - 1, k - 1, false);
        SendMessageA(richEdit_->Handle(), EM_GETPARAFORMAT, 0, reinterpret_cast<LPARAM>(&layout));
    }
    richEdit_->SelectRange(k, length + 1, false);
    richEdit_->SetSelText("");
    if (continuesParagraph_ && k > 0) {
        richEdit_->SelectRange(k - 1, k - 1, false);
        layout.dwMask &= ~static_cast<DWORD>(PFM_OFFSETINDENT); // absolute indents, not steps
        SendMessageA(richEdit_->Handle(), EM_SETPARAFORMAT, 0, reinterpret_cast<LPARAM>(&layout));
    }
    splitTaken_ = base + k;
    lastPartLength_ = k;
    return u;
}

void TqvbRichView::GetPlainText(WideString& text)
{
    TRichEditStrings* lines = richEdit_->Lines();
    if (!PlainTextWanted) {
        TStringStream rtf;
        lines->SaveToStream(&rtf);
        text = StringToWide(rtf.DataString());
        return;
    }
    TMemoryStream kept;
    lines->SaveToStream(&kept);
    TStringStream plain;
    {
        TRichStreamSettings settings(lines, sfPlainText, lines->StreamMode());
        lines->SaveToStream(&plain);
    }
    kept.SetPosition(0);
    lines->LoadFromStream(&kept);
    text = StringToWide(plain.DataString());
}

void TqvbRichView::Publish(TPublisher& p)
{
    using R = TqvbRichView;
    p.Property("AllowExpressions", &R::AllowExpressions, &R::SetAllowExpressions).Default(true);
    p.Property("BrushStyle", &R::BrushStyle, &R::SetBrushStyle).Default(bsSolid);
    p.Property("Color", &R::Color, &R::SetColor).Default(clNone);
    p.Property("Cursor", &R::Cursor, &R::SetCursor).Default(0);
    p.Property("DataField", &R::DataField, &R::SetDataField);
    p.Property("DataSet", &R::DataSet, &R::SetDataSet);
    p.Property("DataSetName", &R::GetDataSetName, &R::SetDataSetName);
    p.Property("ExpressionDelimiters", &R::ExpressionDelimiters, &R::SetExpressionDelimiters)
        .Stored(&R::IsExpressionDelimitersStored);
    p.Property("FlowTo", &R::FlowTo, &R::SetFlowTo);
    p.Property("Frame", &R::Frame, &R::SetFrame);
    p.Property("GapX", &R::GapX, &R::SetGapX).Default(2);
    p.Property("GapY", &R::GapY, &R::SetGapY).Default(1);
    p.Property("TagStr", &R::TagStr, &R::SetTagStr);
    p.Property("URL", &R::URL, &R::SetURL);
    p.Property("Wysiwyg", &R::Wysiwyg, &R::SetWysiwyg).Default(true);
    p.Property("StretchMode", &R::StretchMode, &R::SetStretchMode).Default(smDontStretch);
}
