/*
 * Runs shared checks over the library's classes, taking most of its input from the live registry,
 * so a newly registered class is covered without a change here. Registered classes are checked for
 * both identity and starting values; those listed by hand are checked for identity alone.
 */
#include <gtest/gtest.h>

#include "classlib/controls/ComCtrls.h"
#include "classlib/controls/Dialogs.h"
#include "classlib/controls/ExtCtrls.h"
#include "classlib/controls/Forms.h"
#include "classlib/controls/Menus.h"
#include "classlib/controls/StdCtrls.h"
#include "classlib/graphics/Bitmap.h"
#include "classlib/graphics/Icon.h"
#include "classlib/graphics/Metafile.h"
#include "classlib/graphics/Picture.h"
#include "tests/common/ClassIdentity.h"
#include "tests/common/StartingValues.h"

// The classes form texts and scripts find by name.
TEST(ClassIdentity, EveryRegisteredClassIsItsOwn)
{
    std::vector<TClass> classes = RegisteredClasses();
    // Guards the loop below, which would pass without checking anything if the registry were
    // empty.
    ASSERT_NE(GetClass("TForm"), nullptr) << "the controls unit registers its classes";
    for (TClass cls : classes)
        ExpectClassIdentity(cls);
}

// A value equal to a declared default is not written: each class must start
// there, or the value is lost through a form text.
TEST(ClassIdentity, EveryRegisteredClassStartsWithItsDeclaredDefaults)
{
    for (TClass cls : RegisteredClasses())
        ExpectStartsWithItsDefaults(cls);
}

TEST(ClassIdentity, AncestorClassesNotRegistered)
{
    // These are named one by one because the registry loop does not reach unregistered classes;
    // another class of this kind has to be added by hand to be checked.
    for (TClass cls : {TGraphicsObject::StaticClass(), TFont::StaticClass(), TPen::StaticClass(),
                       TBrush::StaticClass(), TCanvas::StaticClass(), TGraphic::StaticClass(), TBitmap::StaticClass(),
                       TIcon::StaticClass(), TMetafile::StaticClass(), TPicture::StaticClass(),
                       TCustomEdit::StaticClass(), TMenu::StaticClass(), TCustomForm::StaticClass(),
                       TApplication::StaticClass(), TScreen::StaticClass(), TMessageForm::StaticClass(),
                       TCommonDialog::StaticClass(), TScrollingWinControl::StaticClass(),
                       TCustomListBox::StaticClass(), TCustomComboBox::StaticClass(), TCustomPanel::StaticClass(),
                       TCustomFrame::StaticClass()})
        ExpectClassIdentity(cls);
}
