// Dragging a control onto another with the mouse, docking it into a dock
// site, and size limits; the mouse is the captor's messages, as the system
// sends them while a drag holds the capture.
#include <gtest/gtest.h>

#include "classlib/controls/ExtCtrls.h"
#include "classlib/controls/Forms.h"
#include "classlib/controls/StdCtrls.h"
#include "classlib/core/Filer.h"
#include "classlib/core/WinApi.h"

namespace {

struct DragLog : TObject {
    std::vector<String> events;
    bool accept = true;
    static String NameOf(TObject* o)
    {
        auto* c = dynamic_cast<TComponent*>(o);
        return c ? c->Name() : String("nil");
    }
    void StartDrag(TObject* sender) { events.push_back("start " + NameOf(sender)); }
    void StartDock(TObject* sender) { events.push_back("start dock " + NameOf(sender)); }
    void Over(TObject* sender, TObject* source, int x, int y, TDragState state, bool& a)
    {
        (void)x;
        (void)y;
        if (state != dsDragMove)
            events.push_back(String(state == dsDragEnter ? "enter " : "leave ") + NameOf(sender) + " from " +
                             NameOf(source));
        a = accept;
    }
    void Drop(TObject* sender, TObject* source, int x, int y)
    {
        events.push_back("drop " + NameOf(source) + " on " + NameOf(sender) + " at " + IntToStr(x) + "," +
                         IntToStr(y));
    }
    void End(TObject* sender, TObject* target, int, int)
    {
        events.push_back("end " + NameOf(sender) + " -> " + NameOf(target));
    }
};

// A form with a source panel on the left and two target panels.
struct DragForm {
    TForm* form = TCustomForm::Create<TForm>(Application);
    TPanel* source = new TPanel(form);
    TPanel* target = new TPanel(form);
    TPanel* other = new TPanel(form);
    DragLog log;

    DragForm()
    {
        form->SetBounds(100, 100, 500, 300);
        int left = 10;
        for (auto [panel, name] : {std::pair{source, "Source"}, {target, "Target"}, {other, "Other"}}) {
            panel->SetName(name);
            panel->SetBounds(left, 10, 120, 120);
            panel->SetParent(form);
            left += 150;
        }
        source->OnStartDrag = TNotifyEvent(&log, &DragLog::StartDrag);
        source->OnStartDock = TNotifyEvent(&log, &DragLog::StartDock);
        source->OnEndDrag = TEndDragEvent(&log, &DragLog::End);
        source->OnEndDock = TEndDragEvent(&log, &DragLog::End);
        target->OnDragOver = TDragOverEvent(&log, &DragLog::Over);
        target->OnDragDrop = TDragDropEvent(&log, &DragLog::Drop);
        form->Show();
        form->Update();
    }
    ~DragForm() { form->Free(); }

    // Queues mouse messages to the source's window at points of the form's
    // client area, as the capture would deliver them, then drags.
    void Drag(const std::vector<TPoint>& moves, UINT end = WM_LBUTTONUP)
    {
        HWND captor = source->Handle();
        auto post = [&](UINT msg, TPoint p) {
            POINT at{p.X, p.Y};
            ClientToScreen(form->Handle(), &at);
            ScreenToClient(captor, &at);
            PostMessageA(captor, msg, 0, MAKELPARAM(at.x, at.y));
        };
        TPoint last{0, 0};
        for (const TPoint& p : moves) {
            post(WM_MOUSEMOVE, p);
            last = p;
        }
        if (end == WM_KEYDOWN)
            PostMessageA(captor, WM_KEYDOWN, VK_ESCAPE, 0);
        else
            post(end, last);
        source->BeginDrag(true);
    }
};

} // namespace

TEST(DragDock, DropOnAControlThatAccepts)
{
    DragForm f;
    // over the other panel (no handler: refuses), then into the target
    f.Drag({TPoint{330, 50}, TPoint{170, 40}, TPoint{175, 45}});
    EXPECT_EQ(f.log.events, (std::vector<String>{"start Source", "enter Target from Source",
                                                 "drop Source on Target at 15,35", "end Source -> Target"}));
    EXPECT_FALSE(f.source->Dragging());
    EXPECT_EQ(GetCapture(), nullptr);
}

