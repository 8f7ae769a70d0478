// Exporting the prepared pages through an export filter.
#include <memory>

#include "classlib/controls/Forms.h"
#include "classlib/core/Exceptions.h"
#include "classlib/core/Scoped.h"
#include "classlib/core/StringList.h"
#include "classlib/core/Strings.h"
#include "classlib/graphics/Bitmap.h"
#include "classlib/graphics/Picture.h"
#include "report/engine/qvbExportFilter.h"
#include "report/engine/qvbPreview.h"
#include "report/engine/qvbPreviewPages.h"
#include "report/model/qvbBands.h"
#include "report/model/qvbMemo.h"
#include "report/model/qvbReport.h"
#include "report/model/qvbRes.h"
#include "report/model/qvbShapes.h"
#include "report/model/qvbUtils.h"

namespace {
bool LeftOut(TqvbComponent* object, bool headersOnce, bool firstPage, bool lastPage)
{
    if (!headersOnce)
        return false;
    if (dynamic_cast<TqvbPageHeader*>(object))
        return !firstPage;
    if (dynamic_cast<TqvbPageFooter*>(object))
        return !lastPage;
    return false;
}
} // namespace

bool TqvbPreviewPages::ExportTo(TqvbCustomExportFilter* filter)
{
    CurrentCopy = 0;
    if (!filter)
        return false;
    filter->Report = Report;
    if (filter->ShowDialog && filter->ShowModal() != 1)
        return false;
    auto* preview = dynamic_cast<TqvbPreview*>(Report->Preview());
    if (filter->CurrentPageOnly)
        filter->PageNumbers = preview ? IntToStr(ShownPageNumber) : String("1");
    Report->SetTerminated(false);
    TStringList list;
    // Text objects are drawn here once so that AutoWidth ones know their width.
    TBitmap work(1, 1);
    try {
        // A page list that does not read is the user's typing: it is
        // reported like the export's own errors (and kept quiet as the
        // report's silent mode says), not left to the caller.
        ParsePageRanges(filter->PageNumbers, &list, GetPageCount());
        if (!filter->Start())
            return true;
        if (preview) {
            preview->SuspendPainting();
            preview->Refresh();
        }
        if (filter->ShowProgress)
            Report->NotifyProgressStart(ptExporting);
        // Run however the export ends (it may raise, so not from a destructor).
        auto finish = [&] {
            if (preview) {
                preview->HideBusyMessage();
                preview->ResumePainting();
            }
            if (filter->ShowProgress)
                Report->NotifyProgressStop(ptExporting);
            filter->Finish();
        };
        {
            TScopeExit cleanUp([&] { finish(); });
            for (int i = 0; i < GetPageCount() && !Report->Terminated(); ++i) {
                ExportPage(filter, &list, i, &work);
                if (Application)
                    Application->ProcessMessages();
            }
        }
    } catch (const Exception& e) {
        Report->AddError(e.Message);
        Report->ShowErrors();
        return false;
    }
    return true;
}

void TqvbPreviewPages::ExportPage(TqvbCustomExportFilter* filter, TStrings* pageList, int index, TBitmap* work)
{
    if (pageList->Count() > 0 && pageList->IndexOf(IntToStr(index + 1)) < 0)
        return;
    TqvbReportPage* page = LoadPage(index);
    if (!page)
        return;
    if (filter->ShowProgress)
        Report->NotifyProgress(ptExporting, index + 1);
    filter->StartPage(page, index);
    Extended margin = page->MirrorMargins && index % 2 == 1 ? page->RightMargin : page->LeftMargin;
    {
        // The filter sees the page shifted by its margins; a cached page must
        // come back to its place however the filter ends, or the preview would
        // paint and hit-test it shifted.
        TScopeExit unshift([page] {
            page->SetLeft(0);
            page->SetTop(0);
        });
        page->SetLeft(margin * qvbMillimetre);
        page->SetTop(page->TopMargin * qvbMillimetre);
        TScopeExit finish([&] { filter->FinishPage(page, index); });
        std::unique_ptr<TqvbPictureView> background(new TqvbPictureView(nullptr));
        background->SetName("_pagebackground");
        background->SetColor(page->GetColor());
        background->SetFrame(page->GetFrame());
        background->Picture()->Assign(page->GetBackPicture());
        background->SetStretched(true);
        background->SetKeepAspectRatio(false);
        background->SetBounds(page->Left(), page->Top(),
                              page->Width() - (page->LeftMargin + page->RightMargin) * qvbMillimetre,
                              page->Height() - (page->TopMargin + page->BottomMargin) * qvbMillimetre);
        filter->ExportObject(background.get());
        background.reset();
        bool first = index == 0, last = index == GetPageCount() - 1;
        auto exportOne = [&](TqvbComponent* c) {
            if (auto* memo = dynamic_cast<TqvbCustomMemoView*>(c)) {
                // The filter gets the text as it is drawn: in the
                // highlight's font, with the page total filled in and, for
                // AutoWidth, as wide as its text.
                if (memo->Highlight()->Active())
                    memo->SetFont(memo->Highlight()->Font());
                memo->TotalPages = GetPageCount();
                memo->CopyNo = 1;
                WideString text = memo->GetText();
                memo->FillTwoPassTags(text);
                memo->SetText(text);
                if (memo->AutoWidth())
                    memo->DrawOnCanvas(work->Canvas(), 1, 1, 0, 0);
            }
            filter->ExportObject(c);
        };
        for (int i = 0; i < page->ChildCount(); ++i) {
            TqvbComponent* child = page->Child(i);
            if (LeftOut(child, filter->HeadersOnce, first, last))
                continue;
            exportOne(child);
            for (int j = 0; j < child->ChildCount(); ++j)
                exportOne(child->Child(j));
        }
    }
    if (!Report->Preview())
        ClearPageCache();
}
