// The preview window: tool bar, status bar, right-click menu, keys, wheel
// and full-screen mode around a preview control.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "classlib/core/WinApi.h"

#include "classlib/controls/Buttons.h"
#include "classlib/controls/ComCtrls.h"
#include "classlib/controls/ExtCtrls.h"
#include "classlib/controls/Forms.h"
#include "classlib/controls/ImgList.h"
#include "classlib/controls/Menus.h"
#include "classlib/controls/StdCtrls.h"
#include "classlib/core/Conversions.h"
#include "classlib/core/Format.h"
#include "classlib/core/StringList.h"
#include "classlib/core/Strings.h"
#include "classlib/graphics/GraphicsObjects.h"
#include "report/engine/qvbDock.h"
#include "report/engine/qvbExportFilter.h"
#include "report/engine/qvbPreview.h"
#include "report/engine/qvbPreviewPages.h"
#include "report/engine/qvbProgress.h"
#include "report/model/qvbBands.h"
#include "report/model/qvbDsgnIntf.h"
#include "report/model/qvbImageList.h"
#include "report/model/qvbRes.h"
#include "report/model/qvbUtils.h"

namespace {
// Builds the preview window and turns its buttons, menus, keys and wheel into calls on one preview
// control. The constructor creates the controls; ApplyPreviewOptions then fits them to the
// previewed report, fills the export menu, copies part of the tool bar into the right-click menu
// and sets the enabled states, in that order, because each step reads what the one before it left.
// A button's Tag holds its mirrored menu item, which lets both be enabled together. The preview
// control reports page changes back to the status bar and the page box, and its Generating flag
// decides whether the window may close.
constexpr Cardinal WM_SHOWZOOM = WM_USER + 1;
}

// The window is built here control by control, in the layout's order and
// with its properties, rather than read from a form text: the class
// library's status bar streams none of its panels and its tool button no
// drop-down menu, and the tool bar's images and the status bar's window
// procedure come from code as well, so a form text would hold only part of
// the window and the rest would still be set up here. The
// class library's forms are never scaled by their font and its tool bar
// always takes its buttons' height: what "Scaled off" and an auto-sized bar
// give.
TqvbPreviewForm::TqvbPreviewForm(TComponent* owner) : TqvbCustomPreviewForm(owner)
{
    SetCaption(GetResourceTextByNumber(100));
    SetClientSize(803, 584);
    Font()->SetName("Tahoma");
    Font()->SetHeight(-11);
    // Lets the form see keys before the focused control does; FormKeyDown and FormKeyPress depend
    // on it for Escape, F11 and Enter.
    SetKeyPreview(true);
    SetPosition(poScreenCenter);
    SetShowHint(true);
    OnCloseQuery = TCloseQueryEvent(this, &TqvbPreviewForm::FormCloseQuery);
    OnClose = TCloseEvent(this, &TqvbPreviewForm::FormClose);
    OnKeyDown = TKeyEvent(this, &TqvbPreviewForm::FormKeyDown);
    OnKeyPress = TKeyPressEvent(this, &TqvbPreviewForm::FormKeyPress);
    OnResize = TNotifyEvent(this, &TqvbPreviewForm::FormResize);
    BuildControls();
}

// The form owns the button and the tool bar is its parent. Buttons are made in the order they
// stand on the bar, which MirrorToolbarIntoMenu relies on.
TToolButton* TqvbPreviewForm::AddButton(const char* name, int image, TNotifyEvent onClick)
{
    TToolButton* b = New<TToolButton>(this);
    b->SetName(name);
    b->SetImageIndex(image);
    b->OnClick = onClick;
    b->SetParent(ToolBar);
    return b;
}

