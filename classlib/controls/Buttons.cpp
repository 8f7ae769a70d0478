/*
 * Implements two picture buttons that share the helpers for glyph strips, layout and captions. The
 * speed button tracks the mouse itself: presses, moves and releases change its state and
 * invalidate it, and Paint later draws from that state. Buttons of one group agree on which is
 * down by sending CM_BUTTONPRESSED to all controls of their parent. The other button is a real
 * window kept owner-drawn, so the system supplies its pressed, focused and disabled states with
 * CN_DRAWITEM, while the default and hot looks are remembered here.
 */
#include "Buttons.h"

#include <algorithm>

#include "classlib/core/TypInfo.h"
#include "classlib/core/Units.h"
#include "classlib/core/WinApi.h"
#include "classlib/graphics/Bitmap.h"
#include "classlib/graphics/Canvas.h"
#include "classlib/graphics/GraphicsObjects.h"
#include "Themes.h"

#include <vsstyle.h>

TSpeedButton::TSpeedButton(TComponent* owner) : TGraphicControl(owner), glyph_(new TBitmap())
{
    SetBounds(0, 0, 23, 22);
    // MouseMove and MouseUp test for points outside the button, which goes with capturing the
    // mouse; WndProc turns the double clicks into presses.
    SetControlStyle(TControlStyle{csCaptureMouse, csDoubleClicks});
}

TSpeedButton::~TSpeedButton() { delete glyph_; }

// The new value is sent round at once, because the whole group shares it. Receivers store it in
// their field without calling this setter, so the message does not bounce back.
void TSpeedButton::SetAllowAllUp(bool value)
{
    allowAllUp_ = value;
    UpdateExclusive();
}

void TSpeedButton::SetGroupIndex(int value)
{
    if (groupIndex_ == value)
        return;
    groupIndex_ = value;
    // A button that is down when it joins a group releases the one that was down there.
    UpdateExclusive();
}

void TSpeedButton::SetDown(bool value)
{
    if (groupIndex_ == 0)
        value = false; // only a button of a group stays down
    if (value == down_)
        return;
    // A click on the down button therefore changes nothing when AllowAllUp is false. The release
    // by another button does not come through here: WndProc clears down_ directly, or this line
    // would block it.
    if (down_ && !allowAllUp_)
        return; // the one down button of a group stays until another goes down
    down_ = value;
    if (value) {
        // After a mouse press the state is already bsDown, and MouseUp invalidates for that case.
        // Only a change made from code starts at bsUp and needs the repaint here.
        if (state_ == bsUp)
            Invalidate();
        state_ = bsExclusive;
    } else {
        state_ = bsUp;
        Invalidate(); // with the next painting, as a press is (see MouseDown)
    }
    // The group is told after down_ is set, because the receivers ask the sender for Down.
    if (value)
        UpdateExclusive();
}

void TSpeedButton::SetFlat(bool value)
{
    if (flat_ == value)
        return;
    flat_ = value;
    Invalidate();
}

namespace {
// A strip of square pictures holds one to four glyphs (up, disabled, down,
// held down); any other shape keeps the count set before.
int GlyphCountOf(TBitmap* strip, int current)
{
    // A 64 x 16 strip gives 4 glyphs and a 32 x 16 one gives 2. An 80 x 16 strip would give 5 and
    // a 40 x 16 one does not divide evenly, so both keep the current count, as does a null or
    // empty strip.
    if (strip && strip->Height() > 0 && strip->Width() % strip->Height() == 0) {
        const int n = strip->Width() / strip->Height();
        if (n >= 1 && n <= 4)
            return n;
    }
    return current;
}
} // namespace

void TSpeedButton::SetGlyph(TBitmap* value)
{
    glyph_->Assign(value);
    numGlyphs_ = GlyphCountOf(value, numGlyphs_);
    Invalidate();
}

void TSpeedButton::SetNumGlyphs(int value)
{
    // Clamped to the one to four pictures a strip can hold, so 0 becomes 1 and 9 becomes 4.
    // Painting divides the strip's width by this count, so it must never be 0.
    value = value < 1 ? 1 : value > 4 ? 4 : value;
    if (numGlyphs_ == value)
        return;
    numGlyphs_ = value;
    Invalidate();
}

void TSpeedButton::SetLayout(TButtonLayout value)
{
    if (layout_ == value)
        return;
    layout_ = value;
    Invalidate();
}

