/*
 * Drives the printers a report can print on, either a Windows printer through its device context
 * and spooler handle or a virtual one with fixed values when Windows lists none. TqvbPrinters owns
 * the printer objects and loads a printer's capabilities when it is selected. From then on a
 * Windows printer keeps a DEVMODE block, and page format calls edit that block, renew or reset the
 * context from it and read the paper size and margins back. A print runs StartDocument, then
 * StartNewPage and FinishPage for each page, then FinishDocument or AbortPrinting.
 */
#include "report/model/qvbPrinter.h"

#include <cmath>
#include <vector>
#include <xmmintrin.h>
#include "classlib/controls/Forms.h"
#include "classlib/core/Exceptions.h"
#include "classlib/core/Format.h"
#include "classlib/core/Lists.h"
#include "classlib/core/StringList.h"
#include "classlib/core/Units.h"
#include "classlib/core/WinApi.h"
#include <winspool.h>
#undef AddPrinter
#include "report/model/qvbRes.h"

namespace {

// Windows paper codes with their size in tenths of a millimetre.
struct PaperSize {
    int code;
    int width;
    int height;
};

// Sizes are given unrotated, as in {9, 2100, 2970} for 210 by 297 mm; callers swap them for
// landscape. Codes 48 and 49 have no entry, so a lookup of them fails.
const PaperSize paperTable[] = {
    {1, 2159, 2794},  {2, 2159, 2794},  {3, 2794, 4318},  {4, 4318, 2794},  {5, 2159, 3556},  {6, 1397, 2159},
    {7, 1842, 2667},  {8, 2970, 4200},  {9, 2100, 2970},  {10, 2100, 2970}, {11, 1480, 2100}, {12, 2500, 3540},
    {13, 1820, 2570}, {14, 2159, 3302}, {15, 2150, 2750}, {16, 2540, 3556}, {17, 2794, 4318}, {18, 2159, 2794},
    {19, 984, 2254},  {20, 1048, 2413}, {21, 1143, 2635}, {22, 1207, 2794}, {23, 1270, 2921}, {24, 4318, 5588},
    {25, 5588, 8636}, {26, 8636, 11176}, {27, 1100, 2200}, {28, 1620, 2290}, {29, 3240, 4580}, {30, 2290, 3240},
    {31, 1140, 1620}, {32, 1140, 2290}, {33, 2500, 3530}, {34, 1760, 2500}, {35, 1760, 1250}, {36, 1100, 2300},
    {37, 984, 1905},  {38, 920, 1651},  {39, 3778, 2794}, {40, 2159, 3048}, {41, 2159, 3302}, {42, 2500, 3530},
    {43, 1000, 1480}, {44, 2286, 2794}, {45, 2540, 2794}, {46, 3810, 2794}, {47, 2200, 2200}, {50, 2355, 3048},
    {51, 2355, 3810}, {52, 2969, 4572}, {53, 2354, 3223}, {54, 2101, 2794}, {55, 2100, 2970}, {56, 2355, 3048},
    {57, 2270, 3560}, {58, 3050, 4870}, {59, 2159, 3223}, {60, 2100, 3300}, {61, 1480, 2100}, {62, 1820, 2570},
    {63, 3220, 4450}, {64, 1740, 2350}, {65, 2010, 2760}, {66, 4200, 5940}, {67, 2970, 4200}, {68, 3220, 4450},
};

// Packs a paper or bin code into the object slot of a string list, so that name and code stay
// together. The result is a number in pointer form and must never be dereferenced or freed;
// ObjectCode turns it back.
TObject* CodeObject(int code)
{
    return reinterpret_cast<TObject*>(static_cast<NativeInt>(code));
}

int ObjectCode(TObject* obj)
{
    return static_cast<int>(reinterpret_cast<NativeInt>(obj));
}

HDC DCOf(void* dc)
{
    return static_cast<HDC>(dc);
}

DEVMODEA* DevModeOf(void* dm)
{
    return static_cast<DEVMODEA*>(dm);
}

// Device units to whole millimetres.
Extended ToMillimetres(int units, int dpi)
{
    // For example, 4960 units at 600 dpi are 8.267 inches or 209.97 mm, which gives 210. The dpi
    // must not be 0; UpdateDeviceCaps checks that first.
    return std::nearbyint(units / static_cast<double>(dpi) * 25.4);
}

// Made on first use by GetPrinterList, exchanged by ReplacePrinterList and freed by
// FinalizePrinter.
TqvbPrinters* printerList = nullptr;

// Masks every floating-point exception of both units (x87 and SSE) for
// its lifetime; on leaving it drops the flags raised meanwhile and puts the
// former control words back. (The C library's environment calls here keep
// only the x87 unit's.)
class TFloatMaskScope {
public:
    // Both control words are saved before either is changed, so the destructor can restore exactly
    // what was there.
    TFloatMaskScope() : x87_(X87ControlWord()), sse_(_mm_getcsr())
    {
        SetX87ControlWord(static_cast<unsigned short>(x87_ | x87Masks));
        _mm_setcsr(sse_ | sseMasks);
    }
    ~TFloatMaskScope()
    {
        // Clears the x87 flags before the old word returns. A flag left raised would fire as an
        // exception at a later floating-point instruction once its mask is off again.
        __asm__ __volatile__("fnclex");
        SetX87ControlWord(x87_);
        _mm_setcsr(sse_);
    }
    TFloatMaskScope(const TFloatMaskScope&) = delete;
    TFloatMaskScope& operator=(const TFloatMaskScope&) = delete;

private:
    static constexpr unsigned short x87Masks = 0x3F; // the six exception masks
    static constexpr unsigned sseMasks = 0x1F80;     // the same, bits 7 to 12
    static unsigned short X87ControlWord()
    {
        unsigned short word = 0;
        __asm__ __volatile__("fnstcw %0" : "=m"(word));
        return word;
    }
    static void SetX87ControlWord(unsigned short word) { __asm__ __volatile__("fldcw %0" : : "m"(word)); }

