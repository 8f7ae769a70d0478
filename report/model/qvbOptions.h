/*
 * Gives each group of settings its own class, with mostly plain public members that are read and
 * written directly. Where a class owns an object, such as a picture, font or frame, the getter
 * returns the owned pointer and the setter copies content into it. TqvbReportOptions and
 * TqvbStyles keep a link to a report they do not own, which may be null. They use it to report a
 * wrong password and to reach the text objects that carry a style.
 */
#pragma once
// The report's settings for preparation, preview, printing and its own
// description, and its collection of named styles that text objects use.
#include "classlib/core/Component.h"
#include "classlib/core/DateTime.h"
#include "report/model/qvbView.h"

class TStrings;
class TStringList;
class TPicture;
class TqvbReport;
class TqvbXMLItem;

// The order of the values counts: the default of Buttons is given as a bit mask, so a button
// inserted near the front of its list would change which ones are on.
XMLT_ENUM(TqvbSilentMode, simMessageBoxes, simSilent, simReThrow)
XMLT_ENUM(TqvbPreviewButton, pbPrint, pbLoad, pbSave, pbExport, pbZoom, pbFind, pbOutline, pbPageSetup, pbTools,
          pbEdit, pbNavigator, pbExportQuick, pbNoClose, pbNoFullScreen, pbNoEmail)
XMLT_SET(TqvbPreviewButtons, TqvbPreviewButton)
XMLT_ENUM(TqvbZoomMode, zmDefault, zmWholePage, zmPageWidth, zmManyPages)
XMLT_ENUM(TqvbPrintMode, pmDefault, pmSplit, pmJoin, pmScale)
XMLT_ENUM(TqvbPrintPages, ppAll, ppOdd, ppEven)

class TqvbEngineOptions : public TPersistent {
    XMLT_CLASS(TqvbEngineOptions, TPersistent)

    TqvbEngineOptions();
    void Clear();
    void Assign(TPersistent* source) override;

    // These initialisers, the Default values in Publish and the values in Clear describe the same
    // starting state and must agree.
    bool ConvertNulls = true;
    bool DestroyForms = true;
    bool DoublePass = false;
    int MaxMemSize = 10;
    bool PrintIfEmpty = true;
    bool ThreadSafeMode = false;
    TqvbSilentMode NewSilentMode = simMessageBoxes;
    String TempDir;
    bool UseFileCache = false;
    bool SearchGlobalDataSets = true;

    // False for simReThrow as well as for simMessageBoxes, so it cannot tell those two apart.
    bool SilentMode() const { return NewSilentMode == simSilent; }
    // Overwrites simReThrow whichever value is passed; set NewSilentMode directly to keep or
    // choose that mode.
    void SetSilentMode(bool value) { NewSilentMode = value ? simSilent : simMessageBoxes; }

    XMLT_PUBLISHED;
};

class TqvbPreviewOptions : public TPersistent {
    XMLT_CLASS(TqvbPreviewOptions, TPersistent)

    TqvbPreviewOptions();
    void Clear();
    void Assign(TPersistent* source) override;

    bool AllowEdit = true;
    // 4095 is twelve one-bits. With one bit a button in the order of the enum, pbPrint to
    // pbExportQuick are on and the three pbNo values are off.
    TqvbPreviewButtons Buttons = TqvbPreviewButtons::FromMask(4095);
    bool DoubleBuffered = true;
    bool Maximized = true;
    bool MDIChild = false;
    bool Modal = true;
    bool OutlineExpand = true;
    bool OutlineVisible = false;
    int OutlineWidth = 120;
    int PagesInCache = 50;
    bool ShowCaptions = false;
    bool ThumbnailVisible = false;
    Extended Zoom = 1.0;
    TqvbZoomMode ZoomMode = zmDefault;
    bool PictureCacheInFile = false;
    bool RightToLeftPreview = false;

    XMLT_PUBLISHED;
};

class TqvbPrintOptions : public TPersistent {
    XMLT_CLASS(TqvbPrintOptions, TPersistent)

    TqvbPrintOptions();
    void Clear();
    void Assign(TPersistent* source) override;

