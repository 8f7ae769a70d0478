// The class library's plain controls on a form skinned by a skin manager
// alone: what the manager's lists leave unwrapped (a check box, a group box)
// shows the form's skinned background behind it, not a flat colour of its
// own.
#include <gtest/gtest.h>

#include "classlib/controls/Forms.h"
#include "classlib/controls/StdCtrls.h"
#include "classlib/core/WinApi.h"
#include "skin/engine/sMessages.h"
#include "skin/forms/vxDials.h"
#include "tests/classlib/controls/Driver.h"
#include "ControlPictures.h"
#include "DemoSkinSession.h"

namespace {

// Pixels of rect in both pictures that differ.
int Differing(const WindowPicture& a, const WindowPicture& b, const RECT& rect)
{
    int n = 0;
    for (int y = rect.top; y < rect.bottom; ++y)
        for (int x = rect.left; x < rect.right; ++x)
            n += a.At(x, y) != b.At(x, y);
    return n;
}

} // namespace

TEST(PlainControlsOnASkinnedForm, ShowTheFormsBackgroundBehindThem)
{
    DemoSkinSession skin("xmlt-plain-controls");
    skin.Apply();
    TForm* form = TCustomForm::Create<TForm>(Application);
    form->SetBounds(80, 80, 320, 260);
    auto* check = New<TCheckBox>(form);
    check->SetParent(form);
    check->SetBounds(20, 20, 200, 24);
    auto* group = New<TGroupBox>(form);
    group->SetParent(form);
    group->SetBounds(20, 60, 200, 120);
    form->Show();
    // The window-creation hook gave the form its provider, else it gets one now.
    if (!SendMessageA(form->Handle(), SkinCommandMessage, SkinCommandWParam(SKC_GETPROVIDER), 0))
        ProvideSkinForWindow(form->Handle(), nullptr);
    ASSERT_NE(0, SendMessageA(form->Handle(), SkinCommandMessage, SkinCommandWParam(SKC_GETPROVIDER), 0));
    auto shot = [&] {
        RedrawWindow(form->Handle(), nullptr, nullptr,
                     RDW_FRAME | RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW | RDW_ALLCHILDREN);
        driver::PumpUntil([] { return false; }, 100);
        return TakePicture(form->Handle(), true);
    };
    const WindowPicture with = shot();
    check->Hide();
    group->Hide();
    const WindowPicture without = shot();
    POINT origin{0, 0};
    ClientToScreen(form->Handle(), &origin);
    RECT window{};
    GetWindowRect(form->Handle(), &window);
    const int dx = origin.x - window.left, dy = origin.y - window.top;
    // Right of the check box's glyph (no caption), and inside the group
    // box's frame (no caption).
    const struct {
        const char* what;
        RECT area;
    } cases[] = {
        {"check box", {dx + 20 + 30, dy + 20 + 2, dx + 20 + 190, dy + 20 + 22}},
        {"group box", {dx + 20 + 8, dy + 60 + 16, dx + 20 + 192, dy + 60 + 112}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(0, Differing(with, without, c.area)) << c.what << ": the form's background shows behind it";
    form->Free();
}
