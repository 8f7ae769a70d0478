// The frame adapter: a class-library frame on a skinned form paints its
// background from the skin over what its form shows behind it, the
// provider's control adapter gives every frame one, and removing the skin
// gives the frame its standard look back.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <new>

#include "classlib/controls/ExtCtrls.h"
#include "classlib/controls/Forms.h"
#include "classlib/core/WinApi.h"

#include <commctrl.h>
#include "skin/engine/sBackdrop.h"
#include "skin/engine/sCommonData.h"
#include "skin/engine/sMessages.h"
#include "skin/engine/sSkinManager.h"
#include "skin/engine/sVclUtils.h"
#include "skin/forms/sFrameAdapter.h"
#include "skin/forms/sSkinProvider.h"
#include "tests/skin/controls/ControlPictures.h"
#include "FormSkin.h"

namespace {

TsFrameAdapter* AdapterOf(TCustomFrame* frame)
{
    TsFrameAdapter* found = nullptr;
    for (int i = 0; i < frame->ComponentCount(); ++i)
        if (auto* a = dynamic_cast<TsFrameAdapter*>(frame->Components(i))) {
            EXPECT_EQ(found, nullptr) << "a second adapter on one frame";
            found = a;
        }
    return found;
}

int Channel(std::uint32_t c, int shift) { return static_cast<int>((c >> shift) & 0xFF); }

class FramedForm : public testing::Test {
protected:
    void SetUp() override
    {
        skin = std::make_unique<FormSkinManager>();
        skin->Activate();
        form = TCustomForm::Create<TForm>(Application);
        form->SetBounds(140, 120, 420, 300);
        frame = PlaceFrame(form, 20, 20);
        adapter = New<TsFrameAdapter>(frame);
        provider = New<TsSkinProvider>(form);
        form->Show();
        SetForegroundWindow(form->Handle());
        PumpFor(80);
    }
    void TearDown() override
    {
        if (form)
            form->Free();
        skin.reset();
        PumpFor(10);
    }
    static TFrame* PlaceFrame(TCustomForm* owner, int x, int y)
    {
        TFrame* f = New<TFrame>(owner);
        f->SetParent(owner);
        f->SetBounds(x, y, 160, 110);
        return f;
    }
    std::unique_ptr<FormSkinManager> skin;
    TForm* form = nullptr;
    TFrame* frame = nullptr;
    TsFrameAdapter* adapter = nullptr;
    TsSkinProvider* provider = nullptr;
};

} // namespace

TEST(FrameAdapterPlace, AnythingButAFrameIsRefused)
{
    TForm* form = TCustomForm::Create<TForm>(Application);
    TPanel* panel = New<TPanel>(form);
    for (TComponent* owner : {static_cast<TComponent*>(form), static_cast<TComponent*>(panel),
                              static_cast<TComponent*>(nullptr)}) {
        try {
            New<TsFrameAdapter>(owner);
            ADD_FAILURE() << "accepted " << (owner ? owner->ClassName() : String("no owner"));
        } catch (const Exception& e) {
            EXPECT_EQ(e.Message, "TsFrameAdapter adapter must be placed on the handled frame");
        }
    }
    EXPECT_EQ(form->ComponentCount(), 1); // only the panel: nothing half-made was left
    form->Free();
}

TEST(FrameAdapterSection, LeftEmptyOrNamedAfterTheAdapterItIsTheGroupBox)
{
    TForm* form = TCustomForm::Create<TForm>(Application);
    TFrame* frame = New<TFrame>(form);
    struct Case {
        const char* stored;
        const char* used;
    } cases[] = {{"", "GROUPBOX"}, {"TsFrameAdapter", "GROUPBOX"}, {"PANEL", "PANEL"}};
    for (const Case& c : cases) {
        TsFrameAdapter* a = New<TsFrameAdapter>(frame);
        EXPECT_EQ(a->SkinData()->SkinSection(), "GROUPBOX");
        // As a form text sets it before the adapter is told it was loaded.
        a->SkinData()->SetSkinSection(c.stored);
        a->Loaded();
        EXPECT_EQ(a->SkinData()->SkinSection(), c.used) << "stored \"" << c.stored << "\"";
        a->Free();
    }
    form->Free();
}

