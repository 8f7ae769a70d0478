#include "vxDialogWnd.h"

#include <algorithm>

#include "classlib/core/WinApi.h"
#include "classlib/graphics/Bitmap.h"
#include "classlib/graphics/Canvas.h"
#include "skin/engine/sAlphaGraph.h"
#include "skin/engine/sCommonData.h"
#include "skin/engine/sConst.h"
#include "skin/engine/sDrawUtils.h"
#include "skin/engine/sGraphUtils.h"
#include "skin/engine/sMaskPaint.h"
#include "skin/engine/sMessages.h"
#include "skin/engine/sSectionPaint.h"
#include "skin/engine/sSkinManager.h"
#include "skin/engine/sUtils.h"
#include "skin/engine/sVclUtils.h"
#include "vxDials.h"

bool DialogButtonPressed = false;
bool SettingDialogRegion = false;

namespace {

COLORREF Rgb(TColor c) { return static_cast<COLORREF>(ColorToRGB(c)); }

// The message a window answers with 0x41A2 when it keeps its own region.
constexpr Cardinal kRegionVeto = 0xBC4D;
constexpr NativeInt kKeepsOwnRegion = 0x41A2;
constexpr int kHelpHit = 21;

HFONT CaptionFont()
{
    NONCLIENTMETRICSA metrics{};
    metrics.cbSize = sizeof metrics;
    if (!SystemParametersInfoA(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0))
        return nullptr;
    metrics.lfCaptionFont.lfCharSet = DEFAULT_CHARSET;
    return CreateFontIndirectA(&metrics.lfCaptionFont);
}

} // namespace

// ---- The system menu ---------------------------------------------------------

TvxSystemMenu::TvxSystemMenu(TComponent* owner) : TPopupMenu(owner)
{
    ItemRestore = AddItem(TextRestore, "miRestore");
    ItemMove = AddItem(TextMove, "miMove");
    ItemSize = AddItem(TextSize, "miSize");
    ItemMinimize = AddItem(TextMinimize, "miMinimize");
    ItemMaximize = AddItem(TextMaximize, "miMaximize");
    AddItem("-", String());
    ItemClose = AddItem(TextClose + "\tAlt+F4", "miClose");
}

TMenuItem* TvxSystemMenu::AddItem(const String& caption, const String& name)
{
    auto* item = New<TMenuItem>(this);
    item->SetCaption(caption);
    if (!name.empty()) {
        item->SetName(name);
        item->OnClick = TNotifyEvent(this, &TvxSystemMenu::ItemClick);
    }
    Items()->Add(item);
    return item;
}

void TvxSystemMenu::ItemClick(TObject* sender)
{
    if (!OwnerDialog || !OwnerDialog->Handle)
        return;
    const HWND wnd = OwnerDialog->Handle;
    WPARAM command = 0;
    if (sender == ItemRestore)
        command = SC_RESTORE;
    else if (sender == ItemMove)
        command = SC_MOVE;
    else if (sender == ItemSize)
        command = SC_SIZE;
    else if (sender == ItemMinimize)
        command = SC_MINIMIZE;
    else if (sender == ItemMaximize)
        command = SC_MAXIMIZE;
    else if (sender == ItemClose)
        command = SC_CLOSE;
    if (!command)
        return;
    SendMessageA(wnd, WM_SYSCOMMAND, command, 0);
    if ((command == SC_RESTORE || command == SC_MAXIMIZE) && IsWindow(wnd))
        RefreshItems();
}

bool TvxSystemMenu::VisibleClose() const { return OwnerDialog && OwnerDialog->HasSysMenu(); }

void TvxSystemMenu::RefreshItems()
{
    if (!OwnerDialog)
        return;
    const TvxDialogWnd& d = *OwnerDialog;
    const HWND wnd = d.Handle;
    const bool zoomed = wnd && IsZoomed(wnd), iconic = wnd && IsIconic(wnd);
    ItemRestore->SetVisible(d.HasSysMenuIcon());
    ItemRestore->SetEnabled(d.CanRestore());
    ItemMove->SetVisible(true);
    ItemMove->SetEnabled(!zoomed);
    ItemSize->SetVisible(d.BorderKind == dbSingle || d.BorderKind == dbSizeable);
    ItemSize->SetEnabled(d.BorderKind != dbSingle && !iconic);
    ItemMinimize->SetVisible(d.HasMinButton());
    ItemMinimize->SetEnabled(d.CanMinimize());
    ItemMaximize->SetVisible(d.HasMaxButton());
    ItemMaximize->SetEnabled(d.CanMaximize());
    ItemClose->SetVisible(d.HasSysMenu());
    ItemClose->SetEnabled(true);
}

void TvxSystemMenu::PopupFor(int x, int y)
{
    RefreshItems();
    Popup(x, y);
}

// ---- The wrapper -------------------------------------------------------------