    unsigned short x87_;
    unsigned sse_;
};

} // namespace

// Gives the unrotated size in millimetres. For an unknown code it returns false and leaves width
// and height as they were.
bool LookupPaperSize(int code, Extended& width, Extended& height)
{
    for (const PaperSize& p : paperTable)
        if (p.code == code) {
            width = p.width / 10.0;
            height = p.height / 10.0;
            return true;
        }
    return false;
}

// --- canvas -----------------------------------------------------------------

void TqvbPrinterCanvas::UpdateFont()
{
    // A 10-point font is about 13 pixels high at 96 dpi but about 83 at 600, so a font still set
    // for the screen would print far too small. A resolution of 0 or less leaves the font alone.
    int dpi = printer_->Resolution.Y;
    if (dpi > 0 && Font()->PixelsPerInch() != dpi)
        Font()->SetPixelsPerInch(dpi); // keeps the size in points
}

// Adjusts the font before the base class goes on, so a font assigned since the last drawing also
// gets the printer's resolution.
void TqvbPrinterCanvas::Changing()
{
    UpdateFont();
    TCanvas::Changing();
}

// --- common printer ---------------------------------------------------------

TqvbCustomPrinter::TqvbCustomPrinter(const String& name, const String& port)
    : BinList(new TStringList), Canvas(nullptr), Name(name), PaperList(new TStringList), Port(port)
{
    // These entries must stay at index 0 of their lists. PaperNameToCode falls back on the first
    // paper, and the Windows printer skips these two codes when it adds the driver's own.
    BinList->AddObject(GetText("prDefault"), CodeObject(qvbDefaultBin));
    PaperList->AddObject(GetText("prCustom"), CodeObject(qvbCustomPaper));
    Canvas = new TqvbPrinterCanvas(this);
}

TqvbCustomPrinter::~TqvbCustomPrinter()
{
    delete Canvas;
    delete PaperList;
    delete BinList;
}

// Position of the first entry with that code, or -1 if the printer does not offer the paper.
int TqvbCustomPrinter::PaperIndex(int code) const
{
    for (int i = 0; i < PaperList->Count(); ++i)
        if (ObjectCode(PaperList->Objects(i)) == code)
            return i;
    return -1;
}

// An unknown name is treated as custom paper, the entry at index 0.
int TqvbCustomPrinter::PaperNameToCode(const String& name) const
{
    int i = PaperList->IndexOf(name);
    return ObjectCode(PaperList->Objects(i < 0 ? 0 : i));
}

// --- virtual printer --------------------------------------------------------