void TSpeedButton::SetMargin(int value)
{
    // -1 means centred. Anything lower is ignored, not clamped, and the old margin stays.
    if (margin_ == value || value < -1)
        return;
    margin_ = value;
    Invalidate();
}

void TSpeedButton::SetSpacing(int value)
{
    if (spacing_ == value)
        return;
    spacing_ = value;
    Invalidate();
}

void TSpeedButton::SetTransparent(bool value)
{
    if (transparent_ == value)
        return;
    transparent_ = value;
    // csOpaque is kept the opposite of Transparent; the other style flags are carried over
    // unchanged.
    TControlStyle style = ControlStyle();
    if (value)
        style.Exclude(csOpaque);
    else
        style.Include(csOpaque);
    SetControlStyle(style);
    Invalidate();
}

void TSpeedButton::UpdateExclusive()
{
    // Group 0 means no group. Without a parent there are no neighbours to tell, so a button
    // changed before it is placed informs nobody.
    if (groupIndex_ == 0 || !Parent())
        return;
    TMessage message;
    message.Msg = CM_BUTTONPRESSED;
    message.WParam = static_cast<WPARAM>(groupIndex_);
    message.LParam = reinterpret_cast<NativeInt>(this);
    // The sender is among these controls too and recognises itself by the pointer in LParam.
    for (int i = 0; i < Parent()->ControlCount(); ++i)
        Parent()->Controls(i)->Perform(message.Msg, message.WParam, message.LParam);
}

void TSpeedButton::Click() { TGraphicControl::Click(); }

// A press, a move and a release repaint the button with the next painting,
// not at once: a descendant that fades from the look the button had
// (skinned buttons) takes that look after the state change, before the
// new one replaces it.
void TSpeedButton::MouseDown(TMouseButton button, TShiftState shift, int x, int y)
{
    TGraphicControl::MouseDown(button, shift, x, y);
    if (button != mbLeft || !Enabled())
        return;
    // A button already held down keeps its look while pressed, but dragging_ is still set so that
    // the release counts as a click.
    if (!down_) {
        state_ = bsDown;
        Invalidate();
    }
    dragging_ = true;
}

void TSpeedButton::MouseMove(TShiftState shift, int x, int y)
{
    TGraphicControl::MouseMove(shift, x, y);
    if (!dragging_)
        return;
    const bool inside = x >= 0 && x < Width() && y >= 0 && y < Height();
    // Dragging off a pressed button shows it up again and dragging back shows it pressed. One that
    // is held down stays bsExclusive in both cases.
    const TButtonState next = inside ? (down_ ? bsExclusive : bsDown) : (down_ ? bsExclusive : bsUp);
    if (next != state_) {
        state_ = next;
        Invalidate();
    }
}

void TSpeedButton::MouseUp(TMouseButton button, TShiftState shift, int x, int y)
{
    TGraphicControl::MouseUp(button, shift, x, y);
    if (!dragging_)
        return;
    dragging_ = false;
    // The right and bottom edges are outside: with a width of 23, x = 22 is inside and x = 23 is
    // not.
    const bool inside = x >= 0 && x < Width() && y >= 0 && y < Height();
    if (groupIndex_ == 0) {
        state_ = bsUp;
        mouseInControl_ = mouseInControl_ && inside;
        Invalidate();
    } else if (inside) {
        // SetDown may refuse, so down_ is read again afterwards. In a group without AllowAllUp, a
        // click on the down button leaves it down, and the repaint shows the held look.
        SetDown(!down_);
        if (down_)
            Invalidate();
    } else {
        state_ = down_ ? bsExclusive : bsUp;
        Invalidate();
    }
    // The click comes last, so that code it runs finds Down and the state of the group already
    // settled.
    if (inside)
        Click();
}

