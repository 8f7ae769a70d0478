#include "Unit1Preview.h"

#include "classlib/core/StringList.h"
#include "report/model/qvbDataSet.h"
#include "report/model/qvbReport.h"

void ShowLinesReport(TqvbReport* report, TqvbUserDataSet* rows, TStrings* lines)
{
    if (!report || !rows)
        return;
    rows->SetRangeEnd(reCount);
    rows->SetRangeEndCount(lines ? lines->Count() : 0);
    report->ShowReport(true);
}
