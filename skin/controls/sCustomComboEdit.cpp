/*
 * Puts a button inside the client area of a masked edit and lets it open and close a pop-up window
 * under or above the edit. The edit owns the button and a glyph mode that chooses the button's
 * pictures, either from an image list of the program or from a shared default list made on first
 * use. A click or the click key runs through EditButtonClick to ButtonClick, which toggles the
 * pop-up. The platform's text rectangle must leave the button's width free, so it is set again
 * after whatever changes the size, the font or the button. When skinned, the edit paints into its
 * cache first and the button copies its background from there.
 */
#include "sCustomComboEdit.h"

#include <algorithm>
#include <memory>

#include "classlib/controls/Forms.h"
#include "classlib/core/Scoped.h"
#include "classlib/core/Streams.h"
#include "classlib/core/TypInfo.h"
#include "classlib/core/Units.h"
#include "classlib/core/WinApi.h"
#include "classlib/graphics/Bitmap.h"
#include "classlib/graphics/Canvas.h"
#include "skin/engine/sCommonData.h"
#include "skin/engine/sCommonWndProc.h"
#include "skin/engine/sDrawUtils.h"
#include "skin/engine/sMaskPaint.h"
#include "skin/engine/sMessages.h"
#include "skin/engine/sSkinChange.h"
#include "skin/engine/sSkinManager.h"
#include "skin/engine/sStyleSimply.h"
#include "skin/engine/sTextDraw.h"
#include "skin/engine/sVclUtils.h"
#include "skin/engine/vxAlphaImageList.h"
#include "skin/engine/vxPNG.h"

namespace {
constexpr Integer ComboEditKind = 138;

// Returned by reference so that DefaultGlyphList can fill the slot and FinalizeComboEdits can free
// it and set it back to nil.
TCustomImageList*& GlyphList()
{
    static TCustomImageList* list = nullptr;
    return list;
}

// In either state the button's properties must be left alone: they are still being read, or are
// already going away.
bool Busy(const TComponent* c)
{
    const auto state = c->ComponentState();
    return state.Contains(csLoading) || state.Contains(csDestroying);
}

// Whether the control is the window or lies inside it.
bool Inside(TWinControl* window, TControl* control)
{
    for (; control; control = control->Parent())
        if (control == window)
            return true;
    return false;
}

// Key and shift as a shortcut: Shift 0x2000, Ctrl 0x4000, Alt 0x8000.
Word ShortCutOf(Word key, TShiftState shift)
{
    // Alt+Down, for example, is key 0x28 with Alt: 0x28 | 0x8000 = 0x8028 = 32808, the published
    // default of ClickKey.
    Word cut = key;
    if (shift.Contains(ssShift))
        cut |= 0x2000;
    if (shift.Contains(ssCtrl))
        cut |= 0x4000;
    if (shift.Contains(ssAlt))
        cut |= 0x8000;
    return cut;
}
} // namespace

// Made on first use rather than at start: a program without a combo edit
// loads none of its pictures. Each picture is an item of PNG data, so the
// skinned button draws it with its alpha; a program that lacks one of the
// pictures (or holds a damaged one) gets them as plain images instead, a
// missing one empty, so that every index keeps its place.
TCustomImageList* DefaultGlyphList()
{
    // A reference to the shared slot, so the assignment at the end is what later calls find.
    TCustomImageList*& list = GlyphList();
    if (list)
        return list;
    // Held by the owner object until it is complete: the shared slot stays nil if an exception
    // leaves this function, and the next call starts over.
    TOwned<TsAlphaImageList> alpha(New<TsAlphaImageList>(nullptr));
    // Each picture is a strip of three 16-pixel frames side by side (3 * 16 = 48); GetFrameCount
    // derives the 3 from this size.
    alpha->SetWidth(48);
    alpha->SetHeight(16);
    const HMODULE module = GetModuleHandleA(nullptr);
    const char* const names[] = {"SF", "SR", "SD", "SE", "SC"};
    // All pictures are looked up before one is loaded, because the two ways of filling the list
    // are never mixed: one missing picture sends the whole set to the plain images.
    bool whole = std::all_of(std::begin(names), std::end(names),
                             [module](const char* name) { return FindResourceA(module, name, MAKEINTRESOURCEA(10)); });
    if (whole) {
        try {
            // The order of the names is the order of the indexes, which DefaultGlyphIndex selects
            // from: "SF" is 0 and "SC" is 4.
            for (const char* name : names) {
                TsImgListItem* item = alpha->Items()->Add();
                item->SetImageFormat(ifPNG);
                item->SetPixelFormat(pf32bit);
                TResourceStream stream(reinterpret_cast<NativeUInt>(module), name, MAKEINTRESOURCEA(10));
                item->ImgData()->CopyFrom(&stream, 0);
            }
            alpha->CreateAlphaHandle();
            alpha->RebuildFromItems();
        } catch (const Exception&) {
            // A damaged picture: the plain images below stand in for all.
            whole = false;
        }
    }
    if (!whole) {
        // The failed attempt may have added some items already. Both the items and the images go,
        // so that the plain pictures start again at index 0.
        alpha->Items()->Clear();
        alpha->Clear();
        for (const char* name : names) {
            TPNGGraphic png;
            if (FindResourceA(module, name, MAKEINTRESOURCEA(10))) {
                try {
                    TResourceStream stream(reinterpret_cast<NativeUInt>(module), name, MAKEINTRESOURCEA(10));
                    png.LoadFromStream(&stream);
                } catch (const Exception&) {
                    // Drops whatever a broken load left behind; the empty picture is still added
                    // below and holds its index.
                    png.SetSize(0, 0);
                }
            }
            alpha->Add(&png);
        }
    }
    // From here the shared slot owns the list, and FinalizeComboEdits frees it.
    list = alpha.release();
    return list;
}