void TSpeedButton::WndProc(TMessage& message)
{
    switch (message.Msg) {
    case WM_LBUTTONDBLCLK:
        // A double click is a second press.
        message.Msg = WM_LBUTTONDOWN;
        break;
    case CM_BUTTONPRESSED: {
        auto* sender = reinterpret_cast<TSpeedButton*>(message.LParam);
        // Say A is down and B is clicked in group 1. B sets its own down_ and sends the message; A
        // finds the same group and a sender that is down, and goes up. If the sender is up,
        // nothing is released and only AllowAllUp is copied.
        if (static_cast<int>(message.WParam) == groupIndex_ && sender != this) {
            if (sender && sender->Down() && down_) {
                down_ = false;
                state_ = bsUp;
                Invalidate();
            }
            allowAllUp_ = sender ? sender->AllowAllUp() : allowAllUp_;
        }
        break;
    }
    case CM_MOUSEENTER:
        if (!mouseInControl_ && Enabled()) {
            mouseInControl_ = true;
            // Paint looks at mouseInControl_ only for a flat button, so the others need no
            // repaint.
            if (flat_)
                Invalidate();
        }
        break;
    case CM_MOUSELEAVE:
        if (mouseInControl_) {
            mouseInControl_ = false;
            if (flat_)
                Invalidate();
        }
        break;
    case CM_ENABLEDCHANGED:
        // The state is rebuilt from down_, so a held button that was disabled comes back held.
        state_ = Enabled() ? (down_ ? bsExclusive : bsUp) : bsDisabled;
        Invalidate();
        break;
    default:
        break;
    }
    TGraphicControl::WndProc(message);
}

namespace {

// Where a glyph of gw x gh and a caption of the text's size go inside
// client, as the platform's buttons lay them out: side by side or one above
// the other, centred or Margin from the glyph's edge.
void LayoutGlyphAndCaption(const TRect& client, int gw, int gh, SIZE text, bool withCaption, TButtonLayout layout,
                           int margin, int spacing, POINT& glyph, POINT& caption)
{
    const int width = client.Width(), height = client.Height();
    // Spacing counts only between two things: with no glyph or no caption it is 0, and the one
    // that is there is centred alone.
    const int space = gw > 0 && withCaption ? spacing : 0;
    const bool across = layout == blGlyphLeft || layout == blGlyphRight;
    const int blockW = across ? gw + space + text.cx : std::max(gw, static_cast<int>(text.cx));
    const int blockH = across ? std::max(gh, static_cast<int>(text.cy)) : gh + space + text.cy;
    // With a client of 100 x 30, a 16 x 16 glyph, a 40 x 13 text and spacing 4, the block is 60
    // wide and starts at 20. Glyph left puts the glyph at (20, 7) and the caption at (40, 8);
    // glyph right puts the caption at x = 20 and the glyph at 64. A margin of 0 or more replaces
    // the centring, but only along the axis on which glyph and caption follow each other.
    const int left = margin >= 0 && across ? margin : (width - blockW) / 2;
    const int top = margin >= 0 && !across ? margin : (height - blockH) / 2;
    int gx = left, gy = (height - gh) / 2, tx = left + gw + space, ty = (height - text.cy) / 2;
    switch (layout) {
    case blGlyphRight:
        tx = left;
        gx = left + text.cx + space;
        break;
    case blGlyphTop:
        gx = (width - gw) / 2;
        gy = top;
        tx = (width - text.cx) / 2;
        ty = top + gh + space;
        break;
    case blGlyphBottom:
        tx = (width - text.cx) / 2;
        ty = top;
        gx = (width - gw) / 2;
        gy = top + text.cy + space;
        break;
    default:
        break;
    }
    glyph = POINT{client.Left + gx, client.Top + gy};
    caption = POINT{client.Left + tx, client.Top + ty};
}

// One picture of a glyph strip at (x, y); the bottom-left pixel is the
// strip's transparent colour.
void DrawGlyphFrame(HDC dc, TBitmap* glyph, int numGlyphs, int frame, int x, int y)
{
    const int gw = glyph->Width() / numGlyphs, gh = glyph->Height();
    // A strip without a picture for the state falls back to the first: frame 3 of a strip of two
    // draws frame 0. In a 64 pixel strip of four, frame 2 is copied from x = 32.
    const int index = frame < numGlyphs ? frame : 0;
    const COLORREF key = GetPixel(glyph->Canvas()->Handle(), 0, gh - 1);
    TransparentBlt(dc, x, y, gw, gh, glyph->Canvas()->Handle(), index * gw, 0, gw, gh, key);
}

// The caption on one line at (x, y): in its colour, or embossed (highlight
// one pixel down-right under the shadow) when disabled.
void DrawButtonCaption(HDC dc, const String& caption, int x, int y, SIZE text, bool enabled, TColor color)
{
    SetBkMode(dc, TRANSPARENT);
    RECT tr{x, y, x + text.cx, y + text.cy};
    if (enabled) {
        SetTextColor(dc, static_cast<COLORREF>(ColorToRGB(color)));
        DrawTextA(dc, caption.c_str(), -1, &tr, DT_SINGLELINE);
        return;
    }
    // The highlight goes first, so that the shadow text drawn next covers it wherever the two
    // overlap.
    OffsetRect(&tr, 1, 1);
    SetTextColor(dc, GetSysColor(COLOR_BTNHIGHLIGHT));
    DrawTextA(dc, caption.c_str(), -1, &tr, DT_SINGLELINE);
    OffsetRect(&tr, -1, -1);
    SetTextColor(dc, GetSysColor(COLOR_BTNSHADOW));
    DrawTextA(dc, caption.c_str(), -1, &tr, DT_SINGLELINE);
}

SIZE CaptionSize(HDC dc, const String& caption)
{
    SIZE text{};
    if (!caption.empty())
        GetTextExtentPoint32A(dc, caption.c_str(), static_cast<int>(caption.size()), &text);
    return text;
}

} // namespace

