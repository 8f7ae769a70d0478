#pragma once
// Where the preview hands its pages to printing, to prepared-report files
// and to the page settings dialog. Each is one function, so that the
// preview's commands stay as they are when those arrive.
#include "classlib/core/Types.h"

class TqvbPreviewPages;
class TqvbReport;
class TqvbReportPage;

// Prints the prepared pages (with the print dialog when the print options
// ask for it; shownPage is the page its current-page choice prints); false
// when nothing was printed.
bool PrintPreviewPages(TqvbPreviewPages* pages, int shownPage);
void SavePreviewPagesToFile(TqvbPreviewPages* pages, const String& fileName);
void LoadPreviewPagesFromFile(TqvbPreviewPages* pages, const String& fileName);
// Shows the page settings dialog for page; true on OK, with allPages set
// when the settings apply to every page of the report.
bool EditPreviewPageSettings(TqvbReportPage* page, TqvbReport* report, bool& allPages);