void TqvbPreviewForm::BuildControls()
{
    using F = TqvbPreviewForm;
    ToolBar = New<TToolBar>(this);
    ToolBar->SetName("ToolBar");
    ToolBar->SetBorderWidth(2);
    ToolBar->SetButtonHeight(23);
    ToolBar->SetParent(this);
    // The tool bar and the menus draw the same pictures from one
    // class-library image list.
    menuImages_ = New<TImageList>(this);
    GetResourceStore()->GetPreviewButtonImages()->CopyTo(menuImages_);
    ToolBar->SetImages(menuImages_);

    auto separator = [&](const char* name, int width) {
        TToolButton* b = New<TToolButton>(this);
        b->SetName(name);
        b->SetStyle(tbsSeparator);
        b->SetWidth(width);
        b->SetParent(ToolBar);
        return b;
    };
    auto panel = [&](const char* name, int width) {
        TqvbTBPanel* p = New<TqvbTBPanel>(this);
        p->SetName(name);
        p->SetWidth(width);
        p->SetParent(ToolBar);
        return p;
    };
    PrintB = AddButton("PrintB", 2, TNotifyEvent(this, &F::PrintBClick));
    OpenB = AddButton("OpenB", 0, TNotifyEvent(this, &F::OpenBClick));
    SaveB = AddButton("SaveB", 1, TNotifyEvent(this, &F::SaveBClick));
    // No click handler: this button only opens its drop-down menu, which AddExportFilters fills.
    ExportB = AddButton("ExportB", 3, TNotifyEvent());
    ExportPopup = New<TPopupMenu>(this);
    ExportB->SetDropdownMenu(ExportPopup);
    PdfB = AddButton("PdfB", 24, TNotifyEvent(this, &F::PdfBClick));
    // Stays hidden until AddExportFilters finds a matching filter; the same holds for the mail
    // button.
    PdfB->SetVisible(false);
    EmailB = AddButton("EmailB", 23, TNotifyEvent(this, &F::EmailBClick));
    EmailB->SetVisible(false);
    FindB = AddButton("FindB", 4, TNotifyEvent(this, &F::FindBClick));
    Sep1 = separator("Sep1", 8);
    ZoomPlusB = AddButton("ZoomPlusB", 15, TNotifyEvent(this, &F::ZoomPlusBClick));
    Sep3 = panel("Sep3", 56);
    ZoomCB = New<TqvbComboBox>(this);
    ZoomCB->SetName("ZoomCB");
    ZoomCB->SetBounds(4, 2, 49, 19);
    ZoomCB->SetListWidth(100);
    ZoomCB->SetDropDownCount(8);
    ZoomCB->SetParent(Sep3);
    ZoomCB->OnClick = TNotifyEvent(this, &F::ZoomCBClick);
    ZoomMinusB = AddButton("ZoomMinusB", 16, TNotifyEvent(this, &F::ZoomMinusBClick));
    FullScreenBtn = AddButton("FullScreenBtn", 22, TNotifyEvent(this, &F::FullScreenBtnClick));
    Sep2 = separator("Sep2", 8);
    OutlineB = AddButton("OutlineB", 12, TNotifyEvent(this, &F::OutlineBClick));
    OutlineB->SetStyle(tbsCheck);
    // The outline and thumbnail buttons form a group in which one pressed button releases the
    // other, and AllowAllUp lets both be up.
    OutlineB->SetGrouped(true);
    OutlineB->SetAllowAllUp(true);
    ThumbB = AddButton("ThumbB", 5, TNotifyEvent(this, &F::ThumbBClick));
    ThumbB->SetStyle(tbsCheck);
    ThumbB->SetGrouped(true);
    ThumbB->SetAllowAllUp(true);
    PageSettingsB = AddButton("PageSettingsB", 7, TNotifyEvent(this, &F::PageSettingsBClick));
    DesignerB = AddButton("DesignerB", 21, TNotifyEvent(this, &F::DesignerBClick));
    DesignerB->OnMouseUp = TMouseEvent(this, &F::DesignerBMouseUp);
    Sep5 = separator("Sep5", 8);
    FirstB = AddButton("FirstB", 8, TNotifyEvent(this, &F::FirstBClick));
    PriorB = AddButton("PriorB", 9, TNotifyEvent(this, &F::PriorBClick));
    Sep4 = panel("Sep4", 47);
    PageE = New<TEdit>(this);
    PageE->SetName("PageE");
    PageE->SetBounds(4, 4, 37, 15);
    PageE->SetBorderStyle(TBorderStyle::bsNone);
    PageE->SetText("1");
    PageE->SetParent(Sep4);
    NextB = AddButton("NextB", 10, TNotifyEvent(this, &F::NextBClick));
    LastB = AddButton("LastB", 11, TNotifyEvent(this, &F::LastBClick));
    qvTBPanel1 = panel("qvTBPanel1", 35);
    CancelB = New<TSpeedButton>(this);
    CancelB->SetName("CancelB");
    CancelB->SetBounds(0, 0, 68, 23);
    CancelB->SetSpacing(2);
    CancelB->OnClick = TNotifyEvent(this, &F::CancelBClick);
    CancelB->SetParent(ToolBar);

    StatusBar = New<TStatusBar>(this);
    StatusBar->SetName("StatusBar");
    // Panel 0 shows the page count, panel 1 status text and panel 2 hints. FormResize shares the
    // remaining width between the last two.
    StatusBar->SetPanelCount(3);
    StatusBar->SetPanelWidth(0, 200);
    StatusBar->SetPanelWidth(1, 50);
    StatusBar->SetPanelWidth(2, 50);
    StatusBar->SetParent(this);
    // Fetched before the replacement is set; fetched afterwards it would be StatusBarWindowProc
    // itself, which would then call itself without end.
    StatusBarPrevProc = StatusBar->WindowProc();
    StatusBar->SetWindowProc(TWndMethod(this, &F::StatusBarWindowProc));
    HDC screen = GetDC(nullptr);
    // Above 96 dots per inch, for example at 120, the bar gets a fixed height of 24.
    if (GetDeviceCaps(screen, LOGPIXELSY) > 96)
        StatusBar->SetHeight(24);
    ReleaseDC(nullptr, screen);

    // Not attached to any control: DesignerBMouseUp opens it on a right click on the designer
    // button.
    HiddenMenu = New<TPopupMenu>(this);
    Showtemplate1 = New<TMenuItem>(this);
    Showtemplate1->SetCaption("Show template");
    Showtemplate1->OnClick = TNotifyEvent(this, &F::Showtemplate1Click);
    HiddenMenu->Items()->Add(Showtemplate1);
    RightMenu = New<TPopupMenu>(this);
    auto menuItem = [&](const String& caption, TNotifyEvent onClick) {
        TMenuItem* item = New<TMenuItem>(this);
        item->SetCaption(caption);
        item->OnClick = onClick;
        RightMenu->Items()->Add(item);
        return item;
    };
    // These two items and the separator after them must stay the first three of the menu, because
    // MirrorToolbarIntoMenu keeps indices 0 to 2 and rebuilds the rest.
    CollapseMI = menuItem(GetResourceTextByNumber(601), TNotifyEvent(this, &F::CollapseAllClick));
    CollapseMI->SetImageIndex(13);
    ExpandMI = menuItem(GetResourceTextByNumber(600), TNotifyEvent(this, &F::ExpandAllClick));
    ExpandMI->SetImageIndex(14);
    N1 = menuItem("-", TNotifyEvent());

    struct Texts {
        TToolButton* button;
        int caption, hint;
    };
    // The hint also serves as the caption of the mirrored menu item, and a button without a hint
    // gets no item.
    for (const Texts& t : {Texts{PrintB, 101, 102}, Texts{OpenB, 103, 104}, Texts{SaveB, 105, 106},
                           Texts{ExportB, 107, 108}, Texts{FindB, 109, 110}, Texts{PageSettingsB, 120, 121},
                           Texts{DesignerB, 132, 133}, Texts{FirstB, 134, 135}, Texts{PriorB, 136, 137},
                           Texts{NextB, 138, 139}, Texts{LastB, 140, 141}, Texts{ZoomPlusB, 124, 125},
                           Texts{ZoomMinusB, 126, 127}, Texts{OutlineB, 128, 129}, Texts{ThumbB, 130, 131}}) {
        t.button->SetCaption(GetResourceTextByNumber(t.caption));
        t.button->SetHint(GetResourceTextByNumber(t.hint));
    }
    ZoomCB->SetHint(GetResourceTextByNumber(119));
    CancelB->SetCaption(::GetText("clClose"));
    PageE->SetHint(GetResourceTextByNumber(142));
    FullScreenBtn->SetHint(GetResourceTextByNumber(150));
    PdfB->SetHint(GetResourceTextByNumber(151));
    EmailB->SetHint(GetResourceTextByNumber(152));

    // Six percentages take indices 0 to 5, so page width is 6 and whole page is 7. ZoomCBClick
    // tests those two numbers, so a change to this list has to be made there too.
    for (const char* z : {"25%", "50%", "75%", "100%", "150%", "200%"})
        ZoomCB->Items()->Add(z);
    ZoomCB->Items()->Add(::GetText("zmPageWidth"));
    ZoomCB->Items()->Add(::GetText("zmWholePage"));
    ZoomCB->SetText("100%");

    previewControl_ = New<TqvbPreview>(this);
    previewControl_->SetName("Preview");
    previewControl_->SetAlign(alClient);
    previewControl_->SetBorderStyle(TBorderStyle::bsNone);
    previewControl_->SetParent(this);
    previewControl_->OnPageChanged = TqvbPageChangedEvent(this, &F::ShowPageInStatus);
    // With the bars hidden, a double click leads back to the normal window; outside full screen it
    // does nothing.
    previewControl_->OnDblClick = TNotifyEvent(this, &F::LeaveFullScreen);
    SetActiveControl(previewControl_->MainView);
    // Digits only in the page box.
    HWND edit = PageE->Handle();
    SetWindowLongPtrA(edit, GWL_STYLE, GetWindowLongPtrA(edit, GWL_STYLE) | ES_NUMBER);
    FitZoomBox();
}

