/*
 * Draws transparent labels whose font colour comes from the default skin manager. Paint calls
 * GetCurrentFont, which writes the skin's colour into the label's own font, then paints the
 * label's section if it names one, and the text last. Two flags shared by all labels keep the font
 * changes this causes from setting off more repaints or layouts. When the skin is removed, WndProc
 * puts the font back to clWindowText. TsLabel adds a switch for following the skin, and
 * TsEditLabel reports its end to a bound label.
 */
#include "sLabel.h"

#include "classlib/core/TypInfo.h"
#include "classlib/core/Units.h"
#include "classlib/core/WinApi.h"
#include "classlib/graphics/Canvas.h"
#include "classlib/graphics/GraphicsObjects.h"
#include "skin/engine/sBackdrop.h"
#include "skin/engine/sCommonData.h"
#include "skin/engine/sGraphUtils.h"
#include "skin/engine/sMessages.h"
#include "skin/engine/sSectionPaint.h"
#include "skin/engine/sSkinManager.h"
#include "skin/engine/sVclUtils.h"
#include "sTooledit.h"

namespace {
// A label's paint is adjusting fonts; a label is handling its font change.
bool labelPaintFlag = false;
bool labelFontChangeFlag = false;

TsSkinManager* ActiveDefaultManager()
{
    return DefaultManager && DefaultManager->Active() && DefaultManager->SkinData ? DefaultManager : nullptr;
}

// Leaves the flag false, whatever it was before, so a scope must not be opened while its flag is
// up; both users test for that first.
struct FlagScope {
    bool& flag;
    explicit FlagScope(bool& f) : flag(f) { flag = true; }
    ~FlagScope() { flag = false; }
};
} // namespace

TsCustomLabel::TsCustomLabel(TComponent* owner) : TLabel(owner)
{
    SetTransparent(true);
}

void TsCustomLabel::SetSkinSection(const String& value)
{
    if (skinSection_ == value)
        return;
    skinSection_ = value;
    Repaint();
}

// Returns the label's own font, changed in place, not a copy. The section found by
// GetFontSourceIndex gives the colour, or the global font colour if its index is invalid; 0xFF00FF
// leaves the font as it is.
TFont* TsCustomLabel::GetCurrentFont()
{
    TsSkinManager* manager = ActiveDefaultManager();
    if (!manager)
        return Font();
    const Integer index = GetFontSourceIndex(this, -1, manager, 0);
    const TColor color = manager->IsValidSkinIndex(index) ? manager->Sections[index].Props[0].FontColor
                                                          : manager->GetGlobalFontColor();
    if (color != 0xFF00FF && color != Font()->Color())
        Font()->SetColor(color);
    return Font();
}

void TsCustomLabel::Paint()
{
    paintSection_ = -1;
    if (!ComponentState().Contains(csDestroying) && !labelPaintFlag) {
        // Setting the colour below brings a CM_FONTCHANGED, which WndProc drops while this flag is
        // up; otherwise a paint could invalidate the label again.
        FlagScope scope(labelPaintFlag);
        GetCurrentFont();
        TsSkinManager* manager = ActiveDefaultManager();
        if (!skinSection_.empty() && manager) {
            paintSection_ = manager->GetSkinIndex(skinSection_);
            if (paintSection_ >= 0)
                Font()->SetColor(manager->Sections[paintSection_].Props[0].FontColor);
        }
    }
    if (paintSection_ > 0) {
        // The section's normal look behind the text, over what lies behind
        // the label on its parent.
        TsBackdropQuery query;
        if (Parent())
            QueryControlBackdrop(query, Parent(), false);
        TsBackdrop backdrop;
        BackdropFromQuery(query, backdrop);
        PaintSectionToDC(paintSection_, skinSection_, backdrop, false, 0, TRect{0, 0, Width(), Height()},
                         TPoint{Left(), Top()}, Canvas()->Handle(), ActiveDefaultManager());
    }
    TLabel::Paint();
    paintSection_ = -1;
}

void TsCustomLabel::DoDrawText(TRect& rect, unsigned flags)
{
    if (Enabled() || !ActiveDefaultManager()) {
        TLabel::DoDrawText(rect, flags);
        return;
    }
    String text = Caption();
    // An empty caption, or a lone accelerator mark, has no visible text to measure; the added
    // space gives the label the height of a line.
    if ((flags & DT_CALCRECT) && (text.empty() || (ShowAccelChar() && text == "&")))
        text += ' ';
    if (!ShowAccelChar())
        flags |= DT_NOPREFIX;
    flags = DrawTextBiDiModeFlags(flags);
    HDC dc = Canvas()->Handle();
    HGDIOBJ oldFont = SelectObject(dc, Font()->Handle());
    SetBkMode(dc, TRANSPARENT);
    // Disabled text: 40 percent of the font colour over the background.
    SetTextColor(dc, ColorToRGB(MixColors(ColorToRGB(Font()->Color()),
                                          static_cast<TColor>(GetControlBackColor(Parent())), 0.4)));
    RECT r{rect.Left, rect.Top, rect.Right, rect.Bottom};
    DrawTextA(dc, text.c_str(), static_cast<int>(text.size()), &r, flags);
    rect = TRect{r.left, r.top, r.right, r.bottom};
    SelectObject(dc, oldFont);
}