// The platform's look: a push button face (flat ones show an edge only
// while the mouse is over them or they are down), the glyph picture of the
// state and the caption beside it.
void TSpeedButton::Paint()
{
    HDC dc = Canvas()->Handle();
    RECT r{0, 0, Width(), Height()};
    const bool pushed = state_ == bsDown || state_ == bsExclusive;
    if (flat_) {
        // BF_MIDDLE fills the inside of the edge. A transparent button leaves it out, so what lies
        // behind shows through.
        if (pushed || (mouseInControl_ && Enabled()))
            DrawEdge(dc, &r, pushed ? BDR_SUNKENOUTER : BDR_RAISEDINNER, BF_RECT | (transparent_ ? 0 : BF_MIDDLE));
        else if (!transparent_)
            FillRect(dc, &r, GetSysColorBrush(COLOR_BTNFACE));
    } else {
        DrawFrameControl(dc, &r, DFC_BUTTON, DFCS_BUTTONPUSH | DFCS_ADJUSTRECT | (pushed ? DFCS_PUSHED : 0));
    }
    const int offset = pushed ? 1 : 0;
    const String caption = Caption();
    // The font goes in before the caption is measured, since the extent depends on the font
    // selected in the device context. The old font is put back at the end.
    HGDIOBJ oldFont = SelectObject(dc, Font()->Handle());
    const SIZE text = CaptionSize(dc, caption);
    const int gw = glyph_->Width() > 0 ? glyph_->Width() / numGlyphs_ : 0, gh = glyph_->Height();
    POINT g{}, t{};
    LayoutGlyphAndCaption(Rect(0, 0, Width(), Height()), gw, gh, text, !caption.empty(), layout_, margin_, spacing_,
                          g, t);
    // Disabled wins over the other states. The frame numbers follow the order of the strip: 0 up,
    // 1 disabled, 2 down, 3 held down.
    if (gw > 0)
        DrawGlyphFrame(dc, glyph_, numGlyphs_, !Enabled() ? 1 : state_ == bsDown ? 2 : state_ == bsExclusive ? 3 : 0,
                       g.x + offset, g.y + offset);
    if (!caption.empty())
        DrawButtonCaption(dc, caption, t.x + offset, t.y + offset, text, Enabled(), Font()->Color());
    SelectObject(dc, oldFont);
}

// ---------------------------------------------------------------- TBitBtn

TBitBtn::TBitBtn(TComponent* owner) : TButton(owner), glyph_(new TBitmap())
{
    // Changes made directly to the bitmap repaint the button as well, not only a call to SetGlyph.
    glyph_->OnChange = TNotifyEvent(this, &TBitBtn::GlyphChanged);
}

TBitBtn::~TBitBtn() { delete glyph_; }

void TBitBtn::CreateParams(TCreateParams& params)
{
    TButton::CreateParams(params);
    // The button type is a number in the low bits, not a set of flags, so the old type must be
    // cleared before BS_OWNERDRAW goes in.
    params.Style = (params.Style & ~static_cast<Cardinal>(BS_TYPEMASK)) | BS_OWNERDRAW;
    isFocused_ = Default();
}

void TBitBtn::SetButtonStyle(bool isDefault)
{
    // The window stays owner-drawn: the default look is drawn here.
    if (isDefault == isFocused_)
        return;
    isFocused_ = isDefault;
    // InvalidateRect with a null window would redraw every window on the screen. Without a handle
    // the new look is only remembered.
    if (HandleAllocated())
        InvalidateRect(handle_, nullptr, TRUE);
}

