// Prints the time to create, show, repaint and free 1,000 of the skin
// library's check boxes on a form, beside the class library's check boxes in
// the same run, without a skin manager and with the demo skin as the
// default manager.
#include <cstdio>
#include <functional>
#include <memory>

#include "classlib/controls/Forms.h"
#include "classlib/controls/StdCtrls.h"
#include "classlib/core/Units.h"
#include "classlib/core/WinApi.h"
#include "skin/controls/sCheckBox.h"
#include "skin/engine/sSkinManager.h"
#include "tests/skin/engine/SkinMaker.h"
#include "tests/skin/engine/bench/BestTime.h"

namespace {

constexpr int Count = 1000;

// Create, show, repaint each and free Count boxes of class T on a shown form.
template <class T>
void Round()
{
    auto* form = TCustomForm::Create<TForm>(Application);
    form->SetBounds(0, 0, 800, 600);
    form->Show();
    for (int i = 0; i < Count; ++i) {
        T* box = New<T>(form);
        box->SetParent(form);
        box->SetBounds((i % 8) * 100, (i / 8) % 30 * 20, 95, 18);
        box->SetCaption("Флажок");
        box->SetChecked(i % 2 == 0);
    }
    Application->ProcessMessages();
    for (int i = 0; i < form->ControlCount(); ++i)
        form->Controls(i)->Repaint();
    form->Free();
    Application->ProcessMessages();
}

} // namespace

int main()
{
    InitializeUnits();
    const double standard = Seconds(&Round<TCheckBox>);
    const double mine = Seconds(&Round<TsCheckBox>);
    std::printf("%d check boxes created, shown, repainted and freed\n", Count);
    std::printf("%-40s %8.3f s\n", "class library TCheckBox", standard);
    std::printf("%-40s %8.3f s  (%.2fx, aim 1.5x)\n", "TsCheckBox, no skin manager", mine, mine / standard);

    const String folder = MakeTempFolder("xmlt-bench");
    MakeFolderSkin(folder + "\\demo", DemoSkin());
    std::unique_ptr<TsSkinManager> manager(new TsSkinManager(nullptr));
    LoadSkinInto(*manager, folder + "\\demo");
    DefaultManager = manager.get();
    const double skinned = Seconds(&Round<TsCheckBox>);
    const double standardAgain = Seconds(&Round<TCheckBox>);
    std::printf("%-40s %8.3f s  (%.2fx of %.3f s, aim 3x)\n", "TsCheckBox, demo skin as default manager", skinned,
                skinned / standardAgain, standardAgain);
    DefaultManager = nullptr;
    manager.reset();
    RemoveFolder(folder);
    FinalizeUnits();
    return 0;
}
