// Page interaction and editing of the prepared pages: the object under the
// mouse (cursor, status text, hints, hyperlinks) and the page list edits of
// the preview.
#include <cmath>

#include "classlib/core/WinApi.h"
#include <shellapi.h>

#include "classlib/core/StringList.h"
#include "classlib/core/Strings.h"
#include "report/engine/qvbPreview.h"
#include "report/engine/qvbPreviewPages.h"
#include "report/model/qvbBands.h"
#include "report/model/qvbReport.h"
#include "report/model/qvbUtils.h"
#include "report/model/qvbView.h"
#include "report/model/qvbXML.h"
#include "report/model/qvbXMLSerializer.h"

// The new element takes the name of the page now at index, so it is built on the same source page
// but holds no objects. It goes in before that page; an index equal to the page count is refused,
// so a page cannot be added at the end this way.
void TqvbPreviewPages::InsertEmptyPage(int index)
{
    TqvbXMLItem* pages = PagesElement();
    if (pages->GetCount() == 0 || index < 0 || index >= pages->GetCount())
        return;
    auto* item = new TqvbXMLItem();
    item->SetName(pages->Items(index)->Name());
    pages->InsertItem(index, item);
    // Cached page objects are kept by page number, and the numbers from index on have just
    // shifted.
    ClearPageCache();
}

void TqvbPreviewPages::RemovePage(int index)
{
    TqvbXMLItem* pages = PagesElement();
    // The last page is never removed.
    if (pages->GetCount() < 2 || index < 0 || index >= pages->GetCount())
        return;
    delete pages->Items(index);
    ClearPageCache();
}

// Stores the page whole under its class name, instead of as differences from a source page. The
// page may belong to the page cache, which is emptied at the end, so a caller must not touch a
// page got from LoadPage, or its objects, afterwards.
void TqvbPreviewPages::ReplacePage(int index, TqvbReportPage* page)
{
    TqvbXMLItem* pages = PagesElement();
    if (!page || index < 0 || index >= pages->GetCount())
        return;
    TqvbXMLItem* item = pages->Items(index);
    // A page unloaded to the temporary file is read back first, so that clearing and writing work
    // on an element in memory.
    if (!item->Loaded())
        document_->LoadItem(item);
    item->Clear();
    TqvbXMLSerializer serializer(nullptr);
    serializer.WriteRootComponent(page, true, false, item);
    item->SetName(page->ClassName());
    item->SetUnloadable(false);
    ClearPageCache();
}

// The other report's pages refer to its own short names and source pages, which mean nothing here.
// Each is therefore built as objects by LoadPage and written whole under its class name.
void TqvbPreviewPages::AppendFrom(TqvbReport* other)
{
    auto* from = other ? dynamic_cast<TqvbPreviewPages*>(other->PreviewPages()) : nullptr;
    if (!from)
        return;
    TqvbXMLItem* pages = PagesElement();
    // The pages there are now: given its own report, each page is appended
    // once instead of the count growing with every page appended.
    const int count = from->GetPageCount();
    for (int i = 0; i < count; ++i) {
        TqvbReportPage* page = from->LoadPage(i);
        if (!page)
            continue;
        TqvbXMLItem* item = pages->AddNewItem();
        TqvbXMLSerializer serializer(nullptr);
        serializer.WriteRootComponent(page, true, false, item);
        item->SetName(page->ClassName());
        item->SetUnloadable(false);
    }
    ClearPageCache();
}

void TqvbPreviewPages::JumpToAnchor(const String& text)
{
    TqvbXMLItem* anchor = FindAnchor(text);
    auto* preview = Report ? dynamic_cast<TqvbPreview*>(Report->Preview()) : nullptr;
    if (!anchor || !preview)
        return;
    // The stored page number counts from 0 and the preview's from 1: "4" shows page 5. A missing
    // or unreadable attribute gives page 1, top 0.
    preview->ShowPagePosition(StrToIntDef(anchor->GetAttribute("page"), 0) + 1,
                              StrToIntDef(anchor->GetAttribute("top"), 0));
}

namespace {
// Halves go to the even neighbour in the default rounding mode: 2.5 gives 2, 3.5 gives 4.
int RoundInt(Extended v) { return static_cast<int>(std::nearbyint(v)); }

// A hint "Total|Sum of the rows" splits at its first bar: this gives "Sum of the rows", ShortHint
// "Total". Without a bar both give the whole text.
String LongHint(const String& hint)
{
    std::size_t bar = hint.find('|');
    return bar == String::npos ? hint : hint.substr(bar + 1);
}

String ShortHint(const String& hint)
{
    std::size_t bar = hint.find('|');
    return bar == String::npos ? hint : hint.substr(0, bar);
}
} // namespace

