// Prints how fast a 1280x800 form of 40 of the skin library's controls
// repaints and resizes under the demo skin, beside the same form without a
// skin manager (the controls then paint as standard) in the same run; how
// long switching between two skins takes with the form open; and
// how long each test skin takes to load and apply. Aims: a skinned repaint
// within 3x the unskinned one and at least 60 per second; a switch under
// 250 ms. With XMLT_BENCH_PROFILE set, the skinned repaints are sampled, or
// the skin switches with XMLT_BENCH_PROFILE_SWITCH set too.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <optional>
#include <vector>

#include "classlib/controls/Forms.h"
#include "classlib/core/Units.h"
#include "classlib/core/WinApi.h"
#include "skin/controls/sBitBtn.h"
#include "skin/controls/sCheckBox.h"
#include "skin/controls/sComboBoxes.h"
#include "skin/controls/sLabel.h"
#include "skin/controls/sListView.h"
#include "skin/controls/sMaskEdit.h"
#include "skin/controls/sSpeedButton.h"
#include "skin/controls/sTreeView.h"
#include "skin/engine/sSkinManager.h"
#include "tests/skin/controls/DemoSkinSession.h"
#include "tests/skin/engine/SkinMaker.h"
#include "tests/skin/engine/bench/FormTiming.h"
#include "tests/common/BenchSampler.h"