void TBitBtn::GlyphChanged(TObject*) { Invalidate(); }

void TBitBtn::SetGlyph(TBitmap* value)
{
    glyph_->Assign(value);
    numGlyphs_ = GlyphCountOf(value, numGlyphs_);
    // Assign can already have caused a repaint request, but the glyph count may have changed since
    // then.
    Invalidate();
}

void TBitBtn::SetNumGlyphs(int value)
{
    value = value < 1 ? 1 : value > 4 ? 4 : value;
    if (numGlyphs_ == value)
        return;
    numGlyphs_ = value;
    Invalidate();
}

void TBitBtn::SetLayout(TButtonLayout value)
{
    if (layout_ == value)
        return;
    layout_ = value;
    Invalidate();
}

void TBitBtn::SetMargin(int value)
{
    if (margin_ == value || value < -1)
        return;
    margin_ = value;
    Invalidate();
}

void TBitBtn::SetSpacing(int value)
{
    if (spacing_ == value)
        return;
    spacing_ = value;
    Invalidate();
}

void TBitBtn::WndProc(TMessage& message)
{
    switch (message.Msg) {
    case BM_SETSTYLE:
        // The dialog manager moves the default look from button to button
        // this way: the look is ours to draw, the window stays owner-drawn.
        SetButtonStyle((message.WParam & BS_TYPEMASK) == BS_DEFPUSHBUTTON);
        // The type asked for has been read above and can now be replaced; the changed message goes
        // on to TButton.
        message.WParam = (message.WParam & ~static_cast<WPARAM>(BS_TYPEMASK)) | BS_OWNERDRAW;
        break;
    case WM_LBUTTONDBLCLK:
        // An owner-drawn button reports double clicks: a second press.
        message.Msg = WM_LBUTTONDOWN;
        break;
    case CN_DRAWITEM:
        DrawItem(*reinterpret_cast<const DRAWITEMSTRUCT*>(message.LParam));
        // A result of 1 reports the item as drawn, and the message does not go on to the inherited
        // handler.
        message.Result = 1;
        return;
    case CM_MOUSEENTER:
    case CM_MOUSELEAVE:
        mouseInControl_ = message.Msg == CM_MOUSEENTER;
        if (Enabled() && ThemeServices().ThemesEnabled() && HandleAllocated())
            InvalidateRect(handle_, nullptr, FALSE); // the hot look
        break;
    default:
        break;
    }
    TButton::WndProc(message);
}

