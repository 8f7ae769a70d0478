// The user commands of the preview: print, save and open prepared-report
// files, page settings, page editing and the page list.
#include "classlib/core/Scoped.h"
#include "classlib/controls/Dialogs.h"
#include "classlib/controls/Forms.h"
#include "classlib/core/Files.h"
#include "classlib/core/Scoped.h"
#include "classlib/core/Strings.h"
#include "report/engine/qvbExportFilter.h"
#include "report/engine/qvbPreview.h"
#include "report/engine/qvbPreviewPages.h"
#include "report/engine/qvbPreviewPageSettings.h"
#include "report/model/qvbBands.h"
#include "report/model/qvbDMPClass.h"
#include "report/model/qvbDsgnIntf.h"
#include "report/model/qvbReport.h"
#include "report/model/qvbRes.h"
#include "report/model/qvbView.h"

namespace {
// Runs the preview's commands on its prepared pages: printing, saving, loading, exporting,
// changing page settings, editing a page and changing the page list. Commands return quietly when
// there are no prepared pages, and those that print, save, load or export also while a report is
// being generated. The dialog variants only ask for a name and pass it to the method that does the
// file work. Long operations resume painting through a scope guard, so an exception does not leave
// the view frozen. CurrentPage counts from 1, while the page store is addressed from 0, hence the
// repeated CurrentPage - 1.
String QP3Filter() { return ::GetText("clQP3files") + " (*.qp3)|*.qp3"; }

// Runs a long operation with painting suspended and resumes in any case.
template <class F>
void Suspended(TqvbPreview* preview, F&& operation)
{
    // Suspending stands outside the guarded block: if it throws, no resume follows without a
    // matching suspend.
    preview->SuspendPainting();
    {
        TScopeExit cleanUp([&] { preview->ResumePainting(); });
        operation();
    }
}
} // namespace

void TqvbPreview::PrintPrepared()
{
    if (Generating || !Pages())
        return;
    // The page on screen is passed on before printing starts, as a number counted from 1 and not
    // as an index.
    Pages()->ShownPageNumber = CurrentPage;
    {
        TScopeExit cleanUp([&] { ResumePainting(); });
        Pages()->Print();
    }
}

void TqvbPreview::SaveWithDialog()
{
    if (Generating || !Pages())
        return;
    TSaveDialog* dialog = New<TSaveDialog>(Application);
    // Frees the dialog on each way out, including a cancelled dialog and an exception.
    struct Free {
        TSaveDialog* d;
        ~Free() { d->Free(); }
    } free{dialog};
    // The options are read, extended and written back, so the dialog's defaults stay;
    // OpenWithDialog replaces the whole set instead.
    TOpenOptions options = dialog->Options();
    options.Include(ofNoChangeDir);
    dialog->SetOptions(options);
    dialog->SetFilter(QP3Filter());
    if (!dialog->Execute())
        return;
    // Painted at once where the dialog lay over the view, because the save that follows suspends
    // painting.
    MainView->Repaint();
    // The extension is forced: both "totals" and "totals.txt" are saved as "totals.qp3".
    SavePreparedFile(ChangeFileExt(dialog->FileName(), ".qp3"));
}

void TqvbPreview::SavePreparedFile(const String& name)
{
    if (Generating || !Pages())
        return;
    Suspended(this, [&] {
        ShowBusyMessage(::GetText("clSaving"));
        Pages()->SaveToFile(name);
    });
}

void TqvbPreview::OpenWithDialog()
{
    if (Generating || !Pages())
        return;
    TOpenDialog* dialog = New<TOpenDialog>(nullptr);
    struct Free {
        TOpenDialog* d;
        ~Free() { d->Free(); }
    } free{dialog};
    dialog->SetOptions(TOpenOptions{ofHideReadOnly, ofNoChangeDir});
    dialog->SetFilter(QP3Filter());
    if (!dialog->Execute())
        return;
    MainView->Repaint();
    OpenPreparedFile(dialog->FileName());
}

