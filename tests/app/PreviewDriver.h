#pragma once
// Drives the report preview window the main form is about to open: check
// (when given) looks at it once its report has been prepared, then it is
// closed, so that the modal preview returns.
#include <functional>

#include "classlib/controls/ExtCtrls.h"
#include "report/engine/qvbPreview.h"
#include "report/model/qvbReport.h"
#include "tests/classlib/controls/Driver.h"

inline void ClosePreviewWhenPrepared(const std::function<void(TqvbPreviewForm*)>& check = {})
{
    driver::Until([check] {
        HWND wnd = driver::FindThreadWindow("TqvbPreviewForm");
        auto* preview = wnd ? dynamic_cast<TqvbPreviewForm*>(FindControl(wnd)) : nullptr;
        if (!preview || !preview->PreviewedReport())
            return false;
        if (preview->PreviewedReport()->PreparationTimer()->Enabled() || preview->Preview()->Generating)
            return false;
        if (check)
            check(preview);
        preview->Close();
        return true;
    });
}