TEST_F(FramedForm, TheFramePaintsTheSkinsSectionOverWhatItsFormShowsBehindIt)
{
    TsSkinManager* m = skin->get();
    const Integer index = m->GetSkinIndex("GROUPBOX");
    ASSERT_TRUE(m->IsValidSkinIndex(index));
    const TsGeneralData& section = m->Sections[static_cast<std::size_t>(index)];
    ASSERT_GT(section.Transparency, 0);
    ASSERT_LT(section.Transparency, 100);
    EXPECT_EQ(SendSkinCommand(frame->Handle(), SKC_ISHANDLED, 0), 1);
    EXPECT_EQ(adapter->SkinData()->SectionIndex, index);
    const double t = section.Transparency / 100.0;
    const std::uint32_t s = static_cast<std::uint32_t>(ColorToRGB(section.Color));

    // Where it was placed, moved within the form, and moved partly out of
    // it (its cache must follow what lies behind it at every place).
    frame->SetVisible(false);
    PumpFor(40);
    const WindowPicture formPicture = CapturePicture(form->Handle(), true);
    frame->SetVisible(true);
    const TPoint places[] = {{20, 20}, {200, 60}, {-40, 220}};
    for (const TPoint& place : places) {
        frame->SetBounds(place.X, place.Y, frame->Width(), frame->Height());
        PumpFor(60);
        const WindowPicture framePicture = CapturePicture(frame->Handle(), true);
        POINT origin{0, 0};
        MapWindowPoints(frame->Handle(), nullptr, &origin, 1);
        RECT w{};
        GetWindowRect(form->Handle(), &w);
        const int dx = origin.x - w.left, dy = origin.y - w.top;
        int wrong = 0, checked = 0;
        for (int y = 2; y < framePicture.height - 2; y += 7)
            for (int x = 2; x < framePicture.width - 2; x += 7) {
                const int cx = place.X + x, cy = place.Y + y;
                if (cx < 0 || cy < 0 || cx >= form->ClientWidth() || cy >= form->ClientHeight())
                    continue; // out of the form: nothing shows there
                ++checked;
                const std::uint32_t behind = formPicture.At(dx + x, dy + y), seen = framePicture.At(x, y);
                for (int shift : {0, 8, 16}) {
                    // TColor keeps red low, the picture keeps it high.
                    const int sc = Channel(s, 16 - shift);
                    const int expected = static_cast<int>(Channel(behind, shift) * t + sc * (1 - t) + 0.5);
                    if (std::abs(Channel(seen, shift) - expected) > 3 && ++wrong < 4)
                        ADD_FAILURE() << "at " << place.X << "," << place.Y << " pixel " << x << "," << y << ": "
                                      << std::hex << seen << " over " << behind;
                }
            }
        EXPECT_GT(checked, 50) << place.X << "," << place.Y;
        EXPECT_EQ(wrong, 0) << place.X << "," << place.Y;
    }
}

