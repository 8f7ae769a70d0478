// A form made but not shown yet has no windows, neither its own nor its
// controls': a skin switched, put on or taken off meanwhile must still reach
// its controls, so that the form shows the skin in use when it appears.
#include <gtest/gtest.h>

#include <memory>

#include "classlib/controls/Forms.h"
#include "skin/controls/sCheckBox.h"
#include "skin/engine/sCommonData.h"
#include "skin/engine/sSkinManager.h"
#include "skin/forms/sSkinProvider.h"
#include "tests/classlib/controls/Driver.h"
#include "tests/skin/engine/SkinMaker.h"

namespace {

class UnshownForm : public testing::Test {
protected:
    void SetUp() override
    {
        folder = MakeTempFolder("xmlt-unshown");
        MakeFolderSkin(folder + "\\Demo", DemoSkin());
        // The same look with one more section first: every other section
        // has another index there.
        MakeFolderSkin(folder + "\\Shifted",
                       WithOptions(DemoSkin(), "[AAFIRST]\r\nCOLOR=$0000FF\r\n" + OptionsOf(DemoSkin())));
        manager.reset(new TsSkinManager(nullptr));
        DefaultManager = manager.get();
        manager->SetSkinDirectory(folder);
    }
    void TearDown() override
    {
        if (form)
            form->Free();
        DefaultManager = nullptr;
        manager.reset();
        RemoveFolder(folder);
    }
    // A form with a provider and a skinned check box, made and left hidden.
    void MakeForm()
    {
        form = TCustomForm::Create<TForm>(Application);
        form->SetBounds(60, 60, 240, 140);
        New<TsSkinProvider>(form);
        check = New<TsCheckBox>(form);
        check->SetParent(form);
        check->SetBounds(20, 20, 160, 24);
        check->SetCaption("Флажок");
    }

    String folder;
    std::unique_ptr<TsSkinManager> manager;
    TForm* form = nullptr;
    TsCheckBox* check = nullptr;
};

} // namespace

TEST_F(UnshownForm, ShowsTheSkinChangedWhileItWasHidden)
{
    const struct {
        const char* what;
        const char* before; // the skin when the form is made, "" for none
        const char* after;  // the skin when it shows, "" for none
    } cases[] = {
        {"another skin", "Demo", "Shifted"},
        {"a skin put on", "", "Shifted"},
        {"the skin taken off", "Shifted", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        if (*c.before) {
            manager->SetSkinName(c.before);
            manager->SetActive(true);
        } else {
            manager->SetSkinName(c.after);
            manager->SetActive(false);
        }
        MakeForm();
        ASSERT_FALSE(form->HandleAllocated());
        ASSERT_FALSE(check->HandleAllocated());
        const Integer first = check->SkinData()->SectionIndex;
        if (!*c.after) {
            manager->SetActive(false);
        } else if (*c.before) {
            manager->SetSkinName(c.after);
        } else {
            manager->SetActive(true);
        }
        ASSERT_FALSE(form->HandleAllocated()) << "the change makes no window";
        form->Show();
        driver::PumpUntil([&] { return IsWindowVisible(form->Handle()) != 0; });
        const Integer wanted = *c.after ? manager->GetSkinIndex(check->SkinData()->SkinSection()) : -1;
        if (*c.after && *c.before) {
            ASSERT_NE(first, wanted) << "the two skins give the section other indexes";
        }
        EXPECT_EQ(wanted, check->SkinData()->SectionIndex);
        EXPECT_EQ(*c.after != 0, check->SkinData()->IsSkinned());
        form->Free();
        form = nullptr;
    }
}