namespace {

// The main thread's processor time (user and kernel) in seconds: less
// swayed than the clock when the machine is shared.
double CpuNow()
{
    FILETIME created, exited, kernel, user;
    GetThreadTimes(GetCurrentThread(), &created, &exited, &kernel, &user);
    const auto value = [](const FILETIME& t) {
        return double((static_cast<unsigned long long>(t.dwHighDateTime) << 32) | t.dwLowDateTime) / 1e7;
    };
    return value(kernel) + value(user);
}

struct Timing {
    double wall, cpu; // milliseconds per run
};

// Milliseconds per run of op, over runs runs after one warm-up.
Timing MsPerRun(int runs, const std::function<void(int)>& op)
{
    op(0);
    const double start = ClockSeconds(), cpuStart = CpuNow();
    for (int i = 0; i < runs; ++i)
        op(i);
    return {(ClockSeconds() - start) * 1000.0 / runs, (CpuNow() - cpuStart) * 1000.0 / runs};
}

constexpr const char* KindNames[8] = {"bit button",  "speed button", "check box", "masked edit",
                                      "label",       "combo box ex", "list view", "tree view"};

struct Figures {
    Timing repaint, resize;
};

std::vector<TControl*> Made[8]; // the controls of each kind

// Repaints the five controls of one kind at once.
void RepaintKind(int kind)
{
    for (TControl* c : Made[kind]) {
        if (auto* w = dynamic_cast<TWinControl*>(c))
            RedrawWindow(w->Handle(), nullptr, nullptr,
                         RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_ALLCHILDREN | RDW_UPDATENOW);
        else
            c->Repaint();
    }
    GdiFlush();
}

Figures Measure(TForm* form)
{
    Figures f;
    f.repaint = MsPerRun(30, [&](int) { Repaint(form); });
    f.resize = MsPerRun(100, [&](int i) {
        form->SetBounds(0, 0, 1280 - (i % 2) * 40, 800 - (i % 2) * 30);
        Repaint(form);
        Pump();
    });
    form->SetBounds(0, 0, 1280, 800);
    Pump();
    return f;
}

// Eight kinds of control, five of each, in a grid of 8 columns of 158 x 150.
void FillForm(TForm* form)
{
    for (int i = 0; i < 40; ++i) {
        const int x = 8 + (i % 8) * 158, y = 8 + (i / 8) * 150, w = 146;
        const bool enabled = i / 8 != 3;
        TWinControl* made = nullptr;
        switch (i % 8) {
        case 0: {
            auto* b = New<TsBitBtn>(form);
            b->SetCaption("Создать");
            made = b;
            b->SetParent(form);
            b->SetBounds(x, y, w, 34);
            break;
        }
        case 1: {
            auto* b = New<TsSpeedButton>(form);
            b->SetParent(form);
            b->SetBounds(x, y, w, 34);
            b->SetCaption("Кнопка");
            b->SetFlat(i / 8 == 1);
            b->SetEnabled(enabled);
            break;
        }
        case 2: {
            auto* b = New<TsCheckBox>(form);
            b->SetCaption("Флажок");
            b->SetChecked(i / 8 % 2 == 0);
            made = b;
            b->SetParent(form);
            b->SetBounds(x, y, w, 22);
            break;
        }
        case 3: {
            auto* e = New<TsMaskEdit>(form);
            e->SetText("Правка");
            made = e;
            e->SetParent(form);
            e->SetBounds(x, y, w, 22);
            break;
        }
        case 4: {
            auto* l = New<TsLabel>(form);
            l->SetParent(form);
            l->SetBounds(x, y, w, 16);
            l->SetCaption("Метка");
            l->SetEnabled(enabled);
            break;
        }
        case 5: {
            auto* c = New<TsComboBoxEx>(form);
            c->SetParent(form);
            c->SetStyle(csExDropDownList);
            c->SetBounds(x, y, w, 24);
            for (const char* caption : {"Пачки", "2024", "Январь"}) {
                TComboExItem item;
                item.Caption = caption;
                c->AddItem(item);
            }
            c->SetItemIndex(1);
            made = c;
            break;
        }
        case 6: {
            auto* l = New<TsListView>(form);
            l->SetParent(form);
            l->SetBounds(x, y, w, 140);
            l->SetViewStyle(vsReport);
            l->AddColumn("Страхователь", 90);
            l->AddColumn("Сумма", 50);
            for (const char* name : {"Иванов", "Петрова", "Сидоров"})
                l->AddItem(name)->SubItems = {"1 200,00"};
            made = l;
            break;
        }
        default: {
            auto* t = New<TsTreeView>(form);
            t->SetParent(form);
            t->SetBounds(x, y, w, 140);
            made = t;
            break;
        }
        }
        if (made)
            made->SetEnabled(enabled);
        Made[i % 8].push_back(form->Controls(form->ControlCount() - 1));
    }
}

// One kind's five controls repainted runs times without a skin and under the
// manager's skin, the two roads taking turns for rounds rounds; each road's
// best round counts (the machine is shared: the best is the least disturbed,
// and neither road always runs on a warmer or a busier machine). With
// XMLT_BENCH_PROFILE set, the skinned rounds are sampled.
struct KindTimings {
    Timing plain{1e9, 1e9}, skinned{1e9, 1e9};
};
KindTimings BestOfRounds(int kind, TsSkinManager* manager, int runs, int rounds, bool sample)
{
    std::optional<Sampler> sampler;
    KindTimings t;
    const auto best = [](Timing& b, const Timing& m) {
        b.wall = std::min(b.wall, m.wall);
        b.cpu = std::min(b.cpu, m.cpu);
    };
    for (int round = 0; round < rounds; ++round) {
        manager->DeactivateSkin();
        Pump();
        // The marks let a trace of the calls be cut into the two roads.
        OutputDebugStringA("bench: plain road");
        best(t.plain, MsPerRun(runs, [&](int) { RepaintKind(kind); }));
        OutputDebugStringA("bench: plain road done");
        manager->ActivateSkin(false);
        Pump();
        if (sample && !sampler)
            sampler.emplace();
        OutputDebugStringA("bench: skinned road");
        best(t.skinned, MsPerRun(runs, [&](int) { RepaintKind(kind); }));
        OutputDebugStringA("bench: skinned road done");
    }
    return t;
}

void KindRow(int kind, const KindTimings& t)
{
    std::printf("%-30s %8.3f %8.3f %8.3f %8.3f %6.2fx %6.2fx\n", KindNames[kind], t.plain.wall, t.plain.cpu,
                t.skinned.wall, t.skinned.cpu, t.skinned.wall / t.plain.wall, t.skinned.cpu / t.plain.cpu);
}

int MeasureOneKind(int kind, const String& folder, int runs, int rounds)
{
    auto* form = TCustomForm::Create<TForm>(Application);
    form->SetBounds(0, 0, 1280, 800);
    FillForm(form);
    form->Show();
    Pump();
    auto* manager = New<TsSkinManager>(nullptr);
    manager->SetSkinDirectory(folder);
    manager->SetSkinName("Demo");
    Pump();
    const KindTimings t = BestOfRounds(kind, manager, runs, rounds, std::getenv("XMLT_BENCH_PROFILE") != nullptr);
    std::printf("Five controls repainted, ms per run, best of %d rounds of %d\n", rounds, runs);
    std::printf("%-30s %8s %8s %8s %8s %7s %7s\n", "", "none", "cpu", "demo", "cpu", "ratio", "cpu");
    KindRow(kind, t);
    delete form;
    manager->Free();
    return 0;
}

} // namespace