// A query placed above 4 GiB: any cut of the address to 32 bits on the
// message road (an int result, a LONG window word) would write elsewhere.
class HighQuery {
public:
    HighQuery()
    {
        for (UInt64 hint = 0x500000000ULL; !page_ && hint < 0x7F0000000000ULL; hint <<= 1)
            page_ = VirtualAlloc(reinterpret_cast<void*>(hint), 4096, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
        if (page_)
            query_ = new (page_) TsBackdropQuery;
    }
    ~HighQuery()
    {
        if (query_)
            query_->~TsBackdropQuery();
        if (page_)
            VirtualFree(page_, 0, MEM_RELEASE);
    }
    HighQuery(const HighQuery&) = delete;
    HighQuery& operator=(const HighQuery&) = delete;
    TsBackdropQuery* get() const { return query_; }
    // Fresh and marked, so that an answer can be told from what was there.
    TsBackdropQuery& Reset()
    {
        *query_ = TsBackdropQuery{};
        query_->X = query_->Y = -7777;
        return *query_;
    }

private:
    void* page_ = nullptr;
    TsBackdropQuery* query_ = nullptr;
};

// Asks the form for its backdrop while the frame's move is being handled.
struct AskedInMove {
    HWND form = nullptr;
    TsBackdropQuery* query = nullptr;
    int asked = 0;
    Byte kind = 0;
    TBitmap* bmp = nullptr;
    static LRESULT CALLBACK Proc(HWND wnd, UINT msg, WPARAM w, LPARAM l, UINT_PTR, DWORD_PTR data)
    {
        auto* self = reinterpret_cast<AskedInMove*>(data);
        const LRESULT r = DefSubclassProc(wnd, msg, w, l);
        if (msg == WM_MOVE) {
            *self->query = TsBackdropQuery{};
            SendMessageA(self->form, SkinCommandMessage, SkinCommandWParam(SKC_GETBG),
                         reinterpret_cast<LPARAM>(self->query));
            ++self->asked;
            self->kind = self->query->Kind;
            self->bmp = self->query->Bmp;
        }
        return r;
    }
};

TEST_F(FramedForm, BackdropsAreAnsweredThroughAQueryAboveFourGiBWhileTheFrameMoves)
{
    HighQuery high;
    ASSERT_NE(high.get(), nullptr);
    ASSERT_GT(reinterpret_cast<UInt64>(high.get()), 0xFFFFFFFFULL);
    const LPARAM at = reinterpret_cast<LPARAM>(high.get());
    // The form is asked from inside the frame's move as well as after it.
    HighQuery inMove;
    ASSERT_NE(inMove.get(), nullptr);
    AskedInMove asker{form->Handle(), inMove.get()};
    ASSERT_TRUE(SetWindowSubclass(frame->Handle(), &AskedInMove::Proc, 1, reinterpret_cast<DWORD_PTR>(&asker)));
    const TPoint places[] = {{200, 60}, {-40, 220}, {20, 20}};
    for (const TPoint& place : places) {
        const int before = asker.asked;
        frame->SetBounds(place.X, place.Y, frame->Width(), frame->Height());
        ASSERT_GT(asker.asked, before) << place.X << "," << place.Y;
        EXPECT_EQ(asker.kind, 2);
        EXPECT_EQ(asker.bmp, provider->Cache());
        TsBackdropQuery& q = high.Reset();
        SendMessageA(form->Handle(), SkinCommandMessage, SkinCommandWParam(SKC_GETBG), at);
        ASSERT_EQ(q.Kind, 2) << place.X << "," << place.Y;
        EXPECT_EQ(q.Bmp, provider->Cache());
        EXPECT_EQ(q.X, provider->ClientOffsetX());
        EXPECT_EQ(q.Y, provider->ClientOffsetY());

        TsBackdropQuery& fq = high.Reset();
        SendMessageA(frame->Handle(), SkinCommandMessage, SkinCommandWParam(SKC_GETBG), at);
        ASSERT_EQ(fq.Kind, 2) << place.X << "," << place.Y;
        EXPECT_EQ(fq.Bmp, adapter->SkinData()->CacheBitmap);
        EXPECT_EQ(fq.X, 0);
        EXPECT_EQ(fq.Y, 0);
        PumpFor(30);
    }
    RemoveWindowSubclass(frame->Handle(), &AskedInMove::Proc, 1);
    // Asked through the engine's own road, the answer is the same.
    high.Reset();
    QueryWindowBackdrop(*high.get(), form->Handle(), false);
    EXPECT_EQ(high.get()->Kind, 2);
    EXPECT_EQ(high.get()->Bmp, provider->Cache());
}

TEST_F(FramedForm, RemovingTheSkinGivesTheStandardFrameBack)
{
    // A frame of the same size on a form that no skin reaches.
    TForm* plain = TCustomForm::Create<TForm>(Application);
    plain->SetBounds(600, 120, 420, 300);
    plain->SetTag(-98);
    TFrame* reference = PlaceFrame(plain, 20, 20);
    plain->Show();
    PumpFor(40);
    const WindowPicture skinned = CapturePicture(frame->Handle(), false);
    const WindowPicture standard = CapturePicture(reference->Handle(), false);
    EXPECT_FALSE(skinned == standard);
    EXPECT_NE(adapter->ScrollWrapper(), nullptr); // skinned scroll bars while the skin lasts

    (*skin)->DeactivateSkin();
    PumpFor(60);
    EXPECT_EQ(adapter->ScrollWrapper(), nullptr);
    EXPECT_TRUE(CapturePicture(frame->Handle(), false) == standard);
    EXPECT_TRUE(CapturePicture(frame->Handle(), true) == CapturePicture(reference->Handle(), true));

    plain->Free();
}

TEST_F(FramedForm, FreedAdapterGivesTheFrameItsOwnProcedure)
{
    adapter->Free();
    // Nothing of the adapter (nor a scroll-bar wrapper made for it) is left
    // in the frame's chain to be called after it is gone.
    ASSERT_TRUE(frame->WindowProc() == TWndMethod(static_cast<TControl*>(frame), &TControl::WndProc));
    EXPECT_EQ(SendSkinCommand(frame->Handle(), SKC_ISHANDLED, 0), 0);
    frame->Invalidate();
    PumpFor(30); // painting goes on without the adapter
    EXPECT_TRUE(IsWindow(frame->Handle()));
}

TEST_F(FramedForm, TheControlAdapterGivesEveryFrameOneAdapter)
{
    TFrame* second = PlaceFrame(form, 220, 20);
    TFrame* inner = PlaceFrame(form, 10, 10);
    inner->SetParent(second);
    inner->SetBounds(10, 10, 80, 60);
    NotifyParentFormOfChange(second);
    PumpFor(60);
    for (TFrame* f : {frame, second, inner}) {
        TsFrameAdapter* a = AdapterOf(f);
        ASSERT_NE(a, nullptr) << "frame at " << f->Left();
        EXPECT_EQ(a->SkinData()->SkinSection(), "GROUPBOX");
        EXPECT_EQ(SendSkinCommand(f->Handle(), SKC_ISHANDLED, 0), 1);
    }
    EXPECT_EQ(AdapterOf(frame), adapter);
    // Walking the form again makes no second one.
    NotifyParentFormOfChange(second);
    PumpFor(30);
    for (TFrame* f : {frame, second, inner})
        AdapterOf(f);
    // The nested frame shows its parent frame's look behind its own.
    const WindowPicture p = CapturePicture(inner->Handle(), true);
    EXPECT_NE(p.At(5, 5), static_cast<std::uint32_t>(ColorToRGB(clBtnFace)));
}
