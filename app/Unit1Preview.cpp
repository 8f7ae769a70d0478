#include "Unit1Preview.h"

#include "classlib/core/Component.h"
#include "classlib/core/StringList.h"
#include "report/model/qvbDataSet.h"
#include "report/model/qvbReport.h"

void ShowLinesReport(TComponent* form, const char* reportName, const char* dataSetName, TStrings* lines)
{
    auto* report = dynamic_cast<TqvbReport*>(form->FindComponent(reportName));
    auto* rows = dynamic_cast<TqvbUserDataSet*>(form->FindComponent(dataSetName));
    if (!report || !rows)
        return;
    rows->SetRangeEnd(reCount);
    rows->SetRangeEndCount(lines ? lines->Count() : 0);
    report->ShowReport(true);
}