void TBitBtn::DrawItem(const DRAWITEMSTRUCT& item)
{
    HDC dc = item.hDC;
    const bool down = (item.itemState & ODS_SELECTED) != 0;
    const bool focus = (item.itemState & ODS_FOCUS) != 0;
    const bool disabled = (item.itemState & ODS_DISABLED) != 0;
    const TRect client = Rect(item.rcItem.left, item.rcItem.top, item.rcItem.right, item.rcItem.bottom);
    TRect content = client;
    TThemeServices& themes = ThemeServices();
    if (themes.ThemesEnabled()) {
        // The first state that applies wins: a disabled button never looks hot, and a pressed one
        // looks pressed even under the mouse.
        const int state = disabled         ? PBS_DISABLED
                          : down           ? PBS_PRESSED
                          : mouseInControl_ ? PBS_HOT
                          : isFocused_ || focus ? PBS_DEFAULTED
                                                : PBS_NORMAL;
        themes.DrawParentBackground(handle_, dc, &client);
        themes.DrawElement(dc, L"BUTTON", BP_PUSHBUTTON, state, client);
        // The theme's content rectangle leaves out the borders. The glyph and caption are laid out
        // inside it, while the classic look uses the whole client.
        content = themes.ContentRect(dc, L"BUTTON", BP_PUSHBUTTON, state, client);
        if (isFocused_ && focus) {
            RECT f{content.Left, content.Top, content.Right, content.Bottom};
            DrawFocusRect(dc, &f);
        }
    } else {
        RECT r = item.rcItem;
        if (isFocused_ || focus) {
            HBRUSH frame = CreateSolidBrush(static_cast<COLORREF>(ColorToRGB(clWindowFrame)));
            FrameRect(dc, &r, frame);
            DeleteObject(frame);
            // The frame takes the outermost pixel, so the face is drawn one pixel further in and
            // does not cover it.
            InflateRect(&r, -1, -1);
        }
        if (down) {
            HBRUSH face = CreateSolidBrush(static_cast<COLORREF>(ColorToRGB(clBtnFace)));
            HBRUSH shadow = CreateSolidBrush(static_cast<COLORREF>(ColorToRGB(clBtnShadow)));
            FillRect(dc, &r, face);
            FrameRect(dc, &r, shadow);
            DeleteObject(face);
            DeleteObject(shadow);
        } else {
            DrawFrameControl(dc, &r, DFC_BUTTON, DFCS_BUTTONPUSH | DFCS_ADJUSTRECT | (disabled ? DFCS_INACTIVE : 0));
        }
        if (isFocused_ && focus) {
            RECT f = item.rcItem;
            InflateRect(&f, -4, -4);
            DrawFocusRect(dc, &f);
        }
    }
    const int offset = down ? 1 : 0;
    const String caption = Caption();
    HGDIOBJ oldFont = SelectObject(dc, Font()->Handle());
    const SIZE text = CaptionSize(dc, caption);
    const int gw = glyph_->Width() > 0 ? glyph_->Width() / numGlyphs_ : 0, gh = glyph_->Height();
    POINT g{}, t{};
    LayoutGlyphAndCaption(content, gw, gh, text, !caption.empty(), layout_, margin_, spacing_, g, t);
    if (gw > 0)
        DrawGlyphFrame(dc, glyph_, numGlyphs_, disabled ? 1 : down ? 2 : 0, g.x + offset, g.y + offset);
    if (!caption.empty())
        DrawButtonCaption(dc, caption, t.x + offset, t.y + offset, text, !disabled, Font()->Color());
    SelectObject(dc, oldFont);
}

void TBitBtn::Publish(TPublisher& p)
{
    p.Property("Glyph", &TBitBtn::Glyph, &TBitBtn::SetGlyph);
    p.Property("Layout", &TBitBtn::Layout, &TBitBtn::SetLayout).Default(blGlyphLeft);
    p.Property("Margin", &TBitBtn::Margin, &TBitBtn::SetMargin).Default(-1);
    p.Property("NumGlyphs", &TBitBtn::NumGlyphs, &TBitBtn::SetNumGlyphs).Default(1);
    p.Property("Spacing", &TBitBtn::Spacing, &TBitBtn::SetSpacing).Default(4);
}

void TSpeedButton::Publish(TPublisher& p)
{
    p.Property("AllowAllUp", &TSpeedButton::AllowAllUp, &TSpeedButton::SetAllowAllUp).Default(false);
    // GroupIndex stands before Down because SetDown turns true into false while the group is 0.
    // Code that sets both needs the same order.
    p.Property("GroupIndex", &TSpeedButton::GroupIndex, &TSpeedButton::SetGroupIndex).Default(0);
    p.Property("Down", &TSpeedButton::Down, &TSpeedButton::SetDown).Default(false);
    p.Property("Caption", &TSpeedButton::Caption, &TSpeedButton::SetCaption);
    p.Property("Flat", &TSpeedButton::Flat, &TSpeedButton::SetFlat).Default(false);
    p.Property("Glyph", &TSpeedButton::Glyph, &TSpeedButton::SetGlyph);
    p.Property("Layout", &TSpeedButton::Layout, &TSpeedButton::SetLayout).Default(blGlyphLeft);
    p.Property("Margin", &TSpeedButton::Margin, &TSpeedButton::SetMargin).Default(-1);
    p.Property("NumGlyphs", &TSpeedButton::NumGlyphs, &TSpeedButton::SetNumGlyphs).Default(1);
    p.Property("Spacing", &TSpeedButton::Spacing, &TSpeedButton::SetSpacing).Default(4);
    p.Property("Transparent", &TSpeedButton::Transparent, &TSpeedButton::SetTransparent).Default(true);
    p.Property("OnClick", &TSpeedButton::OnClick);
}

namespace {
void InitializeButtons()
{
    RegisterClasses({TSpeedButton::StaticClass(), TBitBtn::StaticClass()});
}
// Constructing this object hands InitializeButtons to the unit registry; nothing here calls it
// directly.
const TUnitRegistration registration("Buttons", urGraphics + 10, &InitializeButtons, nullptr);
} // namespace