void TqvbVirtualPrinter::LoadCapabilities()
{
    if (CapabilitiesLoaded)
        return;
    // Fixed values stand in for a driver: 600 dpi and paper code 9, which the table gives as 210
    // by 297 mm.
    Resolution = TPoint{600, 600};
    DefaultPaper = 9;
    DefaultOrientation = poPortrait;
    DefaultPaperWidth = 210;
    DefaultPaperHeight = 297;
    // The papers carry a code but an empty name, so look them up with PaperIndex.
    for (const PaperSize& p : paperTable)
        PaperList->AddObject(String(), CodeObject(p.code));
    Bin = -1;
    CapabilitiesLoaded = true;
}

void TqvbVirtualPrinter::SetPageFormat(int paperSize, TPrinterOrientation orientation, Extended width,
                                       Extended height)
{
    Extended w, h;
    // A known code overrides the width and height passed in: code 9 in landscape becomes 297 by
    // 210. An unknown code turns into custom paper and keeps the caller's size, which is taken as
    // already rotated.
    if (paperSize != qvbCustomPaper && LookupPaperSize(paperSize, w, h)) {
        width = orientation == poLandscape ? h : w;
        height = orientation == poLandscape ? w : h;
    } else {
        paperSize = qvbCustomPaper;
    }
    Orientation = orientation;
    PaperCode = paperSize;
    PaperWidth = width;
    PaperHeight = height;
    LeftMargin = TopMargin = RightMargin = BottomMargin = 5;
}

// Duplex and copies have no meaning without a device and are ignored.
void TqvbVirtualPrinter::ApplyPrintSettings(int paperSize, TPrinterOrientation orientation, Extended width,
                                            Extended height, int bin, int, int)
{
    SetPageFormat(paperSize, orientation, width, height);
    Bin = bin;
}

// --- Windows printer --------------------------------------------------------

TqvbPrinter::TqvbPrinter(const String& name, const String& port) : TqvbCustomPrinter(name, port) {}

// The canvas lets go of the context before it is deleted; the base destructor frees the canvas
// itself afterwards.
TqvbPrinter::~TqvbPrinter()
{
    Canvas->SetHandle(nullptr);
    if (dc_)
        DeleteDC(DCOf(dc_));
    if (Handle)
        ClosePrinter(static_cast<HANDLE>(Handle));
    if (devModeHandle_) {
        GlobalUnlock(static_cast<HGLOBAL>(devModeHandle_));
        GlobalFree(static_cast<HGLOBAL>(devModeHandle_));
    }
}

// Builds a new context from the current DEVMODE, so changes to that block take effect here. The
// canvas is detached before the old context is deleted and must not draw on it in between.
void TqvbPrinter::RecreateDC()
{
    Canvas->SetHandle(nullptr);
    if (dc_)
        DeleteDC(DCOf(dc_));
    dc_ = nullptr;
    const DEVMODEA* dm = DevModeOf(devMode_);
    // Only a running print gets a context that can be drawn on; otherwise an information context
    // is enough for measuring. Printing must therefore be set before the call.
    dc_ = Printing ? CreateDCA(nullptr, Name.c_str(), nullptr, dm) : CreateICA(nullptr, Name.c_str(), nullptr, dm);
    Canvas->SetHandle(DCOf(dc_));
    Canvas->Refresh();
    Canvas->UpdateFont();
}

// Sets devMode_ only when every step worked. Otherwise it stays null, which the other methods take
// as a printer that cannot be set up.
void TqvbPrinter::OpenPrinterAndGetDevMode()
{
    HANDLE printer = nullptr;
    if (!OpenPrinterA(const_cast<char*>(Name.c_str()), &printer, nullptr))
        return;
    Handle = printer;
    // Asks for the size first: a driver may append private data, so the block can be larger than
    // DEVMODEA itself.
    LONG size = DocumentPropertiesA(nullptr, printer, const_cast<char*>(Name.c_str()), nullptr, nullptr, 0);
    if (size < 1)
        return;
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, static_cast<SIZE_T>(size));
    if (!block)
        return;
    void* dm = GlobalLock(block);
    if (DocumentPropertiesA(nullptr, printer, const_cast<char*>(Name.c_str()), DevModeOf(dm), nullptr,
                            DM_OUT_BUFFER) < 0) {
        GlobalUnlock(block);
        GlobalFree(block);
        return;
    }
    // The block stays locked for the printer's whole life because devMode_ points into it; the
    // destructor unlocks and frees it.
    devModeHandle_ = block;
    devMode_ = dm;
}