// ------------------------------------------------------------- TsGlyphMode

TsGlyphMode::TsGlyphMode(TsCustomComboEdit* owner, TsEditButton* button) : owner_(owner), button_(button) {}

// Blend and Grayed are kept by the button, not here. While the button cannot be used, their
// getters answer 0 and false and their setters do nothing.
bool TsGlyphMode::ButtonUsable() const { return button_ && !Busy(button_); }

// The normal index alone decides whether the program's list is used. With 5 images, index 5 or -1
// falls back to the default list, even if the hot and pressed indexes are valid.
bool TsGlyphMode::ImageUsable() const { return images_ && imageIndex_ >= 0 && imageIndex_ < images_->Count(); }

// Sizes are taken from here, so they follow the list that is really painted: the default strips
// whenever the program's list or its index is unusable.
TCustomImageList* TsGlyphMode::List() const { return ImageUsable() ? images_ : DefaultGlyphList(); }

void TsGlyphMode::SetImages(TCustomImageList* value)
{
    if (images_ == value)
        return;
    images_ = value;
    // The edit, being a component, is told when the list is freed; its Notification then sets
    // Images back to nil, so no dangling pointer stays here.
    if (value && owner_)
        value->FreeNotification(owner_);
    UpdateButton();
}

void TsGlyphMode::SetImageIndex(int value)
{
    if (imageIndex_ == value)
        return;
    imageIndex_ = value;
    UpdateButton();
}

void TsGlyphMode::SetImageIndexHot(int value)
{
    if (imageIndexHot_ == value)
        return;
    imageIndexHot_ = value;
    UpdateButton();
}

void TsGlyphMode::SetImageIndexPressed(int value)
{
    if (imageIndexPressed_ == value)
        return;
    imageIndexPressed_ = value;
    UpdateButton();
}

int TsGlyphMode::Blend() const { return ButtonUsable() ? button_->Blend() : 0; }
void TsGlyphMode::SetBlend(int value)
{
    if (ButtonUsable())
        button_->SetBlend(value);
}

bool TsGlyphMode::Grayed() const { return ButtonUsable() && button_->Grayed(); }
void TsGlyphMode::SetGrayed(bool value)
{
    if (ButtonUsable())
        button_->SetGrayed(value);
}

String TsGlyphMode::Hint() const { return button_ ? button_->Hint() : owner_ ? owner_->Hint() : String(); }
void TsGlyphMode::SetHint(const String& value)
{
    if (button_)
        button_->SetHint(value);
}

// A strip counts as square frames when its width is a whole multiple of its height: 48 x 16 gives
// 3, while 20 x 16 gives 1. The height is tested first because it is the divisor.
int TsGlyphMode::GetFrameCount() const
{
    const TCustomImageList* list = List();
    if (list->Height() <= 0 || list->Width() % list->Height() != 0)
        return 1;
    return list->Width() / list->Height();
}

// The width of one frame, not of the strip: 48 / 3 = 16 for the default pictures.
int TsGlyphMode::GetGlyphWidth() const { return List()->Width() / GetFrameCount(); }
int TsGlyphMode::GetGlyphHeight() const { return List()->Height(); }

void TsGlyphMode::UpdateButton()
{
    if (!owner_ || !button_)
        return;
    // One pixel more than the glyph on either side: a 16-pixel glyph makes an 18-pixel button.
    // SetEditRect and PaintText subtract this width from the text's room.
    button_->SetWidth(GetGlyphWidth() + 2);
    button_->SetNumGlyphs(GetFrameCount());
    button_->Invalidate();
}

void TsGlyphMode::Publish(TPublisher& p)
{
    p.Property("Images", &TsGlyphMode::Images, &TsGlyphMode::SetImages);
    p.Property("ImageIndex", &TsGlyphMode::ImageIndex, &TsGlyphMode::SetImageIndex).Default(-1);
    p.Property("ImageIndexHot", &TsGlyphMode::ImageIndexHot, &TsGlyphMode::SetImageIndexHot).Default(-1);
    p.Property("ImageIndexPressed", &TsGlyphMode::ImageIndexPressed, &TsGlyphMode::SetImageIndexPressed).Default(-1);
    p.Property("Blend", &TsGlyphMode::Blend, &TsGlyphMode::SetBlend).Default(0);
    p.Property("Grayed", &TsGlyphMode::Grayed, &TsGlyphMode::SetGrayed).Default(false);
    p.Property("Hint", &TsGlyphMode::Hint, &TsGlyphMode::SetHint);
}

