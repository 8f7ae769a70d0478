// Stand-ins: printing prepared pages, prepared-report files and the page
// settings dialog are not built yet. Printing and the dialog report that
// nothing happened; saving and loading refuse with a message instead of
// pretending to have written or read a file.
#include "report/engine/qvbPreviewSeams.h"

#include "classlib/core/Exceptions.h"

bool PrintPreviewPages(TqvbPreviewPages*, int) { return false; }

void SavePreviewPagesToFile(TqvbPreviewPages*, const String& fileName)
{
    throw Exception("Сохранение готового отчета в файл \"" + fileName + "\" пока невозможно");
}

void LoadPreviewPagesFromFile(TqvbPreviewPages*, const String& fileName)
{
    throw Exception("Загрузка готового отчета из файла \"" + fileName + "\" пока невозможна");
}

bool EditPreviewPageSettings(TqvbReportPage*, TqvbReport*, bool& allPages)
{
    allPages = false;
    return false;
}
