// Start-up of the controls library: the application and screen objects and
// the classes a form text may name.
#include "classlib/core/Units.h"
#include "ComCtrls.h"
#include "Dialogs.h"
#include "ExtCtrls.h"
#include "Forms.h"
#include "Menus.h"
#include "StdCtrls.h"

namespace {

// The class list goes in first, and nothing in it needs the Application or Screen objects made
// after it. Both of those are created without an owner, so FinalizeControls has to delete them.
void InitializeControls()
{
    RegisterClasses({TControl::StaticClass(), TWinControl::StaticClass(), TGraphicControl::StaticClass(),
                     TCustomControl::StaticClass(), TForm::StaticClass(), TButton::StaticClass(),
                     TCheckBox::StaticClass(), TRadioButton::StaticClass(), TEdit::StaticClass(),
                     TMemo::StaticClass(), TLabel::StaticClass(), TProgressBar::StaticClass(),
                     TMenuItem::StaticClass(), TMainMenu::StaticClass(), TPopupMenu::StaticClass(),
                     TTimer::StaticClass(), TOpenDialog::StaticClass(), TSaveDialog::StaticClass()});
    Application = new TApplication(nullptr);
    Screen = new TScreen(nullptr);
}

void FinalizeControls()
{
    // Each pointer is nulled after its delete, because code elsewhere tests Application before
    // using it, as the dialogs do when they look for an owner window.
    delete Application;
    Application = nullptr;
    delete Screen;
    Screen = nullptr;
}

const TUnitRegistration registration("Controls", urGraphics + 10, &InitializeControls, &FinalizeControls);

} // namespace