TvxDialogWnd::TvxDialogWnd(HWND wnd, TsCommonData* skinData, TsSkinManager* manager, const String& section,
                           bool repaint)
    : TvxMainWnd(wnd, skinData, manager, section, repaint)
{
    ButtonMin.HitCode = HTMINBUTTON;
    ButtonMax.HitCode = HTMAXBUTTON;
    ButtonClose.HitCode = HTCLOSE;
    ButtonHelp.HitCode = kHelpHit;
    OSVERSIONINFOA version{};
    version.dwOSVersionInfoSize = sizeof version;
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
    SuppressPaint = GetVersionExA(&version) && version.dwMajorVersion >= 6;
#pragma GCC diagnostic pop
}

void TvxDialogWnd::AfterConstruction()
{
    SystemMenu = New<TvxSystemMenu>(nullptr);
    SystemMenu->OwnerDialog = this;
    TvxMainWnd::AfterConstruction();
    if (SkinData) {
        SkinData->UpdateIndexes();
        SkinData->SetUpdating(true);
    }
    Style = static_cast<Cardinal>(GetWindowLongPtrA(Handle, GWL_STYLE));
    ExStyle = static_cast<Cardinal>(GetWindowLongPtrA(Handle, GWL_EXSTYLE));
    SystemMenu->RefreshItems();
    SetDwmTransitions(Handle, true);
    InitTitleButtons();
}

void TvxDialogWnd::BeforeDestruction()
{
    // The dialog goes on without a skin: its own frame and buttons come back.
    if (Handle && IsWindow(Handle) && !Destroyed) {
        if (Style & WS_SYSMENU)
            SetWindowLongPtrA(Handle, GWL_STYLE, GetWindowLongPtrA(Handle, GWL_STYLE) | WS_SYSMENU);
        SetWindowRgn(Handle, nullptr, TRUE);
    }
    const HWND wnd = Destroyed ? nullptr : Handle;
    TvxMainWnd::BeforeDestruction();
    if (wnd && IsWindow(wnd))
        RedrawWindow(wnd, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_ALLCHILDREN);
}

TvxDialogWnd::~TvxDialogWnd()
{
    FreeBrush();
    delete titleBG_;
    if (SystemMenu)
        SystemMenu->Free();
}

TBitmap* TvxDialogWnd::Cache() const { return SkinData ? SkinData->CacheBitmap : nullptr; }

void TvxDialogWnd::InitSkin()
{
    Style = static_cast<Cardinal>(GetWindowLongPtrA(Handle, GWL_STYLE));
    ExStyle = static_cast<Cardinal>(GetWindowLongPtrA(Handle, GWL_EXSTYLE));
    if ((Style & WS_POPUP) && (Style & WS_CAPTION) != WS_CAPTION)
        BorderKind = dbNone;
    else if (Style & WS_THICKFRAME)
        BorderKind = dbSizeable;
    else if (Style & DS_MODALFRAME)
        BorderKind = dbDialog;
    else
        BorderKind = dbSizeable;
    LoadTitleIcon();
    InitTitleButtons();
    if (Style & WS_SYSMENU)
        SetWindowLongPtrA(Handle, GWL_STYLE, static_cast<LONG_PTR>(Style & ~static_cast<Cardinal>(WS_SYSMENU)));
    if (SkinData)
        SkinData->BackgroundChanged = true;
    RgnChanged = true;
    SystemMenu->RefreshItems();
}

// ---- Queries -----------------------------------------------------------------

bool TvxDialogWnd::HasSysMenu() const { return Style & WS_SYSMENU; }
bool TvxDialogWnd::HasHelpButton() const { return ExStyle & WS_EX_CONTEXTHELP; }
bool TvxDialogWnd::HasMaxButton() const { return Style & WS_MAXIMIZEBOX; }
bool TvxDialogWnd::HasMinButton() const { return Style & WS_MINIMIZEBOX; }
bool TvxDialogWnd::CloseEnabled() const
{
    return HasSysMenu() && !(GetClassLongPtrA(Handle, GCL_STYLE) & CS_NOCLOSE);
}
bool TvxDialogWnd::CanMaximize() const
{
    return HasMaxButton() && !IsZoomed(Handle) && (BorderKind == dbSingle || BorderKind == dbSizeable);
}
bool TvxDialogWnd::CanMinimize() const { return HasMinButton() && !IsIconic(Handle); }
bool TvxDialogWnd::CanRestore() const { return HasMaxButton() && (IsIconic(Handle) || IsZoomed(Handle)); }
bool TvxDialogWnd::HasSysMenuIcon() const { return BorderKind != dbDialog && BorderKind != dbNone && HasSysMenu(); }

// ---- Geometry ----------------------------------------------------------------

int TvxDialogWnd::FrameWidth() const
{
    RECT w{}, c{};
    GetWindowRect(Handle, &w);
    GetClientRect(Handle, &c);
    return ((w.right - w.left) - c.right) / 2;
}

int TvxDialogWnd::CaptionHeight() const
{
    const Cardinal style = static_cast<Cardinal>(GetWindowLongPtrA(Handle, GWL_STYLE));
    if ((style & WS_CAPTION) != WS_CAPTION && !IsIconic(Handle))
        return 0;
    return GetSystemMetrics(SM_CYCAPTION);
}

