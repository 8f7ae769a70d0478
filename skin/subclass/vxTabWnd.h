#pragma once
// Tab controls and their pages: the body from a page-control section by
// the tab position, the tabs from tab sections, the selected tab over the
// body; pages paint the tab control's body under them.
#include <vector>

#include "vxSBUtils.h"

class TBitmap;
class TvxPageWnd;
struct TsBackdrop;

class TvxTabControlWnd : public TvxMainWnd {
    XMLT_CLASS(TvxTabControlWnd, TvxMainWnd)

    // An empty section gives "PAGECONTROL".
    TvxTabControlWnd(HWND wnd, TsCommonData* skinData, TsSkinManager* manager, const String& section, bool repaint);
    ~TvxTabControlWnd() override;
    void BeforeDestruction() override;

    void HandleMessage(TMessage& message) override;
    // The pages' display area, Top increased by 2.
    virtual TRect DisplayRect() const;
    // The body: the window less the tab strip.
    virtual TRect PageRect() const;

    int TabCount() const;
    int SelectedTab() const;
    TRect ItemRect(int index) const;
    // 0 top, 1 bottom, 2 left, 3 right.
    int TabPosition() const;
    // 0 tabs, 1 buttons, 2 flat buttons.
    int TabStyle() const;
    TRect TabRect(int index, bool active) const;
    TRect TabStripRect() const;
    int TabRow(int index) const;
    void PaintTabControl(TMessage& message);
    void PaintTabStrip(const TsBackdrop& backdrop);
    void PaintTab(int index, int mode, const TPoint& offset, TBitmap* target);
    void PaintTabToDC(int index, int mode, HDC dc);
    void UpdateArrowsWrapper();

    // The up-down wrapper of the control's scroll arrows, or none.
    TvxMainWnd* ArrowsWrapper = nullptr;

protected:
    // Dispatch of the skin sub-commands and paint messages; false when the
    // message is left to the base handler.
    bool HandleTabMessage(TMessage& message);
    void FreeArrowsWrapper();
};

class TvxPageControlWnd : public TvxTabControlWnd {
    XMLT_CLASS(TvxPageControlWnd, TvxTabControlWnd)
    using TvxTabControlWnd::TvxTabControlWnd;

    void AfterConstruction() override;
    // The control's pages go with it.
    void BeforeDestruction() override;
    void HandleMessage(TMessage& message) override;
    // Every direct child window gets a page wrapper unless it answers the
    // skin's "handled" question already.
    void WrapPages();
};

class TvxPageWnd : public TvxMainWnd {
    XMLT_CLASS(TvxPageWnd, TvxMainWnd)
    using TvxMainWnd::TvxMainWnd;

    void AfterConstruction() override;
    void HandleMessage(TMessage& message) override;
    void PaintPage(TMessage& message);

    // The tab control the page belongs to.
    HWND TabHandle = nullptr;
};

// Every page wrapper of the process; a page-control wrapper frees its own
// when it goes, the rest go when the unit ends.
extern std::vector<TvxPageWnd*>* PageWrappers;
// Frees the page wrappers of one tab control (all with none).
void FreePageWrappers(HWND tabControl);
