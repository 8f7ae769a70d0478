/*
 * Holds the fallback behaviour of the engine, outline and prepared pages, plus the four
 * replaceable factories that supply concrete objects. An operation that a derived class leaves out
 * ends in one shared throw, while stopping, the double-pass flag and script access work on the
 * base itself. Factories are installed in pairs, engine with pages and form with progress, and the
 * create functions look them up at each call. Installing must therefore come before creating: with
 * an empty factory the caller gets nil, not an exception.
 */
#include "report/model/qvbEngineIntf.h"
#include "report/model/qvbPreviewIntf.h"
#include "classlib/core/AbstractError.h"
#include "report/model/qvbReport.h"

namespace {
// The noreturn mark lets the value-returning bodies below consist of this call alone, with no
// dummy result after it.
[[noreturn]] void Abstract() { throw EAbstractError(SAbstractError); }
} // namespace

// These have bodies instead of being pure, so a derived engine may override only the operations it
// needs and still be created. A forgotten one shows up when it is called, not when it is compiled.
void TqvbCustomEngine::FinishPage() { Abstract(); }
void TqvbCustomEngine::NewColumn() { Abstract(); }
void TqvbCustomEngine::NewPage() { Abstract(); }
void TqvbCustomEngine::ShowBand(TqvbBand*) { Abstract(); }
void TqvbCustomEngine::ShowBandOfClass(TClass) { Abstract(); }
Extended TqvbCustomEngine::GetPageHeaderHeight() { Abstract(); }
Extended TqvbCustomEngine::GetPageFooterHeight() { Abstract(); }
Extended TqvbCustomEngine::FreeSpace() { Abstract(); }
Variant TqvbCustomEngine::CalcAggregate(const String&, const String&, TqvbComponent*, int) { Abstract(); }
// False is a normal result of an overriding Run, so a missing override throws instead of passing
// for a stopped report.
bool TqvbCustomEngine::Run() { Abstract(); }

// The report's stop flag calls back here once set; scripts call here first.
void TqvbCustomEngine::StopReport()
{
    // The test ends the mutual calls. A script's call finds the flag clear and enters
    // StopFromScript, which sets it and comes back here; this second call finds it set and
    // returns.
    if (!Report->Terminated())
        Report->StopFromScript();
}

// Read from the report's options at each call, so the engine keeps no copy that could go stale.
bool TqvbCustomEngine::GetDoublePass() const { return Report->EngineOptions()->DoublePass; }

// The record numbers are not published: scripts and texts read them as
// the system variables "Line" and "Line#".
void TqvbCustomEngine::Publish(TPublisher& p)
{
    using E = TqvbCustomEngine;
    // Naming the field as both getter and setter means that a script's assignment changes the
    // engine's state directly, with no check or follow-up step.
    p.Property("CurColumn", &E::CurColumn, &E::CurColumn);
    p.Property("CurVColumn", &E::CurVColumn, &E::CurVColumn);
    p.Property("CurX", &E::CurX, &E::CurX);
    p.Property("CurY", &E::CurY, &E::CurY);
    // Given a getter only, so scripts can read it but not switch the pass mode through the engine.
    p.Property("DoublePass", &E::GetDoublePass);
    p.Property("FinalPass", &E::FinalPass, &E::FinalPass);
    p.Property("PageHeight", &E::PageHeight, &E::PageHeight);
    p.Property("PageWidth", &E::PageWidth, &E::PageWidth);
    p.Property("SecondScriptCall", &E::SecondScriptCall, &E::SecondScriptCall);
    p.Property("StartDate", &E::StartDate, &E::StartDate);
    p.Property("StartTime", &E::StartTime, &E::StartTime);
    p.Property("TotalPages", &E::TotalPages, &E::TotalPages);
}

int TqvbCustomOutline::GetChildCount() const { Abstract(); }
void TqvbCustomOutline::EnterChild(int) { Abstract(); }
void TqvbCustomOutline::ReadItem(int, String&, int&, int&) const { Abstract(); }
void TqvbCustomOutline::ShiftItemsAfter(TqvbXMLItem*, int) { Abstract(); }
TqvbXMLItem* TqvbCustomOutline::GetLastChild() const { Abstract(); }
// Nil also when the pages exist but their Engine has not been set yet, so callers have to test the
// result.
TqvbCustomEngine* TqvbCustomOutline::GetOwnerEngine() const { return PreviewPages ? PreviewPages->Engine : nullptr; }