void TqvbPrinter::UpdateDeviceCaps()
{
    HDC dc = DCOf(dc_);
    // The resolution comes first since every conversion below divides by it; a value of 0 raises
    // here instead.
    Resolution = TPoint{GetDeviceCaps(dc, LOGPIXELSX), GetDeviceCaps(dc, LOGPIXELSY)};
    if (Resolution.X == 0 || Resolution.Y == 0)
        throw Exception("Printer selected is not valid");
    PaperHeight = ToMillimetres(GetDeviceCaps(dc, PHYSICALHEIGHT), Resolution.Y);
    PaperWidth = ToMillimetres(GetDeviceCaps(dc, PHYSICALWIDTH), Resolution.X);
    LeftMargin = ToMillimetres(GetDeviceCaps(dc, PHYSICALOFFSETX), Resolution.X);
    TopMargin = ToMillimetres(GetDeviceCaps(dc, PHYSICALOFFSETY), Resolution.Y);
    // What remains of the paper after the printable width and the left margin. With 210 mm of
    // paper, 202 printable and 4 on the left, the right margin is 4. Each part is rounded to whole
    // millimetres on its own.
    RightMargin = PaperWidth - ToMillimetres(GetDeviceCaps(dc, HORZRES), Resolution.X) - LeftMargin;
    BottomMargin = PaperHeight - ToMillimetres(GetDeviceCaps(dc, VERTRES), Resolution.Y) - TopMargin;
}

void TqvbPrinter::LoadCapabilities()
{
    if (CapabilitiesLoaded)
        return;
    OpenPrinterAndGetDevMode();
    // CapabilitiesLoaded stays false here, so selecting the printer again repeats the attempt.
    if (!devMode_)
        return;
    // UpdateDeviceCaps reads from the context, so that has to exist first; the default paper size
    // below is then taken from what it read.
    RecreateDC();
    UpdateDeviceCaps();
    DEVMODEA* dm = DevModeOf(devMode_);
    DefaultPaper = PaperCode = dm->dmPaperSize;
    DefaultPaperWidth = PaperWidth;
    DefaultPaperHeight = PaperHeight;
    DefaultOrientation = Orientation = dm->dmOrientation == DMORIENT_PORTRAIT ? poPortrait : poLandscape;

    // The buffers take as many entries as the driver reports it has.
    const char* name = Name.c_str();
    const char* port = Port.c_str();
    int papers = DeviceCapabilitiesA(name, port, DC_PAPERS, nullptr, dm);
    int paperNames = DeviceCapabilitiesA(name, port, DC_PAPERNAMES, nullptr, dm);
    if (papers > 0 && paperNames > 0) {
        std::vector<WORD> codes(static_cast<std::size_t>(papers));
        // Each name has a field of 64 characters and fills it without a closing zero when it is
        // that long, so the length is found with strnlen. Name number 2 starts at 128.
        std::vector<char> names(static_cast<std::size_t>(paperNames) * 64 + 1, '\0');
        DeviceCapabilitiesA(name, port, DC_PAPERS, reinterpret_cast<char*>(codes.data()), dm);
        DeviceCapabilitiesA(name, port, DC_PAPERNAMES, names.data(), dm);
        // Codes and names come from separate calls, so only as many pairs are used as both
        // deliver.
        for (int i = 0; i < std::min(papers, paperNames); ++i)
            if (codes[i] != qvbCustomPaper)
                PaperList->AddObject(String(&names[i * 64], strnlen(&names[i * 64], 64)), CodeObject(codes[i]));
    }
    int bins = DeviceCapabilitiesA(name, port, DC_BINS, nullptr, dm);
    int binNames = DeviceCapabilitiesA(name, port, DC_BINNAMES, nullptr, dm);
    if (bins > 0 && binNames > 0) {
        std::vector<WORD> codes(static_cast<std::size_t>(bins));
        // Bin names work like the paper names, but in fields of 24 characters.
        std::vector<char> names(static_cast<std::size_t>(binNames) * 24 + 1, '\0');
        DeviceCapabilitiesA(name, port, DC_BINS, reinterpret_cast<char*>(codes.data()), dm);
        DeviceCapabilitiesA(name, port, DC_BINNAMES, names.data(), dm);
        for (int i = 0; i < std::min(bins, binNames); ++i)
            if (codes[i] != qvbDefaultBin)
                BinList->AddObject(String(&names[i * 24], strnlen(&names[i * 24], 24)), CodeObject(codes[i]));
    }
    // -1 means no bin was picked in the properties dialog, so ApplyPrintSettings uses the bin
    // passed to it.
    Bin = -1;
    CapabilitiesLoaded = true;
}

