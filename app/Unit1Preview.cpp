#include "Unit1Preview.h"

#include "classlib/core/StringList.h"
#include "report/model/qvbDataSet.h"
#include "report/model/qvbReport.h"

// One row per line. The data band of qvbReport1 and qvbReport3 is Stretched
// and its text object smActualHeight (Unit1.frm.txt): a line wider than the
// page (a header line with a long employer's name) wraps onto a taller band
// instead of being cut to one line, which would lose its end.
void ShowLinesReport(TqvbReport* report, TqvbUserDataSet* rows, TStrings* lines)
{
    if (!report || !rows)
        return;
    rows->SetRangeEnd(reCount);
    rows->SetRangeEndCount(lines ? lines->Count() : 0);
    report->ShowReport(true);
}