int TvxDialogWnd::TitleHeight() const { return CaptionHeight() + FrameWidth(); }

int TvxDialogWnd::ClientOffsetX() const { return FrameWidth(); }

int TvxDialogWnd::ClientOffsetY() const
{
    // The client's top edge in window coordinates, with or without a
    // caption (the bottom frame is not above the client).
    RECT w{};
    GetWindowRect(Handle, &w);
    POINT origin{0, 0};
    ClientToScreen(Handle, &origin);
    return origin.y - w.top;
}

TRect TvxDialogWnd::TitleIconRect() const
{
    TsSkinManager* m = SkinData ? SkinData->GetSkinManager() : nullptr;
    const int left = FrameWidth() + (m && m->SkinData ? m->SkinData->TitleButtonLeft : 0);
    const int cx = GetSystemMetrics(SM_CXSMICON), cy = GetSystemMetrics(SM_CYSMICON);
    const int top = (FrameWidth() + CaptionHeight() - cy) / 2;
    return TRect{left, top, left + cx, top + cy};
}

int TvxDialogWnd::ButtonWidth(const TvxFrameButton& b) const
{
    TsSkinManager* m = SkinData ? SkinData->GetSkinManager() : nullptr;
    if (!m || !m->IsValidImgIndex(b.ImageIndex))
        return 21;
    const TsMaskData& mask = m->Masks[static_cast<std::size_t>(b.ImageIndex)];
    if (mask.Bmp && mask.ImageCount > 0)
        return mask.Bmp->Width() / mask.ImageCount;
    return MaskFrameWidth(mask);
}

int TvxDialogWnd::ButtonHeight(const TvxFrameButton& b) const
{
    TsSkinManager* m = SkinData ? SkinData->GetSkinManager() : nullptr;
    if (!m || !m->IsValidImgIndex(b.ImageIndex))
        return 21;
    const TsMaskData& mask = m->Masks[static_cast<std::size_t>(b.ImageIndex)];
    if (mask.Bmp)
        return mask.Bmp->Height() / 2;
    return MaskStateHeight(mask);
}

int TvxDialogWnd::ButtonsWidth() const
{
    if (!HasSysMenu())
        return 0;
    int w = ButtonWidth(ButtonClose);
    if (HasMaxButton())
        w += ButtonWidth(ButtonMax);
    if (HasMinButton())
        w += ButtonWidth(ButtonMin);
    if (HasHelpButton())
        w += ButtonWidth(ButtonHelp);
    return w;
}

// ---- Painting ----------------------------------------------------------------

void TvxDialogWnd::InitTitleButtons()
{
    TsSkinManager* m = SkinData ? SkinData->GetSkinManager() : nullptr;
    if (!m || m->GetSkinIndex("GLOBALINFO") < 0)
        return;
    const Integer global = m->GetSkinIndex("GLOBALINFO");
    auto mask = [&](const char* key) { return m->GetMaskIndex(global, "GLOBALINFO", key); };
    TitleIndex = -1;
    auto large = [&] {
        const Integer alone = mask("BICLOSEALONE");
        ButtonClose.ImageIndex = !HasMinButton() && !HasMaxButton() && m->IsValidImgIndex(alone) ? alone : mask("BICONCLOSE");
        ButtonMin.ImageIndex = mask("BICONMIN");
        ButtonMax.ImageIndex = mask("BICONMAX");
        ButtonHelp.ImageIndex = mask("BICONHELP");
        for (TvxFrameButton* b : {&ButtonMin, &ButtonMax, &ButtonClose, &ButtonHelp})
            b->Large = true;
    };
    if (BorderKind == dbSingle || BorderKind == dbSizeable) {
        large();
    } else {
        if (m->IsValidImgIndex(mask("SICONCLOSE"))) {
            ButtonClose.ImageIndex = mask("SICONCLOSE");
            ButtonMin.ImageIndex = mask("SICONMIN");
            ButtonMax.ImageIndex = mask("SICONMAX");
            ButtonHelp.ImageIndex = m->IsValidImgIndex(mask("SICONHELP")) ? mask("SICONHELP") : mask("BICONHELP");
            for (TvxFrameButton* b : {&ButtonMin, &ButtonMax, &ButtonClose, &ButtonHelp})
                b->Large = false;
        } else {
            large();
        }
        TitleSection = "DIALOGTITLE";
        TitleIndex = m->GetSkinIndex(TitleSection);
    }
    if (TitleIndex < 0) {
        TitleSection = "FORMTITLE";
        TitleIndex = m->GetSkinIndex(TitleSection);
    }
    CaptionSkinIndex = m->GetSkinIndex("CAPTION");
}

void TvxDialogWnd::LoadTitleIcon()
{
    TitleIcon = reinterpret_cast<HICON>(SendMessageA(Handle, WM_GETICON, ICON_SMALL, 0));
    if (!TitleIcon)
        TitleIcon = reinterpret_cast<HICON>(SendMessageA(Handle, WM_GETICON, ICON_BIG, 0));
}

