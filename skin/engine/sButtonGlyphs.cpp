#include "sButtonGlyphs.h"

#include <memory>

#include "classlib/controls/ComCtrls.h"
#include "classlib/core/WinApi.h"
#include "classlib/graphics/Bitmap.h"
#include "classlib/graphics/Canvas.h"
#include "sGraphUtils.h"

#include <commctrl.h>

int GetImageCount(void* images)
{
    return images ? ImageList_GetImageCount(static_cast<HIMAGELIST>(images)) : 0;
}

namespace {

// 0 normal (no flags, or disabled only), 2 pressed or checked, else 1.
int ToolStateNumber(TCustomDrawState state)
{
    TCustomDrawState disabledOnly;
    disabledOnly.Include(cdsDisabled);
    if (state.Empty() || state == disabledOnly)
        return 0;
    return state.Contains(cdsSelected) || state.Contains(cdsChecked) ? 2 : 1;
}

} // namespace

void DrawToolButtonImage(TToolBar* bar, TToolButton* button, TCustomDrawState state, TBitmap* bmp)
{
    if (!bar || !button || !bmp)
        return;
    const int index = button->ImageIndex();
    if (index < 0 || index >= GetImageCount(bar->Images()))
        return;
    const int n = ToolStateNumber(state);
    int iw = 0, ih = 0;
    ImageList_GetIconSize(static_cast<HIMAGELIST>(bar->Images()), &iw, &ih);
    // The class-library bar lays its images out one way only: centred above
    // the caption.
    int left = (button->Width() - iw) / 2 + 1;
    if (button->Style() == tbsDropDown)
        left -= 8;
    const int captionHeight = bar->ShowCaptions() ? bmp->Canvas()->TextHeight("A") + 3 : 0;
    int top = (button->Height() - ih - captionHeight) / 2;
    if (n == 2) {
        ++left;
        ++top;
    }
    auto* list = static_cast<HIMAGELIST>(bar->Images());
    if (n != 0 && index < GetImageCount(bar->HotImages()))
        list = static_cast<HIMAGELIST>(bar->HotImages());
    int lw = 0, lh = 0;
    ImageList_GetIconSize(list, &lw, &lh);
    if (lw <= 0 || lh <= 0)
        return;
    // The key is the normal list's background, as the bar fills behind it.
    const COLORREF background = ImageList_GetBkColor(static_cast<HIMAGELIST>(bar->Images()));
    const TColor key = background == CLR_NONE ? TColor(0xFF00FF) : static_cast<TColor>(background);
    std::unique_ptr<TBitmap> image(CreateBitmap32(lw, lh));
    HDC dc = image->Canvas()->Handle();
    HBRUSH fill = CreateSolidBrush(static_cast<COLORREF>(key));
    RECT all{0, 0, lw, lh};
    FillRect(dc, &all, fill);
    DeleteObject(fill);
    ImageList_DrawEx(list, index, dc, 0, 0, 0, 0, CLR_NONE, CLR_NONE, ILD_TRANSPARENT);
    CopyOpaqueExceptKey(bmp, image.get(), left, top, key);
}
