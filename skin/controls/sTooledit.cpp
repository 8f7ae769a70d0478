#include "sTooledit.h"

#include "classlib/core/Exceptions.h"
#include "classlib/core/Files.h"
#include "classlib/core/Strings.h"
#include "classlib/core/TypInfo.h"
#include "classlib/core/Units.h"
#include "classlib/core/WinApi.h"
#include "sLabel.h"

#include <shlobj.h>

// ------------------------------------------------------------- TsBoundLabel

TsBoundLabel::TsBoundLabel(TControl* control) : control_(control) {}

TsBoundLabel::~TsBoundLabel()
{
    FreeAndNil(label_);
}

void TsBoundLabel::SetActive(bool value)
{
    if (value == active_)
        return;
    active_ = value;
    if (!value) {
        FreeAndNil(label_);
        return;
    }
    label_ = New<TsEditLabel>(control_, this);
    // The parent frees its children itself: the control must hear of it.
    label_->FreeNotification(control_);
    label_->Hide();
    if (!control_->Name().empty())
        label_->SetName(control_->Name() + "Label");
    if (caption_.empty())
        caption_ = control_->Name();
    ApplyAlignment();
    label_->SetCaption(caption_);
    label_->SetAutoSize(true);
    ControlStateChanged();
}

void TsBoundLabel::SetCaption(const String& value)
{
    if (value == caption_)
        return;
    caption_ = value;
    if (label_) {
        label_->SetCaption(value);
        AlignLabel();
    }
}

void TsBoundLabel::SetIndent(int value)
{
    if (value == indent_)
        return;
    indent_ = value;
    AlignLabel();
}

void TsBoundLabel::SetLayout(TsCaptionLayout value)
{
    if (value == layout_)
        return;
    layout_ = value;
    ApplyAlignment();
    AlignLabel();
}

void TsBoundLabel::SetMaxWidth(int value)
{
    if (value == maxWidth_)
        return;
    maxWidth_ = value;
    AlignLabel();
}

void TsBoundLabel::ApplyAlignment()
{
    if (!label_)
        return;
    switch (layout_) {
    case sclLeft:
    case sclTopRight:
    case sclBottomRight:
        label_->SetAlignment(taRightJustify);
        break;
    case sclTopCenter:
    case sclBottomCenter:
        label_->SetAlignment(taCenter);
        break;
    default:
        label_->SetAlignment(taLeftJustify);
        break;
    }
}

void TsBoundLabel::ControlStateChanged()
{
    if (!label_)
        return;
    label_->SetEnabled(control_->Enabled());
    label_->SetVisible(control_->Visible());
    AlignLabel();
}

void TsBoundLabel::AlignLabel()
{
    if (!label_ || !label_->Visible())
        return;
    // Measured with the font of its parent, which it takes from there.
    if (label_->Parent() != control_->Parent())
        label_->SetParent(control_->Parent());
    if (label_->AutoSize())
        label_->AdjustBounds();
    if (maxWidth_ > 0 && label_->Width() > maxWidth_)
        label_->SetWidth(maxWidth_);
    const int cl = control_->Left(), ct = control_->Top(), cw = control_->Width(), ch = control_->Height();
    const int lw = label_->Width(), lh = label_->Height();
    int left = cl, top = ct;
    switch (layout_) {
    case sclLeft:
        left = cl - lw - indent_ - 4;
        top = ct + (ch - lh) / 2 - 1;
        break;
    case sclTopLeft:
        top = ct - lh - indent_;
        break;
    case sclTopCenter:
        left = cl + (cw - lw) / 2;
        top = ct - lh - indent_;
        break;
    case sclTopRight:
        left = cl + cw - lw;
        top = ct - lh - indent_;
        break;
    case sclLeftTop:
        left = cl - lw - indent_ - 4;
        top = ct + 3;
        break;
    case sclBottomLeft:
        top = ct + ch + indent_;
        break;
    case sclBottomCenter:
        left = cl + (cw - lw) / 2;
        top = ct + ch + indent_;
        break;
    case sclBottomRight:
        left = cl + cw - lw;
        top = ct + ch + indent_;
        break;
    }
    label_->SetBounds(left, top, lw, lh);
    if (maxWidth_ > 0)
        label_->SetWordWrap(label_->Width() >= maxWidth_ - 4);
}

void TsBoundLabel::Publish(TPublisher& p)
{
    p.Property("Active", &TsBoundLabel::Active, &TsBoundLabel::SetActive).Default(false);
    p.Property("Caption", &TsBoundLabel::Caption, &TsBoundLabel::SetCaption);
    p.Property("Indent", &TsBoundLabel::Indent, &TsBoundLabel::SetIndent).Default(0);
    p.Property("Layout", &TsBoundLabel::Layout, &TsBoundLabel::SetLayout).Default(sclLeft);
    p.Property("MaxWidth", &TsBoundLabel::MaxWidth, &TsBoundLabel::SetMaxWidth).Default(0);
}

