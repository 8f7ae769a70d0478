#pragma once
// The ExportFilter protocol: what the prepared pages hand their pages to
// when exporting (ExportTo): the dialog, the start, every page with its
// objects, the end. The system itself registers no filter; a host adds its
// own to the export filter registry.
#include "classlib/core/Component.h"

class TqvbReport;
class TqvbComponent;
class TqvbReportPage;

class TqvbCustomExportFilter : public TComponent {
    XMLT_CLASS(TqvbCustomExportFilter, TComponent)

    explicit TqvbCustomExportFilter(TComponent* owner) : TComponent(owner) {}

    TqvbReport* Report = nullptr;
    bool ShowDialog = false;
    bool CurrentPageOnly = false;
    // A page-range text ("1,3,5-7"); empty exports every page.
    String PageNumbers;
    bool ShowProgress = false;
    // Page headers only with the first page, page footers only with the last.
    bool HeadersOnce = false;

    // The text that names the filter in the preview's export menu.
    virtual String Description() const { return ClassName(); }
    virtual int ShowModal() { return 1; }
    virtual bool Start() { return true; }
    virtual void StartPage(TqvbReportPage*, int) {}
    virtual void ExportObject(TqvbComponent*) {}
    virtual void FinishPage(TqvbReportPage*, int) {}
    virtual void Finish() {}
};