void TvxDialogWnd::PaintTitle(TBitmap* cache, int state)
{
    TsSkinManager* m = SkinData->GetSkinManager();
    const int caption = CaptionHeight();
    if (caption <= 0)
        return;
    const int bottom = IsIconic(Handle) ? cache->Height() : FrameWidth() + caption;
    if (m->IsValidSkinIndex(TitleIndex)) {
        const TsGeneralData& t = m->Sections[static_cast<std::size_t>(TitleIndex)];
        PaintSectionState(TitleIndex, t.SectionName, MakeBackdrop(cache, 0, 0), false,
                          std::min(state, std::max(0, static_cast<int>(t.States) - 1)),
                          TRect{0, 0, cache->Width(), bottom}, TPoint{0, 0}, cache, m, -1, -1);
    }
    HDC dc = cache->Canvas()->Handle();
    const TRect icon = TitleIconRect();
    if (TitleIcon)
        DrawIconEx(dc, icon.Left, icon.Top, TitleIcon, icon.Width(), icon.Height(), 0, nullptr, DI_NORMAL);
    // The text between the icon and the buttons.
    const int leftMargin = m->SkinData ? m->SkinData->TitleButtonLeft : 0;
    RECT r{FrameWidth() + (TitleIcon ? icon.Width() : 0) + leftMargin + 4, 2, cache->Width() - ButtonsWidth() - 6,
           bottom};
    if (r.right <= r.left)
        return;
    char text[1024] = {};
    GetWindowTextA(Handle, text, sizeof text);
    HFONT font = CaptionFont();
    HGDIOBJ old = font ? SelectObject(dc, font) : nullptr;
    UINT flags = DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX | DT_END_ELLIPSIS;
    if (ExStyle & (WS_EX_RTLREADING | WS_EX_LAYOUTRTL))
        flags = (flags & ~static_cast<UINT>(DT_LEFT)) | DT_RIGHT | DT_RTLREADING;
    Integer colours = TitleIndex;
    if (m->IsValidSkinIndex(CaptionSkinIndex)) {
        RECT measured = r;
        DrawTextA(dc, text, -1, &measured, flags | DT_CALCRECT);
        const TsGeneralData& c = m->Sections[static_cast<std::size_t>(CaptionSkinIndex)];
        PaintSectionState(CaptionSkinIndex, c.SectionName, MakeBackdrop(cache, 0, 0), false,
                          std::min(state, std::max(0, static_cast<int>(c.States) - 1)),
                          TRect{measured.left - 4, measured.top - 2, measured.right + 4, measured.bottom + 2}, TPoint{0, 0},
                          cache, m, -1, -1);
        colours = CaptionSkinIndex;
    }
    TColor colour = m->GetGlobalFontColor();
    if (m->IsValidSkinIndex(colours)) {
        const TsGeneralData& s = m->Sections[static_cast<std::size_t>(colours)];
        colour = state && s.States > 1 ? s.HotFontColor : s.FontColor;
    }
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, Rgb(colour));
    DrawTextA(dc, text, -1, &r, flags);
    if (font) {
        SelectObject(dc, old);
        DeleteObject(font);
    }
}

void TvxDialogWnd::RenderFrame()
{
    TsSkinManager* m = SkinData ? SkinData->GetSkinManager() : nullptr;
    if (!m || !m->IsValidSkinIndex(SkinData->SectionIndex))
        return;
    RECT wr{};
    GetWindowRect(Handle, &wr);
    const int w = wr.right - wr.left, h = wr.bottom - wr.top;
    if (w <= 0 || h <= 0)
        return;
    if (!SkinData->CacheBitmap) {
        SkinData->CacheBitmap = CreateBitmap32(w, h);
        SkinData->BackgroundChanged = true;
    } else if (SkinData->CacheBitmap->Width() != w || SkinData->CacheBitmap->Height() != h) {
        SkinData->CacheBitmap->SetSize(w, h);
        SkinData->BackgroundChanged = true;
    }
    if (!SkinData->BackgroundChanged)
        return;
    RgnChanged = true;
    TBitmap* cache = SkinData->CacheBitmap;
    const TsGeneralData& section = m->Sections[static_cast<std::size_t>(SkinData->SectionIndex)];
    const int state = std::min(FrameActive ? 1 : 0, std::max(0, static_cast<int>(section.States) - 1));
    PaintControlSection(SkinData, EmptyBackdrop, state, TRect{0, 0, w, h}, TPoint{wr.left, wr.top}, cache, false);
    PaintTitle(cache, FrameActive ? 1 : 0);
    const int strip = std::min(h, TitleHeight());
    if (!titleBG_)
        titleBG_ = CreateBitmap32(w, strip);
    titleBG_->SetSize(w, std::max(0, strip));
    if (strip > 0)
        BitBlt(titleBG_->Canvas()->Handle(), 0, 0, w, strip, cache->Canvas()->Handle(), 0, 0, SRCCOPY);
    if (CaptionHeight() > 0)
        LayoutTitleButtons();
    SkinData->BackgroundChanged = false;
}

