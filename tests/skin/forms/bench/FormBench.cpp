// Prints how fast a 1280x800 form with a skin provider under the demo skin
// repaints its frame (WM_NCPAINT), resizes and changes activation, beside
// the same form without a provider (the standard frame) in the same run,
// and how long a whole-form picture takes. Aims: a skinned frame repaint
// within 3x the standard one; resizing at 60 per second or more.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>

#include "classlib/controls/Forms.h"
#include "classlib/core/Units.h"
#include "classlib/core/WinApi.h"
#include "classlib/graphics/Bitmap.h"
#include "skin/engine/sCommonData.h"
#include "skin/forms/sSkinProvider.h"
#include "tests/skin/engine/bench/BestTime.h"
#include "tests/skin/forms/FormSkin.h"

namespace {

// Milliseconds per run of op, over runs runs (the best of three rounds)
// after one warm-up.
double MsPerRun(int runs, const std::function<void(int)>& op)
{
    op(0);
    return Seconds([&] {
               for (int i = 0; i < runs; ++i)
                   op(i);
           }) *
           1000.0 / runs;
}

void Pump()
{
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
}

struct Figures {
    double ncPaint, resize, activation;
};

// Runs of each measurement; a profiler run asks for fewer.
int runs = 200;

Figures Measure(TForm* form)
{
    const HWND wnd = form->Handle();
    Figures f;
    f.ncPaint = MsPerRun(runs, [&](int) {
        SendMessageA(wnd, WM_NCPAINT, 1, 0);
        GdiFlush();
    });
    f.resize = MsPerRun(runs, [&](int i) {
        form->SetBounds(0, 0, 1280 - (i % 2) * 40, 800 - (i % 2) * 30);
        UpdateWindow(wnd);
        Pump();
        GdiFlush();
    });
    f.activation = MsPerRun(runs, [&](int i) {
        SendMessageA(wnd, WM_NCACTIVATE, i % 2 ? TRUE : FALSE, 0);
        GdiFlush();
    });
    return f;
}

TForm* MakeForm()
{
    auto* form = TCustomForm::Create<TForm>(Application);
    form->SetBounds(0, 0, 1280, 800);
    form->SetCaption("Сверка каталогов: форма с рамкой из оформления");
    return form;
}

} // namespace

int main(int argc, char** argv)
{
    // The first number among the arguments (a runner may add switches).
    for (int i = 1; i < argc; ++i)
        if (argv[i][0] >= '1' && argv[i][0] <= '9') {
            runs = std::atoi(argv[i]);
            break;
        }
    InitializeUnits();
    {
        FormSkinManager skin;
        skin.Activate();
        TForm* standard = MakeForm();
        standard->Show();
        Pump();
        const Figures plain = Measure(standard);
        standard->Free();

        TForm* skinned = MakeForm();
        auto* provider = New<TsSkinProvider>(skinned);
        skinned->Show();
        Pump();
        if (!provider->Skinned()) {
            std::printf("the provider did not skin the form\n");
            return 1;
        }
        const Figures demo = Measure(skinned);
        skinned->SetBounds(0, 0, 1280, 800);
        Pump();
        const double render = MsPerRun(20, [&](int) {
            provider->SkinData()->BackgroundChanged = true;
            provider->RenderFormFrame();
        });
        const double region = MsPerRun(20, [&](int) {
            provider->CollectRegionRects();
            provider->ApplyFormRegion(false);
        });
        const double image = MsPerRun(20, [&](int) { std::unique_ptr<TBitmap>(provider->RenderFormImage()); });

        std::printf("A 1280x800 form (the same run): standard frame beside the provider under the demo skin, %d runs each\n",
                runs);
        std::printf("%-36s %12s %12s %8s\n", "", "standard", "demo skin", "ratio");
        auto row = [](const char* what, double a, double b) {
            std::printf("%-36s %9.3f ms %9.3f ms %7.2fx\n", what, a, b, b / a);
        };
        row("frame repaint (WM_NCPAINT)", plain.ncPaint, demo.ncPaint);
        row("resize and repaint", plain.resize, demo.resize);
        row("activation change", plain.activation, demo.activation);
        std::printf("%-36s %8.1f /s %8.1f /s\n", "resizes per second", 1000.0 / plain.resize, 1000.0 / demo.resize);
        std::printf("%-36s %22.3f ms\n", "whole-form picture (x20)", image);
        std::printf("%-36s %22.3f ms\n", "frame rendering alone (x20)", render);
        std::printf("%-36s %22.3f ms\n", "window region alone (x20)", region);
        skinned->Free();
    }
    FinalizeUnits();
    return 0;
}