// With a kind's name as argument ("label", "masked edit"...), that kind alone
// (then runs per round and rounds may follow).
int main(int argc, char** argv)
{
    InitializeUnits();
    const String folder = MakeTempFolder("xmlt-controls-form-bench");
    // The demo skin with the extended combo box's sections: without them the
    // combo boxes would stay unskinned and be measured as standard.
    MakeFolderSkin(folder + "\\Demo",
                   WithOptions(DemoSkin(), OptionsOf(DemoSkin()) + DemoSkinSession::ComboSections()));
    MakeFolderSkin(folder + "\\Second", SecondSkin());
    MakePackedSkin(folder, "DemoPack.vdz", DemoSkin());
    if (argc > 1) {
        for (int k = 0; k < 8; ++k)
            if (String(argv[1]) == KindNames[k]) {
                const int result = MeasureOneKind(k, folder, argc > 2 ? std::atoi(argv[2]) : 30,
                                                  argc > 3 ? std::atoi(argv[3]) : 15);
                RemoveFolder(folder);
                FinalizeUnits();
                return result;
            }
        std::fprintf(stderr, "no kind %s\n", argv[1]);
        return 1;
    }

    // No skin manager first (the application's case): the controls paint as
    // standard. Then a manager placed but inactive.
    auto* form = TCustomForm::Create<TForm>(Application);
    form->SetBounds(0, 0, 1280, 800);
    FillForm(form);
    form->Show();
    Pump();
    const Figures plain = Measure(form);
    auto* manager = New<TsSkinManager>(nullptr);
    manager->SetSkinDirectory(folder);
    Pump();
    const Timing inactive = MsPerRun(30, [&](int) { Repaint(form); });

    manager->SetSkinName("Demo");
    Pump();
    Figures skinned;
    {
        std::optional<Sampler> sampler;
        if (std::getenv("XMLT_BENCH_PROFILE") && !std::getenv("XMLT_BENCH_PROFILE_SWITCH"))
            sampler.emplace();
        skinned = Measure(form);
    }
    Timing switchMs;
    {
        std::optional<Sampler> sampler;
        if (std::getenv("XMLT_BENCH_PROFILE_SWITCH"))
            sampler.emplace();
        switchMs = MsPerRun(10, [&](int i) {
            manager->SetSkinName(i % 2 ? "Demo" : "Second");
            Pump();
        });
    }

    const auto row = [](const char* what, const Timing& a, const Timing& b) {
        std::printf("%-30s %8.2f %8.2f %8.2f %8.2f %6.2fx %6.2fx\n", what, a.wall, a.cpu, b.wall, b.cpu,
                    b.wall / a.wall, b.cpu / a.cpu);
    };
    std::printf("A 1280x800 form of 40 of the library's controls (the same run, the same form);\n"
                "milliseconds by the clock and of the main thread's processor time\n");
    std::printf("%-30s %8s %8s %8s %8s %7s %7s\n", "", "none", "cpu", "demo", "cpu", "ratio", "cpu");
    row("full repaint", plain.repaint, skinned.repaint);
    std::printf("%-30s %8.2f %8.2f  (the manager placed, inactive)\n", "", inactive.wall, inactive.cpu);
    std::printf("%-30s %8.1f %8.1f %8.1f %8.1f  (repaints per second)\n", "", 1000.0 / plain.repaint.wall,
                1000.0 / plain.repaint.cpu, 1000.0 / skinned.repaint.wall, 1000.0 / skinned.repaint.cpu);
    row("resize and repaint (each)", plain.resize, skinned.resize);
    std::printf("%-30s %35.2f %8.2f\n", "skin switch with the form open", switchMs.wall, switchMs.cpu);
    std::printf("\nEach kind's five controls repainted alone, the two roads taking turns, best of 5 rounds\n");
    manager->SetSkinName("Demo");
    Pump();
    for (int k = 0; k < 8; ++k)
        KindRow(k, BestOfRounds(k, manager, 30, 5, false));
    std::printf("\nLoading each test skin (name set on an active manager, applied to the form)\n");
    for (const char* name : {"Demo", "Second", "DemoPack"}) {
        manager->SetSkinName("Second");
        Pump();
        const Timing t = MsPerRun(5, [&](int i) {
            manager->SetSkinName(i % 2 ? "Second" : name);
            Pump();
        });
        std::printf("%-30s %8.2f ms, %8.2f ms of processor time (switching included)\n", name, t.wall, t.cpu);
    }
    delete form;
    manager->Free();
    RemoveFolder(folder);
    FinalizeUnits();
    return 0;
}
