#include "report/engine/qvbDock.h"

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

void TqvbTBPanel::Publish(TPublisher&) {}