void TqvbPrinter::SetPageFormat(int paperSize, TPrinterOrientation orientation, Extended width, Extended height)
{
    if (paperSize == qvbCustomPaper) {
        // Sets up paper 9 first to get a valid context, resolution and margins, then puts the
        // custom size over it. The margins are therefore those of paper 9, and the inner call's
        // PaperCode is replaced below.
        SetPageFormat(9, orientation, 0, 0);
        PaperHeight = height;
        PaperWidth = width;
    } else if (DEVMODEA* dm = DevModeOf(devMode_)) {
        // Assigned and not added: just these two fields count as set for the new context, where
        // ApplyPrintSettings adds to the flags already there.
        dm->dmFields = DM_ORIENTATION | DM_PAPERSIZE;
        dm->dmPaperSize = static_cast<short>(paperSize);
        dm->dmOrientation = orientation == poPortrait ? DMORIENT_PORTRAIT : DMORIENT_LANDSCAPE;
        RecreateDC();
        UpdateDeviceCaps();
    }
    PaperCode = paperSize;
    Orientation = orientation;
}

// Puts the settings of a page into the DEVMODE and resets the existing context with it, so a
// running document goes on. Windows does not accept a reset between StartPage and EndPage, so call
// this before StartNewPage.
void TqvbPrinter::ApplyPrintSettings(int paperSize, TPrinterOrientation orientation, Extended width,
                                     Extended height, int bin, int duplex, int copies)
{
    DEVMODEA* dm = DevModeOf(devMode_);
    if (!dm)
        return;
    dm->dmFields |= DM_ORIENTATION | DM_PAPERSIZE | DM_COPIES | DM_DEFAULTSOURCE;
    if (duplex != 1)
        dm->dmFields |= DM_DUPLEX;
    if (paperSize == qvbCustomPaper) {
        dm->dmFields |= DM_PAPERLENGTH | DM_PAPERWIDTH;
        // The driver wants the size in tenths of a millimetre and unrotated. A landscape page 297
        // wide and 210 high gives a length of 2970 and a width of 2100.
        bool portrait = orientation == poPortrait;
        dm->dmPaperLength = static_cast<short>(std::nearbyint((portrait ? height : width) * 10));
        dm->dmPaperWidth = static_cast<short>(std::nearbyint((portrait ? width : height) * 10));
    } else {
        dm->dmPaperLength = 0;
        dm->dmPaperWidth = 0;
    }
    dm->dmPaperSize = static_cast<short>(paperSize);
    dm->dmOrientation = orientation == poPortrait ? DMORIENT_PORTRAIT : DMORIENT_LANDSCAPE;
    dm->dmCopies = static_cast<short>(copies);
    // A bin chosen in the properties dialog wins over the one passed in.
    dm->dmDefaultSource = static_cast<short>(Bin != -1 ? Bin : bin);
    // 1 leaves the driver's own duplex setting, 4 forces single-sided, and other values go through
    // as Windows duplex codes.
    if (duplex == 4)
        dm->dmDuplex = DMDUP_SIMPLEX;
    else if (duplex != 1)
        dm->dmDuplex = static_cast<short>(duplex);
    if (dc_) {
        HDC dc = ResetDCA(DCOf(dc_), dm);
        if (dc)
            dc = ResetDCA(dc, dm);
        // A failed reset returns null; dc_ then keeps the handle it had.
        if (dc)
            dc_ = dc;
    }
    Canvas->SetHandle(DCOf(dc_));
    Canvas->Refresh();
    // The reset may have changed paper and printable area, so size and margins are read again.
    UpdateDeviceCaps();
    PaperCode = paperSize;
    Orientation = orientation;
}