// ------------------------------------------------------------ TsEditButton

TsEditButton::TsEditButton(TComponent* owner) : TsSpeedButton(owner), edit_(dynamic_cast<TsCustomComboEdit*>(owner))
{
    SkinData()->SetSkinSection("SPEEDBUTTON_SMALL");
    SetDisabledGlyphKind(TsDisabledGlyphKind{dgBlended});
    SetFlat(true);
    SetCursor(crArrow);
    // Right alignment places the button in the edit's client area, so its width is all that the
    // text rectangle has to leave free.
    SetAlign(alRight);
    // A starting width; UpdateButton replaces it once the glyph mode exists.
    SetWidth(22);
    SetShowCaption(false);
    SetAnimatEvents(TvxAnimatEvents{aeMouseEnter, aeMouseLeave});
}

// The edit frees its glyph mode before its owned button goes: a button
// asked its size in between has no glyph.
int TsEditButton::ButtonGlyphWidth() const
{
    return edit_ && edit_->GlyphMode() ? edit_->GlyphMode()->GetGlyphWidth() : 0;
}

int TsEditButton::ButtonGlyphHeight() const
{
    return edit_ && edit_->GlyphMode() ? edit_->GlyphMode()->GetGlyphHeight() : 0;
}

// Lends the button its images for one painting. Paint and RebuildCache call it first and
// ReleaseImages after the glyph is drawn, so the button does not hold on to the lists in between.
void TsEditButton::ApplyGlyphMode()
{
    if (!edit_ || Busy(this) || ControlState().Contains(csCreating))
        return;
    SkinData()->PaintState |= psInUpdate; // the setters do not repaint
    TsGlyphMode* mode = edit_->GlyphMode();
    if (mode->ImageUsable()) {
        SetBlend(mode->Blend());
        SetGrayed(mode->Grayed());
        SetImages(mode->Images());
        const int state = ButtonState();
        // State 1 is hot and state 2 pressed. A hot or pressed index that is unset or past the end
        // of the list falls back to the normal one: with ImageIndexHot -1 the hot button keeps the
        // picture of ImageIndex.
        int index = state == 1 ? mode->ImageIndexHot() : state == 2 ? mode->ImageIndexPressed() : mode->ImageIndex();
        if (index < 0 || index >= mode->Images()->Count())
            index = mode->ImageIndex();
        SetImageIndex(index);
        // In the program's list each state has an image of its own, so the chosen image is one
        // glyph. The default pictures hold their states as three frames of one image instead.
        SetNumGlyphs(1);
    } else {
        SetImages(DefaultGlyphList());
        SetImageIndex(edit_->DefaultGlyphIndex());
        SetNumGlyphs(3);
    }
    // The complement is computed as int, so the cast brings it back to the width of PaintState;
    // the other bits stay as they were.
    SkinData()->PaintState &= static_cast<Word>(~psInUpdate);
}

// The counterpart of ApplyGlyphMode. It has the same guard, so a call skipped there is skipped
// here too.
void TsEditButton::ReleaseImages()
{
    if (!edit_ || Busy(this) || ControlState().Contains(csCreating))
        return;
    SkinData()->PaintState |= psInUpdate;
    SetImages(nullptr);
    SkinData()->PaintState &= static_cast<Word>(~psInUpdate);
}

void TsEditButton::Paint()
{
    if (edit_ && edit_->SkinData()->IsSkinned()) {
        // While a skin change is animated, the button is painted only for a print target.
        if (SkinChangeAnimating && !SkinData()->PrintTarget)
            return;
        TsSpeedButton::Paint();
        return;
    }
    // The application's road: the glyph over the edit's face.
    ApplyGlyphMode();
    PaintUnskinned(false);
    ReleaseImages();
}

