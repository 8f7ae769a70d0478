// Text search in the preview: a page is drawn into an enhanced metafile and
// its text-output records are compared with the searched text; the match
// is marked on the page and scrolled into view, F3 goes on from it.
#include <algorithm>
#include <cmath>

#include "classlib/core/WinApi.h"

#include "classlib/core/Strings.h"
#include "classlib/graphics/Metafile.h"
#include "classlib/controls/StdCtrls.h"
#include "report/engine/qvbPreview.h"
#include "report/engine/qvbPreviewPages.h"
#include "report/engine/qvbSearchDialog.h"
#include "classlib/controls/Forms.h"

namespace {
// EMREXTTEXTOUTA/W: type, size, rclBounds at 8, graphics mode and scales,
// then the EMRTEXT at 36 with nChars at 44 and offString at 48 (offsets
// from the record start). Offsets are checked against the record size.
int CALLBACK ProbeTextRecord(HDC, HANDLETABLE*, const ENHMETARECORD* record, int, LPARAM)
{
    // The search state carries the scan from one call to the next: MetafileRecordIndex numbers the
    // records of the current page from 0, and LastMatchRecord is the number of the record matched
    // last. Returning 1 lets the enumeration go on.
    TqvbSearchState& s = PreviewSearchState();
    int result = 1;
    if (record->iType == EMR_EXTTEXTOUTA || record->iType == EMR_EXTTEXTOUTW) {
        const auto* bytes = reinterpret_cast<const unsigned char*>(record);
        const Cardinal size = record->nSize;
        const auto* tr = reinterpret_cast<const EMREXTTEXTOUTA*>(record);
        Cardinal count = tr->emrtext.nChars, offset = tr->emrtext.offString;
        bool wide = record->iType == EMR_EXTTEXTOUTW;
        Cardinal need = count * (wide ? 2 : 1);
        String text;
        if (size >= sizeof(EMREXTTEXTOUTA) && offset <= size && need <= size - offset) {
            if (wide) {
                WideString w(reinterpret_cast<const wchar_t*>(bytes + offset), count);
                text = WideToString(w);
            } else {
                text.assign(reinterpret_cast<const char*>(bytes + offset), count);
            }
        }
        // Each record is compared by itself. An empty search text matches nothing, and so does a
        // record whose text lay outside its size, as text stayed empty.
        bool match = false;
        if (!s.SearchText.empty() && !text.empty())
            match = s.SearchMatchCase ? text.find(s.SearchText) != String::npos
                                      : AnsiUpperCase(text).find(AnsiUpperCase(s.SearchText)) != String::npos;
        // Records up to the last match are passed over. After a match in record 7 the next scan of
        // the same page counts from 0 again and accepts record 8 at the earliest.
        if (match && s.MetafileRecordIndex > s.LastMatchRecord) {
            s.SearchFound = true;
            s.FoundBounds = Rect(tr->rclBounds.left, tr->rclBounds.top, tr->rclBounds.right, tr->rclBounds.bottom);
            s.LastMatchRecord = s.MetafileRecordIndex;
            result = 0;
        }
    }
    ++s.MetafileRecordIndex;
    return result;
}
} // namespace

// Goes on from SearchPage and LastMatchRecord, so calling it again finds the next match. It does
// not wrap: after the last page SearchPage equals the page count, and further calls find nothing
// until FindWithDialog sets a new start.
void TqvbPreviewWorkspace::SearchForward()
{
    TqvbSearchState& s = PreviewSearchState();
    s.SearchFound = false;
    TqvbPreviewPages* pages = PreparedPages();
    if (!pages)
        return;
    while (SearchPage < PageLayout.Count()) {
        // The metafile of the page is kept between calls, so further matches on one page need no
        // new drawing.
        if (!SearchMetafile || SearchMetafilePage != SearchPage) {
            if (SearchMetafile)
                SearchMetafile->Free();
            SearchMetafile = new TMetafile();
            {
                // The block ends the canvas before Handle is used below, because an enhanced
                // metafile has no handle until its recording is closed.
                TMetafileCanvas canvas(SearchMetafile, nullptr);
                // Drawn at scale 1 without offset, so FoundBounds must be multiplied by Zoom
                // before it is used on the screen.
                pages->PaintPage(SearchPage, &canvas, 1, 1, 0, 0);
            }
            SearchMetafilePage = SearchPage;
        }
        s.MetafileRecordIndex = 0;
        EnumEnhMetaFile(nullptr, SearchMetafile->Handle(), ProbeTextRecord, nullptr, nullptr);
        if (s.SearchFound)
            break;
        // Record numbers start over on the next page; -1 lets even its record 0 match.
        s.LastMatchRecord = -1;
        ++SearchPage;
    }
    if (!s.SearchFound)
        return;
    TRect p = BoxRect(SearchPage);
    TRect f = Rect(static_cast<int>(std::nearbyint(s.FoundBounds.Left * Zoom)),
                   static_cast<int>(std::nearbyint(s.FoundBounds.Top * Zoom)),
                   static_cast<int>(std::nearbyint(s.FoundBounds.Right * Zoom)),
                   static_cast<int>(std::nearbyint(s.FoundBounds.Bottom * Zoom)));
    // Bounds 150 to 160 at zoom 2 become 300 to 320. With the page top at 1000 and a client height
    // of 600 the view scrolls to 1320 - 600 + 20 = 740, which leaves the match 20 pixels above the
    // lower edge.
    if (p.Top + f.Top < ScrollOffset.Y || ClientHeight() + ScrollOffset.Y < p.Top + f.Bottom)
        SetVertPos(p.Top + f.Bottom - ClientHeight() + 20);
    if (p.Left + f.Left < ScrollOffset.X || ClientWidth() + ScrollOffset.X < p.Left + f.Right)
        SetHorzPos(p.Left + f.Right - ClientWidth() + 20);
    Invalidate();
}

void TqvbPreview::FindWithDialog()
{
    TqvbSearchDialog* dialog = New<TqvbSearchDialog>(Application);
    // Frees the dialog on leaving the function, also when the search throws.
    struct Free {
        TqvbSearchDialog* d;
        ~Free() { d->Free(); }
    } free{dialog};
    if (dialog->ShowModal() == mrOk) {
        TqvbSearchState& s = PreviewSearchState();
        s.SearchText = dialog->TextE->Text();
        s.SearchMatchCase = dialog->CaseCB->Checked();
        // CurrentPage counts from 1 and SearchPage from 0: page 3 starts the search at index 2.
        MainView->SearchPage = dialog->TopCB->Checked() ? 0 : std::max(CurrentPage - 1, 0);
        s.LastMatchRecord = -1;
        MainView->SearchForward();
    }
    FindAgainEnabled = true;
}

void TqvbPreview::FindAgain()
{
    if (FindAgainEnabled)
        MainView->SearchForward();
}
