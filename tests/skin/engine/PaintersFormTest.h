#pragma once
// A test form of controls painted by the engine's painters when skinned
// (section, corners and border mask through the skin link, the caption in
// the section's colours) and as standard buttons and panels when not: the
// two looks of the engine, shared by the tests and the benchmark.
#include <memory>

#include "classlib/controls/Forms.h"
#include "classlib/core/WinApi.h"
#include "classlib/graphics/Bitmap.h"
#include "classlib/graphics/Canvas.h"
#include "skin/engine/sCommonData.h"
#include "skin/engine/sCommonWndProc.h"
#include "skin/engine/sGraphUtils.h"
#include "skin/engine/sMessages.h"
#include "skin/engine/sSectionPaint.h"
#include "skin/engine/sTextDraw.h"

class TSkinPainted : public TCustomControl {
public:
    TSkinPainted(TComponent* owner, const String& section, int state)
        : TCustomControl(owner), link(new TsCommonData(this, true)), state_(state)
    {
        link->SetSkinSection(section);
        SetCaption(section);
    }
    ~TSkinPainted() override { delete link; }
    TsCommonData* link;

protected:
    void WndProc(TMessage& m) override
    {
        if (CommonSkinWndProc(m, link))
            return;
        if (m.Msg == SkinCommandMessage) {
            const Word sub = SkinSubCommand(m.WParam);
            if (sub == SKC_APPLYSKIN || sub == SKC_REMOVESKIN || sub == SKC_REFRESH)
                Invalidate();
            return;
        }
        TCustomControl::WndProc(m);
    }
    void Paint() override
    {
        const TRect r{0, 0, Width(), Height()};
        RECT rc{0, 0, Width(), Height()};
        HDC dc = Canvas()->Handle();
        if (!link->IsSkinned()) {
            // The standard look: a push button face with its caption.
            DrawFrameControl(dc, &rc, DFC_BUTTON, DFCS_BUTTONPUSH | (state_ == 2 ? DFCS_PUSHED : 0));
            SetBkMode(dc, TRANSPARENT);
            SetTextColor(dc, GetSysColor(COLOR_BTNTEXT));
            DrawTextA(dc, Caption().c_str(), -1, &rc, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
            return;
        }
        // The cache is rendered again only when its picture went stale.
        if (link->BackgroundChanged || !link->CacheBitmap || link->CacheBitmap->Width() != Width() ||
            link->CacheBitmap->Height() != Height()) {
            link->PrepareCache();
            PaintWinControlSection(link, Parent(), state_, r, TPoint{Left(), Top()}, link->CacheBitmap, true);
            TRect text = r;
            link->CacheBitmap->Canvas()->Font()->Assign(Font());
            WriteControlText(link->CacheBitmap->Canvas(), Caption(), state_ != 3, text,
                             DT_CENTER | DT_VCENTER | DT_SINGLELINE, link, state_ == 1);
        }
        BitBlt(dc, 0, 0, Width(), Height(), link->CacheBitmap->Canvas()->Handle(), 0, 0, SRCCOPY);
        link->BackgroundChanged = false;
    }

private:
    int state_;
};

// The sections the demo skin has, each in the states that matter.
inline const char* const kPaintedSections[] = {"BUTTON", "EDIT",     "PANEL",  "PANEL_LOW", "FORM",
                                               "GROUPBOX", "CHECKBOX", "BAR",   "SELECTION", "FORMTITLE"};

// count controls in a grid over the form's client area.
inline void FillPaintersForm(TForm* form, int count, int columns, int cellW, int cellH)
{
    for (int i = 0; i < count; ++i) {
        const char* section = kPaintedSections[i % (sizeof kPaintedSections / sizeof *kPaintedSections)];
        const int state = (i / 10) % 4; // normal, hot, pressed, disabled
        auto* c = new TSkinPainted(form, section, state);
        c->SetParent(form);
        c->SetBounds(8 + (i % columns) * cellW, 8 + (i / columns) * cellH, cellW - 8, cellH - 8);
    }
}

// What the form's client area shows now, read from its window DC.
inline std::unique_ptr<TBitmap> GrabClient(TForm* form)
{
    RedrawWindow(form->Handle(), nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
    RECT rc{};
    GetClientRect(form->Handle(), &rc);
    std::unique_ptr<TBitmap> bmp(CreateBitmap32(rc.right, rc.bottom));
    HDC dc = GetDC(form->Handle());
    BitBlt(bmp->Canvas()->Handle(), 0, 0, rc.right, rc.bottom, dc, 0, 0, SRCCOPY);
    ReleaseDC(form->Handle(), dc);
    GdiFlush();
    // The screen has no alpha: the picture is opaque.
    for (int y = 0; y < bmp->Height(); ++y) {
        auto* row = static_cast<Cardinal*>(bmp->ScanLine(y));
        for (int x = 0; x < bmp->Width(); ++x)
            row[x] |= 0xFF000000;
    }
    return bmp;
}
