#pragma once
// Small controls of the report library's preview: a scrolling window that
// keeps its own scroll positions on flat scroll bars, and a flat combo box
// that paints its own border and arrow button.
#include <cstdint>
#include <map>
#include "classlib/controls/Controls.h"
#include "classlib/controls/StdCtrls.h"

// A percentage (per mille from 100 on) of colour A mixed into colour B;
// system colours are resolved first.
TColor MixSystemColors(TColor a, TColor b, int percent);
// The text height of a font on the screen (tmHeight).
int FontTextHeight(TFont* font);
class TBitmap;
// A bitmap resource of the program by name (the caller frees it); nil when
// the program has none of that name.
TBitmap* LoadGlyphBitmap(const String& name);

class TqvbScrollWin : public TCustomControl {
    XMLT_CLASS(TqvbScrollWin, TCustomControl)

    explicit TqvbScrollWin(TComponent* owner);

    int HorzPos() const { return horzPos_; }
    int VertPos() const { return vertPos_; }
    // Limited to Extent - ViewSize, then raised to 0.
    void SetHorzPos(int value);
    void SetVertPos(int value);
    int HorzExtent() const { return horzExtent_; }
    int VertExtent() const { return vertExtent_; }
    void SetHorzExtent(int value);
    void SetVertExtent(int value);
    int HorzViewSize() const { return horzViewSize_; }
    int VertViewSize() const { return vertViewSize_; }
    void SetHorzViewSize(int value);
    void SetVertViewSize(int value);
    int LineStep = 1;
    int PageStep = 10;
    bool SingleBorder = false;

    void WndProc(TMessage& message) override;

protected:
    void CreateParams(TCreateParams& params) override;
    void CreateWnd() override;
    void Paint() override;
    virtual void HorzScrolled() {}
    virtual void VertScrolled() {}

private:
    void SyncScrollBar(int extent, int viewSize, int bar, int pos);
    // The thumb's position as the bar has it while dragged (its position
    // otherwise); the message's position when the bar does not answer.
    int ReadTrackPos(int bar, int messagePos) const;
    void Scroll(int bar, int code, int messagePos);
    int horzPos_ = 0, vertPos_ = 0;
    int horzExtent_ = 0, vertExtent_ = 0;
    int horzViewSize_ = 0, vertViewSize_ = 0;
};

// A drop-down combo box with a flat look: a thin border, hot when the
// mouse is over it or its edit has the focus, and an arrow button of its
// own; its list opens ListWidth wide.
class TqvbCustomComboBox : public TCustomComboBox {
    XMLT_CLASS(TqvbCustomComboBox, TCustomComboBox)

    explicit TqvbCustomComboBox(TComponent* owner);

    ~TqvbCustomComboBox() override;

    int ArrowWidth = 11;
    // Room kept free left of the edit line for an image.
    int ImageGap = 0;
    int ListWidth() const { return listWidth_; }
    void SetListWidth(int value);
    // The edit line takes no typing; the list still chooses.
    bool ReadOnly() const { return readOnly_; }
    void SetReadOnly(bool value);
    bool IsHot() const;
    // Set each time the list opens: it does not fit below the box.
    bool OpensUpward() const { return opensUpward_; }
    // The height of the open list: DropDownCount lines at most.
    int DropDownHeight() const;
    // The edit line's place inside the box, left of the arrow button.
    TRect EditRect() const;
    // The height of the list's lines; 0 until a font change sets it.
    int ItemHeight() const { return itemHeight_; }
    void SetItemHeight(int value) { SetItemHeightValue(value); }
    // Characters the edit line takes; 0 for no limit.
    int MaxLength() const { return maxLength_; }
    void SetMaxLength(int value);
    // The list kept in alphabetical order.
    bool Sorted() const;
    void SetSorted(bool value);

