#pragma once
// What the report asks of its engine and of its prepared pages. The
// implementations belong to the generation and preview library, which
// installs its factories here; a report without them prepares nothing.
#include <functional>
#include <vector>
#include "classlib/core/DateTime.h"
#include "classlib/core/Persistent.h"
#include "classlib/core/Variant.h"

class TqvbReport;
class TqvbComponent;
class TqvbCustomPreviewPages;

class TqvbCustomEngine : public TPersistent {
    XMLT_CLASS(TqvbCustomEngine, TPersistent)

    explicit TqvbCustomEngine(TqvbReport* report) : Report(report) {}

    int CurColumn = 0, CurVColumn = 0;
    int CurLine = 0, CurLineThrough = 0;
    Extended CurX = 0, CurY = 0;
    bool FinalPass = true;
    // Objects told of engine events (HandleEngineNotify).
    std::vector<TqvbComponent*> NotifyList;
    Extended PageHeight = 0, PageWidth = 0;
    TqvbCustomPreviewPages* PreviewPages = nullptr;
    TqvbReport* Report;
    bool Running = false;
    TDateTime StartDate = 0, StartTime = 0;
    int TotalPages = 0;
    bool SecondScriptCall = false;

    // Lays the report out onto the prepared pages; false when stopped or
    // nothing was built.
    virtual bool Run() = 0;
    virtual void StopReport() = 0;
    virtual Variant CalcAggregate(const String& name, const String& expression, TqvbComponent* band, int flags) = 0;
    // An expression the engine answers itself (an aggregate call) while it
    // runs; false leaves it to the report's script.
    virtual bool CalcExpression(const String&, Variant&) { return false; }
};

// The bookmarks of the prepared pages, which scripts reach as "Outline".
class TqvbCustomOutline : public TPersistent {
    XMLT_CLASS(TqvbCustomOutline, TPersistent)

    explicit TqvbCustomOutline(TqvbCustomPreviewPages* pages) : PreviewPages(pages) {}
    TqvbCustomPreviewPages* PreviewPages;
    // A bookmark under the current one, at Top of the current output page;
    // it becomes the current one.
    virtual void AddItem(const String& text, int top) = 0;
    virtual void LevelRoot() = 0;
    virtual void LevelUp() = 0;
};

class TqvbCustomPreviewPages : public TObject {
public:
    explicit TqvbCustomPreviewPages(TqvbReport* report) : Report(report) {}

    TqvbCustomEngine* Engine = nullptr;
    TqvbReport* Report;
    int OutputPageIndex = -1;
    int CurPreviewPage = 0;
    int FirstPage = 0;

    virtual void Clear() = 0;
    virtual int Count() const = 0;
    virtual int GetLogicalPageNumber() = 0;
    virtual int GetLogicalPageTotal() = 0;
    // Keeps a picture once for the prepared pages; answers its index.
    virtual int AddPicture(TObject* picture) = 0;
    virtual TqvbCustomOutline* GetOutline() { return nullptr; }
};

using TqvbEngineFactory = std::function<TqvbCustomEngine*(TqvbReport*)>;
using TqvbPreviewPagesFactory = std::function<TqvbCustomPreviewPages*(TqvbReport*)>;

// Installed by the generation library (or a test); reports created later
// get an engine and prepared pages from them.
void SetReportEngineFactories(const TqvbEngineFactory& engine, const TqvbPreviewPagesFactory& pages);
TqvbCustomEngine* CreateReportEngine(TqvbReport* report);
TqvbCustomPreviewPages* CreateReportPreviewPages(TqvbReport* report);
