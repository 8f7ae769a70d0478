// The report's road to a shown preview: ShowReport, the preparation timer,
// the preview window and control links, progress notifications and the
// progress window of long runs.
#include "classlib/core/Scoped.h"
#include "classlib/controls/ExtCtrls.h"
#include "classlib/controls/Forms.h"
#include "classlib/core/Format.h"
#include "classlib/core/WinApi.h"
#include "report/model/qvbPreviewIntf.h"
#include "report/model/qvbReport.h"
#include "report/model/qvbRes.h"

// Builds the timer switched off; ShowReport arms it later. ShowReport and ShowPreparedPages use
// preparationTimer_ without a null check, so this has to run before them.
void TqvbReport::CreatePreparationTimer()
{
    preparationTimer_ = New<TTimer>(nullptr);
    preparationTimer_->SetEnabled(false);
    preparationTimer_->SetInterval(50);
    preparationTimer_->OnTimer = TNotifyEvent(this, &TqvbReport::PreparationTimerTick);
}

void TqvbReport::ReleasePreviewLinks()
{
    SetPreview(nullptr);
    FreeProgressWindow();
    // SetPreview has already cleared previewForm_ if a preview was linked. This handles a window
    // still held when preview_ was null beforehand.
    if (previewForm_)
        previewForm_->RemoveFreeNotification(this);
    previewForm_ = nullptr;
    if (preparationTimer_)
        preparationTimer_->Free();
    preparationTimer_ = nullptr;
}

// The tests are independent, so a component held in more than one field is cleared from each of
// them.
void TqvbReport::PreviewRemoved(TComponent* component)
{
    if (component == preview_)
        preview_ = nullptr;
    if (component == previewForm_)
        previewForm_ = nullptr;
    if (component == progress_)
        progress_ = nullptr;
    if (component == keptPreview_)
        keptPreview_ = nullptr;
}

void TqvbReport::PutBackPreview(TqvbCustomPreview* kept)
{
    if (preview_ == kept)
        return;
    // A preview the file linked is let go without touching the preview
    // window, which belongs to the kept one.
    if (preview_) {
        // Unlinked by hand, because SetPreview(nullptr) would also drop previewForm_.
        preview_->Report = nullptr;
        preview_->PreparedPages = nullptr;
        preview_->RemoveFreeNotification(this);
        preview_ = nullptr;
    }
    if (kept)
        SetPreview(kept);
}

// A null value unlinks the current control and forgets its window; otherwise the control gets its
// report and pages first and AttachPages last.
void TqvbReport::SetPreview(TqvbCustomPreview* value)
{
    if (preview_ && !value) {
        preview_->Report = nullptr;
        preview_->PreparedPages = nullptr;
        preview_->RemoveFreeNotification(this);
        if (previewForm_)
            previewForm_->RemoveFreeNotification(this);
        previewForm_ = nullptr;
    }
    preview_ = value;
    if (!value)
        return;
    value->FreeNotification(this);
    value->Report = this;
    value->PreparedPages = previewPages_.get();
    value->AttachPages();
}

// Normally this just arms the timer and opens the preview, and the pages are generated from the
// timer's tick. With OldStyleProgress the pages are generated first, and a false result from
// GeneratePages means no preview opens.
void TqvbReport::ShowReport(bool clearLastReport)
{
    // Called by the report's own script while it is being built: the pages
    // already go to the preview; starting over would repeat without end.
    if (generating_)
        return;
    if (clearLastReport && previewPages_)
        previewPages_->Clear();
    // Enabled before ShowPreparedPages, because with a modal preview that call returns only after
    // the window is closed, too late to start the run.
    if (!OldStyleProgress)
        preparationTimer_->SetEnabled(true);
    else if (!GeneratePages(false))
        return;
    ShowPreparedPages();
}

void TqvbReport::PreparationTimerTick(TObject*)
{
    // Switched off before generating: the progress notifications pump messages, so a timer still
    // running could tick again and enter GeneratePages a second time.
    preparationTimer_->SetEnabled(false);
    GeneratePages(false);
}

