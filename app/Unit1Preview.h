#pragma once
// The previews of the main form's report lines and totals.
class TComponent;
class TStrings;

// Shows the form's report reportName over lines: its user data set
// dataSetName gets one row per line, the report is prepared inside the
// modal preview, and this returns when the preview is closed. Nothing
// happens when the form carries no such report.
void ShowLinesReport(TComponent* form, const char* reportName, const char* dataSetName, TStrings* lines);