// Measures the percentages in the box's current font and widens the box if they need more than 49
// pixels. It needs the window handle, the list arrow's width and the panel Sep3, so it runs after
// all of them exist.
void TqvbPreviewForm::FitZoomBox()
{
    // The box is 49 pixels wide when the widest percentage fits; in a
    // larger font it grows, and the panel that carries it with it.
    HWND box = ZoomCB->Handle();
    COMBOBOXINFO info{};
    // The system call fails unless the structure's size is filled in first. If it fails, the
    // margins count as 0.
    info.cbSize = sizeof(info);
    int margins = 0;
    if (GetComboBoxInfo(box, &info) && info.hwndItem && info.hwndItem != box) {
        auto m = static_cast<DWORD>(SendMessageA(info.hwndItem, EM_GETMARGINS, 0, 0));
        // The message packs both margins into one value, the left in the low word and the right in
        // the high word.
        margins = LOWORD(m) + HIWORD(m);
    }
    HDC dc = GetDC(nullptr);
    HGDIOBJ old = SelectObject(dc, ZoomCB->Font()->Handle());
    int text = 0;
    // "0" stands for any digit: the widest of them.
    for (const char* sample : {"000%", "100%", "200%"}) {
        SIZE size{};
        GetTextExtentPoint32A(dc, sample, static_cast<int>(strlen(sample)), &size);
        text = std::max(text, static_cast<int>(size.cx));
    }
    // The font belongs to the combo box, so the old object is selected back before the screen
    // context is released.
    SelectObject(dc, old);
    ReleaseDC(nullptr, dc);
    // One more pixel for the caret after the last character.
    int width = std::max(49, text + margins + 1 + ZoomCB->ArrowWidth + ZoomCB->ImageGap + 8);
    // A text of 30 pixels with margins of 4, an arrow of 17 and no image gap needs 30 + 4 + 1 + 17
    // + 8 = 60, so the box becomes 60 wide and its panel 67. At the minimum of 49 the panel is 56,
    // the width it was created with.
    ZoomCB->SetWidth(width);
    Sep3->SetWidth(width + 7);
}

