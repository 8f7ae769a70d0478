// Drives the modal preview the main form's reports show: a timer waits for
// the preview window, lets a check look at it once its report is prepared
// and closes it, so that the handler that showed it returns.
#pragma once

#include <functional>

#include "classlib/controls/Controls.h"
#include "classlib/controls/ExtCtrls.h"
#include "classlib/controls/Forms.h"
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