void TvxDialogWnd::PaintButton(TBitmap* cache, TvxFrameButton& b, bool enabled)
{
    TsSkinManager* m = SkinData->GetSkinManager();
    if (!m->IsValidImgIndex(b.ImageIndex))
        return;
    const int mode = FrameActive && enabled ? 1 : 2;
    DrawMaskGlyph(cache, TPoint{b.Rect.Left, b.Rect.Top}, enabled ? b.State : 0, MakeBackdrop(cache, 0, 0),
                  m->Masks[static_cast<std::size_t>(b.ImageIndex)], mode);
}

void TvxDialogWnd::LayoutTitleButtons()
{
    for (TvxFrameButton* b : {&ButtonMin, &ButtonMax, &ButtonClose, &ButtonHelp})
        b->Rect = TRect{};
    if (!HasSysMenu() || !Cache())
        return;
    TsSkinManager* m = SkinData->GetSkinManager();
    const TsSkinData* skin = m->SkinData;
    const int spacing = skin ? skin->TitleButtonSpace : 0;
    int right = Cache()->Width() - (skin ? skin->TitleButtonRight : 0) - FrameWidth();
    auto place = [&](TvxFrameButton& b) {
        b.Rect.Right = right;
        b.Rect.Left = right - ButtonWidth(b);
        b.Rect.Top = std::max(0, (FrameWidth() + CaptionHeight() - ButtonHeight(b)) / 2);
        b.Rect.Bottom = b.Rect.Top + ButtonHeight(b);
        right = b.Rect.Left - spacing;
    };
    if (m->IsValidImgIndex(ButtonClose.ImageIndex))
        place(ButtonClose);
    if (HasMaxButton())
        place(ButtonMax);
    if (HasMinButton())
        place(ButtonMin);
    if (HasHelpButton() && m->IsValidImgIndex(ButtonHelp.ImageIndex))
        place(ButtonHelp);
    PaintTitleButtons(Cache());
}

void TvxDialogWnd::PaintTitleButtons(TBitmap* cache)
{
    PaintButton(cache, ButtonClose, CloseEnabled());
    if (HasMaxButton())
        PaintButton(cache, ButtonMax, CanMaximize() || CanRestore());
    if (HasMinButton())
        PaintButton(cache, ButtonMin, CanMinimize() || CanRestore());
    if (HasHelpButton())
        PaintButton(cache, ButtonHelp, true);
}

TvxFrameButton* TvxDialogWnd::ButtonByHit(int code)
{
    switch (code) {
    case HTMINBUTTON:
        return &ButtonMin;
    case HTMAXBUTTON:
        return &ButtonMax;
    case HTCLOSE:
        return &ButtonClose;
    case kHelpHit:
        return &ButtonHelp;
    default:
        return nullptr;
    }
}

void TvxDialogWnd::RepaintButton(int code)
{
    TvxFrameButton* b = ButtonByHit(code);
    TBitmap* cache = Cache();
    if (!b || !cache || !titleBG_ || b->Rect.Right <= b->Rect.Left)
        return;
    const TRect& r = b->Rect;
    BitBlt(cache->Canvas()->Handle(), r.Left, r.Top, r.Width(), r.Height(), titleBG_->Canvas()->Handle(), r.Left,
           r.Top, SRCCOPY);
    const bool enabled = code == HTCLOSE      ? CloseEnabled()
                         : code == HTMAXBUTTON ? CanMaximize() || CanRestore()
                         : code == HTMINBUTTON ? CanMinimize() || CanRestore()
                                               : true;
    PaintButton(cache, *b, enabled);
    if (HDC dc = GetWindowDC(Handle)) {
        BitBlt(dc, r.Left, r.Top, r.Width(), r.Height(), cache->Canvas()->Handle(), r.Left, r.Top, SRCCOPY);
        ReleaseDC(Handle, dc);
    }
}

void TvxDialogWnd::BuildRegionRects()
{
    RegionRects.clear();
    TsSkinManager* m = SkinData->GetSkinManager();
    if (!m)
        return;
    RECT wr{};
    GetWindowRect(Handle, &wr);
    const int w = wr.right - wr.left, h = wr.bottom - wr.top;
    if (m->IsValidImgIndex(SkinData->BorderMaskIndex)) {
        TsMaskData& mask = m->Masks[static_cast<std::size_t>(SkinData->BorderMaskIndex)];
        CollectKeyColorRuns(RegionRects, w, mask, 0, false);
        CollectKeyColorRuns(RegionRects, w, mask, h - MaskWidthBottom(mask), true);
    }
    if (m->IsValidSkinIndex(TitleIndex) && CaptionHeight() > 0) {
        const Integer mask = m->GetMaskIndex(TitleIndex, TitleSection, "BORDERSMASK");
        if (m->IsValidImgIndex(mask))
            CollectKeyColorRuns(RegionRects, w, m->Masks[static_cast<std::size_t>(mask)], 0, false);
    }
}