void TqvbPreviewForm::StatusBarWindowProc(TMessage& message)
{
    // A change of the system colours goes to the bar's own class procedure
    // only: the bar repaints itself in the new colours.
    if (message.Msg == WM_SYSCOLORCHANGE)
        StatusBar->DefaultHandler(message);
    else
        StatusBarPrevProc(message);
}

// May be null; callers in this window test for it before use.
TqvbReport* TqvbPreviewForm::PreviewedReport() const { return previewControl_->Report; }

// Brings the window in line with the report's preview options and does nothing without a report.
// Filters must be added before the mirroring, which copies the export menu and skips hidden
// buttons.
void TqvbPreviewForm::ApplyPreviewOptions()
{
    TqvbReport* report = PreviewedReport();
    if (!report)
        return;
    TqvbPreviewOptions* o = report->PreviewOptions();
    TqvbPreviewButtons b = o->Buttons;
    previewControl_->AttachPages();
    if (o->Maximized)
        SetWindowState(wsMaximized);
    if (o->MDIChild)
        SetFormStyle(fsMDIChild);
    previewControl_->SetZoom(o->Zoom);
    previewControl_->SetZoomMode(o->ZoomMode);
    DesignerB->SetEnabled(o->AllowEdit);
    previewControl_->MainView->RightToLeft = o->RightToLeftPreview;

    PrintB->SetVisible(b.Contains(pbPrint));
    OpenB->SetVisible(b.Contains(pbLoad));
    SaveB->SetVisible(b.Contains(pbSave));
    ExportB->SetVisible(b.Contains(pbExport));
    FindB->SetVisible(b.Contains(pbFind));
    // Hidden first, since AddExportFilters shows these two again only when their filter is
    // registered and quick export is allowed.
    PdfB->SetVisible(false);
    EmailB->SetVisible(false);
    ZoomPlusB->SetVisible(b.Contains(pbZoom));
    ZoomMinusB->SetVisible(b.Contains(pbZoom));
    Sep3->SetVisible(b.Contains(pbZoom));
    // Full screen goes with the zoom group but can be left out separately.
    FullScreenBtn->SetVisible(b.Contains(pbZoom) && !b.Contains(pbNoFullScreen));
    Sep1->SetVisible(b.Contains(pbZoom));
    OutlineB->SetVisible(b.Contains(pbOutline));
    ThumbB->SetVisible(b.Contains(pbOutline));
    PageSettingsB->SetVisible(b.Contains(pbPageSetup));
    DesignerB->SetVisible(b.Contains(pbEdit));
    // Depends on the two buttons' visibility set just above, so that no separator is left without
    // its group.
    Sep2->SetVisible(PageSettingsB->Visible() || DesignerB->Visible());
    for (TControl* c : std::initializer_list<TControl*>{FirstB, PriorB, NextB, LastB, Sep4})
        c->SetVisible(b.Contains(pbNavigator));
    Sep5->SetVisible(b.Contains(pbNavigator));
    CancelB->SetVisible(!b.Contains(pbNoClose));
    ToolBar->SetShowCaptions(o->ShowCaptions);
    AddExportFilters(b);

    if (!report->ReportOptions()->Name.empty())
        SetCaption(report->ReportOptions()->Name);
    RightMenu->SetImages(menuImages_);
    MirrorToolbarIntoMenu();
    if (UseRightToLeftAlignment())
        FlipChildren(true);
    // Comes after the mirroring, so the new menu items receive their enabled state along with the
    // buttons.
    RefreshCommandStates();
    SetPopupMenu(RightMenu);
    ToolBar->ArrangeControls();
}

