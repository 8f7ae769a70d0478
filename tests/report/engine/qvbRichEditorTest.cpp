// The rich-text editor: the modal form over a rich-text object's content,
// driven as its user would, and the designer's context-menu commands.
#include <gtest/gtest.h>
#include <cstdlib>
#include "classlib/controls/ComCtrls.h"
#include "classlib/controls/ExtCtrls.h"
#include "classlib/controls/Menus.h"
#include "classlib/controls/StdCtrls.h"
#include "classlib/core/Filer.h"
#include "classlib/core/Files.h"
#include "classlib/core/Streams.h"
#include "report/engine/qvbCtrls.h"
#include "report/engine/qvbRich.h"
#include "report/engine/qvbRichEditor.h"
#include "report/engine/qvbUnicodeCtrls.h"
#include "report/model/qvbBands.h"
#include "report/model/qvbImageList.h"
#include "report/model/qvbRes.h"
#include "report/model/qvbReport.h"
#include "classlib/core/Format.h"
#include "classlib/core/Scoped.h"
#include "classlib/controls/OleForm.h"
#include "classlib/core/WinApi.h"
#include "classlib/core/WinHandles.h"
#include "tests/classlib/controls/Driver.h"
#include "tests/report/model/HostTools.h"
#include <ole2.h>
#include <richole.h>

namespace {

String Rtf(const String& body)
{
    return "{\\rtf1\\ansi\\ansicpg1251\\deff0{\\fonttbl{\\f0\\fswiss\\fcharset204 Tahoma;}}\\pard\\f0\\fs20 " + body +
           "}";
}

String Content(TVkCustomRichEdit* edit)
{
    TStringStream s;
    edit->Lines()->SaveToStream(&s);
    return s.DataString();
}

// A left click on a tool button, given by the mouse to its bar.
void Press(TToolButton* button)
{
    HWND bar = button->Parent()->Handle();
    LPARAM at = MAKELPARAM(button->Left() + button->Width() / 2, button->Top() + button->Height() / 2);
    SendMessageA(bar, WM_LBUTTONDOWN, MK_LBUTTON, at);
    SendMessageA(bar, WM_LBUTTONUP, 0, at);
}

// Picks a font from the open list as the user does: the selection moves,
// then the list closes.
void ChooseFont(TqvbFontComboBox* box, const String& name)
{
    box->SetItemIndex(box->Items()->IndexOf(name));
    box->Perform(CN_COMMAND, MAKEWPARAM(0, CBN_SELCHANGE), 0);
    box->Perform(CN_COMMAND, MAKEWPARAM(0, CBN_CLOSEUP), 0);
}

// The recent fonts of every font box of the library, the editor's included.
const char* const kRecentFontsKey = "Software\\Larquents\\MRUFont";

struct ExpressionSource : TObject {
    String answer;
    void Ask(TObject*, String& expression) { expression = answer; }
};

struct RichEditorFixture : ::testing::Test {
    TqvbReport* report = new TqvbReport(nullptr);
    TqvbReportPage* page = new TqvbReportPage(report);
    TqvbReportTitle* band = new TqvbReportTitle(page);
    TqvbRichView* rich = new TqvbRichView(band);
    ExpressionSource expressions;

    RichEditorFixture()
    {
        rich->SetName("Rich1");
        TStringStream s(Rtf("Текст отчёта\\par"));
        rich->RichEdit()->Lines()->LoadFromStream(&s);
    }
    ~RichEditorFixture() override { report->Free(); }

    // Opens the editor on the object as a designer does; action runs while
    // it is up and ends by pressing one of its buttons.
    bool Edit(const std::function<void(TqvbRichEditorForm*)>& action)
    {
        driver::Until([&] {
            HWND wnd = driver::FindThreadWindow("TqvbRichEditorForm");
            if (!wnd || !IsWindowVisible(wnd))
                return false;
            auto* form = dynamic_cast<TqvbRichEditorForm*>(FindControl(wnd));
            form->OnAskExpression = TqvbAskExpressionEvent(&expressions, &ExpressionSource::Ask);
            action(form);
            return true;
        });
        TqvbRichEditor editor;
        editor.Component = rich;
        return editor.EditComponent();
    }

    // A picture of the form as the screen shows it, taken by the host's
    // screen grabber, when XMLT_PICTURE_DIR names a folder for it.
    static void SavePicture(TqvbRichEditorForm* form, const char* name = "rich_editor.png")
    {
        const char* dir = std::getenv("XMLT_PICTURE_DIR");
        if (!dir)
            return;
        RedrawWindow(form->Handle(), nullptr, nullptr, RDW_INVALIDATE | RDW_ALLCHILDREN | RDW_UPDATENOW);
        driver::PumpUntil([] { return false; }, 300);
        RECT r{};
        GetWindowRect(form->Handle(), &r);
        RunHostTool("import", Format("-window root -crop %dx%d+%d+%d ", static_cast<int>(r.right - r.left),
                                     static_cast<int>(r.bottom - r.top), static_cast<int>(r.left),
                                     static_cast<int>(r.top)) +
                                  String(dir) + "/" + name);
    }
};

} // namespace

