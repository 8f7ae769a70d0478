#pragma once
// The OLE frame of a form: what an object active in place inside one of
// the form's controls asks of the window around it (the window, border
// space for its tools, the shared menu, the object now active), and the
// form's control that holds the UI-active object.
#include "classlib/core/Types.h"
#include "classlib/graphics/GraphicsTypes.h"

class TCustomForm;
class TMainMenu;
class TWinControl;
struct IOleInPlaceFrame;

// The form's frame interface, made on first use and kept until the form
// goes; a caller that keeps it takes a reference of its own.
IOleInPlaceFrame* GetOleFormFrame(TCustomForm* form);
// The frame object's own count of references (for checks that nothing
// keeps it); 0 when the form has none.
unsigned long OleFormFrameReferences(TCustomForm* form);
// Border space an object asked for on each side (left, top, right,
// bottom), none when it gave none back.
TRect OleFormBorderSpace(TCustomForm* form);

// The control holding the form's UI-active object, nil for none.
TWinControl* ActiveOleControl(TCustomForm* form);
void SetActiveOleControl(TCustomForm* form, TWinControl* control);

// The shortcuts of the menu bar's groups 0, 2 and 4 (the first, third and
// fifth items with what they hold) as an accelerator table for an object
// active in place; count is its number of entries. Nil when there are none.
void* CreateOle2AccelTable(TMainMenu* menu, int& count);