// Rebuilds the export menu from the registry and remembers the PDF and mail filters for their own
// buttons. The old entries and both pointers are cleared first, so a repeated call neither doubles
// items nor keeps a filter that has gone.
void TqvbPreviewForm::AddExportFilters(TqvbPreviewButtons b)
{
    // This program registers no filter: the export buttons stay hidden.
    TqvbExportFilterCollection* registry = GetExportFilterRegistry();
    ExportPopup->Items()->Clear();
    pdfFilter_ = mailFilter_ = nullptr;
    // The dot-matrix filter serves dot-matrix reports in place of the text
    // export (see ExportWith); it is no choice of its own.
    TObject* dotMatrix = DotMatrixExportFilter();
    for (int i = 0; i < registry->Count(); ++i) {
        auto* filter = dynamic_cast<TqvbCustomExportFilter*>(registry->GetItem(i)->Filter);
        if (!filter || filter == dotMatrix)
            continue;
        TMenuItem* item = New<TMenuItem>(this);
        item->SetCaption(filter->Description() + "...");
        // The tag is the registry index, not the menu position. If entry 0 is the dot-matrix
        // filter, the first menu item carries tag 1.
        item->SetTag(i);
        item->OnClick = TNotifyEvent(this, &TqvbPreviewForm::ExportMenuClick);
        ExportPopup->Items()->Add(item);
        if (filter->ClassName() == "TqvbPDFExport") {
            pdfFilter_ = filter;
            PdfB->SetVisible(b.Contains(pbExportQuick));
        } else if (filter->ClassName() == "TqvbMailExport" && !b.Contains(pbNoEmail)) {
            mailFilter_ = filter;
            EmailB->SetVisible(b.Contains(pbExportQuick));
        }
    }
    // With nothing to choose, the drop-down would open empty, so the button is hidden in both
    // cases.
    const bool onlyDotMatrix =
        registry->Count() == 1 && dotMatrix && registry->GetItem(0)->Filter == dotMatrix;
    if (registry->Count() == 0 || onlyDotMatrix)
        ExportB->SetVisible(false);
}

// Serves the tool bar's drop-down and its copy in the right-click menu, as both carry the registry
// index. The index is checked against the registry as it is now, not as it was when the menu was
// built.
void TqvbPreviewForm::ExportMenuClick(TObject* sender)
{
    auto* item = dynamic_cast<TMenuItem*>(sender);
    TqvbExportFilterCollection* registry = GetExportFilterRegistry();
    if (item && item->Tag() >= 0 && item->Tag() < registry->Count())
        previewControl_->ExportWith(dynamic_cast<TqvbCustomExportFilter*>(registry->GetItem(item->Tag())->Filter));
    SetEnabled(true);
}

void TqvbPreviewForm::PdfBClick(TObject*)
{
    if (pdfFilter_)
        previewControl_->ExportWith(pdfFilter_);
}

void TqvbPreviewForm::EmailBClick(TObject*)
{
    if (mailFilter_)
        previewControl_->ExportWith(mailFilter_);
}

// Copies the bar's buttons into the right-click menu up to the second separator: the file and
// search commands, a line, then zoom and full screen. Page settings, designer and navigation come
// later on the bar and are not mirrored.
void TqvbPreviewForm::MirrorToolbarIntoMenu()
{
    // The items of the last mirroring go now: no button may keep one.
    for (int i = 0; i < ToolBar->ButtonCount(); ++i)
        ToolBar->Buttons(i)->SetTag(0);
    // Index 3 is freed again and again, since each freed item leaves the menu and the next moves
    // up; the first three fixed items stay.
    while (RightMenu->Items()->Count() > 3)
        RightMenu->Items()->Items(3)->Free();
    bool separatorSeen = false;
    for (int i = 0; i < ToolBar->ButtonCount(); ++i) {
        TToolButton* b = ToolBar->Buttons(i);
        // Tested before visibility, so a hidden separator still counts as the first or the second.
        if (b->Style() == tbsSeparator) {
            if (separatorSeen)
                break;
            separatorSeen = true;
            TMenuItem* item = New<TMenuItem>(this);
            item->SetCaption("-");
            RightMenu->Items()->Add(item);
            continue;
        }
        if (b->Style() == tbsCheck || !b->Visible() || b->Hint().empty())
            continue;
        TMenuItem* item = New<TMenuItem>(this);
        item->SetCaption(b->Hint());
        // The item shares the button's handler but arrives as a different sender. The button
        // handlers ignore the sender, so both act alike.
        item->OnClick = b->OnClick;
        item->SetImageIndex(b->ImageIndex());
        RightMenu->Items()->Add(item);
        // SetCommandsEnabled casts this number back to a menu item, so the tag must be 0 or a
        // living item, which is why the tags are zeroed before old items are freed.
        b->SetTag(reinterpret_cast<NativeInt>(item));
        // A drop-down button's menu (the export filters) is offered as a
        // submenu of its item.
        if (TPopupMenu* dropdown = b->DropdownMenu())
            for (int k = 0; k < dropdown->Items()->Count(); ++k) {
                TMenuItem* source = dropdown->Items()->Items(k);
                TMenuItem* sub = New<TMenuItem>(this);
                sub->SetCaption(source->Caption());
                sub->SetTag(source->Tag());
                sub->OnClick = source->OnClick;
                item->Add(sub);
            }
    }
}