void TvxDialogWnd::ApplyRegion(bool redraw)
{
    if ((!IsIconic(Handle) && BorderKind == dbNone) ||
        SendMessageA(Handle, kRegionVeto, kKeepsOwnRegion, 0) == kKeepsOwnRegion)
        return;
    SettingDialogRegion = true;
    RECT wr{};
    GetWindowRect(Handle, &wr);
    HRGN region = CreateRectRgn(0, 0, wr.right - wr.left, wr.bottom - wr.top);
    for (const TRect& r : RegionRects) {
        HRGN cut = CreateRectRgn(r.Left, r.Top, r.Right, r.Bottom);
        CombineRgn(region, region, cut, RGN_DIFF);
        DeleteObject(cut);
    }
    if (!SetWindowRgn(Handle, region, redraw))
        DeleteObject(region); // the system did not take it
    SettingDialogRegion = false;
}

void TvxDialogWnd::EraseBackground(TMessage& m)
{
    HDC dc = m.WParam ? reinterpret_cast<HDC>(m.WParam) : GetDC(Handle);
    const int saved = SaveDC(dc);
    SkinData->SetUpdating(false);
    // A transparent child (a tool bar) hands its own DC over to have the
    // dialog's background painted into it: nothing is cut out of that one.
    const bool ownDC = WindowFromDC(dc) == Handle;
    for (HWND child = ownDC ? GetTopWindow(Handle) : nullptr; child; child = GetNextWindow(child, GW_HWNDNEXT)) {
        const LONG_PTR style = GetWindowLongPtrA(child, GWL_STYLE);
        if (!(style & WS_VISIBLE) || GetParent(child) != Handle)
            continue;
        if ((style & 7) == 7 || (ReadWindowClassName(child) == "Static" && (style & WS_TABSTOP)))
            continue;
        RECT r{};
        GetWindowRect(child, &r);
        MapWindowPoints(nullptr, Handle, reinterpret_cast<POINT*>(&r), 2);
        ExcludeClipRect(dc, r.left, r.top, r.right, r.bottom);
    }
    RenderFrame();
    if (TBitmap* cache = Cache()) {
        RECT client{};
        GetClientRect(Handle, &client);
        BitBlt(dc, 0, 0, client.right, client.bottom, cache->Canvas()->Handle(), ClientOffsetX(), ClientOffsetY(),
               SRCCOPY);
    }
    RestoreDC(dc, saved);
    if (!m.WParam)
        ReleaseDC(Handle, dc);
    RefreshChildWindows(Handle);
}

void TvxDialogWnd::PaintNonClient()
{
    if (Provider)
        DialogWrapChildren(Provider, Handle);
    if (!SettingDialogRegion && RgnChanged && (BorderKind != dbNone || (Style & WS_THICKFRAME))) {
        RenderFrame();
        BuildRegionRects();
        RgnChanged = false;
        ApplyRegion(true);
    }
    RenderFrame();
    TBitmap* cache = Cache();
    if (!cache)
        return;
    if (HDC dc = GetWindowDC(Handle)) {
        const int saved = SaveDC(dc);
        RECT client{};
        GetClientRect(Handle, &client);
        const int cx = ClientOffsetX(), cy = ClientOffsetY();
        if (!IsIconic(Handle))
            ExcludeClipRect(dc, cx, cy, cx + client.right, cy + client.bottom);
        BitBlt(dc, 0, 0, cache->Width(), cache->Height(), cache->Canvas()->Handle(), 0, 0, SRCCOPY);
        RestoreDC(dc, saved);
        ReleaseDC(Handle, dc);
    }
    SkinData->SetUpdating(false);
    SettingDialogRegion = false;
}

// ---- The mouse on the frame ----------------------------------------------------

int TvxDialogWnd::HitTest(int screenX, int screenY)
{
    RECT wr{};
    GetWindowRect(Handle, &wr);
    const int x = screenX - wr.left, y = screenY - wr.top;
    if (CaptionHeight() > 0) {
        for (TvxFrameButton* b : {&ButtonClose, &ButtonMax, &ButtonMin, &ButtonHelp})
            if (b->Rect.Right > b->Rect.Left && x >= b->Rect.Left && x < b->Rect.Right && y >= b->Rect.Top &&
                y <= b->Rect.Bottom) {
                if (b == &ButtonClose)
                    return CloseEnabled() ? HTCLOSE : 0;
                if (b == &ButtonMax)
                    return CanMaximize() || CanRestore() ? HTMAXBUTTON : HTCAPTION;
                if (b == &ButtonMin)
                    return CanMinimize() || CanRestore() ? HTMINBUTTON : HTCAPTION;
                return kHelpHit;
            }
        const TRect icon = TitleIconRect();
        if (TitleIcon && HasSysMenu() && x >= FrameWidth() && x <= icon.Right && y >= icon.Top && y <= icon.Bottom) {
            HotHit = HTSYSMENU;
            return HTSYSMENU;
        }
    }
    if (IsZoomed(Handle) && (x < 2 || y < 2 || x >= wr.right - wr.left - 4 || y >= wr.bottom - wr.top - 4)) {
        SetHotButton(0, true);
        return -1;
    }
    return 0;
}

