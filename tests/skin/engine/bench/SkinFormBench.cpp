// Prints how fast a 1280x800 form of 40 controls painted by the skin
// engine repaints and resizes under the demo skin, beside the same form with
// the manager inactive (the controls then paint as standard) in the same
// run; how long switching between two skins takes with the form open; and
// how long each test skin takes to load. Aims: skinned repaint within 3x
// the unskinned one and at least 60 per second; a switch under 250 ms.
#include <cstdio>
#include <functional>

#include "classlib/controls/Forms.h"
#include "classlib/core/Units.h"
#include "classlib/core/WinApi.h"
#include "skin/engine/sSkinManager.h"
#include "tests/skin/engine/PaintersFormTest.h"
#include "tests/skin/engine/SkinMaker.h"
#include "tests/skin/engine/bench/FormTiming.h"

namespace {

// Milliseconds per run of op, over runs runs after one warm-up.
double MsPerRun(int runs, const std::function<void(int)>& op)
{
    op(0);
    const double start = ClockSeconds();
    for (int i = 0; i < runs; ++i)
        op(i);
    return (ClockSeconds() - start) * 1000.0 / runs;
}

struct Figures {
    double repaint, resize;
};

Figures Measure(TForm* form)
{
    Figures f;
    f.repaint = MsPerRun(30, [&](int) { Repaint(form); });
    f.resize = MsPerRun(100, [&](int i) {
        form->SetBounds(0, 0, 1280 - (i % 2) * 40, 800 - (i % 2) * 30);
        Repaint(form);
        Pump();
    });
    return f;
}

} // namespace

int main()
{
    InitializeUnits();
    const String folder = MakeTempFolder("xmlt-form-bench");
    MakeFolderSkin(folder + "\\Demo", DemoSkin());
    MakeFolderSkin(folder + "\\Second", SecondSkin());
    MakePackedSkin(folder, "DemoPack.vdz", DemoSkin());

    auto* form = TCustomForm::Create<TForm>(Application);
    form->SetBounds(0, 0, 1280, 800);
    FillPaintersForm(form, 40, 8, 158, 150);
    form->Show();
    Pump();

    const Figures plain = Measure(form);
    auto* manager = New<TsSkinManager>(nullptr);
    manager->SetSkinDirectory(folder);
    manager->SetSkinName("Demo");
    Pump();
    const Figures skinned = Measure(form);

    const double switchMs = MsPerRun(10, [&](int i) {
        manager->SetSkinName(i % 2 ? "Demo" : "Second");
        Pump();
    });

    std::printf("A 1280x800 form of 40 controls (the same run, the same form)\n");
    std::printf("%-34s %12s %12s %8s\n", "", "unskinned", "demo skin", "ratio");
    std::printf("%-34s %9.2f ms %9.2f ms %7.2fx\n", "full repaint", plain.repaint, skinned.repaint,
                skinned.repaint / plain.repaint);
    std::printf("%-34s %8.1f /s %8.1f /s\n", "repaints per second", 1000.0 / plain.repaint, 1000.0 / skinned.repaint);
    std::printf("%-34s %9.2f ms %9.2f ms %7.2fx\n", "resize and repaint (100 times, each)", plain.resize,
                skinned.resize, skinned.resize / plain.resize);
    std::printf("%-34s %24.2f ms\n", "skin switch with the form open", switchMs);
    std::printf("\nLoading each test skin (name set on an active manager, applied to the form)\n");
    for (const char* name : {"Demo", "Second", "DemoPack"}) {
        manager->SetSkinName("Second");
        const double ms = MsPerRun(5, [&](int i) { manager->SetSkinName(i % 2 ? "Second" : name); });
        std::printf("%-34s %9.2f ms (switching included)\n", name, ms);
    }
    manager->Free();
    delete form;
    RemoveFolder(folder);
    FinalizeUnits();
    return 0;
}