// Returns what StartDocA returns: a job number above 0, or 0 or less on failure.
int TqvbPrinter::StartDocument()
{
    // Set before RecreateDC, which would otherwise make an information context that cannot print.
    Printing = true;
    DOCINFOA info = {};
    info.cbSize = sizeof(info);
    info.lpszDocName = Title.c_str();
    // A null output sends the job to the printer's port, a file name sends it to that file.
    info.lpszOutput = FileName.empty() ? nullptr : FileName.c_str();
    RecreateDC();
    return StartDocA(DCOf(dc_), &info);
}

void TqvbPrinter::StartNewPage()
{
    StartPage(DCOf(dc_));
    // Makes the canvas select its pen, brush and font again for the new page.
    Canvas->Refresh();
}

void TqvbPrinter::FinishPage()
{
    EndPage(DCOf(dc_));
}

void TqvbPrinter::FinishDocument()
{
    {
        // Some drivers compute in floating point while they close a
        // document and leave the control word as they set it: EndDoc runs
        // with every floating-point exception masked, and the program's
        // own control word (the class library's default unless a caller
        // set another) is put back afterwards.
        TFloatMaskScope masked;
        EndDoc(DCOf(dc_));
    }
    // Cleared before RecreateDC so that the printer goes back to an information context; the bin
    // picked for this print is forgotten too.
    Printing = false;
    RecreateDC();
    Bin = -1;
}

// Discards the job, then uses FinishDocument to bring the printer back to its idle state.
void TqvbPrinter::AbortPrinting()
{
    AbortDoc(DCOf(dc_));
    FinishDocument();
}

// Sends data to the spooler through Handle, past the device context, so the bytes must be in the
// printer's own language. Everything written until FinishRawDocument forms one page of one
// document.
void TqvbPrinter::StartRawDocument()
{
    RecreateDC();
    DOC_INFO_1A info = {};
    info.pDocName = const_cast<char*>(Title.c_str());
    info.pDatatype = const_cast<char*>("RAW");
    StartDocPrinterA(static_cast<HANDLE>(Handle), 1, reinterpret_cast<LPBYTE>(&info));
    StartPagePrinter(static_cast<HANDLE>(Handle));
}

void TqvbPrinter::WriteRawData(const String& data)
{
    DWORD written = 0;
    // Sends the counted length, so zero bytes inside the data go out as well.
    WritePrinter(static_cast<HANDLE>(Handle), const_cast<char*>(data.data()), static_cast<DWORD>(data.size()),
                 &written);
}

void TqvbPrinter::FinishRawDocument()
{
    EndPagePrinter(static_cast<HANDLE>(Handle));
    EndDocPrinter(static_cast<HANDLE>(Handle));
}

void TqvbPrinter::ShowPropertiesDialog()
{
    if (!devMode_)
        return;
    HWND owner = GetActiveWindow();
    DEVMODEA* dm = DevModeOf(devMode_);
    // The same block is input and output, so the dialog starts from the current settings and
    // changes them in place.
    if (DocumentPropertiesA(owner, static_cast<HANDLE>(Handle), const_cast<char*>(Name.c_str()), dm, dm,
                            DM_IN_BUFFER | DM_IN_PROMPT | DM_OUT_BUFFER) > 0) {
        Bin = dm->dmDefaultSource;
        RecreateDC();
    }
}

// --- printer list -----------------------------------------------------------

TqvbPrinters::TqvbPrinters() : printers_(new TStringList), list_(new TList) {}

TqvbPrinters::~TqvbPrinters()
{
    Clear();
    delete list_;
    delete printers_;
}

// Selects the default printer, or the first one if no default is found. With no printers at all a
// virtual one is added unlisted, so Count is 1 while Printers stays empty.
void TqvbPrinters::Initialize()
{
    FillPrinters();
    if (list_->Count() > 0) {
        hasPhysicalPrinters_ = true;
        SetPrinterIndex(IndexOf(GetDefaultPrinterName()));
        if (printerIndex_ == -1)
            SetPrinterIndex(0);
    } else {
        AddPrinter(new TqvbVirtualPrinter(GetText("prVirtual"), String()), false);
        hasPhysicalPrinters_ = false;
        SetPrinterIndex(0);
    }
}

// Deletes the printer objects, so every pointer from GetItem becomes invalid.
void TqvbPrinters::Clear()
{
    for (int i = 0; i < list_->Count(); ++i)
        delete static_cast<TqvbCustomPrinter*>(list_->Items(i));
    list_->Clear();
    printers_->Clear();
    printerIndex_ = -1;
}