TEST(DragDock, RefusedCancelledAndLeftDragsDropNothing)
{
    struct Case {
        bool accept;
        UINT end;
        std::vector<TPoint> moves;
        std::vector<String> events;
    } cases[] = {
        // the target refuses: the drop goes nowhere
        {false, WM_LBUTTONUP, {{170, 40}}, {"start Source", "enter Target from Source", "end Source -> nil"}},
        // Esc and the right button cancel over an accepting target
        {true, WM_KEYDOWN, {{170, 40}}, {"start Source", "enter Target from Source", "end Source -> nil"}},
        {true, WM_RBUTTONDOWN, {{170, 40}}, {"start Source", "enter Target from Source", "end Source -> nil"}},
        // in and out again: dropped outside
        {true, WM_LBUTTONUP, {{170, 40}, {460, 200}}, {"start Source", "enter Target from Source",
                                                     "leave Target from Source", "end Source -> nil"}},
    };
    for (const Case& c : cases) {
        DragForm f;
        f.log.accept = c.accept;
        f.Drag(c.moves, c.end);
        EXPECT_EQ(f.log.events, c.events) << "end message " << c.end;
        EXPECT_EQ(GetCapture(), nullptr);
    }
}

TEST(DragDock, DockKindMovesTheControlIntoADockSite)
{
    DragForm f;
    f.source->SetDragKind(dkDock);
    f.Drag({TPoint{330, 50}}); // "Other" is no dock site
    EXPECT_EQ(f.source->Parent(), f.form);
    f.other->SetDockSite(true);
    f.log.events.clear();
    f.Drag({TPoint{330, 50}});
    EXPECT_EQ(f.log.events, (std::vector<String>{"start dock Source", "end Source -> Other"}));
    EXPECT_EQ(f.source->Parent(), f.other);
    EXPECT_EQ(f.source->Left(), 20);
    EXPECT_EQ(f.source->Top(), 40);
}

// The site under the mouse says where and whether it takes the control;
// the site the control leaves may keep it.
TEST(DragDock, TheSiteDecidesAndTheSiteLeftMayKeepTheControl)
{
    struct Sites : TObject {
        bool canDock = true;
        bool narrow = false;
        bool allowLeave = true;
        std::vector<String> said;
        void SiteInfo(TObject* sender, TControl* client, TRect& influence, TPoint mouse, bool& can)
        {
            said.push_back("info " + DragLog::NameOf(sender) + " for " + client->Name());
            EXPECT_TRUE(influence.Contains(mouse)); // the site's own bounds at first
            if (narrow)
                influence.Right = influence.Left + 10; // left of the mouse
            can = canDock;
        }
        void UnDock(TObject* sender, TControl* client, TWinControl* newTarget, bool& allow)
        {
            said.push_back("undock " + client->Name() + " from " + DragLog::NameOf(sender) + " to " +
                           DragLog::NameOf(newTarget));
            allow = allowLeave;
        }
    };
    struct Case {
        bool canDock, narrow, allowLeave;
        bool intoOther;
    } cases[] = {{true, false, true, true}, {false, false, true, false}, {true, true, true, false},
                 {true, false, false, false}};
    for (const Case& c : cases) {
        DragForm f;
        Sites sites;
        sites.canDock = c.canDock;
        sites.narrow = c.narrow;
        sites.allowLeave = c.allowLeave;
        f.source->SetDragKind(dkDock);
        f.target->SetDockSite(true);
        f.other->SetDockSite(true);
        f.other->OnGetSiteInfo = TGetSiteInfoEvent(&sites, &Sites::SiteInfo);
        f.target->OnUnDock = TUnDockEvent(&sites, &Sites::UnDock);
        f.source->ManualDock(f.target, 5, 5); // docked in the target first
        ASSERT_EQ(f.source->Parent(), f.target);
        f.Drag({TPoint{330, 50}});
        EXPECT_EQ(f.source->Parent(), c.intoOther ? f.other : f.target)
            << c.canDock << c.narrow << c.allowLeave;
        EXPECT_EQ(f.log.events.back(), c.intoOther ? "end Source -> Other" : "end Source -> nil");
        EXPECT_EQ(sites.said.front(), "info Other for Source");
        const bool asked = c.canDock && !c.narrow;
        EXPECT_EQ(sites.said.back() == "undock Source from Target to Other", asked);
    }
}

