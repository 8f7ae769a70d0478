// Prints the time to create, show, repaint and free 1,000 of the skin
// library's check boxes, edits and speed buttons on a form, beside the class
// library's standard controls in the same run, without a skin manager and
// with the demo skin as the active default manager.
#include <cstdio>
#include <functional>
#include <cstdlib>
#include <memory>
#include <optional>

#include "classlib/controls/Buttons.h"
#include "classlib/controls/Forms.h"
#include "classlib/controls/Mask.h"
#include "classlib/controls/StdCtrls.h"
#include "classlib/core/Units.h"
#include "classlib/core/WinApi.h"
#include "skin/controls/sCheckBox.h"
#include "skin/controls/sMaskEdit.h"
#include "skin/controls/sSpeedButton.h"
#include "skin/engine/sSkinManager.h"
#include "tests/skin/engine/SkinMaker.h"
#include "tests/skin/engine/bench/BestTime.h"
#include "tests/common/BenchSampler.h"

namespace {

constexpr int Count = 1000;

void Fill(TCheckBox* box, int i)
{
    box->SetCaption("Флажок");
    box->SetChecked(i % 2 == 0);
}
void Fill(TCustomEdit* edit, int) { edit->SetText("Правка"); }
void Fill(TSpeedButton* button, int) { button->SetCaption("Кнопка"); }

// Create, show, repaint each and free Count controls of class T on a shown form.
template <class T>
void Round()
{
    auto* form = TCustomForm::Create<TForm>(Application);
    form->SetBounds(0, 0, 800, 640);
    form->Show();
    for (int i = 0; i < Count; ++i) {
        T* control = New<T>(form);
        control->SetParent(form);
        control->SetBounds((i % 8) * 100, (i / 8) % 30 * 21, 95, 20);
        Fill(control, i);
    }
    Application->ProcessMessages();
    for (int i = 0; i < form->ControlCount(); ++i)
        form->Controls(i)->Repaint();
    form->Free();
    Application->ProcessMessages();
}

struct Kind {
    const char* standardName;
    const char* skinName;
    void (*standard)();
    void (*skin)();
};

} // namespace

int main(int argc, char** argv)
{
    InitializeUnits();
    // A class name as argument measures that kind alone.
    const String only = argc > 1 ? argv[1] : "";
    std::optional<Sampler> sampler;
    if (std::getenv("XMLT_BENCH_PROFILE"))
        sampler.emplace();
    const Kind kinds[] = {{"TCheckBox", "TsCheckBox", &Round<TCheckBox>, &Round<TsCheckBox>},
                          {"TMaskEdit", "TsMaskEdit", &Round<TMaskEdit>, &Round<TsMaskEdit>},
                          {"TSpeedButton", "TsSpeedButton", &Round<TSpeedButton>, &Round<TsSpeedButton>}};
    std::printf("%d controls created, shown, repainted and freed\n", Count);
    const auto measure = [&](const char* road, const char* aim) {
        for (const Kind& k : kinds) {
            if (!only.empty() && only != k.standardName)
                continue;
            const double standard = Seconds(k.standard);
            const double mine = Seconds(k.skin);
            std::printf("%-14s %8.3f s   %-14s %-10s %8.3f s  (%.2fx, aim %s)\n", k.standardName, standard, k.skinName,
                        road, mine, mine / standard, aim);
        }
    };
    measure("no manager", "1.5x");

    const String folder = MakeTempFolder("xmlt-bench");
    MakeFolderSkin(folder + "\\demo", DemoSkin());
    std::unique_ptr<TsSkinManager> manager(new TsSkinManager(nullptr));
    LoadSkinInto(*manager, folder + "\\demo");
    DefaultManager = manager.get();
    manager->ActivateSkin(false);
    measure("demo skin", "3x");
    DefaultManager = nullptr;
    manager.reset();
    RemoveFolder(folder);
    FinalizeUnits();
    return 0;
}