// Takes ownership of the printer; Clear deletes it.
void TqvbPrinters::AddPrinter(TqvbCustomPrinter* printer, bool listed)
{
    list_->Add(printer);
    if (listed)
        printers_->Add(printer->Name);
}

// -1, the index for no printer, gives null rather than an error.
TqvbCustomPrinter* TqvbPrinters::GetItem(int index) const
{
    if (index < 0)
        return nullptr;
    return static_cast<TqvbCustomPrinter*>(list_->Items(index));
}

int TqvbPrinters::Count() const
{
    return list_->Count();
}

TStrings* TqvbPrinters::Printers() const
{
    return printers_;
}

// Ignores case by the user's locale and returns -1 when no printer has the name.
int TqvbPrinters::IndexOf(const String& name) const
{
    for (int i = 0; i < list_->Count(); ++i) {
        const String& n = GetItem(i)->Name;
        if (CompareStringA(LOCALE_USER_DEFAULT, NORM_IGNORECASE, n.data(), static_cast<int>(n.size()), name.data(),
                           static_cast<int>(name.size())) == CSTR_EQUAL)
            return i;
    }
    return -1;
}

void TqvbPrinters::SetPrinterIndex(int index)
{
    // -1 asks for the default printer. If that is not in the list, the index stays -1 and nothing
    // is loaded.
    if (index == -1)
        index = IndexOf(GetDefaultPrinterName());
    // Checked before it is kept: an index off the list raises the list's
    // error and leaves the current printer as it was, rather than keeping
    // an index that no later call could use.
    if (index < -1 || index >= list_->Count())
        throw EListError(Format(SysConst::SListIndexError, index));
    printerIndex_ = index;
    // Drivers are asked only when a printer is selected, so filling the list opens none of them.
    if (index != -1)
        GetItem(index)->LoadCapabilities();
}

String TqvbPrinters::GetDefaultPrinterName()
{
    char buffer[256] = {};
    GetProfileStringA("windows", "device", "", buffer, 255);
    String device = buffer;
    // The entry has the form name,driver,port: "Laser,winspool,Ne00:" gives "Laser". Without a
    // comma there is no default and the result is empty.
    std::size_t comma = device.find(',');
    return comma == String::npos ? String() : device.substr(0, comma);
}

// Level 4 (names only) of the local and connected printers. Systems
// whose spooler knows no level 4 listed their printers at level 5, one a
// port; no 64-bit system is one of them.
void TqvbPrinters::FillPrinters()
{
    Clear();
    const DWORD flags = PRINTER_ENUM_LOCAL | PRINTER_ENUM_CONNECTIONS;
    DWORD needed = 0, returned = 0;
    // This first call has no buffer and only learns the size needed.
    EnumPrintersA(flags, nullptr, 4, nullptr, 0, &needed, &returned);
    if (needed == 0)
        return;
    std::vector<BYTE> buffer(needed);
    if (!EnumPrintersA(flags, nullptr, 4, buffer.data(), needed, &needed, &returned))
        return;
    // The name pointers lead into the buffer, so it must live until the loop has made the
    // printers.
    const auto* info = reinterpret_cast<const PRINTER_INFO_4A*>(buffer.data());
    for (DWORD i = 0; i < returned; ++i)
        AddPrinter(new TqvbPrinter(info[i].pPrinterName ? info[i].pPrinterName : "", String()), true);
}

TqvbPrinters* GetPrinterList()
{
    if (!printerList) {
        // Stored before Initialize runs, so a call to GetPrinterList made meanwhile gets this list
        // and does not start a second one.
        printerList = new TqvbPrinters;
        printerList->Initialize();
    }
    return printerList;
}

// The caller takes over the old list and has to free it; the new one now belongs to this module.
// After passing null, the next GetPrinterList builds a fresh list.
TqvbPrinters* ReplacePrinterList(TqvbPrinters* list)
{
    TqvbPrinters* old = printerList;
    printerList = list;
    return old;
}

namespace {

void FinalizePrinter()
{
    FreeAndNil(printerList);
}

// Registers the clean-up only; there is nothing to start, since the list is made on first use.
const TUnitRegistration printerUnit("qvbPrinter", urReport + 4, nullptr, &FinalizePrinter);

} // namespace