// Independent of the pure Count: a derived class that implements only Count still throws here, as
// neither forwards to the other.
int TqvbCustomPreviewPages::GetPageCount() const { Abstract(); }
TqvbReportPage* TqvbCustomPreviewPages::LoadPage(int) { Abstract(); }
void TqvbCustomPreviewPages::GetPageExtent(int, int&, int&) { Abstract(); }
void TqvbCustomPreviewPages::StartGeneration() { Abstract(); }
void TqvbCustomPreviewPages::AppendObject(TqvbComponent*) { Abstract(); }
void TqvbCustomPreviewPages::StartOutputPage(TqvbReportPage*) { Abstract(); }
void TqvbCustomPreviewPages::StoreSourcePage(TqvbReportPage*) { Abstract(); }
void TqvbCustomPreviewPages::StoreSourceObject(TqvbComponent*) { Abstract(); }
void TqvbCustomPreviewPages::MarkPassStart() { Abstract(); }
void TqvbCustomPreviewPages::DiscardFirstPass() { Abstract(); }
void TqvbCustomPreviewPages::DetachObjects(int) { Abstract(); }
void TqvbCustomPreviewPages::FinishGeneration() { Abstract(); }
void TqvbCustomPreviewPages::AddLogicalPage() { Abstract(); }
void TqvbCustomPreviewPages::CloseLogicalPageRun() { Abstract(); }
void TqvbCustomPreviewPages::ReattachObjects(Extended, Extended) { Abstract(); }
void TqvbCustomPreviewPages::MoveAnchorsDown(int, int) { Abstract(); }
void TqvbCustomPreviewPages::CachePicture(TqvbPictureView*) { Abstract(); }
bool TqvbCustomPreviewPages::PageHasBand(TqvbBand*) { Abstract(); }
int TqvbCustomPreviewPages::GetObjectCount() { Abstract(); }
int TqvbCustomPreviewPages::GetLastAnchorIndex() { Abstract(); }
Extended TqvbCustomPreviewPages::GetLowestBandBottom() { Abstract(); }
void TqvbCustomPreviewPages::InsertEmptyPage(int) { Abstract(); }
void TqvbCustomPreviewPages::RemovePage(int) { Abstract(); }
void TqvbCustomPreviewPages::ReplacePage(int, TqvbReportPage*) { Abstract(); }
void TqvbCustomPreviewPages::PaintPage(int, TCanvas*, Extended, Extended, Extended, Extended) { Abstract(); }
void TqvbCustomPreviewPages::HitTestObject(int, int, int, TMouseButton, TShiftState, Extended, Extended, Extended, bool,
                                           TCursor&, bool)
{
    Abstract();
}
void TqvbCustomPreviewPages::AppendFrom(TqvbReport*) { Abstract(); }
void TqvbCustomPreviewPages::LoadFromStream(TStream*, bool) { Abstract(); }
void TqvbCustomPreviewPages::SaveToStream(TStream*) { Abstract(); }
// The throw comes whatever raiseIfMissing says; that flag has meaning only in an override.
bool TqvbCustomPreviewPages::LoadFromFile(const String&, bool) { Abstract(); }
void TqvbCustomPreviewPages::SaveToFile(const String&) { Abstract(); }
bool TqvbCustomPreviewPages::Print() { Abstract(); }
bool TqvbCustomPreviewPages::ExportTo(TqvbCustomExportFilter*) { Abstract(); }

namespace {
// A static inside a function is built on first use, so a library may install its factory during
// its own static initialisation, whatever the order of the source files. The returned reference
// serves both for reading and for replacing.
TqvbEngineFactory& EngineFactory()
{
    static TqvbEngineFactory f;
    return f;
}

TqvbPreviewPagesFactory& PagesFactory()
{
    static TqvbPreviewPagesFactory f;
    return f;
}
} // namespace

void SetReportEngineFactories(const TqvbEngineFactory& engine, const TqvbPreviewPagesFactory& pages)
{
    // Both are overwritten together, so changing one means passing the other again. Empty
    // functions uninstall the pair; objects already created are not touched.
    EngineFactory() = engine;
    PagesFactory() = pages;
}

TqvbCustomEngine* CreateReportEngine(TqvbReport* report)
{
    // Calling an empty std::function would throw bad_function_call, hence the test first. The new
    // engine is not remembered here.
    return EngineFactory() ? EngineFactory()(report) : nullptr;
}

TqvbCustomPreviewPages* CreateReportPreviewPages(TqvbReport* report)
{
    return PagesFactory() ? PagesFactory()(report) : nullptr;
}

// Preview factories ---------------------------------------------------------------------------

namespace {
TqvbPreviewFormFactory& FormFactory()
{
    static TqvbPreviewFormFactory f;
    return f;
}

TqvbProgressFactory& ProgressFactory()
{
    static TqvbProgressFactory f;
    return f;
}
} // namespace

void SetReportPreviewFactories(const TqvbPreviewFormFactory& form, const TqvbProgressFactory& progress)
{
    // Separate from the engine pair, so reports can be generated while no preview form or progress
    // display is installed.
    FormFactory() = form;
    ProgressFactory() = progress;
}

TqvbCustomPreviewForm* CreateReportPreviewForm(TComponent* owner)
{
    return FormFactory() ? FormFactory()(owner) : nullptr;
}

TqvbCustomProgress* CreateReportProgress(TComponent* owner)
{
    return ProgressFactory() ? ProgressFactory()(owner) : nullptr;
}
