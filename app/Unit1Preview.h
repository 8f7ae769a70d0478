#pragma once
// The previews of the main form's report lines and totals.
class TStrings;
class TqvbReport;
class TqvbUserDataSet;

// Shows report over lines: its user data set rows gets one row per line,
// the report is prepared inside the modal preview, and this returns when
// the preview is closed.
void ShowLinesReport(TqvbReport* report, TqvbUserDataSet* rows, TStrings* lines);