// Builds the button's picture in layers: the part of the edit's cache that lies under it, then the
// glyph, then the disabled look. The order matters, since the background copy covers the whole
// cache and the disabled look has to work on the finished picture. The images may be released as
// soon as the glyph is painted.
bool TsEditButton::RebuildCache()
{
    ApplyGlyphMode();
    SkinData()->PrepareCache();
    TBitmap* cache = SkinData()->CacheBitmap;
    const int offset = edit_ ? edit_->ButtonOffset() : 0;
    // The button's position counts from the client area but the edit's cache from the window's
    // corner; the offset makes up the difference. A button at Left 100 with offset 2 copies from x
    // = 102.
    if (edit_ && edit_->SkinData()->CacheBitmap)
        BitBlt(cache->Canvas()->Handle(), 0, 0, Width(), Height(), edit_->SkinData()->CacheBitmap->Canvas()->Handle(),
               Left() + offset, Top() + offset, SRCCOPY);
    PaintGlyph();
    SkinData()->BackgroundChanged = false;
    ReleaseImages();
    // A read-only edit shows its button as disabled although the button itself may be enabled,
    // which fits EditButtonClick: it ignores the click then.
    if (!Enabled() || (edit_ && edit_->GetReadOnly())) {
        TsBackdrop backdrop;
        if (edit_ && edit_->SkinData()->CacheBitmap) {
            backdrop.Bmp = edit_->SkinData()->CacheBitmap;
            // Where the button's own cache copy came from: inside the
            // frame, at the edge of a borderless edit.
            backdrop.X = offset;
            backdrop.Y = offset;
            backdrop.Ready = true;
        }
        ApplyDisabledLook(cache, DisabledKind(), edit_, TPoint{Left(), Top()}, backdrop);
    }
    return true;
}

// Draws the button at a point of a foreign dc. Skinned, the cache is rebuilt on each call, so it
// shows the current state and the edit's current background; otherwise the button's own paint
// handler runs with the dc's origin moved.
void TsEditButton::PaintTo(HDC dc, const TPoint& point)
{
    if (edit_ && edit_->SkinData()->IsSkinned()) {
        RebuildCache();
        BitBlt(dc, point.X, point.Y, Width(), Height(), SkinData()->CacheBitmap->Canvas()->Handle(), 0, 0, SRCCOPY);
        return;
    }
    const int saved = SaveDC(dc);
    // A window origin of (-80, -3) shifts the button's (0, 0) by 80 and 3 pixels, which is the
    // wanted point. SaveDC and RestoreDC give the caller its origin back.
    SetWindowOrgEx(dc, -point.X, -point.Y, nullptr);
    Perform(WM_PAINT, reinterpret_cast<NativeUInt>(dc), 0);
    RestoreDC(dc, saved);
}

// -------------------------------------------------------- TsCustomComboEdit

TsCustomComboEdit::TsCustomComboEdit(TComponent* owner) : TsMaskEdit(owner)
{
    skinData_->ControlKind = ComboEditKind;
    button_ = New<TsEditButton>(this);
    button_->SetParent(this);
    button_->SetVisible(true);
    button_->OnClick = TNotifyEvent(this, &TsCustomComboEdit::EditButtonClick);
    button_->OnMouseDown = TMouseEvent(this, &TsCustomComboEdit::NoMouse);
    button_->OnMouseUp = TMouseEvent(this, &TsCustomComboEdit::NoMouse);
    // Made after the button, whose pointer it keeps. Until this line Invalidate sees a nil glyph
    // mode and returns after the inherited call. The edit deletes this object itself, whereas the
    // button belongs to it as an owned component.
    glyphMode_ = new TsGlyphMode(this, button_);
    SetHeight(21);
}

TsCustomComboEdit::~TsCustomComboEdit()
{
    OnKeyDown = TKeyEvent();
    delete glyphMode_;
    // The button outlives this destructor's body, and both its size methods and Notification test
    // the pointer for nil.
    glyphMode_ = nullptr;
    button_->OnClick = TNotifyEvent();
}

void TsCustomComboEdit::AfterConstruction()
{
    TsMaskEdit::AfterConstruction();
    Invalidate(); // the button takes its glyph's width
}

void TsCustomComboEdit::Loaded()
{
    TsMaskEdit::Loaded();
    SetEditRect();
    Invalidate();
}

void TsCustomComboEdit::CreateParams(TCreateParams& params)
{
    TsMaskEdit::CreateParams(params);
    // The platform heeds a text rectangle only in a multi-line edit, so SetEditRect depends on
    // ES_MULTILINE. WS_CLIPCHILDREN keeps the edit's own painting off the button.
    params.Style |= ES_MULTILINE | WS_CLIPCHILDREN |
                    (alignment_ == taRightJustify ? ES_RIGHT : alignment_ == taCenter ? ES_CENTER : ES_LEFT);
}

void TsCustomComboEdit::CreateWnd()
{
    TsMaskEdit::CreateWnd();
    // The button lies in the client area, which only the window knows.
    Realign();
    // A new window starts without the state, so it is given again. The platform's edit is
    // read-only if either flag asks for it.
    TCustomEdit::SetReadOnly(readOnly_ || !directInput_);
    SetEditRect();
}