// ------------------------------------------------------------ TsFileDirEdit

namespace {
constexpr int kButtonWidth = 21;
}

TsFileDirEdit::TsFileDirEdit(TComponent* owner) : TEdit(owner), boundLabel_(MakeOwned<TsBoundLabel>(this))
{
    SetMaxLength(255);
}

TsFileDirEdit::~TsFileDirEdit() = default;

HWND TsFileDirEdit::ButtonHandle()
{
    HandleNeeded();
    return button_;
}

void TsFileDirEdit::CreateParams(TCreateParams& params)
{
    TEdit::CreateParams(params);
    // The edit would paint over its button otherwise.
    params.Style |= WS_CLIPCHILDREN;
}

void TsFileDirEdit::CreateWnd()
{
    TEdit::CreateWnd();
    button_ = CreateWindowExA(0, "BUTTON", "...", WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON, 0, 0, kButtonWidth, 10,
                              handle_, nullptr, GetModuleHandleA(nullptr), nullptr);
    if (button_)
        SendMessageA(button_, WM_SETFONT, static_cast<WPARAM>(SendMessageA(handle_, WM_GETFONT, 0, 0)), 0);
    PlaceButton();
}

void TsFileDirEdit::PlaceButton()
{
    if (!handle_ || !button_)
        return;
    RECT client{};
    GetClientRect(handle_, &client);
    const int width = std::min<int>(kButtonWidth, client.right);
    MoveWindow(button_, client.right - width, 0, width, client.bottom, TRUE);
    // Text stops short of the button.
    SendMessageA(handle_, EM_SETMARGINS, EC_RIGHTMARGIN, MAKELPARAM(0, width + 2));
}

void TsFileDirEdit::WndProc(TMessage& message)
{
    switch (message.Msg) {
    case WM_COMMAND:
        if (button_ && reinterpret_cast<HWND>(message.LParam) == button_) {
            if (HIWORD(message.WParam) == BN_CLICKED && !ReadOnly())
                ButtonClick();
            return;
        }
        break;
    case WM_SIZE:
        TEdit::WndProc(message);
        PlaceButton();
        return;
    case WM_SETFONT:
        TEdit::WndProc(message);
        if (button_)
            SendMessageA(button_, WM_SETFONT, message.WParam, 0);
        PlaceButton();
        return;
    case WM_DESTROY:
        button_ = nullptr; // destroyed with the edit's window
        break;
    case CM_VISIBLECHANGED:
    case CM_ENABLEDCHANGED:
        TEdit::WndProc(message);
        if (button_)
            EnableWindow(button_, Enabled());
        boundLabel_->ControlStateChanged();
        return;
    default:
        break;
    }
    TEdit::WndProc(message);
}

void TsFileDirEdit::SetParent(TWinControl* parent)
{
    TEdit::SetParent(parent);
    boundLabel_->AlignLabel();
}

void TsFileDirEdit::SetBounds(int left, int top, int width, int height)
{
    TEdit::SetBounds(left, top, width, height);
    if (boundLabel_)
        boundLabel_->AlignLabel();
}

void TsFileDirEdit::Notification(TComponent* component, TOperation operation)
{
    TEdit::Notification(component, operation);
    if (operation == opRemove && boundLabel_ && component == boundLabel_->Label())
        boundLabel_->LabelGone();
}

void TsFileDirEdit::ButtonClick()
{
    if (OnButtonClick)
        OnButtonClick(this);
}

void TsFileDirEdit::DoBeforeDialog(String& name, bool& action)
{
    if (OnBeforeDialog)
        OnBeforeDialog(this, name, action);
}

void TsFileDirEdit::DoAfterDialog(String& name, bool& action)
{
    if (OnAfterDialog)
        OnAfterDialog(this, name, action);
}

void TsFileDirEdit::Publish(TPublisher& p)
{
    p.Property("BoundLabel", &TsFileDirEdit::BoundLabel);
    p.Property("OnButtonClick", &TsFileDirEdit::OnButtonClick);
    p.Property("OnBeforeDialog", &TsFileDirEdit::OnBeforeDialog);
    p.Property("OnAfterDialog", &TsFileDirEdit::OnAfterDialog);
}

// ---------------------------------------------------------- TsDirectoryEdit

TsDirectoryEdit::TsDirectoryEdit(TComponent* owner) : TsFileDirEdit(owner) {}