void TvxDialogWnd::SetHotButton(int code, bool repaint)
{
    if (code == HotHit)
        return;
    if (TvxFrameButton* old = ButtonByHit(HotHit)) {
        old->State = 0;
        if (repaint)
            RepaintButton(HotHit);
    }
    HotHit = code;
    DialogButtonPressed = false;
    if (TvxFrameButton* now = ButtonByHit(code)) {
        now->State = 1;
        RepaintButton(code);
    }
}

void TvxDialogWnd::Command(NativeUInt command) { SendMessageA(Handle, WM_SYSCOMMAND, command, 0); }

void TvxDialogWnd::ShowSystemMenu(int x, int y)
{
    SetHotButton(0, true);
    SystemMenu->PopupFor(x, y);
}

void TvxDialogWnd::NcLButtonDown(TMessage& m)
{
    const int code = static_cast<int>(m.WParam);
    if (code == HTSYSMENU) {
        RECT wr{};
        GetWindowRect(Handle, &wr);
        ShowSystemMenu(wr.left + FrameWidth(), wr.top + FrameWidth() + GetSystemMetrics(SM_CYSMICON));
        return;
    }
    if (TvxFrameButton* b = ButtonByHit(code)) {
        if (TvxFrameButton* old = ButtonByHit(HotHit); old && old != b) {
            old->State = 0;
            RepaintButton(HotHit);
        }
        HotHit = code;
        b->State = 2;
        DialogButtonPressed = true;
        RepaintButton(code);
        return;
    }
    SetHotButton(0, true);
    PassOn(m);
}

void TvxDialogWnd::NcLButtonUp(TMessage& m)
{
    const int code = static_cast<int>(m.WParam);
    POINT cursor{};
    GetCursorPos(&cursor);
    const bool pressed = DialogButtonPressed && code == HotHit;
    switch (code) {
    case HTMINBUTTON:
        SetHotButton(0, true);
        if (pressed)
            Command(IsIconic(Handle) ? SC_RESTORE : SC_MINIMIZE);
        return;
    case HTMAXBUTTON:
        SetHotButton(0, true);
        if (pressed) {
            Command(IsZoomed(Handle) || IsIconic(Handle) ? SC_RESTORE : SC_MAXIMIZE);
            SystemMenu->RefreshItems();
        }
        return;
    case HTCLOSE:
        if (pressed) {
            ButtonClose.State = 0;
            SetHotButton(0, false);
            Command(SC_CLOSE);
            if (IsWindow(Handle) && IsWindowVisible(Handle))
                SetHotButton(0, true);
        } else {
            SetHotButton(0, true);
        }
        return;
    case kHelpHit:
        SetHotButton(0, true);
        if (pressed) {
            Command(SC_CONTEXTHELP);
            SystemMenu->RefreshItems();
        }
        return;
    default:
        SetHotButton(0, true);
        PassOn(m);
    }
}

HBRUSH TvxDialogWnd::DialogBrush()
{
    TsSkinManager* m = SkinData ? SkinData->GetSkinManager() : nullptr;
    const TColor colour = m ? m->GetGlobalColor() : static_cast<TColor>(clBtnFace);
    if (brush_ && brushColor_ != colour)
        FreeBrush();
    if (!brush_) {
        brush_ = CreateSolidBrush(Rgb(colour));
        brushColor_ = colour;
    }
    return brush_;
}

void TvxDialogWnd::FreeBrush()
{
    if (brush_)
        DeleteObject(brush_);
    brush_ = nullptr;
}

// ---- Messages ----------------------------------------------------------------