// Keeps the text out from under the button: a client area 117 pixels wide with an 18-pixel button
// leaves the text 0 to 99. Does nothing before there is a window, so setters may call it at any
// time. EM_SETRECTNP sets the rectangle without repainting.
void TsCustomComboEdit::SetEditRect()
{
    if (!Parent() || !HandleAllocated())
        return;
    RECT r{};
    SendMessageA(Handle(), EM_GETRECT, 0, reinterpret_cast<LPARAM>(&r));
    RECT client{};
    GetClientRect(Handle(), &client);
    // Left 0: the class library's edit is always sunken (Ctl3D), so the
    // 2-pixel margin of a flat single border never applies.
    r = RECT{0, 0, client.right - (showButton_ ? button_->Width() : 0), client.bottom};
    SendMessageA(Handle(), EM_SETRECTNP, 0, reinterpret_cast<LPARAM>(&r));
    SendMessageA(Handle(), EM_GETRECT, 0, reinterpret_cast<LPARAM>(&r));
}

void TsCustomComboEdit::SetReadOnly(bool value)
{
    if (readOnly_ == value)
        return;
    readOnly_ = value;
    TCustomEdit::SetReadOnly(readOnly_ || !directInput_);
}

// Without direct input the text cannot be typed, but the button still opens the pop-up; ReadOnly
// blocks both. That is why the two flags are kept apart and only joined for the platform's edit.
void TsCustomComboEdit::SetDirectInput(bool value)
{
    TCustomEdit::SetReadOnly(!value || readOnly_);
    directInput_ = value;
}

void TsCustomComboEdit::SetAlignment(TAlignment value)
{
    if (alignment_ == value)
        return;
    alignment_ = value;
    // The alignment is a window style set in CreateParams, so it takes a new window.
    RecreateWnd();
}

void TsCustomComboEdit::SetDefaultGlyphIndex(int value)
{
    defaultGlyphIndex_ = value;
    Invalidate();
}

void TsCustomComboEdit::SetShowButton(bool value)
{
    if (showButton_ == value)
        return;
    showButton_ = value;
    // Comes before SetEditRect, because it is Invalidate that shows or hides the button and sets
    // the width the text rectangle is computed from.
    Invalidate();
    SetEditRect();
}

// Besides asking for a repaint, this brings the button into line with ShowButton and the glyph
// size, so setters that touch either need only call it. A hidden button is also taken out of the
// edit's children and given width 0.
void TsCustomComboEdit::Invalidate()
{
    TsMaskEdit::Invalidate();
    if (!button_ || Busy(button_) || !glyphMode_)
        return;
    if (!SkinApplying)
        button_->SkinData()->BackgroundChanged = true;
    if (showButton_) {
        button_->SetWidth(glyphMode_->GetGlyphWidth());
        if (!button_->Visible()) {
            button_->SetVisible(true);
            button_->SetParent(this);
        }
    } else if (button_->Visible()) {
        button_->SetVisible(false);
        button_->SetParent(nullptr);
        button_->SetWidth(0);
    }
    // Sets the final width, glyph plus 2, over the bare glyph width assigned above.
    if (showButton_)
        glyphMode_->UpdateButton();
}

// Asked of the pop-up itself rather than kept in a flag, so a pop-up that was hidden by other
// means counts as closed.
bool TsCustomComboEdit::IsDroppedDown() const { return popupWindow_ && popupWindow_->Visible(); }

// While the pop-up is open the inherited notification is held back, but the change is still
// recorded for the WM_SETTEXT branch of WndProc.
void TsCustomComboEdit::Change()
{
    changeSeen_ = true;
    if (!IsDroppedDown())
        TsMaskEdit::Change();
}

// Enter and Escape are passed to the form as dialog keys. Enter is then offered to the inherited
// handler and cleared, since a multi-line edit would take it as a line break; Escape goes on as an
// ordinary key.
void TsCustomComboEdit::KeyPress(char& key)
{
    if (key == '\r' || key == 27) {
        if (TCustomForm* form = GetParentForm(this); form && form->HandleAllocated())
            SendMessageA(form->Handle(), CM_DIALOGKEY, static_cast<unsigned char>(key), 0);
        if (key == '\r') {
            TsMaskEdit::KeyPress(key);
            key = 0; // the platform's edit never sees it
            return;
        }
    }
    TsMaskEdit::KeyPress(key);
}

// The common gate for the mouse and the click key: a read-only edit neither raises OnButtonClick
// nor opens its pop-up this way.
void TsCustomComboEdit::EditButtonClick(TObject*)
{
    if (!readOnly_)
        ButtonClick();
}

void TsCustomComboEdit::ButtonClick()
{
    // The handler runs before the pop-up's state is read, so one that opens the pop-up itself sees
    // it closed again below. Without a pop-up window the event is all that a click does.
    if (OnButtonClick)
        OnButtonClick(this);
    if (IsDroppedDown())
        CloseUp();
    else
        DropDown();
}