    // Draws what stands left of the edit line for the item at index into
    // rect of the box's window DC; the box fills the room with the window
    // colour.
    virtual void PaintEditImage(HDC dc, int index, const TRect& rect);

protected:
    // Always a drop-down box with an edit line whose list lines are drawn
    // by the box, whatever Style says.
    void CreateParams(TCreateParams& params) override;
    void CreateWnd() override;
    void DestroyWnd() override;
    void WndProc(TMessage& message) override;
    // Draws one line of the open list (a DRAWITEMSTRUCT): its text on the
    // window colour, or the highlight when selected.
    void DrawItem(const void* drawItemStruct) override;
    void PaintBorder(HDC dc, bool hot);
    void PaintArrowButton(HDC dc, int state);
    void PaintArrow(HDC dc, int x, int y, TColor colour);
    // The look of a disabled box: button face inside a shadow frame, the
    // arrow in grey text colour.
    void PaintDisabled(HDC dc);
    // Sets the line height for the current font; the window is made again
    // when it exists.
    virtual void FitItemHeight();
    void SetItemHeightValue(int value);
    // Whether the open list would pass the bottom of the screen.
    void UpdateOpensUpward();

private:
    // The list window's procedure while the box owns it (the Win32
    // window procedure's types).
    static intptr_t __stdcall DropListWindowProc(HWND window, unsigned msg, uintptr_t wParam, intptr_t lParam);
    intptr_t DropListMessage(unsigned msg, uintptr_t wParam, intptr_t lParam);
    void HookDropList();
    void UnhookDropList();
    void PlaceEdit();
    void ApplyReadOnly();
    int listWidth_ = 0;
    int itemHeight_ = 0;
    int maxLength_ = 0;
    bool readOnly_ = false;
    bool mouseInside_ = false;
    bool opensUpward_ = false;
    HWND listWindow_ = nullptr;
    void* listPrevProc_ = nullptr;
};

class TqvbComboBox : public TqvbCustomComboBox {
    XMLT_CLASS(TqvbComboBox, TqvbCustomComboBox)
    explicit TqvbComboBox(TComponent* owner) : TqvbCustomComboBox(owner) {}

    XMLT_PUBLISHED;
};

class TPanel;

// The popup beside an open font box that shows the highlighted font.
class TqvbFontPreview : public TWinControl {
    XMLT_CLASS(TqvbFontPreview, TWinControl)

    explicit TqvbFontPreview(TComponent* owner);

    TPanel* SamplePanel = nullptr;

protected:
    void CreateParams(TCreateParams& params) override;
};

// A font-name combo box: the screen's (and the current printer's) font
// families, sorted, with the five most recently chosen fonts at the top
// and in the registry under MRURegKey ("Font0".."Font4" names,
// "FontType0".."FontType4" type bits; 0 is the most recent).
class TqvbFontComboBox : public TqvbCustomComboBox {
    XMLT_CLASS(TqvbFontComboBox, TqvbCustomComboBox)

    explicit TqvbFontComboBox(TComponent* owner);
    ~TqvbFontComboBox() override;

    bool ShowMRU = true;
    // Empty means "\Software\Larquents\MRUFont" under HKEY_CURRENT_USER.
    String MRURegKey;
    // Index of the last recent entry at the top of the list, -1 for none.
    int RecentCount() const { return recentCount_; }
    // TrueType (4) and device (2) bits the system reported for a face.
    int FontType(const String& name) const;

    virtual void FillFontList();
    // Fills the list again (not while designed); item 0 is chosen when
    // Text is no longer in it.
    void ReloadFonts();
    // A box read from a form text fills its list once read.
    void Loaded() override;

    // Shows the highlighted font while the list is open (nil while the box
    // is being designed).
    TqvbFontPreview* SamplePopup = nullptr;
    // Marks of TrueType and printer fonts in the list (15 x 12); nil when
    // the program lacks the picture.
    TBitmap* TrueTypeGlyph = nullptr;
    TBitmap* DeviceGlyph = nullptr;
    // The glyph for the type bits of a face, or nil.
    TBitmap* GlyphFor(int fontType) const;

    // The glyph of the font named in Text, on the window colour.
    void PaintEditImage(HDC dc, int index, const TRect& rect) override;
    // Raises OnClick for a choice of the user's (mouse or keyboard).
    void Click() override;

    XMLT_PUBLISHED;

protected:
    void CreateWnd() override;
    void WndProc(TMessage& message) override;
    // The face name after room for a glyph, with lines around the recent
    // fonts.
    void DrawItem(const void* drawItemStruct) override;
    void ShowSample();
    // Lines as high as the text, or as the glyph and one pixel when the
    // text is lower.
    void FitItemHeight() override;

private:
    String RegistryKey() const;
    void CloseUp();
    void WriteRecent();
    int recentCount_ = -1;
    bool refilling_ = false;
    std::map<String, int> fontTypes_;
};