// Also releases the buttons. One without a mirrored item has tag 0, and only the button itself is
// switched.
void TqvbPreviewForm::SetCommandsEnabled(std::initializer_list<TToolButton*> buttons, bool enabled)
{
    for (TToolButton* b : buttons) {
        b->SetEnabled(enabled);
        b->SetDown(false);
        if (b->Tag())
            reinterpret_cast<TMenuItem*>(b->Tag())->SetEnabled(enabled);
    }
}

// One group header with drill-down is enough, so the search stops at the first.
bool TqvbPreviewForm::HasDrillDownGroups() const
{
    TqvbReport* report = PreviewedReport();
    if (!report)
        return false;
    for (TqvbComponent* c : report->GetAllObjects())
        if (auto* g = dynamic_cast<TqvbGroupHeader*>(c); g && g->DrillDown)
            return true;
    return false;
}

// File, export, search and page commands need an idle preview with at least one page. The designer
// button instead needs a report that allows editing. The expand and collapse items, with their
// separator, appear only if there are groups to act on.
void TqvbPreviewForm::RefreshCommandStates()
{
    bool idle = !previewControl_->Generating;
    SetCommandsEnabled({PrintB, OpenB, SaveB, ExportB, PdfB, EmailB, FindB, PageSettingsB},
                       idle && previewControl_->PageTotal() > 0);
    TqvbReport* report = PreviewedReport();
    SetCommandsEnabled({DesignerB}, idle && report && report->PreviewOptions()->AllowEdit);
    bool drill = idle && HasDrillDownGroups();
    ExpandMI->SetVisible(drill);
    CollapseMI->SetVisible(drill);
    N1->SetVisible(drill);
}

void TqvbPreviewForm::SetStatusText(const String& text, bool isHint)
{
    if (isHint) {
        // Clearing a hint panel that is already empty is skipped, which saves a pointless update.
        if (!(text.empty() && StatusBar->PanelText(2).empty()))
            StatusBar->SetPanelText(2, text);
    } else {
        StatusBar->SetPanelText(1, text);
    }
    // Shows the text at once during a long operation. Waiting input is handled here too, so a
    // click on the cancel button can run before this call returns.
    if (Application)
        Application->ProcessMessages();
}

// In the first of two passes the final total is not known yet, so the page count so far is shown
// alone; otherwise the text gives the page number and the total. The page box follows in both
// cases.
void TqvbPreviewForm::ShowPageInStatus(TObject*, int pageNo)
{
    TqvbPreviewPages* pages = previewControl_->Pages();
    int total = previewControl_->PageTotal();
    bool firstPass = pages && pages->Engine && !pages->Engine->FinalPass;
    if (firstPass && previewControl_->Generating)
        StatusBar->SetPanelText(0, ::GetText("clFirstPass") + " " + IntToStr(total));
    else
        StatusBar->SetPanelText(0, Format(::GetText("clPageOf"), pageNo, total));
    PageE->SetText(IntToStr(pageNo));
}

void TqvbPreviewForm::ShowZoomInBox()
{
    // Rounded rather than cut off, so a product such as 28.9999 is shown as 29%; a zoom of 1.25
    // gives 125%.
    ZoomCB->SetText(IntToStr(static_cast<int>(std::nearbyint(previewControl_->Zoom() * 100))) + "%");
}

// Runs for a choice from the list and, through FormKeyPress, for a typed value confirmed with
// Enter. Focus moves to the page view first, so that the keys work on the pages again.
void TqvbPreviewForm::ZoomCBClick(TObject*)
{
    if (previewControl_->MainView->CanFocus())
        previewControl_->MainView->SetFocus();
    int index = ZoomCB->ItemIndex();
    if (index == 6) {
        previewControl_->SetZoomMode(zmPageWidth);
    } else if (index == 7) {
        previewControl_->SetZoomMode(zmWholePage);
    } else {
        // The percent sign and all spaces are dropped, so "125 %" becomes "125" and the zoom 1.25.
        // Empty text leaves the zoom as it is.
        String text = ZoomCB->Text();
        std::size_t percent = text.find('%');
        if (percent != String::npos)
            text[percent] = ' ';
        text.erase(std::remove(text.begin(), text.end(), ' '), text.end());
        if (!text.empty())
            previewControl_->SetZoom(TextToFloat(text) / 100);
    }
    // Posted rather than called, so the box gets the actual zoom only after it has finished
    // handling its own click, which could otherwise overwrite the text.
    if (HandleAllocated())
        PostMessageA(Handle(), WM_SHOWZOOM, 0, 0);
}