void TsCustomComboEdit::DropDown()
{
    if (!popupWindow_ || readOnly_ || IsDroppedDown())
        return;
    popupWindow_->SetVisible(false);
    popupWindow_->SetBounds(popupWindow_->Left(), popupWindow_->Top(), PopupWidth, PopupHeight);
    // Left and Top count from the parent's client area, while the pop-up is placed in screen
    // coordinates.
    POINT p{Left(), Top()};
    if (Parent())
        ::ClientToScreen(Parent()->Handle(), &p);
    // The work area rather than the whole screen: the pop-up never opens
    // under the task bar.
    RECT desktop{};
    SystemParametersInfoA(SPI_GETWORKAREA, 0, &desktop, 0);
    int y = p.y + Height();
    // With the work area ending at 1040, an edit at y = 1000 of height 21 and a pop-up 200 high:
    // 1021 + 200 = 1221 does not fit, so the pop-up starts at 1000 - 200 = 800.
    if (desktop.bottom < y + PopupHeight)
        y = p.y - PopupHeight; // no room below: above the edit
    int x;
    // Alignment 0 lines up the right edges, other values the left ones; if that leaves the work
    // area, the opposite edges are tried. An edit at x = 10 of width 100 with a pop-up of 180
    // gives 10 + 100 - 180 = -70, then -70 + 80 = 10: the left edges meet.
    if (popupAlign_ == 0) {
        x = p.x + Width() - PopupWidth;
        if (x < desktop.left)
            x += PopupWidth - Width();
    } else {
        x = p.x;
        if (desktop.right < x + PopupWidth)
            x += Width() - PopupWidth;
    }
    // If neither alignment fits, the pop-up is pushed to the border of the work area that it
    // crosses.
    if (x < desktop.left)
        x = desktop.left;
    else if (x + PopupWidth > desktop.right)
        x = desktop.right - PopupWidth;
    // The edit takes the focus before the pop-up shows; SWP_NOACTIVATE below then shows the pop-up
    // without activating it.
    if (CanFocus())
        SetFocus();
    if (TCustomForm* form = GetParentForm(this)) {
        auto* popupForm = dynamic_cast<TForm*>(popupWindow_);
        // The pop-up of a form that stays on top takes the same style.
        if (popupForm && form->FormStyle() == fsStayOnTop)
            popupForm->SetFormStyle(fsStayOnTop);
        SetWindowPos(popupWindow_->Handle(), HWND_TOPMOST, x, y, PopupWidth, PopupHeight,
                     SWP_NOOWNERZORDER | SWP_NOCOPYBITS | SWP_SHOWWINDOW | SWP_NOACTIVATE);
    }
    // SetWindowPos shows the window directly; this brings the Visible property into line, which
    // IsDroppedDown and CloseUp read.
    popupWindow_->SetVisible(true);
}

void TsCustomComboEdit::CloseUp()
{
    if (!popupWindow_ || !popupWindow_->Visible())
        return;
    // A form is closed rather than hidden so that its own closing steps run; any other control has
    // none and is just hidden.
    if (auto* form = dynamic_cast<TCustomForm*>(popupWindow_))
        form->Close();
    else
        popupWindow_->SetVisible(false);
}

void TsCustomComboEdit::SelectAllText()
{
    if (!EditText().empty())
        SendMessageA(Handle(), EM_SETSEL, 0, -1);
}

// Clears the pointers to components that are being freed. The glyph mode is tested first because
// notifications can also come while it does not exist; the pop-up must become nil here, as
// IsDroppedDown would otherwise ask a freed object.
void TsCustomComboEdit::Notification(TComponent* component, TOperation operation)
{
    TsMaskEdit::Notification(component, operation);
    if (operation == opRemove && glyphMode_ && component == glyphMode_->Images())
        glyphMode_->SetImages(nullptr);
    if (operation == opRemove && component == popupWindow_)
        popupWindow_ = nullptr;
}

// The button is a control of its own, so the mouse over it is not over the edit. Counting it here
// keeps the edit hot while the pointer is on its button.
bool TsCustomComboEdit::HotState() const
{
    return TsMaskEdit::HotState() || (button_ && (button_->MouseInControl() || button_->SkinData()->IsHot()));
}

// Writes into the cache, whose coordinates include the frame. A width of 121, a frame of 2 and a
// button of 18 leave the text x from 2 to 121 - 2 - 18 = 101.
void TsCustomComboEdit::PaintText()
{
    TCanvas* canvas = skinData_->CacheBitmap->Canvas();
    canvas->Font()->Assign(Font());
    // Left b without the flat border's 2 extra pixels: the edit is always
    // sunken (Ctl3D) in the class library.
    const int b = FrameWidth();
    TRect r{b, b, Width() - b - (showButton_ ? button_->Width() : 0), Height() - b};
    String text = EditText();
    if (text.empty())
        return;
    // One mask character for each character of the text, so the real text is never drawn.
    if (PasswordChar())
        text = String(text.size(), PasswordChar());
    SetTextColor(canvas->Handle(), static_cast<COLORREF>(ColorToRGB(Font()->Color())));
    // DT_NOPREFIX shows an ampersand in the text as it is instead of underlining the next letter.
    WriteControlText(canvas, text, Enabled() || skinData_->IsSkinned(), r,
                     TextAlignFlags(this, alignment_) | DT_NOPREFIX, skinData_, skinData_->IsHot());
}