void TvxDialogWnd::HandleMessage(TMessage& m)
{
    if (Destroyed || !SkinData) {
        TvxMainWnd::HandleMessage(m);
        return;
    }
    TsSkinManager* manager = SkinData->GetSkinManager();
    const bool visible = IsWindowVisible(Handle);
    if (m.Msg == SkinCommandMessage) {
        switch (SkinSubCommand(m.WParam)) {
        case SKC_APPLYSKIN:
            if (reinterpret_cast<TsSkinManager*>(m.LParam) == manager) {
                SkinData->UpdateIndexes();
                SkinData->BackgroundChanged = true;
                FreeBrush();
                InitTitleButtons();
                for (HWND child = GetTopWindow(Handle); child; child = GetNextWindow(child, GW_HWNDNEXT))
                    SendMessageA(child, m.Msg, m.WParam, m.LParam);
            }
            return;
        case SKC_REFRESH:
            SkinData->UpdateIndexes();
            SkinData->BackgroundChanged = true;
            FreeBrush();
            if (visible)
                RedrawWindow(Handle, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_ALLCHILDREN);
            return;
        case SKC_GETCLIENTOFFSET:
            m.Result = static_cast<NativeInt>(static_cast<Word>(ClientOffsetX())) |
                       (static_cast<NativeInt>(static_cast<Word>(ClientOffsetY())) << 16);
            return;
        case SKC_GETBGCOLOR:
            m.Result = static_cast<NativeInt>(SkinData->GetBgColor(0, Handle));
            return;
        case SKC_GETBG:
            if (m.LParam) {
                auto& query = *reinterpret_cast<TsBackdropQuery*>(m.LParam);
                RenderFrame();
                query.X = query.Y = 0;
                SkinData->AnswerBackdropQuery(query, 0, Handle);
                // The cache holds the whole window: the children stand in
                // the client, below the title and inside the frame.
                query.X += ClientOffsetX();
                query.Y += ClientOffsetY();
            }
            return;
        default:
            TvxMainWnd::HandleMessage(m);
            return;
        }
    }
    if (!manager || !manager->Active()) {
        TvxMainWnd::HandleMessage(m);
        return;
    }
    switch (m.Msg) {
    case WM_DESTROY:
    case WM_NCDESTROY:
        // The dialog's own procedure hears each of these once; the wrapper
        // lets go after it, and is done with the window at its last message
        // even when a later procedure keeps our stub in the chain.
        LetGoOnDestroy(m, &UnlinkMainWnd);
        if (m.Msg == WM_NCDESTROY)
            Destroyed = true;
        return;
    case WM_CTLCOLORDLG:
        m.Result = reinterpret_cast<NativeInt>(DialogBrush());
        return;
    case WM_PAINT:
        if (SuppressPaint) {
            PAINTSTRUCT ps{};
            BeginPaint(Handle, &ps);
            EndPaint(Handle, &ps);
            m.Result = 0;
            return;
        }
        PassOn(m);
        return;
    case WM_ERASEBKGND:
        if (!Initialized) {
            Initialized = true;
            if (Provider)
                DialogWrapChildren(Provider, Handle);
        }
        EraseBackground(m);
        m.Result = 1;
        return;
    case WM_NCPAINT:
        if (!visible)
            break;
        PaintNonClient();
        m.Result = 0;
        return;
    case WM_NCACTIVATE:
        if (!visible)
            break;
        // -1: the system leaves the frame alone; ours is painted below.
        {
            NativeInt keepFrame = -1;
            m.Result = PassToPreviousProc(Handle, m.Msg, m.WParam, keepFrame);
        }
        FrameActive = m.WParam != 0;
        SkinData->BackgroundChanged = true;
        PaintNonClient();
        RedrawWindow(Handle, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN);
        return;
    case WM_SETTEXT:
    case WM_ENABLE:
        PassOn(m);
        if (visible) {
            SkinData->BackgroundChanged = true;
            PaintNonClient();
        }
        return;
    case WM_SIZE:
        SkinData->BackgroundChanged = true;
        RgnChanged = true;
        PassOn(m);
        if (visible)
            RedrawWindow(Handle, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW | RDW_FRAME);
        return;
    case WM_NCHITTEST: {
        const int hit = HitTest(static_cast<short>(LOWORD(m.LParam)), static_cast<short>(HIWORD(m.LParam)));
        if (hit == 0 || hit == HTCAPTION) {
            PassOn(m);
            if (!DialogButtonPressed)
                SetHotButton(0, true);
            return;
        }
        if (!DialogButtonPressed && ButtonByHit(hit))
            SetHotButton(hit, true);
        m.Result = hit;
        return;
    }
    case WM_NCLBUTTONDOWN:
        NcLButtonDown(m);
        return;
    case WM_NCLBUTTONUP:
        NcLButtonUp(m);
        return;
    case WM_NCLBUTTONDBLCLK:
        if (m.WParam == HTCAPTION && (CanMaximize() || CanRestore())) {
            Command(IsZoomed(Handle) || IsIconic(Handle) ? SC_RESTORE : SC_MAXIMIZE);
            SystemMenu->RefreshItems();
        } else if (m.WParam == HTSYSMENU) {
            Command(SC_CLOSE);
        } else if (m.WParam != HTCAPTION) {
            PassOn(m);
        }
        return;
    case WM_NCRBUTTONDOWN:
        if (m.WParam == HTCAPTION || m.WParam == HTSYSMENU)
            return;
        break;
    case WM_NCRBUTTONUP:
        if (m.WParam == HTCAPTION || m.WParam == HTSYSMENU) {
            ShowSystemMenu(static_cast<short>(LOWORD(m.LParam)), static_cast<short>(HIWORD(m.LParam)));
            return;
        }
        break;
    case WM_GETDLGCODE:
        m.Result = 0;
        return;
    case WM_NCMOUSELEAVE:
    case WM_MOUSELEAVE:
        if (!DialogButtonPressed)
            SetHotButton(0, true);
        break;
    case WM_SYSCOMMAND: {
        const WPARAM command = m.WParam & 0xFFF0;
        PassOn(m);
        if ((command == SC_MAXIMIZE || command == SC_RESTORE) && IsWindow(Handle)) {
            SkinData->BackgroundChanged = true;
            SetHotButton(0, true);
            SystemMenu->RefreshItems();
        }
        return;
    }
    default:
        break;
    }
    TvxMainWnd::HandleMessage(m);
}