void TqvbPreview::OpenPreparedFile(const String& name)
{
    if (Generating || !Pages())
        return;
    SuspendPainting();
    {
        // Runs after a failed load too. The page and the outline are brought up to date before
        // painting resumes, so the first picture drawn already belongs to the pages now held.
        TScopeExit cleanUp([&] {
            GoToPage(1);
            RebuildOutlineTree();
            ResumePainting();
        });
        ShowBusyMessage(::GetText("clLoading"));
        Pages()->LoadFromFile(name, false);
    }
}

// The text export is recognised by its class name. If no dot-matrix filter is registered the cast
// gives null, and the filter passed in stays in use.
void TqvbPreview::ExportWith(TqvbCustomExportFilter* filter)
{
    if (Generating || !Pages())
        return;
    Pages()->ShownPageNumber = CurrentPage;
    // A dot-matrix report goes to the dot-matrix filter, when one is
    // registered, in place of the text export; every other filter is used
    // as given.
    if (Report && Report->DotMatrixReport && filter && filter->ClassName() == "TqvbTextExport")
        if (auto* dotMatrix = dynamic_cast<TqvbCustomExportFilter*>(DotMatrixExportFilter()))
            filter = dotMatrix;
    {
        TScopeExit cleanUp([&] { ResumePainting(); });
        Pages()->ExportTo(filter);
    }
}

// The form works on the loaded page, and nothing is taken over unless it closes with OK. For all
// pages the values go into the report's own pages and the report is generated again; for one page
// only the prepared page is replaced and the report's design stays untouched.
void TqvbPreview::EditPageSettings()
{
    if (Generating || !Pages() || !Report)
        return;
    TqvbReportPage* page = Pages()->LoadPage(CurrentPage - 1);
    if (!page)
        return;
    TqvbPageSettingsForm* form = New<TqvbPageSettingsForm>(Application);
    struct Free {
        TqvbPageSettingsForm* f;
        ~Free() { f->Free(); }
    } free{form};
    form->EditedPage = page;
    form->OwnerReport = Report;
    if (form->ShowModal() != mrOk)
        return;
    if (form->AppliesToAllPages()) {
        ApplySettingsToAllPages(page);
        Report->GeneratePages(true);
    } else {
        Suspended(this, [&] { Pages()->ReplacePage(CurrentPage - 1, page); });
    }
}

// Copies orientation, paper and margins, not the objects on the page. Report must not be null
// here; EditPageSettings has checked it.
void TqvbPreview::ApplySettingsToAllPages(TqvbReportPage* edited)
{
    for (int i = 0; i < Report->GetPageCount(); ++i) {
        auto* page = dynamic_cast<TqvbReportPage*>(Report->GetPage(i));
        if (!page)
            continue;
        page->SetOrientation(edited->Orientation());
        page->SetPaperWidth(edited->PaperWidth());
        page->SetPaperHeight(edited->PaperHeight());
        page->SetPaperSize(edited->PaperSize());
        page->LeftMargin = edited->LeftMargin;
        page->RightMargin = edited->RightMargin;
        page->TopMargin = edited->TopMargin;
        page->BottomMargin = edited->BottomMargin;
    }
}