TEST_F(RichEditorFixture, OkTakesTheEditedContentWithItsFormatting)
{
    bool ok = Edit([](TqvbRichEditorForm* form) {
        EXPECT_EQ(form->EditBox->Lines()->Strings(0), "Текст отчёта");
        EXPECT_TRUE(IsWindowUnicode(form->EditBox->Handle()));
        form->EditBox->SelectRange(0, 5, false);
        Press(form->BoldB);
        EXPECT_TRUE(form->BoldB->Down());
        form->EditBox->SelectRange(6, 6, false);
        form->EditBox->SetSelText("нового ");
        SavePicture(form);
        Press(form->OkB);
    });
    EXPECT_TRUE(ok);
    TVkRichEdit* edit = rich->RichEdit();
    EXPECT_EQ(edit->Lines()->Strings(0), "Текст нового отчёта");
    edit->SelectRange(0, 5, false);
    EXPECT_TRUE(edit->SelAttributes()->Style().Contains(fsBold));
    edit->SelectRange(6, 12, false);
    EXPECT_FALSE(edit->SelAttributes()->Style().Contains(fsBold));
}

TEST_F(RichEditorFixture, CancelLeavesTheObjectAsItWas)
{
    String before = Content(rich->RichEdit());
    bool ok = Edit([](TqvbRichEditorForm* form) {
        form->EditBox->SelectRange(0, 0, false);
        form->EditBox->SetSelText("лишнее ");
        Press(form->CancelB);
    });
    EXPECT_FALSE(ok);
    EXPECT_EQ(Content(rich->RichEdit()), before);
}

TEST_F(RichEditorFixture, ButtonsFollowTheSelectionAndSetItsFormat)
{
    Edit([](TqvbRichEditorForm* form) {
        TVkUnicodeRichEdit* box = form->EditBox;
        box->SelectRange(0, 5, false);
        form->FontSizeCB->SetText("14");
        form->FontSizeCBChange(form);
        Press(form->CenterAlignB);
        box->SelectRange(1, 2, false);
        form->SelectionChange(form); // as the control reports a new selection
        EXPECT_EQ(form->FontSizeCB->Text(), "14");
        // the name box follows the selection's face; one the system lacks
        // leaves it blank
        bool hasTahoma = form->FontNameCB->Items()->IndexOf("Tahoma") >= 0;
        EXPECT_EQ(form->FontNameCB->Text(), hasTahoma ? "Tahoma" : "");
        box->SelectRange(2, 3, false);
        ChooseFont(form->FontNameCB, "Courier New");
        box->SelectRange(0, 1, false);
        form->SelectionChange(form);
        EXPECT_EQ(form->FontNameCB->Text(), hasTahoma ? "Tahoma" : "");
        box->SelectRange(2, 3, false);
        form->SelectionChange(form);
        EXPECT_EQ(form->FontNameCB->Text(), "Courier New");
        // the system's font families are offered, more than the form text's five
        EXPECT_GT(form->FontNameCB->Items()->Count(), 5);
        EXPECT_GE(form->FontNameCB->Items()->IndexOf("Courier New"), 0);
        EXPECT_TRUE(form->CenterAlignB->Down());
        EXPECT_FALSE(form->LeftAlignB->Down());
        EXPECT_FALSE(form->BoldB->Down());
        EXPECT_EQ(box->Paragraph()->Alignment(), 2);
        // an invalid size is the class library's conversion error
        form->FontSizeCB->SetText("abc");
        EXPECT_THROW(form->FontSizeCBChange(form), EConvertError);
        Press(form->OkB);
    });
    rich->RichEdit()->SelectRange(0, 1, false);
    EXPECT_EQ(rich->RichEdit()->SelAttributes()->Size(), 14);
}

TEST_F(RichEditorFixture, ExpressionFromTheDesignerIsInsertedAndSelected)
{
    struct Case {
        const char* delimiters;
        const char* answer;
        const char* inserted;
    };
    const Case cases[] = {{"[,]", "<Value>", "[Value]"}, {"[,]", "<a<b>", "[<a<b>]"}, {"<%,%>", "1+1", "<%1+1%>"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer);
        rich->SetExpressionDelimiters(c.delimiters);
        expressions.answer = c.answer;
        Edit([&](TqvbRichEditorForm* form) {
            form->EditBox->SelectRange(0, 0, false);
            form->ExprBClick(form);
            EXPECT_EQ(form->EditBox->SelText(), c.inserted);
            Press(form->CancelB);
        });
    }
}