void TqvbPreviewPages::HitTestObject(int index, int x, int y, TMouseButton button, TShiftState shift, Extended scale,
                                     Extended offsetX, Extended offsetY, bool isClick, TCursor& cursor,
                                     bool isDoubleClick)
{
    if (index < 0 || index >= GetPageCount() || (Engine && Engine->Running))
        return;
    TqvbReportPage* page = LoadPage(index);
    if (!page)
        return;
    // The index counts from 0, so odd ones are the second, fourth and further even pages, whose
    // left margin is the right one when mirrored.
    Extended margin = page->MirrorMargins && index % 2 == 1 ? page->RightMargin : page->LeftMargin;
    offsetX += margin * qvbMillimetre * scale;
    offsetY += page->TopMargin * qvbMillimetre * scale;
    // Both messages are emptied first, so the text of an object the mouse has left does not stay.
    Report->ShowProgressMessage(String(), false);
    Report->ShowProgressMessage(String(), true);
    auto* preview = dynamic_cast<TqvbPreview*>(Report->Preview());
    std::vector<TqvbComponent*> objects = page->GetAllObjects();
    TqvbComponent* drillTarget = nullptr;
    // Runs backwards, so that where objects overlap the later one in the list is hit.
    for (auto it = objects.rbegin(); it != objects.rend(); ++it) {
        auto* view = dynamic_cast<TqvbView*>(*it);
        auto* band = dynamic_cast<TqvbGroupHeader*>(*it);
        if (!view && !band)
            continue;
        TqvbComponent* c = *it;
        int left = RoundInt(c->GetAbsLeft() * scale) + RoundInt(offsetX);
        int top = RoundInt(c->GetAbsTop() * scale) + RoundInt(offsetY);
        int right = RoundInt((c->GetAbsLeft() + c->Width()) * scale) + RoundInt(offsetX);
        int bottom = RoundInt((c->GetAbsTop() + c->Height()) * scale) + RoundInt(offsetY);
        // The right and bottom edges are outside, so a point on the border of two adjoining
        // objects hits just one.
        bool inside = x >= left && x < right && y >= top && y < bottom;
        if (band) {
            if (inside && band->DrillDown) {
                drillTarget = band;
                break;
            }
            continue;
        }
        if (!inside) {
            if (view->ShowHint() && preview && preview->UseReportHints)
                preview->SetShowHint(false);
            continue;
        }
        // An object on a drill-down header acts as the header itself: its own link, hint and click
        // events are passed over.
        if (auto* header = dynamic_cast<TqvbGroupHeader*>(view->Parent()); header && header->DrillDown) {
            drillTarget = header;
            break;
        }
        if (view->Cursor() != crDefault)
            cursor = view->Cursor();
        const String url = view->URL();
        if (!url.empty()) {
            Report->ShowProgressMessage(url, false);
            // A cursor set on the object wins over the link's hand.
            if (view->Cursor() == crDefault)
                cursor = crHandPoint;
        }
        if (!view->Hint().empty() && view->ShowHint() && preview && preview->UseReportHints) {
            Report->ShowProgressMessage(LongHint(view->Hint()), true);
            preview->SetHint(ShortHint(view->Hint()));
            preview->SetShowHint(true);
        }
        if (isClick && !url.empty()) {
            // "@5" goes to page 5, "#name" to the anchor of that name; "@" without a valid number
            // goes to page 1.
            if (url[0] == '@') {
                if (preview)
                    preview->GoToPage(StrToIntDef(url.substr(1), 1));
            } else if (url[0] == '#') {
                JumpToAnchor(url.substr(1));
            } else {
                ShellExecuteA(GetDesktopWindow(), nullptr, url.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
            }
        }
        if (isClick) {
            // The object's script and the report's click events may edit
            // the page; the edited page is kept.
            bool modified = false;
            Report->FireObjectClick(view, button, shift, modified, isDoubleClick);
            if (modified) {
                // This frees the cached page, and view with it, so neither may be used below.
                ReplacePage(index, page);
                if (preview)
                    preview->ResumePainting();
            }
        } else if (Report->OnMouseOverObject) {
            Report->OnMouseOverObject(view);
        }
        return;
    }
    if (!drillTarget)
        return;
    cursor = crHandPoint;
    if (!isClick || button != mbLeft)
        return;
    // The key joins name and tag, as in "Header.3". A click toggles it in the list, before the
    // preview rebuilds.
    String key = drillTarget->Name() + "." + IntToStr(drillTarget->Tag());
    TStringList* keys = Report->ExpandedGroupKeys();
    int at = keys->IndexOf(key);
    if (at < 0)
        keys->Add(key);
    else
        keys->Delete(at);
    if (preview)
        preview->Rebuild();
}
