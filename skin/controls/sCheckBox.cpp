#include "sCheckBox.h"

#include <algorithm>

#include "classlib/controls/Forms.h"
#include "classlib/core/TypInfo.h"
#include "classlib/core/Units.h"
#include "classlib/core/WinApi.h"
#include "classlib/graphics/Bitmap.h"
#include "classlib/graphics/GraphicsObjects.h"
#include "skin/engine/sCommonData.h"
#include "skin/engine/sMessages.h"
#include "skin/engine/sSkinManager.h"
#include "skin/engine/sVclUtils.h"

namespace {
constexpr Integer CheckBoxKind = 32;

// Width of one frame of a glyph strip: square frames side by side.
int FrameWidth(int width, int height)
{
    if (height <= 0 || width % height != 0)
        return width;
    return width / (width / height);
}
} // namespace

TsCheckBox::TsCheckBox(TComponent* owner)
    : TCheckBox(owner), skinData_(new TsCommonData(this, false)), glyphChecked_(new TBitmap()),
      glyphUnChecked_(new TBitmap())
{
    skinData_->ControlKind = CheckBoxKind;
    AdjustSize();
}

TsCheckBox::~TsCheckBox()
{
    StopFade(fadeTimer_, skinData_);
    delete skinData_;
    delete glyphChecked_;
    delete glyphUnChecked_;
}

void TsCheckBox::AfterConstruction()
{
    TCheckBox::AfterConstruction();
    skinData_->Loaded();
}

void TsCheckBox::Loaded()
{
    TCheckBox::Loaded();
    skinData_->Loaded();
    AdjustSize();
}

void TsCheckBox::SetChecked(bool value)
{
    if (ComponentState().Contains(csLoading))
        return;
    const bool changed = value != Checked();
    if (changed)
        skinData_->BackgroundChanged = true;
    TCheckBox::SetChecked(value);
    if (skinData_->BackgroundChanged && skinData_->IsSkinned())
        Repaint();
    if (changed && OnValueChanged)
        OnValueChanged(this);
}

void TsCheckBox::Toggle()
{
    // The skinned road toggles on its own mouse and key messages; read-only
    // stops both roads here too.
    if (!GetReadOnly())
        TCheckBox::Toggle();
}

void TsCheckBox::SetDisabledKind(TsDisabledKind value)
{
    if (disabledKind_ == value)
        return;
    disabledKind_ = value;
    skinData_->Invalidate(false);
}

void TsCheckBox::SetGlyphChecked(TBitmap* value)
{
    glyphChecked_->Assign(value);
    if (autoSize_)
        AdjustSize();
    skinData_->Invalidate(false);
}

void TsCheckBox::SetGlyphUnChecked(TBitmap* value)
{
    glyphUnChecked_->Assign(value);
    if (autoSize_)
        AdjustSize();
    Invalidate();
}

void TsCheckBox::SetMargin(int value)
{
    if (margin_ == value)
        return;
    margin_ = value;
    if (autoSize_)
        AdjustSize();
    Invalidate();
}

void TsCheckBox::SetTextIndent(int value)
{
    if (textIndent_ == value)
        return;
    textIndent_ = value;
    if (autoSize_)
        AdjustSize();
    Invalidate();
}

void TsCheckBox::SetShowFocus(bool value)
{
    if (showFocus_ == value)
        return;
    showFocus_ = value;
    Invalidate();
}

void TsCheckBox::SetVerticalAlign(TvaAlign value)
{
    if (verticalAlign_ == value)
        return;
    verticalAlign_ = value;
    Repaint();
}

void TsCheckBox::SetWordWrap(bool value)
{
    if (wordWrap_ == value)
        return;
    wordWrap_ = value;
    Invalidate();
}

void TsCheckBox::SetAutoSize(bool value)
{
    if (autoSize_ == value)
        return;
    autoSize_ = value;
    if (value)
        AdjustSize();
}

void TsCheckBox::AdjustSize()
{
    if (ComponentState().Contains(csLoading) || !autoSize_)
        return;
    int width = Width(), height = Height();
    if (CanAutoSize(width, height) && (width != Width() || height != Height()))
        SetBounds(Left(), Top(), width, height);
}

