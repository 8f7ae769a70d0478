#pragma once
// A form with a skin provider under the demo form skin, and what the frame
// tests read back: pictures from the window DC (what WM_NCPAINT and
// WM_ERASEBKGND put on the screen) and from PrintWindow, and message
// helpers at frame coordinates.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <vector>

#include "classlib/core/WinApi.h"
#include "skin/forms/sSkinProvider.h"
#include "tests/skin/controls/ControlPictures.h"
#include "FormSkin.h"

// A form that notes what reaches its own handler: every message number and
// the system commands. The help command is only noted (the system's help
// mode would wait for a click).
class RecordingForm : public TForm {
    XMLT_CLASS(RecordingForm, TForm)
public:
    explicit RecordingForm(TComponent* owner) : TForm(owner) {}
    std::map<Cardinal, int> seen;
    std::vector<WPARAM> commands;

protected:
    void WndProc(TMessage& m) override
    {
        ++seen[m.Msg];
        if (m.Msg == WM_SYSCOMMAND) {
            commands.push_back(m.WParam & 0xFFF0);
            if ((m.WParam & 0xFFF0) == SC_CONTEXTHELP)
                return;
        }
        TForm::WndProc(m);
    }
};

// What the window DC shows: the frame and client as painted on the screen.
inline WindowPicture ScreenPicture(HWND wnd) { return CapturePicture(wnd, true); }

inline LPARAM ScreenPoint(int x, int y) { return MAKELPARAM(static_cast<WORD>(x), static_cast<WORD>(y)); }

class SkinnedForm : public testing::Test {
protected:
    void SetUp() override
    {
        skin = std::make_unique<FormSkinManager>();
        skin->Activate();
        form = TCustomForm::Create<RecordingForm>(Application);
        form->SetBounds(120, 100, 420, 300);
        form->SetCaption("Сверка каталогов");
        provider = New<TsSkinProvider>(form);
        form->Show();
        SetForegroundWindow(form->Handle());
        PumpFor(60);
    }
    void TearDown() override
    {
        if (form)
            form->Free();
        form = nullptr;
        skin.reset();
        PumpFor(10);
    }
    HWND Wnd() const { return form->Handle(); }
    // The class library makes the window anew for a new border style or
    // border icons and leaves it hidden: it is shown again here.
    void Restyle(TFormBorderStyle border, TBorderIcons icons)
    {
        form->SetBorderStyle(border);
        form->SetBorderIcons(icons);
        ShowWindow(form->Handle(), SW_SHOW);
        PumpFor(40);
    }
    // A point of the window (frame coordinates) on the screen.
    POINT OnScreen(int x, int y) const
    {
        RECT r{};
        GetWindowRect(form->Handle(), &r);
        return POINT{r.left + x, r.top + y};
    }
    int HitAt(int x, int y) const
    {
        const POINT p = OnScreen(x, y);
        return static_cast<int>(SendMessageA(form->Handle(), WM_NCHITTEST, 0, ScreenPoint(p.x, p.y)));
    }
    static TPoint Centre(const TRect& r) { return TPoint{(r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2}; }

    std::unique_ptr<FormSkinManager> skin;
    RecordingForm* form = nullptr;
    TsSkinProvider* provider = nullptr;
};