TEST_F(RichEditorFixture, EveryCaptionAndHintIsWords)
{
    Edit([](TqvbRichEditorForm* form) {
        auto words = [](const String& text) {
            return !text.empty() && text.find_first_not_of("0123456789") != String::npos;
        };
        EXPECT_TRUE(words(form->Caption())) << form->Caption();
        EXPECT_EQ(form->OkB->Hint(), GetResourceTextByNumber(1));
        EXPECT_EQ(form->BoldB->Hint(), "Полужирный");
        int images = GetResourceStore()->GetDesignButtonImages()->Count();
        int buttons = 0;
        for (int i = 0; i < form->ComponentCount(); ++i) {
            auto* control = dynamic_cast<TControl*>(form->Components(i));
            if (!control)
                continue;
            SCOPED_TRACE(control->Name());
            EXPECT_TRUE(control->Hint().empty() || words(control->Hint())) << control->Hint();
            auto* button = dynamic_cast<TToolButton*>(control);
            if (button && button->Style() != tbsSeparator) {
                ++buttons;
                EXPECT_TRUE(words(button->Hint()));
                EXPECT_EQ(button->Parent(), form->SpeedBar);
                // a picture of the design strip, or the caption in its place
                if (button->ImageIndex() < 0)
                    EXPECT_TRUE(words(button->Caption())) << button->Caption();
                else
                    EXPECT_LT(button->ImageIndex(), images);
            }
        }
        EXPECT_EQ(buttons, 15);
        EXPECT_TRUE(words(form->FontNameCB->Hint()));
        EXPECT_TRUE(words(form->FontSizeCB->Hint()));
        Press(form->CancelB);
    });
}

TEST_F(RichEditorFixture, FontBoxOffersTheRecentFontsFirst)
{
    RegDeleteTreeA(HKEY_CURRENT_USER, kRecentFontsKey);
    Edit([](TqvbRichEditorForm* form) {
        TqvbFontComboBox* box = form->FontNameCB;
        EXPECT_EQ(box->RecentCount(), -1);
        form->EditBox->SelectRange(0, 5, false);
        ChooseFont(box, "Courier New");
        EXPECT_EQ(box->Items()->Strings(0), "Courier New");
        EXPECT_EQ(form->FontSizeCB->Items()->Count(), 19);
        Press(form->OkB);
    });
    rich->RichEdit()->SelectRange(0, 5, false);
    EXPECT_EQ(rich->RichEdit()->SelAttributes()->FontName(), "Courier New");
    rich->RichEdit()->SelectRange(6, 8, false);
    EXPECT_EQ(rich->RichEdit()->SelAttributes()->FontName(), "Tahoma");
    // kept where every font box of the library keeps its recent fonts
    char stored[LF_FACESIZE] = {};
    DWORD size = sizeof(stored);
    EXPECT_EQ(RegGetValueA(HKEY_CURRENT_USER, kRecentFontsKey, "Font0", RRF_RT_REG_SZ, nullptr, stored, &size),
              ERROR_SUCCESS);
    EXPECT_STREQ(stored, "Courier New");
    // the next editor offers it on top, ahead of the sorted families
    Edit([](TqvbRichEditorForm* form) {
        EXPECT_EQ(form->FontNameCB->RecentCount(), 0);
        EXPECT_EQ(form->FontNameCB->Items()->Strings(0), "Courier New");
        Press(form->CancelB);
    });
    RegDeleteTreeA(HKEY_CURRENT_USER, kRecentFontsKey);
}