// A press that never moves is a click, not a drag.
TEST(DragDock, AutomaticModeStartsOnThePressAndAClickStaysAClick)
{
    DragForm f;
    int clicks = 0;
    struct Counter : TObject {
        int* n;
        void Click(TObject*) { ++*n; }
    } counter;
    counter.n = &clicks;
    f.source->OnClick = TNotifyEvent(&counter, &Counter::Click);
    f.source->SetDragMode(dmAutomatic);
    HWND wnd = f.source->Handle();
    PostMessageA(wnd, WM_LBUTTONUP, 0, MAKELPARAM(5, 5));
    SendMessageA(wnd, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 5));
    EXPECT_EQ(clicks, 1);
    EXPECT_TRUE(f.log.events.empty());
}

TEST(SizeConstraints, LimitTheSizeAndStreamInAFormText)
{
    TPanel panel(nullptr);
    panel.SetBounds(0, 0, 50, 50);
    panel.Constraints()->SetMaxWidth(100);
    panel.Constraints()->SetMinHeight(30);
    struct Case {
        int width, height, wantWidth, wantHeight;
    } cases[] = {{300, 40, 100, 40}, {80, 5, 80, 30}, {100, 30, 100, 30}};
    for (const Case& c : cases) {
        panel.SetBounds(0, 0, c.width, c.height);
        EXPECT_EQ(panel.Width(), c.wantWidth);
        EXPECT_EQ(panel.Height(), c.wantHeight);
    }
    panel.SetBounds(0, 0, 100, 100);
    panel.Constraints()->SetMaxHeight(60); // a new limit takes effect at once
    EXPECT_EQ(panel.Height(), 60);

    panel.SetName("Panel1");
    RegisterClasses({TPanel::StaticClass()});
    const String text = ComponentToText(&panel);
    EXPECT_NE(text.find("Constraints.MaxWidth = 100"), String::npos) << text;
    auto* copy = dynamic_cast<TPanel*>(ReadComponentText(text, nullptr));
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->Constraints()->MaxWidth(), 100);
    EXPECT_EQ(copy->Constraints()->MinHeight(), 30);
    EXPECT_EQ(copy->Constraints()->MaxHeight(), 60);
    copy->Free();
}

// The docked control hears where it went (the site, or nil when floated),
// by ManualDock and by a drag that docks it; a site that keeps it, or a
// drop where it already is, tells it nothing.
TEST(DragDock, TheControlHearsOfTheEndOfItsDock)
{
    struct Listener : TObject {
        TControl* control = nullptr;
        TWndMethod saved;
        std::vector<String> heard;
        void Proc(TMessage& m)
        {
            if (m.Msg == CM_ENDDOCK)
                heard.push_back("docked in " + DragLog::NameOf(reinterpret_cast<TObject*>(m.LParam)));
            saved(m);
        }
        void Keep(TObject*, TControl*, TWinControl*, bool& allow) { allow = false; }
    };
    DragForm f;
    Listener listener;
    listener.saved = f.source->WindowProc();
    f.source->SetWindowProc(TWndMethod(&listener, &Listener::Proc));
    f.target->SetDockSite(true);
    f.other->SetDockSite(true);

    f.source->ManualDock(f.target, 5, 5);
    f.source->ManualDock(f.target, 8, 8); // already there
    f.source->SetDragKind(dkDock);
    f.Drag({TPoint{330, 50}});
    ASSERT_EQ(f.source->Parent(), f.other);
    f.other->OnUnDock = TUnDockEvent(&listener, &Listener::Keep);
    f.source->ManualDock(f.target, 5, 5); // kept by the site
    f.other->OnUnDock = TUnDockEvent();
    f.source->ManualDock(nullptr, 40, 40);
    EXPECT_EQ(listener.heard, (std::vector<String>{"docked in Target", "docked in Other", "docked in nil"}));
    f.source->SetWindowProc(listener.saved);
    f.source->ManualDock(f.form, 10, 10);
}