void TqvbPreview::EditCurrentPage()
{
    if (!Pages())
        return;
    try {
        TqvbReportPage* page = Pages()->LoadPage(CurrentPage - 1);
        if (!page)
            return;
        TOwned<TqvbReport> temporary(new TqvbReport(nullptr));
        // Held here until the temporary report takes it as its child.
        TOwned<TqvbReportPage> owned(dynamic_cast<TqvbDMPPage*>(page) ? new TqvbDMPPage(nullptr)
                                                                       : new TqvbReportPage(nullptr));
        TqvbReportPage* copy = owned.get();
        copy->CloneFrom(page, false);
        copy->SetParent(temporary.get());
        // Released only once the parent has taken the page, so at each moment one owner frees it,
        // even if cloning throws.
        owned.release();
        MakePageEditable(copy);
        if (temporary->OpenDesignerForPage()) {
            TqvbReportPage* edited = nullptr;
            for (int i = 0; i < temporary->GetPageCount() && !edited; ++i)
                edited = dynamic_cast<TqvbReportPage*>(temporary->GetPage(i));
            // Must happen while the temporary report is alive, since the edited page belongs to
            // it.
            Suspended(this, [&] { Pages()->ReplacePage(CurrentPage - 1, edited); });
        }
    } catch (...) {
        // Whatever went wrong in the designer, the page stays as it was;
        // there is nothing the user could do about the error here.
    }
}

// Flattens a prepared page for the designer: data links and restrictions are removed, nested
// objects move directly onto the page at the place where they were seen, and the emptied bands go.
void TqvbPreview::MakePageEditable(TqvbReportPage* page)
{
    const std::vector<TqvbComponent*> all = page->GetAllObjects(); // parents before children
    std::vector<TqvbComponent*> bands;
    for (TqvbComponent* c : all) {
        if (c == page)
            continue;
        if (auto* view = dynamic_cast<TqvbView*>(c)) {
            view->SetDataField(String());
            view->SetDataSet(nullptr);
            view->SetRestrictions(TqvbRestrictions{});
        }
        if (dynamic_cast<TqvbBand*>(c))
            bands.push_back(c);
        if (c->Parent() != page) {
            // Read before the parent changes, because the absolute position depends on it. An
            // object at top 5 in a band at top 100 gets top 105 on the page. A container moved
            // earlier keeps its absolute place, so its children still read correctly.
            const Extended left = c->GetAbsLeft(), top = c->GetAbsTop();
            c->SetParentFont(false);
            c->SetParent(page);
            c->SetLeft(left);
            c->SetTop(top);
            // Against the page instead of the band, these alignments would move or stretch the
            // object.
            if (auto* view = dynamic_cast<TqvbView*>(c); view && (view->Align() == baBottom || view->Align() == baClient))
                view->SetAlign(baNone);
        }
    }
    // Bands go last: freed inside the loop, they would take along children not yet moved out.
    for (TqvbComponent* band : bands)
        band->Free();
}

void TqvbPreview::ShowSourceTemplate()
{
    if (!Pages())
        return;
    TOwned<TqvbReport> temporary(new TqvbReport(nullptr));
    // The source pages stay the prepared pages' own: lent as children and
    // taken back however the designer ends.
    TScopeExit giveBack([&] {
        // This guard is declared after the temporary report and so runs before its destruction,
        // which would otherwise free the lent pages. The parent test skips pages that were not
        // lent because an earlier step failed.
        for (int i = 0; i < Pages()->SourcePageCount(); ++i)
            if (Pages()->SourcePage(i)->Parent() == temporary.get())
                Pages()->SourcePage(i)->SetParent(nullptr);
    });
    for (int i = 0; i < Pages()->SourcePageCount(); ++i)
        Pages()->SourcePage(i)->SetParent(temporary.get());
    temporary->OpenDesigner(true, false);
}

void TqvbPreview::InsertBlankPage()
{
    if (Generating || !Pages())
        return;
    // With page 3 on screen the index is 2, and the preview then goes to number 3 again after the
    // new layout.
    Pages()->InsertEmptyPage(CurrentPage - 1);
    RelayoutPages();
    GoToPage(CurrentPage);
}

void TqvbPreview::RemoveCurrentPage()
{
    if (Generating || !Pages())
        return;
    Pages()->RemovePage(CurrentPage - 1);
    if (CurrentPage >= PageTotal())
        GoToPage(CurrentPage - 1);
    RelayoutPages();
    RaisePageChanged();
}