TEST_F(RichEditorFixture, ContextMenuCommands)
{
    TPopupMenu menu(nullptr);
    TqvbRichEditor editor;
    editor.Component = rich;
    editor.Menu = &menu;
    editor.FillMenu();
    std::vector<std::pair<String, int>> items;
    for (int i = 0; i < menu.Items()->Count(); ++i)
        items.push_back({menu.Items()->Items(i)->Caption(), static_cast<int>(menu.Items()->Items(i)->Tag())});
    EXPECT_EQ(items, (std::vector<std::pair<String, int>>{{"mvExpr", 1},
                                                           {"-", -1},
                                                           {"mvStretch", 2},
                                                           {"mvStretchToMax", 3},
                                                           {"mvShift", 50},
                                                           {"mvShiftOver", 51},
                                                           {"mvVisible", 52},
                                                           {"mvPrintable", 53}}));
    EXPECT_TRUE(menu.Items()->Items(0)->Checked()); // expressions allowed

    struct Case {
        int tag;
        bool checked;
        std::function<bool()> holds;
    };
    const Case cases[] = {
        {1, false, [&] { return !rich->AllowExpressions(); }},
        {2, true, [&] { return rich->StretchMode() == smActualHeight; }},
        {3, true, [&] { return rich->StretchMode() == smMaxHeight; }},
        {3, false, [&] { return rich->StretchMode() == smDontStretch; }},
        {51, true, [&] { return rich->ShiftMode() == smWhenOverlapped; }},
        {53, false, [&] { return !rich->Printable(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tag);
        EXPECT_TRUE(editor.ExecuteMenuItem(c.tag, c.checked));
        EXPECT_TRUE(c.holds());
    }
    // an object that may not be modified stays as it is
    rich->SetRestrictions(TqvbRestrictions{rfDontModify});
    EXPECT_FALSE(editor.ExecuteMenuItem(52, false));
    EXPECT_TRUE(rich->Visible());
}

TEST(RichEditorRegistry, RichObjectsHaveTheirEditor)
{
    TqvbComponentEditorCollection* editors = GetComponentEditorRegistry();
    bool found = false;
    for (int i = 0; i < editors->Count(); ++i)
        if (editors->GetItem(i)->ComponentClass == TqvbRichView::StaticClass())
            found = editors->GetItem(i)->EditorClass == TqvbRichEditor::StaticClass();
    EXPECT_TRUE(found);
}

namespace {

// {6C3E2A51-8F0B-4D7A-9E21-3B5C7D9A0F14}: the test's own OLE server class.
const CLSID kTestServerClass = {0x6c3e2a51, 0x8f0b, 0x4d7a, {0x9e, 0x21, 0x3b, 0x5c, 0x7d, 0x9a, 0x0f, 0x14}};
const char* const kTestServerKey = "CLSID\\{6C3E2A51-8F0B-4D7A-9E21-3B5C7D9A0F14}";

// An in-process server's embedded object that asks its site to activate
// it in place and, given a frame, works in the frame as such objects do:
// a window of its own over its place in the text, a shared menu in the
// frame's bar, tool space at the frame's top. Its references only count:
// it lives on the test's stack.
class InPlaceObject : public IOleObject,
                      public IOleInPlaceObject,
                      public IOleInPlaceActiveObject,
                      public IPersistStorage,
                      public IDataObject {
public:
    // What the site answered when a verb ran.
    LONG verbRun = -99;
    IOleClientSite* verbSite = nullptr;
    HRESULT siteAsInPlace = E_FAIL, siteWindow = E_FAIL, siteCanActivate = E_FAIL, siteContext = E_FAIL;
    HWND siteHwnd = nullptr;
    std::vector<DWORD> closes;
    // The in-place state.
    HWND window = nullptr;
    HWND frameWindow = nullptr;
    HMENU shared = nullptr;

    virtual ~InPlaceObject() { Deactivate(); }

    // Goes active in place in the frame and document window given, over pos
    // in parent (the site's window).
    void Activate(IOleInPlaceFrame* frame, IOleInPlaceUIWindow* doc, const OLEINPLACEFRAMEINFO& info, HWND parent,
                  const RECT& pos)
    {
        frame->AddRef();
        frame_ = TComPtr<IOleInPlaceFrame>(frame);
        if (doc)
            doc->AddRef();
        doc_ = TComPtr<IOleInPlaceUIWindow>(doc);
        frameWindow = info.hwndFrame;
        window = CreateWindowExW(WS_EX_CLIENTEDGE, L"STATIC", L"Объект активен на месте",
                                 WS_CHILD | WS_VISIBLE | SS_CENTER | SS_CENTERIMAGE, pos.left, pos.top,
                                 pos.right - pos.left, pos.bottom - pos.top, parent, nullptr, nullptr, nullptr);
        frame->SetActiveObject(this, L"Тестовый объект");
        if (doc)
            doc->SetActiveObject(this, L"Тестовый объект");
        shared = CreateMenu();
        OLEMENUGROUPWIDTHS widths{};
        frame->InsertMenus(shared, &widths);
        AppendMenuW(shared, MF_STRING, 1, L"Объект");
        widths.width[1] = 1;
        descriptor_ = OleCreateMenuDescriptor(shared, &widths);
        frame->SetMenu(shared, descriptor_, window);
        BORDERWIDTHS tools{0, 24, 0, 0};
        if (frame->RequestBorderSpace(&tools) == S_OK)
            frame->SetBorderSpace(&tools);
    }
    void Deactivate()
    {
        if (!frame_)
            return;
        frame_->SetMenu(nullptr, nullptr, nullptr);
        frame_->SetActiveObject(nullptr, nullptr);
        if (doc_)
            doc_->SetActiveObject(nullptr, nullptr);
        OleDestroyMenuDescriptor(descriptor_);
        DestroyMenu(shared);
        DestroyWindow(window);
        descriptor_ = nullptr;
        shared = nullptr;
        window = nullptr;
        frame_.Reset();
        doc_.Reset();
    }

    // IUnknown
    STDMETHODIMP QueryInterface(REFIID riid, void** obj) override
    {
        if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IOleObject))
            *obj = static_cast<IOleObject*>(this);
        else if (IsEqualIID(riid, IID_IOleInPlaceObject) || IsEqualIID(riid, IID_IOleWindow))
            *obj = static_cast<IOleInPlaceObject*>(this);
        else if (IsEqualIID(riid, IID_IOleInPlaceActiveObject))
            *obj = static_cast<IOleInPlaceActiveObject*>(this);
        else if (IsEqualIID(riid, IID_IPersistStorage) || IsEqualIID(riid, IID_IPersist))
            *obj = static_cast<IPersistStorage*>(this);
        else if (IsEqualIID(riid, IID_IDataObject))
            *obj = static_cast<IDataObject*>(this);
        else
            *obj = nullptr;
        if (!*obj)
            return E_NOINTERFACE;
        AddRef();
        return S_OK;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return ++refs_; }
    STDMETHODIMP_(ULONG) Release() override { return --refs_; }

    // IOleObject
    STDMETHODIMP SetClientSite(IOleClientSite* site) override
    {
        site_ = TComPtr<IOleClientSite>(site);
        if (site)
            site->AddRef();
        return S_OK;
    }
    STDMETHODIMP GetClientSite(IOleClientSite** site) override
    {
        *site = site_.Get();
        if (*site)
            (*site)->AddRef();
        return S_OK;
    }
    STDMETHODIMP SetHostNames(LPCOLESTR, LPCOLESTR) override { return S_OK; }
    STDMETHODIMP Close(DWORD how) override
    {
        closes.push_back(how);
        Deactivate();
        site_.Reset(); // closed: the container's site is no longer its business
        return S_OK;
    }
    STDMETHODIMP SetMoniker(DWORD, IMoniker*) override { return E_NOTIMPL; }
    STDMETHODIMP GetMoniker(DWORD, DWORD, IMoniker**) override { return E_NOTIMPL; }
    STDMETHODIMP InitFromData(IDataObject*, WINBOOL, DWORD) override { return E_NOTIMPL; }
    STDMETHODIMP GetClipboardData(DWORD, IDataObject**) override { return E_NOTIMPL; }
    // Any verb asks for in-place activation, as a server's primary verb does.
    STDMETHODIMP DoVerb(LONG verb, LPMSG, IOleClientSite* site, LONG, HWND, LPCRECT) override
    {
        verbRun = verb;
        verbSite = site;
        TComPtr<IOleInPlaceSite> inPlace;
        siteAsInPlace = site ? site->QueryInterface(IID_IOleInPlaceSite, reinterpret_cast<void**>(inPlace.Put()))
                             : E_POINTER;
        if (FAILED(siteAsInPlace) || !inPlace)
            return S_OK; // shown as it is
        siteWindow = inPlace->GetWindow(&siteHwnd);
        siteCanActivate = inPlace->CanInPlaceActivate();
        if (siteCanActivate != S_OK)
            return S_OK; // the site keeps it out of place
        inPlace->OnInPlaceActivate();
        IOleInPlaceFrame* frame = nullptr;
        IOleInPlaceUIWindow* doc = nullptr;
        RECT pos{}, clip{};
        OLEINPLACEFRAMEINFO info{};
        info.cb = sizeof(info);
        siteContext = inPlace->GetWindowContext(&frame, &doc, &pos, &clip, &info);
        TComPtr<IOleInPlaceFrame> frameRef(SUCCEEDED(siteContext) ? frame : nullptr);
        TComPtr<IOleInPlaceUIWindow> docRef(SUCCEEDED(siteContext) ? doc : nullptr);
        if (!frameRef)
            return S_OK;
        Activate(frame, doc, info, siteHwnd, pos);
        inPlace->OnUIActivate();
        return S_OK;
    }
    STDMETHODIMP EnumVerbs(IEnumOLEVERB** verbs) override { return OleRegEnumVerbs(kTestServerClass, verbs); }
    STDMETHODIMP Update() override { return S_OK; }
    STDMETHODIMP IsUpToDate() override { return S_OK; }
    STDMETHODIMP GetUserClassID(CLSID* id) override
    {
        *id = kTestServerClass;
        return S_OK;
    }
    STDMETHODIMP GetUserType(DWORD form, LPOLESTR* name) override
    {
        return OleRegGetUserType(kTestServerClass, form, name);
    }
    STDMETHODIMP SetExtent(DWORD, SIZEL*) override { return S_OK; }
    STDMETHODIMP GetExtent(DWORD, SIZEL* size) override
    {
        *size = SIZEL{4000, 1500};
        return S_OK;
    }
    STDMETHODIMP Advise(IAdviseSink*, DWORD* connection) override
    {
        *connection = 1;
        return S_OK;
    }
    STDMETHODIMP Unadvise(DWORD) override { return S_OK; }
    STDMETHODIMP EnumAdvise(IEnumSTATDATA**) override { return E_NOTIMPL; }
    STDMETHODIMP GetMiscStatus(DWORD, DWORD* status) override
    {
        *status = OLEMISC_INSIDEOUT | OLEMISC_ACTIVATEWHENVISIBLE;
        return S_OK;
    }
    STDMETHODIMP SetColorScheme(LOGPALETTE*) override { return E_NOTIMPL; }

    // IOleWindow, IOleInPlaceObject, IOleInPlaceActiveObject
    STDMETHODIMP GetWindow(HWND* wnd) override
    {
        *wnd = window;
        return window ? S_OK : E_FAIL;
    }
    STDMETHODIMP ContextSensitiveHelp(WINBOOL) override { return S_OK; }
    STDMETHODIMP InPlaceDeactivate() override
    {
        Deactivate();
        return S_OK;
    }
    STDMETHODIMP UIDeactivate() override { return S_OK; }
    STDMETHODIMP SetObjectRects(LPCRECT, LPCRECT) override { return S_OK; }
    STDMETHODIMP ReactivateAndUndo() override { return E_NOTIMPL; }
    STDMETHODIMP TranslateAccelerator(LPMSG) override { return S_FALSE; }
    STDMETHODIMP OnFrameWindowActivate(WINBOOL) override { return S_OK; }
    STDMETHODIMP OnDocWindowActivate(WINBOOL) override { return S_OK; }
    STDMETHODIMP ResizeBorder(LPCRECT, IOleInPlaceUIWindow*, WINBOOL) override { return S_OK; }
    STDMETHODIMP EnableModeless(WINBOOL) override { return S_OK; }

    // IPersistStorage: nothing kept
    STDMETHODIMP GetClassID(CLSID* id) override
    {
        *id = kTestServerClass;
        return S_OK;
    }
    STDMETHODIMP IsDirty() override { return S_FALSE; }
    STDMETHODIMP InitNew(IStorage*) override { return S_OK; }
    STDMETHODIMP Load(IStorage*) override { return S_OK; }
    STDMETHODIMP Save(IStorage*, WINBOOL) override { return S_OK; }
    STDMETHODIMP SaveCompleted(IStorage*) override { return S_OK; }
    STDMETHODIMP HandsOffStorage() override { return S_OK; }

    // IDataObject: the content as an enhanced metafile (a framed box)
    STDMETHODIMP GetData(FORMATETC* format, STGMEDIUM* medium) override
    {
        if (format->cfFormat != CF_ENHMETAFILE || !(format->tymed & TYMED_ENHMF))
            return DV_E_FORMATETC;
        RECT bounds{0, 0, 4000, 1500};
        HDC dc = CreateEnhMetaFileW(nullptr, nullptr, &bounds, nullptr);
        SelectObject(dc, GetStockObject(LTGRAY_BRUSH));
        Rectangle(dc, 0, 0, 151, 57);
        TextOutW(dc, 8, 20, L"Тестовый объект", 15);
        *medium = STGMEDIUM{};
        medium->tymed = TYMED_ENHMF;
        medium->hEnhMetaFile = CloseEnhMetaFile(dc);
        return S_OK;
    }
    STDMETHODIMP GetDataHere(FORMATETC*, STGMEDIUM*) override { return E_NOTIMPL; }
    STDMETHODIMP QueryGetData(FORMATETC* format) override
    {
        return format->cfFormat == CF_ENHMETAFILE ? S_OK : DV_E_FORMATETC;
    }
    STDMETHODIMP GetCanonicalFormatEtc(FORMATETC*, FORMATETC*) override { return E_NOTIMPL; }
    STDMETHODIMP SetData(FORMATETC*, STGMEDIUM*, WINBOOL) override { return E_NOTIMPL; }
    STDMETHODIMP EnumFormatEtc(DWORD, IEnumFORMATETC**) override { return E_NOTIMPL; }
    STDMETHODIMP DAdvise(FORMATETC*, DWORD, IAdviseSink*, DWORD*) override { return OLE_E_ADVISENOTSUPPORTED; }
    STDMETHODIMP DUnadvise(DWORD) override { return OLE_E_ADVISENOTSUPPORTED; }
    STDMETHODIMP EnumDAdvise(IEnumSTATDATA**) override { return OLE_E_ADVISENOTSUPPORTED; }

private:
    ULONG refs_ = 0;
    TComPtr<IOleClientSite> site_;
    TComPtr<IOleInPlaceFrame> frame_;
    TComPtr<IOleInPlaceUIWindow> doc_;
    HOLEMENU descriptor_ = nullptr;
};

// The server's class object, registered with COM for the test's run, and
// the class's entries (name, verbs) in the test prefix's registry.
class TestServer : public IClassFactory {
public:
    InPlaceObject object;

    TestServer()
    {
        const struct {
            const char* key;
            const char* value;
        } entries[] = {
            {"", "Тестовый объект XMLT"},
            {"\\AuxUserType\\2", "Тест-объект"},
            {"\\ProgID", "XMLTsavmiron.TestObject"},
            {"\\Insertable", ""},
            {"\\Verb\\0", "&Правка,0,2"},
            {"\\Verb\\1", "&Открыть,0,2"},
        };
        for (const auto& e : entries) {
            HKEY key = nullptr;
            if (RegCreateKeyExA(HKEY_CLASSES_ROOT, (String(kTestServerKey) + e.key).c_str(), 0, nullptr, 0,
                                KEY_WRITE, nullptr, &key, nullptr) == ERROR_SUCCESS) {
                RegSetValueExA(key, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(e.value),
                               static_cast<DWORD>(std::strlen(e.value) + 1));
                RegCloseKey(key);
            }
        }
        registered = CoRegisterClassObject(kTestServerClass, this, CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE, &cookie_);
    }
    virtual ~TestServer()
    {
        if (SUCCEEDED(registered))
            CoRevokeClassObject(cookie_);
        RegDeleteTreeA(HKEY_CLASSES_ROOT, kTestServerKey);
    }
    HRESULT registered = E_FAIL;

    STDMETHODIMP QueryInterface(REFIID riid, void** obj) override
    {
        if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IClassFactory)) {
            *obj = static_cast<IClassFactory*>(this);
            return S_OK;
        }
        *obj = nullptr;
        return E_NOINTERFACE;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return 2; }
    STDMETHODIMP_(ULONG) Release() override { return 1; }
    STDMETHODIMP CreateInstance(IUnknown* outer, REFIID riid, void** obj) override
    {
        *obj = nullptr;
        if (outer)
            return CLASS_E_NOAGGREGATION;
        return object.QueryInterface(riid, obj);
    }
    STDMETHODIMP LockServer(WINBOOL) override { return S_OK; }