TSize TsCheckBox::CaptionSize()
{
    const String caption = Caption();
    if (caption.empty())
        return TSize{0, 0};
    HDC dc = GetDC(nullptr);
    HGDIOBJ old = SelectObject(dc, Font()->Handle());
    SIZE size{};
    GetTextExtentPoint32A(dc, caption.c_str(), static_cast<int>(caption.size()), &size);
    SelectObject(dc, old);
    ReleaseDC(nullptr, dc);
    return TSize{size.cx, size.cy};
}

bool TsCheckBox::CanAutoSize(int& newWidth, int& newHeight)
{
    if (!autoSize_ || ComponentState().Contains(csLoading))
        return false;
    const TSize text = CaptionSize();
    if (skinData_->IsSkinned()) {
        const int hasText = text.cx > 0 || text.cy > 0 ? 1 : 0;
        const TRect glyph = GlyphRect();
        newWidth = glyph.Width() + 2 * margin_ + (text.cx + textIndent_ + 8) * hasText;
        newHeight = std::max(glyph.Height(), text.cy * hasText + 2 * margin_) + 2;
        return true;
    }
    newWidth = text.cx + 20;
    newHeight = std::max(text.cy + 4, 20);
    return true;
}

TAlignment TsCheckBox::GetControlsAlignment() const
{
    if (!UseRightToLeftAlignment())
        return Alignment();
    return Alignment() == taLeftJustify ? taRightJustify : Alignment() == taRightJustify ? taLeftJustify : Alignment();
}

TBitmap* TsCheckBox::CurrentGlyph() const { return Checked() ? glyphChecked_ : glyphUnChecked_; }

int TsCheckBox::GlyphWidth() const
{
    const TBitmap* glyph = CurrentGlyph();
    return glyph->Empty() ? 16 : FrameWidth(glyph->Width(), glyph->Height());
}

int TsCheckBox::GlyphHeight() const
{
    const TBitmap* glyph = CurrentGlyph();
    return glyph->Empty() ? 16 : glyph->Height();
}

TRect TsCheckBox::GlyphRect() const
{
    int w = GlyphWidth(), h = GlyphHeight();
    if (glyphChecked_->Width() <= 0) {
        // The skin's own box: one frame of the "BOXCHECKED" mask.
        w = h = 16;
        TsSkinManager* manager = skinData_->GetSkinManager();
        if (manager && skinData_->IsSkinned()) {
            const Integer index =
                manager->GetMaskIndex(manager->GetSkinIndex("GLOBALINFO"), "GLOBALINFO", "BOXCHECKED");
            if (manager->IsValidImgIndex(index)) {
                const TsMaskData& mask = manager->Masks[index];
                if (mask.Bmp) {
                    h = mask.Bmp->Height() / 2;
                    w = mask.Bmp->Width() / 3;
                } else {
                    h = mask.R.Height() / (mask.MaskType + 1);
                    w = mask.ImageCount > 0 ? mask.R.Width() / mask.ImageCount : mask.R.Width();
                }
            }
        }
    }
    const int top = verticalAlign_ == TvaAlign::vaTop ? 0 : verticalAlign_ == TvaAlign::vaMiddle ? (Height() - h) / 2 : Height() - h;
    const int left = GetControlsAlignment() == taRightJustify ? margin_ : Width() - w - margin_;
    return TRect{left, top, left + w, top + h};
}

