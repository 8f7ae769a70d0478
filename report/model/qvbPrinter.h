#pragma once
// Printers of the report library: an abstract printer, a Windows printer
// driven through the spooler and GDI, a virtual 600-dpi printer with a
// built-in paper table for layout when no printer is installed, the
// process-wide printer list with the current printer, and the canvas that
// draws on a printer. Sizes are millimetres unless stated otherwise.
#include "classlib/core/TypInfo.h"
#include "classlib/graphics/Canvas.h"
#include "classlib/graphics/GraphicsTypes.h"

class TStrings;
class TStringList;
class TList;
class TqvbCustomPrinter;

XMLT_ENUM(TPrinterOrientation, poPortrait, poLandscape)

constexpr int qvbCustomPaper = 256; // a paper of the caller's size
constexpr int qvbDefaultBin = 7;    // the automatic bin

// Draws on a printer; text keeps its point size at the printer's resolution.
class TqvbPrinterCanvas : public TCanvas {
public:
    explicit TqvbPrinterCanvas(TqvbCustomPrinter* printer) : printer_(printer) {}
    TqvbCustomPrinter* Printer() const { return printer_; }

    // Gives the font the printer's vertical resolution.
    void UpdateFont();

protected:
    void Changing() override;

private:
    TqvbCustomPrinter* printer_;
};

class TqvbCustomPrinter : public TObject {
public:
    TqvbCustomPrinter(const String& name, const String& port);
    ~TqvbCustomPrinter() override;

    virtual void LoadCapabilities() = 0;
    virtual void AbortPrinting() = 0;
    // The spooler's job number; 0 or less on failure.
    virtual int StartDocument() = 0;
    virtual void StartNewPage() = 0;
    // Raw documents carry bytes to the printer unchanged: for an export
    // filter that drives a character printer itself (one registers through
    // SetDotMatrixExportFilter). This program registers no such filter.
    virtual void StartRawDocument() = 0;
    virtual void FinishDocument() = 0;
    virtual void FinishPage() = 0;
    virtual void FinishRawDocument() = 0;
    virtual void WriteRawData(const String& data) = 0;
    virtual void SetPageFormat(int paperSize, TPrinterOrientation orientation, Extended width, Extended height) = 0;
    virtual void ApplyPrintSettings(int paperSize, TPrinterOrientation orientation, Extended width, Extended height,
                                    int bin, int duplex, int copies) = 0;
    virtual void ShowPropertiesDialog() = 0;

    // Index of a paper code in PaperList, -1 when absent.
    int PaperIndex(int code) const;
    // The code of a paper name; the custom paper's when the name is absent.
    int PaperNameToCode(const String& name) const;

    int Bin = -1;                 // chosen in the driver's dialog; -1: the caller's
    TStringList* BinList;         // names with their codes as objects
    TqvbPrinterCanvas* Canvas;
    TPrinterOrientation DefaultOrientation = poPortrait;
    int DefaultPaper = 0;
    Extended DefaultPaperHeight = 0, DefaultPaperWidth = 0;
    TPoint Resolution{0, 0};
    String FileName;              // print to this file instead of the printer
    void* Handle = nullptr;       // the spooler's printer handle
    bool CapabilitiesLoaded = false;
    String Name;
    int PaperCode = 0;
    TStringList* PaperList;
    Extended PaperHeight = 0, PaperWidth = 0;
    Extended LeftMargin = 0, TopMargin = 0, RightMargin = 0, BottomMargin = 0;
    TPrinterOrientation Orientation = poPortrait;
    String Port;
    bool Printing = false;
    String Title;
};

class TqvbPrinter : public TqvbCustomPrinter {
public:
    TqvbPrinter(const String& name, const String& port);
    ~TqvbPrinter() override;

    void LoadCapabilities() override;
    void AbortPrinting() override;
    int StartDocument() override;
    void StartNewPage() override;
    void StartRawDocument() override;
    void FinishDocument() override;
    void FinishPage() override;
    void FinishRawDocument() override;
    void WriteRawData(const String& data) override;
    void SetPageFormat(int paperSize, TPrinterOrientation orientation, Extended width, Extended height) override;
    void ApplyPrintSettings(int paperSize, TPrinterOrientation orientation, Extended width, Extended height,
                            int bin, int duplex, int copies) override;
    void ShowPropertiesDialog() override;

    // The driver's settings (DEVMODEA), nil when the driver gave none.
    void* DevMode() const { return devMode_; }
    void* DC() const { return dc_; }

private:
    void OpenPrinterAndGetDevMode();
    void RecreateDC();
    void UpdateDeviceCaps();

    void* devModeHandle_ = nullptr; // HGLOBAL
    void* dc_ = nullptr;            // HDC: information context unless printing
    String driver_;
    void* devMode_ = nullptr;       // locked DEVMODEA
};

class TqvbVirtualPrinter : public TqvbCustomPrinter {
public:
    using TqvbCustomPrinter::TqvbCustomPrinter;

    void LoadCapabilities() override;
    void AbortPrinting() override {}
    int StartDocument() override { return 0; }
    void StartNewPage() override {}
    void StartRawDocument() override {}
    void FinishDocument() override {}
    void FinishPage() override {}
    void FinishRawDocument() override {}
    void WriteRawData(const String&) override {}
    void SetPageFormat(int paperSize, TPrinterOrientation orientation, Extended width, Extended height) override;
    void ApplyPrintSettings(int paperSize, TPrinterOrientation orientation, Extended width, Extended height,
                            int bin, int duplex, int copies) override;
    void ShowPropertiesDialog() override {}
};

class TqvbPrinters : public TObject {
public:
    TqvbPrinters();
    ~TqvbPrinters() override;
    // Finds the printers and makes the default one current; without any, a
    // virtual printer stands in. Called once after construction.
    void Initialize();

    void Clear();
    // Nil for a negative index.
    TqvbCustomPrinter* GetItem(int index) const;
    int Count() const;
    int IndexOf(const String& name) const;
    // -1 stands for the system's default printer; the new current printer
    // loads its capabilities.
    void SetPrinterIndex(int index);
    int PrinterIndex() const { return printerIndex_; }
    TqvbCustomPrinter* GetCurrentPrinter() const { return GetItem(printerIndex_); }
    bool HasPhysicalPrinters() const { return hasPhysicalPrinters_; }
    TStrings* Printers() const;
    static String GetDefaultPrinterName();
    // The system's printers, in its order.
    virtual void FillPrinters();

protected:
    void AddPrinter(TqvbCustomPrinter* printer, bool listed);

private:
    bool hasPhysicalPrinters_ = false;
    TStringList* printers_;
    int printerIndex_ = -1;
    TList* list_;
};

// The paper table: size in millimetres of a Windows paper code.
bool LookupPaperSize(int code, Extended& width, Extended& height);
TqvbPrinters* GetPrinterList();
// Puts another list in place of the process-wide one and hands back the
// old one (not freed): a host with printers of its own, or a test of a
// system without any.
TqvbPrinters* ReplacePrinterList(TqvbPrinters* list);