private:
    DWORD cookie_ = 0;
};

} // namespace

// An object of the test's own server, registered in the test prefix, made
// by OLE and inserted into the editor of a rich-text report object; its
// verbs come from the registry into the control's menu, and the chosen one
// asks the control's site to activate the object in place.
//
// Wine's rich-edit site (the system's) answers the in-place questions
// CanInPlaceActivate and GetWindowContext with E_NOTIMPL, so the platform
// stops the road there: the site never hands the server the control's
// context, as the system's site does on Windows by asking the control's
// callback. Past that point the test does what that site does, and the
// server works in what the control's callback gave: the editor's form as
// frame, its menu bar, its tool space, the control as holder of the
// active object; then the object leaves its place again.
TEST_F(RichEditorFixture, ObjectOfATestServerActivatesInPlace)
{
    TestServer server;
    ASSERT_EQ(server.registered, S_OK);
    InPlaceObject& object = server.object;
    Edit([&](TqvbRichEditorForm* form) {
        TVkUnicodeRichEdit* box = form->EditBox;
        // However the steps end: the object closed, the editor cancelled.
        TScopeExit cancel([&] {
            object.Deactivate();
            box->Clear();
            Press(form->CancelB);
        });
        IRichEditOle* ole = box->OleInterface();
        ASSERT_NE(ole, nullptr);
        box->SelectRange(0, 0, false);
        TComPtr<IOleClientSite> site;
        ASSERT_EQ(ole->GetClientSite(site.Put()), S_OK);
        TComPtr<IStorage> storage;
        ASSERT_EQ(box->OleCallback()->GetNewStorage(storage.Put()), S_OK);
        TComPtr<IOleObject> made;
        ASSERT_EQ(OleCreate(kTestServerClass, IID_IOleObject, OLERENDER_NONE, nullptr, site.Get(), storage.Get(),
                            reinterpret_cast<void**>(made.Put())),
                  S_OK);
        ASSERT_EQ(made.Get(), static_cast<IOleObject*>(&object));
        REOBJECT reo{};
        reo.cbStruct = sizeof(reo);
        reo.cp = REO_CP_SELECTION;
        reo.clsid = kTestServerClass;
        reo.poleobj = made.Get();
        reo.pstg = storage.Get();
        reo.polesite = site.Get();
        reo.dvaspect = DVASPECT_CONTENT;
        reo.sizel = SIZEL{4000, 1500};
        ASSERT_EQ(ole->InsertObject(&reo), S_OK);
        OleSetContainedObject(made.Get(), TRUE);

        // the verbs the registry names, the first the default
        box->SelectRange(0, 1, false);
        ASSERT_EQ(box->SelectionKinds(), TRichSelectionKinds{stObject});
        TPopupMenu* menu = box->GetPopupMenu();
        ASSERT_NE(menu, nullptr);
        std::vector<String> captions;
        for (int i = 0; i < menu->Items()->Count(); ++i)
            captions.push_back(menu->Items()->Items(i)->Caption());
        EXPECT_EQ(captions, (std::vector<String>{"Тестовый объект XMLT Properties", "&Правка", "&Открыть"}));
        ASSERT_EQ(captions.size(), 3u);
        EXPECT_TRUE(menu->Items()->Items(1)->Default());
        menu->Items()->Items(1)->Click();
        EXPECT_EQ(object.verbRun, 0);
        EXPECT_EQ(object.verbSite, site.Get());

        // what the system's site answered the server
        EXPECT_EQ(object.siteAsInPlace, S_OK);
        EXPECT_EQ(object.siteWindow, S_OK);
        EXPECT_EQ(object.siteHwnd, box->Handle());
        if (object.siteCanActivate == S_OK) {
            EXPECT_EQ(object.siteContext, S_OK) << "a site that activates in place hands over the context";
        } else {
            EXPECT_EQ(object.siteCanActivate, E_NOTIMPL);
            EXPECT_EQ(object.window, nullptr) << "not active in place";
            IOleInPlaceFrame* frame = nullptr;
            IOleInPlaceUIWindow* doc = nullptr;
            OLEINPLACEFRAMEINFO info{};
            info.cb = sizeof(info);
            ASSERT_EQ(box->OleCallback()->GetInPlaceContext(&frame, &doc, &info), S_OK);
            POINTL at{};
            SendMessageW(box->Handle(), EM_POSFROMCHAR, reinterpret_cast<WPARAM>(&at), 0);
            const RECT pos{at.x, at.y, at.x + 151, at.y + 57};
            object.Activate(frame, doc, info, object.siteHwnd, pos);
            frame->Release();
            if (doc)
                doc->Release();
            EXPECT_EQ(box->OleCallback()->ShowContainerUI(FALSE), S_OK);
        }
        // active in place in the editor's form
        ASSERT_NE(object.window, nullptr);
        EXPECT_EQ(GetParent(object.window), box->Handle());
        EXPECT_EQ(object.frameWindow, form->Handle());
        EXPECT_EQ(GetMenu(form->Handle()), object.shared) << "the object's menu in the form's bar";
        EXPECT_EQ(OleFormBorderSpace(form).Top, 24);
        EXPECT_EQ(ActiveOleControl(form), box);
        SavePicture(form, "rich_editor_in_place.png");

        // out of place again: the form's own look back
        object.Deactivate();
        EXPECT_EQ(box->OleCallback()->ShowContainerUI(TRUE), S_OK);
        EXPECT_EQ(ActiveOleControl(form), nullptr);
        EXPECT_EQ(GetMenu(form->Handle()), nullptr);
        EXPECT_EQ(OleFormBorderSpace(form).Top, 0);
    });
    EXPECT_EQ(object.closes, std::vector<DWORD>{OLECLOSE_NOSAVE});
}