// Switches both ways, with InFullScreen telling which way is next. The saved style and state mean
// something only while that flag is set.
void TqvbPreviewForm::ToggleFullScreen()
{
    if (InFullScreen) {
        SetWindowState(SavedWindowState);
        SetBorderStyle(SavedBorderStyle);
        InFullScreen = false;
        StatusBar->SetVisible(true);
        ToolBar->SetVisible(true);
        return;
    }
    StatusBar->SetVisible(false);
    ToolBar->SetVisible(false);
    // Both values must be saved before the border and the window state change, or the way back
    // would restore full screen.
    SavedBorderStyle = BorderStyle();
    SavedWindowState = WindowState();
    SetBorderStyle(bsNone);
    SetWindowState(wsMaximized);
    InFullScreen = true;
}

void TqvbPreviewForm::LeaveFullScreen(TObject*)
{
    if (InFullScreen)
        ToggleFullScreen();
}

void TqvbPreviewForm::PrintBClick(TObject*)
{
    previewControl_->PrintPrepared();
    SetEnabled(true);
}

void TqvbPreviewForm::OpenBClick(TObject*)
{
    previewControl_->OpenWithDialog();
    // A loaded file can bring another report name, so the title is set anew, with the default
    // title when the name is empty.
    TqvbReport* report = PreviewedReport();
    if (report && !report->ReportOptions()->Name.empty())
        SetCaption(report->ReportOptions()->Name);
    else
        SetCaption(GetResourceTextByNumber(100));
}

void TqvbPreviewForm::SaveBClick(TObject*) { previewControl_->SaveWithDialog(); }
void TqvbPreviewForm::FindBClick(TObject*) { previewControl_->FindWithDialog(); }
// Zoom is a factor, so one step is 25 percentage points: 1.0 becomes 1.25.
void TqvbPreviewForm::ZoomPlusBClick(TObject*) { previewControl_->SetZoom(previewControl_->Zoom() + 0.25); }
void TqvbPreviewForm::ZoomMinusBClick(TObject*) { previewControl_->SetZoom(previewControl_->Zoom() - 0.25); }
void TqvbPreviewForm::PageSettingsBClick(TObject*) { previewControl_->EditPageSettings(); }
void TqvbPreviewForm::DesignerBClick(TObject*) { previewControl_->EditCurrentPage(); }

void TqvbPreviewForm::DesignerBMouseUp(TObject*, TMouseButton button, TShiftState, int, int)
{
    if (button != mbRight)
        return;
    // The menu opens at the button's top left corner, converted to screen coordinates as the popup
    // expects.
    TPoint p = DesignerB->ClientToScreen(Point(0, 0));
    HiddenMenu->Popup(p.X, p.Y);
}

void TqvbPreviewForm::Showtemplate1Click(TObject*) { previewControl_->ShowSourceTemplate(); }
void TqvbPreviewForm::FirstBClick(TObject*) { previewControl_->GoToFirstPage(); }
void TqvbPreviewForm::PriorBClick(TObject*) { previewControl_->GoToPriorPage(); }
void TqvbPreviewForm::NextBClick(TObject*) { previewControl_->GoToNextPage(); }
void TqvbPreviewForm::LastBClick(TObject*) { previewControl_->GoToLastPage(); }

void TqvbPreviewForm::PageEClick(TObject*)
{
    previewControl_->GoToPage(StrToInt(PageE->Text()));
    if (previewControl_->MainView->CanFocus())
        previewControl_->MainView->SetFocus();
}

void TqvbPreviewForm::NewPageBClick(TObject*) { previewControl_->InsertBlankPage(); }
void TqvbPreviewForm::DelPageBClick(TObject*) { previewControl_->RemoveCurrentPage(); }

// While a report is generated the button stops the generation and leaves the window open, as
// FormCloseQuery would refuse to close it; a further click then closes.
void TqvbPreviewForm::CancelBClick(TObject*)
{
    if (previewControl_->Generating)
        previewControl_->CancelGeneration();
    else
        Close();
}

void TqvbPreviewForm::FullScreenBtnClick(TObject*) { ToggleFullScreen(); }
void TqvbPreviewForm::OutlineBClick(TObject*) { previewControl_->SetOutlineVisible(OutlineB->Down()); }
void TqvbPreviewForm::ThumbBClick(TObject*) { previewControl_->SetThumbnailVisible(ThumbB->Down()); }