// The hot button goes over the frame only when the frame may be painted.
// A borderless edit has no frame strips to copy (its edge is the text's),
// but its hot button is painted all the same.
void TsCustomComboEdit::PaintBorder(HDC dc)
{
    if (!BorderPaintable())
        return;
    TsMaskEdit::PaintBorder(dc);
    if (!skinData_->IsHot() || !showButton_ || !button_->Visible() || !HandleAllocated())
        return;
    // The window's dc rather than the client's, because the frame lies outside the client area;
    // hence the button's position is moved by ButtonOffset. A dc taken here is released here, a
    // passed one stays the caller's.
    HDC target = dc ? dc : GetWindowDC(Handle());
    button_->PaintTo(target, TPoint{button_->Left() + ButtonOffset(), button_->Top() + ButtonOffset()});
    if (!dc)
        ReleaseDC(Handle(), target);
}

void TsCustomComboEdit::PaintSkinned(HDC dc)
{
    TsMaskEdit::PaintSkinned(dc);
    // The client DC's origin is the button's own. A suspended edit painted
    // nothing, nor does its button.
    const bool printing = dc && dc == skinData_->PrintTarget;
    // A focused edit leaves its button out here unless the dc is the print target, whose picture
    // needs the button in any case.
    if (skinData_->IsSkinned() && !skinData_->UpdatingNow && showButton_ && button_->Visible() && (!Focused() || printing) &&
        HandleAllocated()) {
        HDC target = dc ? dc : GetDC(Handle());
        button_->PaintTo(target, TPoint{button_->Left(), button_->Top()});
        if (!dc)
            ReleaseDC(Handle(), target);
    }
}

// The window's picture: the cache holds the frame and the client part as
// the window shows them, and the button goes over it at its place in the
// window. The cache is copied whole rather than through PaintSkinned, whose
// client-area copy would need the button hidden meanwhile, and hiding the
// right-aligned button would realign the edit.
void TsCustomComboEdit::PrintSkinned(HDC dc)
{
    // Lifts a pending suspension first, so that printing yields a picture even while screen
    // painting is held back.
    skinData_->SetUpdating(false);
    if (skinData_->BackgroundChanged)
        RebuildCache();
    RestoreControlCorners(skinData_, 0, 15);
    BitBlt(dc, 0, 0, Width(), Height(), skinData_->CacheBitmap->Canvas()->Handle(), 0, 0, SRCCOPY);
    if (showButton_ && button_->Visible())
        button_->PaintTo(dc, TPoint{button_->Left() + ButtonOffset(), button_->Top() + ButtonOffset()});
}

// OnKeyDown hears the key first and may take it; the click key then presses
// the button instead of reaching the platform's edit. The edit's text
// rectangle is set again after every key.
void TsCustomComboEdit::KeyDown(Word& key, TShiftState shift)
{
    TScopeExit editRect([this] { SetEditRect(); });
    TsMaskEdit::KeyDown(key, shift);
    // A handler that took the key left it 0, which must not press the button. The key is swallowed
    // even when the edit is read-only and EditButtonClick does nothing.
    if (key != 0 && ShortCutOf(key, shift) == clickKey_ && glyphMode_ && glyphMode_->GetGlyphWidth() > 0) {
        EditButtonClick(this);
        key = 0;
    }
}

