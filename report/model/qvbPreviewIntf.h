#pragma once
// What the report asks of a preview: the control that shows its prepared
// pages and follows a running preparation, the window that holds such a
// control, and the progress window of long runs. The implementations belong
// to the generation and preview library, which installs its factories here;
// without them a report prepares its pages but shows nothing.
#include <functional>
#include "classlib/controls/Controls.h"
#include "classlib/controls/Forms.h"
#include "report/model/qvbReport.h"

class TqvbCustomPreview : public TCustomControl {
    XMLT_CLASS(TqvbCustomPreview, TCustomControl)

    explicit TqvbCustomPreview(TComponent* owner) : TCustomControl(owner) {}

    TqvbReport* Report = nullptr;
    TqvbCustomPreviewPages* PreparedPages = nullptr;
    bool UseReportHints = true;

    // Links the control to the report's prepared pages and applies the
    // report's preview options.
    virtual void AttachPages() = 0;
    virtual void SuspendPainting() = 0;
    virtual void ResumePainting() = 0;
    // Prepares the report again, keeping the page and scroll position.
    virtual void Rebuild() = 0;
    virtual void GenerationStarted(TqvbReport* report, TqvbProgressType kind, int progress) = 0;
    // PageIndex: 0-based index of the page just prepared.
    virtual void GenerationProgress(TqvbReport* report, TqvbProgressType kind, int pageIndex) = 0;
    virtual void GenerationStopped(TqvbReport* report, TqvbProgressType kind, int progress) = 0;
};

// The preview window as the report sees it.
class TqvbCustomPreviewForm : public TForm {
    XMLT_CLASS(TqvbCustomPreviewForm, TForm)

    explicit TqvbCustomPreviewForm(TComponent* owner) : TForm(owner) {}

    // Set by the report for a modeless window, which frees itself on close.
    bool FreeWhenClosed = false;
    virtual TqvbCustomPreview* PreviewControl() const = 0;
    virtual void ApplyPreviewOptions() = 0;
    virtual void SetStatusText(const String& text, bool isHint) = 0;
};

// The progress window of a run, an export or a print.
class TqvbCustomProgress : public TForm {
    XMLT_CLASS(TqvbCustomProgress, TForm)

    explicit TqvbCustomProgress(TComponent* owner) : TForm(owner) {}

    virtual void Start(int max, const String& message, bool showCancel, bool showProgress) = 0;
    virtual void ShowMessageText(const String& text) = 0;
    virtual bool Cancelled() const = 0;
};

using TqvbPreviewFormFactory = std::function<TqvbCustomPreviewForm*(TComponent* owner)>;
using TqvbProgressFactory = std::function<TqvbCustomProgress*(TComponent* owner)>;

void SetReportPreviewFactories(const TqvbPreviewFormFactory& form, const TqvbProgressFactory& progress);
TqvbCustomPreviewForm* CreateReportPreviewForm(TComponent* owner);
TqvbCustomProgress* CreateReportProgress(TComponent* owner);
