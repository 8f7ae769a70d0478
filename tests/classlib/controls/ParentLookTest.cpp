// What controls take from their parents: the three-dimensional look told
// down the tree, alignment held back and done once, and the background a
// check box or group box shows through (whatever the parent paints there).
#include <gtest/gtest.h>

#include <vector>

#include "classlib/controls/Forms.h"
#include "classlib/controls/StdCtrls.h"
#include "classlib/core/WinApi.h"
#include "tests/classlib/controls/Driver.h"

namespace {

// A container whose background is stripes: red and blue rows in turn.
class StripedPanel : public TCustomControl {
public:
    explicit StripedPanel(TComponent* owner) : TCustomControl(owner)
    {
        SetControlStyle(ControlStyle() + TControlStyle{csAcceptsControls});
    }

protected:
    void WndProc(TMessage& m) override
    {
        if (m.Msg == WM_ERASEBKGND) {
            auto dc = reinterpret_cast<HDC>(m.WParam);
            HBRUSH red = CreateSolidBrush(RGB(255, 0, 0)), blue = CreateSolidBrush(RGB(0, 0, 255));
            for (int y = 0; y < Height(); y += 2) {
                RECT row{0, y, Width(), y + 1};
                FillRect(dc, &row, (y / 2) % 2 ? blue : red);
                row = RECT{0, y + 1, Width(), y + 2};
                FillRect(dc, &row, (y / 2) % 2 ? blue : red);
            }
            DeleteObject(red);
            DeleteObject(blue);
            m.Result = 1;
            return;
        }
        TCustomControl::WndProc(m);
    }
};

// Keeps the notices of the three-dimensional look it hears.
class Ctl3DListener : public TWinControl {
public:
    using TWinControl::TWinControl;
    std::vector<Cardinal> notices;

protected:
    void WndProc(TMessage& m) override
    {
        if (m.Msg == CM_CTL3DCHANGED || m.Msg == CM_PARENTCTL3DCHANGED)
            notices.push_back(m.Msg);
        TWinControl::WndProc(m);
    }
};

} // namespace

TEST(ParentLook, TheThreeDimensionalLookIsToldToTheControlAndItsChildren)
{
    auto* form = TCustomForm::Create<TForm>(Application);
    auto* parent = new Ctl3DListener(form);
    parent->SetParent(form);
    auto* child = new Ctl3DListener(form);
    child->SetParent(parent);
    auto* own = new Ctl3DListener(form);
    own->SetParent(parent);
    own->SetCtl3D(true);
    EXPECT_TRUE(child->ParentCtl3D());
    EXPECT_FALSE(own->ParentCtl3D()) << "set: its own from now on";
    child->notices.clear();
    parent->notices.clear();
    parent->SetCtl3D(false);
    EXPECT_EQ(std::vector<Cardinal>{CM_CTL3DCHANGED}, parent->notices);
    EXPECT_FALSE(child->Ctl3D()) << "a child with ParentCtl3D follows";
    EXPECT_TRUE(child->ParentCtl3D());
    EXPECT_TRUE(own->Ctl3D()) << "one with its own keeps it";
    form->Free();
}

TEST(ParentLook, AlignmentHeldBackIsDoneOnceWhenLetGo)
{
    auto* form = TCustomForm::Create<TForm>(Application);
    form->SetBounds(100, 100, 300, 200);
    form->Show();
    auto* top = new TButton(form);
    form->DisableAlign();
    form->DisableAlign();
    top->SetParent(form);
    top->SetAlign(alTop);
    EXPECT_NE(form->ClientWidth(), top->Width()) << "not aligned while held back";
    form->EnableAlign();
    EXPECT_NE(form->ClientWidth(), top->Width()) << "still held by the outer hold";
    form->EnableAlign();
    EXPECT_EQ(form->ClientWidth(), top->Width());
    EXPECT_EQ(0, top->Top());
    form->Free();
}

TEST(ParentLook, CheckBoxesAndGroupBoxesShowTheirParentsBackground)
{
    auto* form = TCustomForm::Create<TForm>(Application);
    form->SetBounds(100, 100, 320, 240);
    auto* panel = new StripedPanel(form);
    panel->SetParent(form);
    panel->SetBounds(0, 0, 300, 200);
    auto* box = new TCheckBox(form);
    box->SetParent(panel);
    box->SetBounds(10, 11, 150, 20);
    auto* group = new TGroupBox(form);
    group->SetParent(panel);
    group->SetBounds(10, 41, 150, 100);
    form->Show();
    RedrawWindow(form->Handle(), nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW | RDW_ALLCHILDREN);
    driver::PumpUntil([] { return false; }, 50);
    // Right of the empty caption, and inside the frame: the stripes at the
    // panel's rows (row r of the panel is red when (r / 2) is even).
    const struct {
        const char* what;
        TWinControl* control;
        int x, y;
    } cases[] = {{"check box", box, 100, 4}, {"check box", box, 100, 6}, {"group box", group, 70, 50},
                 {"group box", group, 70, 52}};
    for (const auto& c : cases) {
        HDC dc = GetDC(c.control->Handle());
        const COLORREF seen = GetPixel(dc, c.x, c.y);
        ReleaseDC(c.control->Handle(), dc);
        const int panelRow = c.control->Top() + c.y;
        EXPECT_EQ((panelRow / 2) % 2 ? RGB(0, 0, 255) : RGB(255, 0, 0), seen) << c.what << " at row " << c.y;
    }
    form->Free();
}