namespace {
class TRightToLeftRichEditor : public TqvbRichEditorForm {
    XMLT_CLASS(TRightToLeftRichEditor, TqvbRichEditorForm)
    explicit TRightToLeftRichEditor(TComponent* owner) : TqvbRichEditorForm(owner) { SetBiDiMode(bdRightToLeft); }
    // The editor's own form text, then its creation as usual.
    void AfterConstruction() override
    {
        ReadComponentResource(this, "TQVBRICHEDITORFORM");
        TqvbRichEditorForm::AfterConstruction();
    }
};
} // namespace

// Made to read right to left, the editor mirrors its children when it is
// created: the ruler's indent marks stand from the right.
TEST(RichEditorLayout, RightToLeftEditorMirrorsItsChildren)
{
    // Where each mark stands from the left, made plain (one editor at a
    // time: the form text names it).
    std::vector<std::pair<int, int>> plainPlaces;
    {
        auto* plain = TCustomForm::Create<TqvbRichEditorForm>(Application);
        TScopeExit freePlain([&] { plain->Free(); });
        for (TControl* c : {static_cast<TControl*>(plain->FirstInd), static_cast<TControl*>(plain->LeftInd)})
            plainPlaces.emplace_back(c->Left(), c->Width());
    }
    auto* mirrored = TCustomForm::Create<TRightToLeftRichEditor>(Application);
    TScopeExit freeMirrored([&] { mirrored->Free(); });
    const TControl* marks[] = {mirrored->FirstInd, mirrored->LeftInd};
    for (std::size_t i = 0; i < std::size(marks); ++i) {
        const TControl* b = marks[i];
        EXPECT_EQ(b->Left(), b->Parent()->ClientWidth() - plainPlaces[i].first - plainPlaces[i].second) << b->Name();
        EXPECT_EQ(b->Width(), plainPlaces[i].second) << b->Name();
    }
}