// Gives each drill-down group the same state and rebuilds the report, because the change takes
// effect in the generated pages and not in the view.
void TqvbPreviewForm::SetAllDrillDown(bool expand)
{
    TqvbReport* report = PreviewedReport();
    if (!report)
        return;
    previewControl_->SuspendPainting();
    for (TqvbComponent* c : report->GetAllObjects())
        if (auto* g = dynamic_cast<TqvbGroupHeader*>(c); g && g->DrillDown)
            g->ExpandDrillDown = expand;
    // Emptied before the rebuild, so that it goes by the flag just set and not by keys collected
    // earlier.
    report->ExpandedGroupKeys()->Clear();
    previewControl_->Rebuild();
}

void TqvbPreviewForm::CollapseAllClick(TObject*) { SetAllDrillDown(false); }
void TqvbPreviewForm::ExpandAllClick(TObject*) { SetAllDrillDown(true); }

// Closing is refused during generation, which is still using the preview control.
void TqvbPreviewForm::FormCloseQuery(TObject*, bool& canClose) { canClose = !previewControl_->Generating; }

void TqvbPreviewForm::FormClose(TObject*, TCloseAction& action)
{
    // Otherwise the default action stands and the form object outlives its window's closing. The
    // report's close handler is called in both cases.
    if (FreeWhenClosed)
        action = caFree;
    TqvbReport* report = PreviewedReport();
    if (report && report->OnClosePreview)
        report->OnClosePreview(this);
}

// Setting the key to 0 marks it as handled, so the focused control does not see it. Escape does
// what the close button does, in full screen as well.
void TqvbPreviewForm::FormKeyDown(TObject*, Word& key, TShiftState shift)
{
    switch (key) {
    case VK_ESCAPE: CancelBClick(this); key = 0; break;
    case VK_F11: ToggleFullScreen(); key = 0; break;
    case VK_F1: OpenHelpTopic(this); key = 0; break;
    default:
        (void)shift;
        break;
    }
}

// Enter confirms a typed zoom or page number. The key is cleared only in those two boxes, and
// other controls still receive it.
void TqvbPreviewForm::FormKeyPress(TObject*, char& key)
{
    if (key != '\r')
        return;
    TWinControl* active = ActiveControl();
    if (active == ZoomCB) {
        ZoomCBClick(this);
        key = 0;
    } else if (active == PageE) {
        PageEClick(this);
        key = 0;
    }
}

void TqvbPreviewForm::FormResize(TObject*)
{
    // With a client width of 803 and a first panel of 200, half of 603 is 301.5, which rounds to
    // 302 for each panel.
    int w = static_cast<int>(std::nearbyint((ClientWidth() - StatusBar->PanelWidth(0)) / 2.0));
    StatusBar->SetPanelWidth(1, w);
    StatusBar->SetPanelWidth(2, w);
}

// Messages answered here return at once; the rest, including an activation, go on to the base
// class.
void TqvbPreviewForm::WndProc(TMessage& message)
{
    switch (message.Msg) {
    case WM_SHOWZOOM:
        ShowZoomInBox();
        return;
    case WM_MOUSEWHEEL: { // the form's FormMouseWheel: the class library has no wheel event
        // The high word is signed: a turn towards the user arrives as 65416 and must be read as
        // -120. The low word holds the key state, from which Ctrl is passed on.
        int delta = static_cast<short>(HIWORD(message.WParam));
        previewControl_->WheelScroll(delta, false, (LOWORD(message.WParam) & MK_CONTROL) != 0);
        message.Result = 0;
        return;
    }
    case WM_ACTIVATEAPP:
        // Coming back to a minimised program brings this window up.
        if (message.WParam && Application && IsIconic(Application->Handle())) {
            ShowWindow(Application->Handle(), SW_RESTORE);
            SetActiveWindow(Handle());
        }
        break;
    case WM_SYSCOMMAND: {
        TqvbReport* report = PreviewedReport();
        // The system uses the low four bits of the command for itself, so they are masked off
        // before comparing. Minimising a modal preview minimises the whole program, since its
        // other windows are blocked meanwhile; an MDI child or a non-modal window is minimised as
        // usual.
        if ((message.WParam & 0xFFF0) == SC_MINIMIZE && report && !report->PreviewOptions()->MDIChild &&
            report->PreviewOptions()->Modal && Application) {
            ShowWindow(Application->Handle(), SW_MINIMIZE);
            message.Result = 0;
            return;
        }
        break;
    }
    }
    TqvbCustomPreviewForm::WndProc(message);
}


// Must run before a report asks for its preview or progress window, as the report side creates
// both through these two functions. The owner passed in becomes the owner of the new form.
void RegisterReportPreview()
{
    SetReportPreviewFactories([](TComponent* owner) { return New<TqvbPreviewForm>(owner); },
                              [](TComponent* owner) { return New<TqvbProgress>(owner); });
}
