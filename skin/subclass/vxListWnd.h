#pragma once
// Wrappers of controls with more inside them than an edit box: list views
// with their column header, tree views, and grids of other vendors whose
// colours are reached only through their published properties (a property
// a control does not publish is skipped). Each keeps the edit wrapper's
// frame and bars, saves the control's own colours, pushes the skin's into
// it and gives the own ones back when the skin goes.
#include <cstddef>
#include <vector>

#include "vxEditWnd.h"

class TvxListViewWnd : public TvxEditWnd {
    XMLT_CLASS(TvxListViewWnd, TvxEditWnd)
    using TvxEditWnd::TvxEditWnd;
    void AfterConstruction() override;
    ~TvxListViewWnd() override;

    void SaveOwnLook() override;
    void RestoreOwnLook() override;
    void ApplySkinLook() override;
    void HandleMessage(TMessage& message) override;

    // 0 icon, 1 small icon, 2 list, 3 report.
    int ViewStyle() const;
    // The header item rectangle at a display position (client coordinates
    // of the header); false when there is none.
    bool HeaderItemRect(int position, TRect& rect) const;
    // The display position under a screen point, -2 for none: the skinned
    // list view's HeaderSectionAt.
    int HeaderItemAtPoint(const TPoint& screenPoint) const;
    void PaintHeader(HDC dc);
    // One header section (the skinned list view's PaintHeaderSection).
    void PaintHeaderItem(const TRect& rect, int index, HDC dc);

    HWND HeaderWindow = nullptr;
    TWndProcAddress HeaderPrevProc = nullptr;
    int PressedColumn = -1;
    int HotColumn = -1;
    TColor SavedTextBackColor = 0;

protected:
    void HeaderProc(TMessage& message);
    void HookHeader(HWND header);
    void UnhookHeader();

private:
    // The header's stub in front of HeaderProc (the HeaderThunk).
    TvxSubclassLink* headerLink_ = nullptr;
};

class TvxTreeViewWnd : public TvxEditWnd {
    XMLT_CLASS(TvxTreeViewWnd, TvxEditWnd)
    using TvxEditWnd::TvxEditWnd;
    void RestoreOwnLook() override;
    void ApplySkinLook() override;
    void HandleMessage(TMessage& message) override;
};

// A grid of another vendor: its colours by property path ("ControlLook.
// FixedGradientFrom" is the FixedGradientFrom of the ControlLook object).
class TvxGridWnd : public TvxEditWnd {
    XMLT_CLASS(TvxGridWnd, TvxEditWnd)
    using TvxEditWnd::TvxEditWnd;
    void SaveOwnLook() override;
    void RestoreOwnLook() override;
    void ApplySkinLook() override;
    void HandleMessage(TMessage& message) override;

    // One colour of the control, saved before skinning.
    struct TSavedColor {
        String path;
        TColor value;
    };
    std::vector<TSavedColor> SavedColors;

protected:
    bool KeepsVisualStyles() const override { return true; }
    // The colour the skin gives the property at a path; false to leave it.
    virtual bool SkinColorOf(const String& path, TColor& colour) const;
    // The paths this wrapper touches.
    virtual std::vector<String> ColorPaths() const;
    // The saved colour of a path; false when it was not saved.
    bool SavedColorOf(const String& path, TColor& colour) const;
};

// A grid with the extended options set "OptionsEh": striped rows, line
// parameters and a detail panel on top of the grid colours.
class TvxGridEhWnd : public TvxGridWnd {
    XMLT_CLASS(TvxGridEhWnd, TvxGridWnd)
    using TvxGridWnd::TvxGridWnd;
    void SaveOwnLook() override;
    void RestoreOwnLook() override;
    void ApplySkinLook() override;
    void HandleMessage(TMessage& message) override;

    // Whether "OptionsEh" held dghFixed3D before skinning.
    bool SavedFixed3D = false;

protected:
    bool SkinColorOf(const String& path, TColor& colour) const override;
    std::vector<String> ColorPaths() const override;
    // The three-dimensional fixed cells fight the skin only on themed
    // systems older than version 6; elsewhere the option is left alone.
    virtual bool Fixed3DFightsSkin() const;
};

// What a foreign virtual tree hands its header-paint events, bound by
// field and laid out as that control's own record.
struct TvxHeaderPaintInfo {
    TCanvas* TargetCanvas = nullptr;
    TObject* Column = nullptr; // none for the header's empty rest
    TRect PaintRectangle;
    TRect TextRectangle;
    bool IsHoverIndex = false;
    bool IsDownIndex = false;
    bool IsEnabled = false;
    bool ShowHeaderGlyph = false;
    bool ShowSortGlyph = false;
    bool ShowRightBorder = false;
    Byte DropMark = 0;
    TPoint GlyphPos;
    TPoint SortGlyphPos;
};
static_assert(sizeof(void*) != 8 || (offsetof(TvxHeaderPaintInfo, PaintRectangle) == 16 &&
                                     offsetof(TvxHeaderPaintInfo, TextRectangle) == 32 &&
                                     offsetof(TvxHeaderPaintInfo, IsHoverIndex) == 48 &&
                                     offsetof(TvxHeaderPaintInfo, ShowSortGlyph) == 52 &&
                                     offsetof(TvxHeaderPaintInfo, SortGlyphPos) == 64),
              "the record must match the control's layout");

// The parts of a header item the control asks its paint event for:
// background, text in the control's own layout, glyph, sort glyph, text.
XMLT_ENUM(TvxHeaderPaintElement, hpeBackground, hpeFormattedText, hpeGlyph, hpeSortGlyph, hpeText)
XMLT_SET(TvxHeaderPaintElements, TvxHeaderPaintElement)

using TvxAdvancedHeaderPaintEvent =
    TMethod<void(TObject* header, TvxHeaderPaintInfo& info, TvxHeaderPaintElements elements)>;
using TvxHeaderPaintQueryElementsEvent =
    TMethod<void(TObject* header, TvxHeaderPaintInfo& info, TvxHeaderPaintElements& elements)>;

// Another library's virtual tree: folder colours, a header it lets its
// events paint, and a paint-information column, all by property name.
class TvxVirtualTreeViewWnd : public TvxEditWnd {
    XMLT_CLASS(TvxVirtualTreeViewWnd, TvxEditWnd)
    using TvxEditWnd::TvxEditWnd;
    void SaveOwnLook() override;
    void RestoreOwnLook() override;
    void ApplySkinLook() override;
    void HandleMessage(TMessage& message) override;

    void QueryHeaderElements(TObject* header, TvxHeaderPaintInfo& info, TvxHeaderPaintElements& elements);
    void DrawHeader(TObject* header, TvxHeaderPaintInfo& info, TvxHeaderPaintElements elements);

    // The control's own values of what the skin changes, by property path.
    std::vector<TvxGridWnd::TSavedColor> SavedValues;
    bool SavedOwnerDraw = false;

protected:
    bool KeepsVisualStyles() const override { return true; }

private:
    void PrintInto(TMessage& m);
};

// Reads and writes a colour by property path; false when a step of the
// path is not published.
bool ReadColorPath(TObject* object, const String& path, TColor& value);
bool WriteColorPath(TObject* object, const String& path, TColor value);
