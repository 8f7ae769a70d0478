#include "report/engine/qvbDock.h"

#include "classlib/core/TypInfo.h"

TqvbTBPanel::TqvbTBPanel(TComponent* owner) : TPanel(owner)
{
    SetAlign(alLeft);
    SetBounds(0, 0, 8, 8);
    SetBevelOuter(bvNone);
    SetBevelInner(bvNone);
    TControlStyle style = ControlStyle();
    style.Include(csOpaque);
    SetControlStyle(style);
}

void TqvbTBPanel::SetParent(TWinControl* parent)
{
    TPanel::SetParent(parent);
    // On a panel the strip runs along that panel: a panel standing at a
    // side (left or right) stacks its strips from the top. The panel's own
    // parent says nothing of the direction the strips take inside it.
    if (dynamic_cast<TPanel*>(parent))
        SetAlign(DockAlignFor(parent));
}

TAlign DockAlignFor(TControl* panel)
{
    return panel && (panel->Align() == alLeft || panel->Align() == alRight) ? alTop : alLeft;
}

void TqvbTBPanel::Publish(TPublisher& p)
{
    // The panel starts flat along the left, anchored to the three edges it
    // touches: other values are the ones written.
    p.Property("Align", &TControl::Align, &TControl::SetAlign).Default(alLeft);
    p.Property("Anchors", &TControl::Anchors, &TControl::SetAnchors).Default(TAnchors{akLeft, akTop, akBottom});
    p.Property("BevelOuter", &TPanel::BevelOuter, &TPanel::SetBevelOuter).Default(bvNone);
}