bool TsCheckBox::HandleSkinCommand(TMessage& message)
{
    const auto manager = reinterpret_cast<NativeInt>(skinData_->GetSkinManager());
    switch (SkinSubCommand(message.WParam)) {
    case SKC_ISHANDLED:
        message.Result = 1;
        return true;
    case SKC_GETAPPLICATION:
        message.Result = reinterpret_cast<NativeInt>(Application);
        return true;
    case SKC_STOPFADING:
        StopFade(fadeTimer_, skinData_);
        return true;
    case SKC_REMOVESKIN:
        if (message.LParam != manager || manager == 0)
            return false;
        StopFade(fadeTimer_, skinData_);
        skinData_->SectionIndex = -1;
        if (HandleAllocated()) {
            SendMessageA(Handle(), BM_SETCHECK, static_cast<WPARAM>(State()), 0);
            if (!ComponentState().Contains(csDesigning) && UxThemeLib && SetWindowThemeProc)
                SetWindowThemeProc(Handle(), nullptr, nullptr);
        }
        Repaint();
        return true;
    case SKC_APPLYSKIN:
    case SKC_REFRESH:
        if (message.LParam != manager || manager == 0)
            return false;
        StopFade(fadeTimer_, skinData_);
        skinData_->UpdateIndexes();
        AdjustSize();
        Repaint();
        return true;
    default:
        return false;
    }
}

// The platform paints and handles the box; only the press is followed so
// that a read-only box can refuse the check the press would bring.
void TsCheckBox::HandleUnskinned(TMessage& message)
{
    switch (message.Msg) {
    case WM_LBUTTONDOWN:
    case WM_KEYDOWN:
        pressed_ = true;
        break;
    case WM_LBUTTONUP:
    case WM_KEYUP:
        pressed_ = false;
        break;
    case BM_SETCHECK:
    case BM_SETSTATE:
        if (pressed_ && GetReadOnly() && !ControlState().Contains(csCreating))
            return;
        break;
    case WM_LBUTTONDBLCLK:
        if (GetReadOnly())
            return;
        break;
    case CM_FONTCHANGED:
    case CM_TEXTCHANGED:
        if (autoSize_)
            AdjustSize();
        break;
    default:
        break;
    }
    TCheckBox::WndProc(message);
}

void TsCheckBox::WndProc(TMessage& message)
{
    if (message.Msg == SkinCommandMessage && HandleSkinCommand(message))
        return;
    if (ControlReadyForPaint(this)) {
        HandleUnskinned(message);
        return;
    }
    if ((message.Msg == CM_FONTCHANGED || message.Msg == CM_TEXTCHANGED) && autoSize_)
        AdjustSize();
    TCheckBox::WndProc(message);
}

void TsCheckBox::Publish(TPublisher& p)
{
    p.Property("AutoSize", &TsCheckBox::AutoSize, &TsCheckBox::SetAutoSize).Default(true);
    p.Property("SkinData", &TsCheckBox::SkinData);
    p.Property("AnimatEvents", &TsCheckBox::AnimatEvents, &TsCheckBox::SetAnimatEvents)
        .Default(TvxAnimatEvents{aeGlobalDef});
    p.Property("DisabledKind", &TsCheckBox::DisabledKind, &TsCheckBox::SetDisabledKind)
        .Default(TsDisabledKind{dkBlended});
    p.Property("GlyphChecked", &TsCheckBox::GlyphChecked, &TsCheckBox::SetGlyphChecked);
    p.Property("GlyphUnChecked", &TsCheckBox::GlyphUnChecked, &TsCheckBox::SetGlyphUnChecked);
    p.Property("Margin", &TsCheckBox::Margin, &TsCheckBox::SetMargin).Default(2);
    p.Property("ReadOnly", &TsCheckBox::ReadOnly, &TsCheckBox::SetReadOnly).Default(false);
    p.Property("ShowFocus", &TsCheckBox::ShowFocus, &TsCheckBox::SetShowFocus).Default(true);
    p.Property("TextIndent", &TsCheckBox::TextIndent, &TsCheckBox::SetTextIndent).Default(0);
    p.Property("VerticalAlign", &TsCheckBox::VerticalAlign, &TsCheckBox::SetVerticalAlign).Default(TvaAlign::vaMiddle);
    p.Property("WordWrap", &TsCheckBox::WordWrap, &TsCheckBox::SetWordWrap).Default(false);
    p.Property("OnValueChanged", &TsCheckBox::OnValueChanged);
}

namespace {
void InitializeCheckBox()
{
    RegisterClasses({TsCheckBox::StaticClass()});
}
const TUnitRegistration registration("sCheckBox", urSkin, &InitializeCheckBox, nullptr);
} // namespace