// A font change is normally handled here and kept from the base class: outside a paint it fits the
// bounds and repaints. One that arrives during that fitting, or while the label is being
// destroyed, goes to the base class instead.
void TsCustomLabel::WndProc(TMessage& message)
{
    const bool destroying = ComponentState().Contains(csDestroying);
    if (message.Msg == CM_FONTCHANGED && !destroying && !labelFontChangeFlag) {
        if (!labelPaintFlag) {
            FlagScope scope(labelFontChangeFlag);
            if (AutoSize())
                AdjustBounds();
            Invalidate();
        }
        return;
    }
    TLabel::WndProc(message);
    if (message.Msg == SkinCommandMessage && !destroying) {
        const Word sub = SkinSubCommand(message.WParam);
        if (sub == SKC_REMOVESKIN && message.LParam == reinterpret_cast<NativeInt>(DefaultManager) &&
            Font()->Color() != clWindowText)
            Font()->SetColor(clWindowText);
        else if (sub == SKC_REFRESH && ComponentState().Contains(csDesigning))
            Invalidate();
    }
}

TsLabel::TsLabel(TComponent* owner) : TsCustomLabel(owner) {}

// At design time a label on a frame keeps its own colour even with UseSkinColor on.
bool TsLabel::FollowsSkin() const
{
    return useSkinColor_ && !(ComponentState().Contains(csDesigning) && FindOwnerFrame(const_cast<TsLabel*>(this)));
}

// Paint calls this through the virtual, so a label that doesn't follow the skin keeps its colour
// there; a named SkinSection can still set it afterwards.
TFont* TsLabel::GetCurrentFont()
{
    if (ComponentState().Contains(csDestroying) || !FollowsSkin())
        return Font();
    return TsCustomLabel::GetCurrentFont();
}

void TsLabel::WndProc(TMessage& message)
{
    // Swallows the command in every case: the base class would reset the colour without asking
    // FollowsSkin.
    if (message.Msg == SkinCommandMessage && SkinSubCommand(message.WParam) == SKC_REMOVESKIN) {
        if (!ComponentState().Contains(csDestroying) && message.LParam == reinterpret_cast<NativeInt>(DefaultManager) &&
            FollowsSkin())
            Font()->SetColor(clWindowText);
        return;
    }
    TsCustomLabel::WndProc(message);
}

TsEditLabel::TsEditLabel(TComponent* owner, TsBoundLabel* boundLabel) : TsLabel(owner), boundLabel_(boundLabel) {}

// boundLabel_ isn't owned here, and must still exist when the label goes.
TsEditLabel::~TsEditLabel()
{
    if (boundLabel_)
        boundLabel_->LabelGone();
}

void TsCustomLabel::SetFocusControl(TWinControl* value)
{
    if (value == focusControl_)
        return;
    if (focusControl_)
        focusControl_->RemoveFreeNotification(this);
    focusControl_ = value;
    if (value)
        value->FreeNotification(this);
}

// Works with the free notification asked for in SetFocusControl; without it focusControl_ would be
// left pointing at a freed control.
void TsCustomLabel::Notification(TComponent* component, TOperation operation)
{
    TLabel::Notification(component, operation);
    if (operation == opRemove && component == focusControl_)
        focusControl_ = nullptr;
}

void TsCustomLabel::Publish(TPublisher& p)
{
    // It starts transparent: an opaque label is the one worth writing.
    p.Property("Transparent", &TLabel::Transparent, &TLabel::SetTransparent).Default(true);
    p.Property("FocusControl", &TsCustomLabel::FocusControl, &TsCustomLabel::SetFocusControl);
    p.Property("SkinSection", &TsCustomLabel::SkinSection, &TsCustomLabel::SetSkinSection);
}

void TsLabel::Publish(TPublisher& p)
{
    // The default must equal the initial value of useSkinColor_, as a value equal to the default
    // isn't written to the form.
    p.Property("UseSkinColor", &TsLabel::UseSkinColor, &TsLabel::SetUseSkinColor).Default(true);
}

namespace {
void InitializeLabels()
{
    RegisterClasses({TsLabel::StaticClass()});
}
const TUnitRegistration registration("sLabel", urSkin, &InitializeLabels, nullptr);
} // namespace