    int Copies = 1;
    bool Collate = true;
    String PageNumbers;
    // Never empty after construction: Clear fills in the resource text for the default printer.
    String Printer;
    TqvbPrintMode PrintMode = pmDefault;
    int PrintOnSheet = 0;
    TqvbPrintPages PrintPages = ppAll;
    bool Reverse = false;
    bool ShowDialog = true;

    // Decides whether Publish treats Printer as a value worth storing.
    bool IsPrinterStored() const;

    XMLT_PUBLISHED;
};

class TqvbReportOptions : public TPersistent {
    XMLT_CLASS(TqvbReportOptions, TPersistent)

    explicit TqvbReportOptions(TqvbReport* report = nullptr);
    ~TqvbReportOptions() override;
    void Clear();
    void Assign(TPersistent* source) override;

    String Author;
    bool Compressed = false;
    String ConnectionName;
    // Must stay declared before LastChange: members are initialised in this order, and the
    // constructor sets LastChange from CreateDate.
    TDateTime CreateDate;
    TStrings* Description() const;
    void SetDescription(TStrings* value);
    String InitString;
    String Name;
    TDateTime LastChange;
    String Password;
    TPicture* Picture() const { return picture_; }
    void SetPicture(TPicture* value);
    TqvbReport* Report() const { return report_; }
    String VersionBuild, VersionMajor, VersionMinor, VersionRelease;
    // The password last entered correctly or saved.
    String AcceptedPassword;

    // True when the password is empty, already accepted, or typed right in
    // the password form.
    bool CheckPassword();

    XMLT_PUBLISHED;

private:
    TStringList* description_;
    TPicture* picture_;
    // Not owned. When null, CheckPassword still works but a failure shows only in its result.
    TqvbReport* report_;
};

class TqvbStyles;

// One named style: a colour, a font and a frame. The font and frame are made with the item and
// freed with it.
class TqvbStyleItem : public TCollectionItem {
    XMLT_CLASS(TqvbStyleItem, TCollectionItem)

    explicit TqvbStyleItem(TCollection* collection);
    ~TqvbStyleItem() override;

    const String& Name() const { return name_; }
    // Another item of that name (locale, ignoring case) raises "Duplicate name".
    void SetName(const String& value);
    TColor Color() const { return color_; }
    // Plain assignment; memos that use the style see the change once TqvbStyles::Apply has run.
    void SetColor(TColor value) { color_ = value; }
    TFont* Font() const { return font_; }
    void SetFont(TFont* value);
    TqvbFrame* Frame() const { return frame_; }
    void SetFrame(TqvbFrame* value) { frame_->Assign(value); }

    void Assign(TPersistent* source) override;

    XMLT_PUBLISHED;

protected:
    String GetDisplayName() const override { return name_; }

private:
    String name_;
    TColor color_ = clNone;
    TFont* font_;
    TqvbFrame* frame_;
};

// The styles of one report, looked up by name. The collection also has a name of its own, which is
// saved with it but plays no part in the lookup.
class TqvbStyles : public TCollection {
    XMLT_CLASS(TqvbStyles, TCollection)

    explicit TqvbStyles(TqvbReport* report = nullptr);

    const String& Name() const { return name_; }
    void SetName(const String& value) { name_ = value; }
    TqvbReport* Report() const { return report_; }

    // The new item has no name yet, and the duplicate check runs only when SetName is called on
    // it.
    TqvbStyleItem* Add() { return static_cast<TqvbStyleItem*>(TCollection::Add()); }
    TqvbStyleItem* Items(int index) const { return static_cast<TqvbStyleItem*>(TCollection::Items(index)); }
    TqvbStyleItem* Find(const String& name) const;
    void GetList(TStrings* list) const;
    // Sets every text object's style again; unknown style names are dropped.
    void Apply();
    void LoadFromFile(const String& fileName);
    void SaveToFile(const String& fileName);
    void LoadFromStream(TStream* stream);
    void SaveToStream(TStream* stream);
    void LoadFromXMLItem(TqvbXMLItem* item);
    void SaveToXMLItem(TqvbXMLItem* item);

private:
    String name_;
    // Null is allowed: the styles can still be edited, but Apply then has no objects to update.
    TqvbReport* report_;
};