void TsDirectoryEdit::ButtonClick()
{
    TsFileDirEdit::ButtonClick();
    String name = Text();
    bool action = true;
    DoBeforeDialog(name, action);
    if (!action)
        return;
    if (name.empty())
        name = initialDir_;
    if (!DirectoryExists(name))
        name.clear();
    else if (!noChangeDir_ && !SetCurrentDir(name))
        throw EInOutError(SysErrorMessage(GetLastError()), static_cast<int>(GetLastError()));
    String chosen;
    if (SelectDirectoryDialog(name, root_, dialogText_, chosen)) {
        name = chosen;
        if (!name.empty() && DirectoryExists(name))
            initialDir_ = name;
    } else {
        name = Text();
    }
    DoAfterDialog(name, action);
    if (action)
        SetText(name);
}

void TsDirectoryEdit::Publish(TPublisher& p)
{
    p.Property("DialogText", &TsDirectoryEdit::DialogText, &TsDirectoryEdit::SetDialogText);
    p.Property("InitialDir", &TsDirectoryEdit::InitialDir, &TsDirectoryEdit::SetInitialDir);
    p.Property("NoChangeDir", &TsDirectoryEdit::NoChangeDir, &TsDirectoryEdit::SetNoChangeDir).Default(false);
    p.Property("Root", &TsDirectoryEdit::Root, &TsDirectoryEdit::SetRoot);
}

// ----------------------------------------------------------- folder chooser

namespace {

struct TBrowseStart {
    WideString folder;
};

int CALLBACK BrowseCallback(HWND wnd, UINT msg, LPARAM, LPARAM data)
{
    if (msg != BFFM_INITIALIZED)
        return 0;
    SetWindowTextW(wnd, L"Select directory");
    const auto* start = reinterpret_cast<const TBrowseStart*>(data);
    if (!start->folder.empty())
        SendMessageW(wnd, BFFM_SETSELECTIONW, TRUE, reinterpret_cast<LPARAM>(start->folder.c_str()));
    return 0;
}

// The item list of the tree's root; nil is the desktop.
LPITEMIDLIST RootItemList(const String& root)
{
    static const struct {
        const char* name;
        int csidl;
    } kRoots[] = {{"rfMyComputer", CSIDL_DRIVES},   {"rfPersonal", CSIDL_PERSONAL},
                  {"rfNetwork", CSIDL_NETWORK},     {"rfWindows", CSIDL_WINDOWS},
                  {"rfSystem", CSIDL_SYSTEM},       {"rfProgramFiles", CSIDL_PROGRAM_FILES},
                  {"rfAppData", CSIDL_APPDATA},     {"rfRecycleBin", CSIDL_BITBUCKET},
                  {"rfControlPanel", CSIDL_CONTROLS}, {"rfFavorites", CSIDL_FAVORITES}};
    LPITEMIDLIST list = nullptr;
    if (root.empty() || SameText(root, "rfDesktop"))
        return nullptr;
    for (const auto& r : kRoots)
        if (SameText(root, r.name)) {
            if (FAILED(SHGetSpecialFolderLocation(nullptr, r.csidl, &list)))
                return nullptr;
            return list;
        }
    if (DirectoryExists(root)) {
        WideString path = StringToWide(root);
        if (FAILED(SHParseDisplayName(path.c_str(), nullptr, &list, 0, nullptr)))
            return nullptr;
    }
    return list;
}

} // namespace

bool SelectDirectoryDialog(const String& start, const String& root, const String& text, String& folder)
{
    const HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    TBrowseStart startFolder{DirectoryExists(start) ? StringToWide(start) : WideString()};
    WideString title = StringToWide(text);
    BROWSEINFOW info{};
    info.hwndOwner = GetActiveWindow();
    info.pidlRoot = RootItemList(root);
    info.lpszTitle = title.c_str();
    info.ulFlags = BIF_RETURNONLYFSDIRS | BIF_NEWDIALOGSTYLE;
    info.lpfn = &BrowseCallback;
    info.lParam = reinterpret_cast<LPARAM>(&startFolder);
    LPITEMIDLIST chosen = SHBrowseForFolderW(&info);
    bool ok = false;
    if (chosen) {
        wchar_t path[MAX_PATH] = {};
        // Virtual items (no file-system folder) count as no choice.
        if (SHGetPathFromIDListW(chosen, path)) {
            folder = WideToString(path);
            ok = true;
        }
        CoTaskMemFree(chosen);
    }
    if (info.pidlRoot)
        CoTaskMemFree(const_cast<LPITEMIDLIST>(info.pidlRoot));
    if (SUCCEEDED(com))
        CoUninitialize();
    return ok;
}

// --------------------------------------------------------------- start-up

namespace {
void InitializeTooledit()
{
    RegisterClasses({TsFileDirEdit::StaticClass(), TsDirectoryEdit::StaticClass()});
}
const TUnitRegistration registration("sTooledit", urSkin, &InitializeTooledit, nullptr);
} // namespace