void TqvbReport::ShowPreparedPages()
{
    previewForm_ = nullptr;
    // A control that is already linked gets the pages where it stands, and no new window is
    // created.
    if (preview_) {
        preview_->Report = this;
        preview_->PreparedPages = previewPages_.get();
        preview_->AttachPages();
        return;
    }
    TqvbCustomPreviewForm* form = CreateReportPreviewForm(Application);
    if (!form) {
        // No preview library linked: nothing to show the pages in.
        preparationTimer_->SetEnabled(false);
        return;
    }
    previewForm_ = form;
    form->FreeNotification(this);
    TqvbCustomPreview* control = form->PreviewControl();
    control->Report = this;
    control->PreparedPages = previewPages_.get();
    preview_ = control;
    control->FreeNotification(this);
    form->ApplyPreviewOptions();
    // The handler runs when preview_ and previewForm_ are set but the window is not yet shown, so
    // it can still adjust both.
    if (OnPreview)
        OnPreview(this);
    if (previewOptions_->Maximized)
        form->SetPosition(poDesigned);
    if (previewOptions_->Modal) {
        {
            // Covers an exception leaving ShowModal. On a normal return it must be dismissed, or
            // the form would be freed here and again below.
            TScopeExit undoOnError([&] {
                preparationTimer_->SetEnabled(false);
                form->Free();
            });
            // The modal loop delivers the timer's tick, so the pages are generated while this call
            // is still waiting.
            form->ShowModal();
            undoOnError.Dismiss();
        }
        // A preview closed before the first tick leaves nothing to prepare.
        preparationTimer_->SetEnabled(false);
        form->Free();
        return;
    }
    // WS_EX_APPWINDOW gives the window its own taskbar button, which an MDI child, living inside
    // its parent, has no use for. The current style is read and extended so that its other bits
    // survive.
    if (!previewOptions_->MDIChild) {
        HWND wnd = form->Handle();
        SetWindowLongPtrA(wnd, GWL_EXSTYLE, GetWindowLongPtrA(wnd, GWL_EXSTYLE) | WS_EX_APPWINDOW);
    }
    // This call returns while the window is still open, so the window has to free itself on
    // closing.
    form->FreeWhenClosed = true;
    form->Show();
}

// Progress ---------------------------------------------------------------------------------------

namespace {
// Lets the windows repaint and react during a long run. Handlers run from here too, so state such
// as progress_ or preview_ may differ afterwards.
void PumpMessages()
{
    if (Application)
        Application->ProcessMessages();
}
} // namespace

// With OldStyleProgress off, ptRunning gets no window, since its progress goes to the preview,
// while ptExporting still gets one if ShowProgress is set.
bool TqvbReport::UsesProgressWindow(TqvbProgressType type) const
{
    return (OldStyleProgress || type != ptRunning) && ShowProgress;
}

void TqvbReport::FreeProgressWindow()
{
    if (!progress_)
        return;
    TqvbCustomProgress* p = progress_;
    // Cleared before Free, so code reached during the destruction no longer finds the window.
    progress_ = nullptr;
    p->RemoveFreeNotification(this);
    p->Free();
}

void TqvbReport::NotifyProgressStart(TqvbProgressType type)
{
    // In thread-safe mode the events, the windows and the message pump are all skipped, here and
    // in the other notifications.
    if (engineOptions_->ThreadSafeMode)
        return;
    if (OnProgressStart)
        OnProgressStart(this, type, 0);
    if (UsesProgressWindow(type)) {
        // A window left from an earlier start is freed first, so the report holds at most one.
        FreeProgressWindow();
        // Owned by the application object rather than by none: the report
        // frees it itself, and one left by a report that is never freed
        // goes with the program instead of staying behind.
        progress_ = CreateReportProgress(Application);
        if (progress_) {
            progress_->FreeNotification(this);
            progress_->Start(0, String(), true, false);
        }
    }
    if (preview_ && type == ptRunning)
        preview_->GenerationStarted(this, type, 0);
    PumpMessages();
}

void TqvbReport::NotifyProgress(TqvbProgressType type, int progress)
{
    if (engineOptions_->ThreadSafeMode)
        return;
    if (OnProgress)
        OnProgress(this, type, progress);
    if (UsesProgressWindow(type) && progress_) {
        const char* name = "prRunning";
        // Used while the engine is on a pass that is not the final one. Without an engine the text
        // stays "prRunning".
        if (type == ptRunning && engine_ && !engine_->FinalPass)
            name = "prRunningFirst";
        else if (type == ptExporting)
            name = "prExporting";
        else if (type == ptPrinting)
            name = "prPrinting";
        progress_->ShowMessageText(Format(GetText(name), progress));
        // Tested again in case showing the text led to the window's removal, since PreviewRemoved
        // clears progress_. Cancelling just sets the terminated flag.
        if (progress_ && progress_->Cancelled())
            SetTerminated(true);
    }
    // The preview counts from zero: progress 1 reaches it as 0, while the event and the progress
    // window get 1.
    if (preview_ && type == ptRunning)
        preview_->GenerationProgress(this, type, progress - 1);
    PumpMessages();
}

void TqvbReport::NotifyProgressStop(TqvbProgressType type)
{
    if (engineOptions_->ThreadSafeMode)
        return;
    if (OnProgressStop)
        OnProgressStop(this, type, 0);
    if (UsesProgressWindow(type))
        FreeProgressWindow();
    if (preview_ && type == ptRunning)
        preview_->GenerationStopped(this, type, 0);
    PumpMessages();
}

void TqvbReport::ShowProgressMessage(const String& text, bool isHint)
{
    if (engineOptions_->ThreadSafeMode)
        return;
    // The progress window takes the text only while the engine runs, so its export or print
    // message is not overwritten. The isHint flag matters to the preview's status text alone.
    if (OldStyleProgress && ShowProgress && engine_ && engine_->Running && progress_)
        progress_->ShowMessageText(text);
    if (previewForm_)
        previewForm_->SetStatusText(text, isHint);
    PumpMessages();
}