// Works in three stages: messages answered or refused before the inherited handler, WM_SETTEXT
// wrapped around it, and the follow-up work after it. The last stage has to come after, since it
// corrects what the platform's edit has just done.
void TsCustomComboEdit::WndProc(TMessage& message)
{
    if (message.Msg == SkinCommandMessage && SkinSubCommand(message.WParam) == SKC_GETBG) {
        auto* query = reinterpret_cast<TsBackdropQuery*>(message.LParam);
        if (!query)
            return;
        skinData_->AnswerBackdropQuery(*query, 0, nullptr);
        // Whoever asks for the background sits in the client area, so the position handed out
        // starts inside the frame.
        query->X = FrameWidth();
        query->Y = FrameWidth();
        return;
    }
    const bool skinned = skinData_->IsSkinned();
    if (message.Msg == WM_ERASEBKGND && skinned && Visible()) {
        // With painting suspended the erase is dropped as well, leaving the old picture in place.
        skinData_->SetUpdating(skinData_->PaintSuspended());
        if (skinData_->UpdatingNow)
            return;
    }
    if ((message.Msg == WM_PASTE || message.Msg == WM_CUT) && (!directInput_ || readOnly_))
        return;
    // The message names the control that now has the focus; when it is this edit, the pop-up
    // stays.
    if (message.Msg == CM_FOCUSCHANGED && IsDroppedDown() && reinterpret_cast<TControl*>(message.LParam) != this)
        CloseUp();
    if (message.Msg == CM_CANCELMODE) {
        auto* sender = reinterpret_cast<TControl*>(message.LParam);
        // A click elsewhere closes the pop-up, but not one on the edit, its button or anything
        // inside the pop-up. The button must be excepted: closing here would make its click find
        // the pop-up closed and open it again.
        if (sender != this && sender != popupWindow_ && sender != button_ && popupWindow_ &&
            popupWindow_->HandleAllocated() && IsWindowVisible(popupWindow_->Handle()) &&
            !Inside(popupWindow_, sender))
            CloseUp();
    }
    const bool mouseDown =
        message.Msg == WM_LBUTTONDOWN || message.Msg == WM_RBUTTONDOWN || message.Msg == WM_MBUTTONDOWN;
    if (mouseDown && !SkinApplying)
        skinData_->BackgroundChanged = true;
    if (message.Msg == WM_PRINT && skinned && ControlReadyForPaint(this)) {
        PrintSkinned(reinterpret_cast<HDC>(message.WParam));
        return;
    }
    if (message.Msg == WM_SETTEXT && handle_) {
        // The multi-line edit (it keeps room for the button) does not tell
        // its parent of a text set this way: the change is raised here.
        String before(static_cast<std::size_t>(GetWindowTextLengthA(handle_)) + 1, '\0');
        before.resize(static_cast<std::size_t>(GetWindowTextA(handle_, before.data(), static_cast<int>(before.size()))));
        const char* after = reinterpret_cast<const char*>(message.LParam);
        // Reset so that a change the inherited handler does report is not raised a second time.
        // Setting the same text again raises nothing.
        changeSeen_ = false;
        TsMaskEdit::WndProc(message);
        if (!changeSeen_ && after && before != after)
            Change();
        return;
    }
    TsMaskEdit::WndProc(message);
    if (message.Msg == SkinCommandMessage) {
        const Word sub = SkinSubCommand(message.WParam);
        // The message carries the skin manager it comes from; commands of another manager are not
        // passed on to the children.
        const bool own = skinData_->GetSkinManager() &&
                         message.LParam == reinterpret_cast<NativeInt>(skinData_->GetSkinManager());
        if ((sub == SKC_APPLYSKIN || sub == SKC_REMOVESKIN || sub == SKC_REFRESH) && own) {
            // The children work on a copy, so whatever they write into it does not alter this
            // message.
            TMessage copy = message;
            BroadcastToControls(this, copy);
            SetEditRect();
        } else if (sub == SKC_ISUPDATING) {
            message.Result = 0;
        }
        return;
    }
    switch (message.Msg) {
    case WM_SIZE:
    // On these messages the platform's edit resets its text rectangle, which would let the text
    // run under the button.
    case WM_SETFONT: // the platform's edit takes its client rectangle again
    case CM_FONTCHANGED:
        SetEditRect();
        break;
    case WM_SETFOCUS:
        if (autoSelect_)
            SelectAllText();
        break;
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
    case WM_MBUTTONDOWN:
        if (IsDroppedDown())
            CloseUp();
        SetEditRect();
        break;
    case CM_ENABLEDCHANGED:
        // The button is a separate control and does not follow the edit's state by itself.
        button_->SetEnabled(Enabled());
        break;
    case CM_EXIT:
        // The focus gone to a window outside the form is told by no
        // CM_FOCUSCHANGED: the pop-up closes then too.
        if (IsDroppedDown() && !popupWindow_->Focused())
            CloseUp();
        Repaint();
        break;
    default:
        break;
    }
}

void TsCustomComboEdit::Publish(TPublisher& p)
{
    p.Property("AutoSelect", &TsCustomComboEdit::AutoSelect, &TsCustomComboEdit::SetAutoSelect).Default(true);
    p.Property("ShowButton", &TsCustomComboEdit::ShowButton, &TsCustomComboEdit::SetShowButton).Default(true);
    p.Property("ClickKey", &TsCustomComboEdit::ClickKey, &TsCustomComboEdit::SetClickKey).Default(Word(32808));
    p.Property("DirectInput", &TsCustomComboEdit::DirectInput, &TsCustomComboEdit::SetDirectInput).Default(true);
    p.Property("ReadOnly", &TsCustomComboEdit::GetReadOnly, &TsCustomComboEdit::SetReadOnly).Default(false);
    p.Property("GlyphMode", &TsCustomComboEdit::GlyphMode);
    p.Property("OnButtonClick", &TsCustomComboEdit::OnButtonClick);
}

namespace {
void InitializeComboEdits()
{
    // Registers the class by name, so that forms read from a stream can create it.
    RegisterClasses({TsCustomComboEdit::StaticClass()});
}
void FinalizeComboEdits()
{
    // The list is shared by all the edits and belongs to none of them, so it is freed with the
    // unit. If no edit ever asked for it, the slot is still nil.
    FreeAndNil(GlyphList());
}
// Constructed at program start; this is what makes the two functions above known to the library.
const TUnitRegistration registration("sCustomComboEdit", urSkin, &InitializeComboEdits, &FinalizeComboEdits);
} // namespace
