#pragma once
// Helpers of the printing tests: the PDF files a CUPS PDF queue writes, and
// the host's own tools (pdfinfo, pdftotext, pdftoppm) run from under Wine,
// which starts a Unix program given by its path on drive Z:.
#include <chrono>
#include <cstdlib>
#include <thread>
#include "classlib/core/Files.h"
#include "classlib/core/StringList.h"
#include "classlib/core/Strings.h"
#include "classlib/core/Streams.h"
#include "classlib/core/WinApi.h"
#include "report/model/qvbPrinter.h"

// "/root/PDF" as Wine sees it: "Z:\root\PDF".
inline String WinePath(const String& unixPath)
{
    return "Z:" + StringReplace(unixPath, "/", "\\", rfReplaceAll);
}

inline void ListPdfFiles(const String& unixDir, TStringList& names)
{
    names.Clear();
    TSearchRec rec;
    if (FindFirst(WinePath(unixDir) + "\\*.pdf", faAnyFile, rec) == 0)
        do
            names.Add(rec.Name);
        while (FindNext(rec) == 0);
    FindClose(rec);
}

// The Unix path of the PDF whose name holds tag (the queue names its files
// after the job title), once its writer is done with it (its size holds
// still); empty after the timeout.
inline String WaitForPdf(const String& unixDir, const String& tag, int timeoutMs)
{
    auto start = std::chrono::steady_clock::now();
    Int64 lastSize = -1;
    while (std::chrono::steady_clock::now() - start < std::chrono::milliseconds(timeoutMs)) {
        TStringList now;
        ListPdfFiles(unixDir, now);
        for (int i = 0; i < now.Count(); ++i) {
            if (now[i].find(tag) == String::npos)
                continue;
            WIN32_FILE_ATTRIBUTE_DATA data = {};
            GetFileAttributesExA((WinePath(unixDir) + "\\" + now[i]).c_str(), GetFileExInfoStandard, &data);
            Int64 size = data.nFileSizeLow;
            if (size > 0 && size == lastSize)
                return unixDir + "/" + now[i];
            lastSize = size;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
    }
    return String();
}

// Runs /usr/bin/<tool> with the arguments (Unix paths) through the host's
// shell and answers what it wrote to its standard output.
inline String RunHostTool(const String& tool, const String& args)
{
    String unixOut = "/tmp/xmlt-hosttool-" + std::to_string(GetCurrentProcessId()) + ".txt";
    // Wine gives no waitable handle for a Unix process: the output is
    // renamed into place when the tool is done, and that is waited for.
    String cmd = "sh -c \"/usr/bin/" + tool + " " + args + " > " + unixOut + ".part 2>&1; mv " + unixOut + ".part " +
                 unixOut + "\"";
    String app = WinePath("/bin/sh");
    STARTUPINFOA si = {};
    si.cb = sizeof(si);
    PROCESS_INFORMATION pi = {};
    if (!CreateProcessA(app.c_str(), cmd.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi))
        return "cannot start " + app;
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    for (int i = 0; i < 600 && !FileExists(WinePath(unixOut)); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    String result;
    if (FileExists(WinePath(unixOut))) {
        TMemoryStream text;
        text.LoadFromFile(WinePath(unixOut));
        result.assign(static_cast<const char*>(text.Memory()), static_cast<std::size_t>(text.Size()));
        DeleteFileA(WinePath(unixOut).c_str());
    }
    return result;
}

// A page of a PDF rasterised by pdftoppm in grey at dpi dots per inch.
struct GreyPage {
    int Width = 0;
    int Height = 0;
    String Pixels; // one byte a pixel, rows top down
    int At(int x, int y) const { return static_cast<unsigned char>(Pixels[static_cast<std::size_t>(y * Width + x)]); }
};

inline GreyPage RasterisePage(const String& pdf, int page, int dpi)
{
    GreyPage result;
    String base = "/tmp/xmlt-page-" + std::to_string(GetCurrentProcessId());
    RunHostTool("pdftoppm", "-gray -singlefile -r " + std::to_string(dpi) + " -f " + std::to_string(page) + " -l " +
                                std::to_string(page) + " " + pdf + " " + base);
    String file = WinePath(base + ".pgm");
    if (!FileExists(file))
        return result;
    TMemoryStream data;
    data.LoadFromFile(file);
    DeleteFileA(file.c_str());
    String bytes(static_cast<const char*>(data.Memory()), static_cast<std::size_t>(data.Size()));
    // "P5" width height maxval, each followed by one white-space character
    std::size_t pos = 0;
    auto next = [&]() {
        while (pos < bytes.size() && isspace(static_cast<unsigned char>(bytes[pos])))
            ++pos;
        std::size_t start = pos;
        while (pos < bytes.size() && !isspace(static_cast<unsigned char>(bytes[pos])))
            ++pos;
        return bytes.substr(start, pos - start);
    };
    if (next() != "P5")
        return result;
    int w = std::stoi(next()), h = std::stoi(next());
    next();
    ++pos;
    if (bytes.size() - pos < static_cast<std::size_t>(w) * h)
        return result;
    result.Width = w;
    result.Height = h;
    result.Pixels = bytes.substr(pos, static_cast<std::size_t>(w) * h);
    return result;
}

// The test road's CUPS queue "pdf" made the current printer, with the folder
// its files land in; Printer is null and Missing says why when either is
// not there.
struct PdfQueue {
    TqvbPrinter* Printer = nullptr;
    String Dir;
    String Missing;
};

inline PdfQueue UsePdfPrinter()
{
    PdfQueue queue;
    const char* dir = std::getenv("XMLT_PDF_DIR");
    if (!dir || !*dir) {
        queue.Missing = "XMLT_PDF_DIR is not set: run the tests through tools/test.sh, which starts CUPS";
        return queue;
    }
    queue.Dir = dir;
    TqvbPrinters* list = GetPrinterList();
    int i = list->IndexOf("pdf");
    if (i < 0) {
        queue.Missing = "no queue \"pdf\" among " + list->Printers()->CommaText();
        return queue;
    }
    list->SetPrinterIndex(i);
    queue.Printer = dynamic_cast<TqvbPrinter*>(list->GetCurrentPrinter());
    if (!queue.Printer)
        queue.Missing = "the current printer is not the report library's";
    return queue;
}
