// Embedded objects in the rich-edit control: the callback the control asks
// for storage and permissions, the control's OLE interface, and closing the
// objects when the text is cleared or the window goes.
//
// Every call that comes in from the system (the callback's methods) is
// guarded: an exception is handed to the application's handler and the
// system gets an error code, never an unwinding C++ frame.
#include <initguid.h>

#include "qvbRichEdit.h"

#include "classlib/controls/Forms.h"
#include "classlib/controls/Menus.h"
#include "classlib/core/Format.h"
#include "classlib/core/Files.h"
#include "classlib/core/Scoped.h"
#include "classlib/core/Strings.h"
#include "classlib/core/WinApi.h"
#include "classlib/core/WinHandles.h"
#include <ole2.h>
#include <richedit.h>
#include <richole.h>
#include <oledlg.h>
#include <cstring>

class TRichEditOleCallback : public IRichEditOleCallback {
public:
    explicit TRichEditOleCallback(TVkCustomRichEdit* control) : control_(control) {}
    virtual ~TRichEditOleCallback() = default;

    // The count only counts: the control frees the object.
    STDMETHODIMP QueryInterface(REFIID riid, void** obj) override
    {
        if (!obj)
            return E_POINTER;
        if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IRichEditOleCallback)) {
            *obj = static_cast<IRichEditOleCallback*>(this);
            AddRef();
            return S_OK;
        }
        *obj = nullptr;
        return E_NOINTERFACE;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return ++refCount_; }
    STDMETHODIMP_(ULONG) Release() override { return --refCount_; }

    STDMETHODIMP GetNewStorage(LPSTORAGE* storage) override
    {
        return Guarded([&] { return CreateObjectStorage(storage); }, E_OUTOFMEMORY);
    }
    // In-place activation needs a frame form the class library does not
    // offer: objects open in their own window instead.
    STDMETHODIMP GetInPlaceContext(LPOLEINPLACEFRAME* frame, LPOLEINPLACEUIWINDOW* doc,
                                   LPOLEINPLACEFRAMEINFO) override
    {
        if (frame)
            *frame = nullptr;
        if (doc)
            *doc = nullptr;
        return E_NOTIMPL;
    }
    STDMETHODIMP ShowContainerUI(WINBOOL) override { return E_NOTIMPL; }
    STDMETHODIMP QueryInsertObject(LPCLSID, LPSTORAGE, LONG) override { return S_OK; }
    STDMETHODIMP DeleteObject(LPOLEOBJECT object) override
    {
        return Guarded(
            [&] {
                if (object)
                    object->Close(OLECLOSE_NOSAVE);
                return S_OK;
            },
            E_UNEXPECTED);
    }
    STDMETHODIMP QueryAcceptData(LPDATAOBJECT, CLIPFORMAT*, DWORD, WINBOOL, HGLOBAL) override { return S_OK; }
    STDMETHODIMP ContextSensitiveHelp(WINBOOL) override { return S_OK; }
    STDMETHODIMP GetClipboardData(CHARRANGE*, DWORD, LPDATAOBJECT* data) override
    {
        if (data)
            *data = nullptr;
        return E_NOTIMPL;
    }
    STDMETHODIMP GetDragDropEffect(WINBOOL, DWORD, LPDWORD) override { return E_NOTIMPL; }
    STDMETHODIMP GetContextMenu(WORD, LPOLEOBJECT, CHARRANGE*, HMENU*) override { return E_NOTIMPL; }

    // A compound file on an ILockBytes in global memory.
    static HRESULT CreateObjectStorage(LPSTORAGE* storage);

private:
    template <class Fn>
    HRESULT Guarded(Fn fn, HRESULT onError)
    {
        try {
            return fn();
        } catch (...) {
            ApplicationHandleException(control_);
            return onError;
        }
    }

    TVkCustomRichEdit* control_;
    ULONG refCount_ = 0;
};

HRESULT TRichEditOleCallback::CreateObjectStorage(LPSTORAGE* storage)
{
    *storage = nullptr;
    ILockBytes* bytes = nullptr;
    if (FAILED(CreateILockBytesOnHGlobal(nullptr, TRUE, &bytes)))
        return E_OUTOFMEMORY;
    HRESULT hr = StgCreateDocfileOnILockBytes(bytes, STGM_READWRITE | STGM_SHARE_EXCLUSIVE | STGM_CREATE, 0, storage);
    bytes->Release();
    if (FAILED(hr)) {
        *storage = nullptr;
        return E_OUTOFMEMORY;
    }
    return S_OK;
}

IRichEditOleCallback* TVkCustomRichEdit::OleCallback() const
{
    return oleCallback_;
}

void TVkCustomRichEdit::CreateOleCallback()
{
    oleCallback_ = new TRichEditOleCallback(this);
}

void TVkCustomRichEdit::FreeOleCallback()
{
    delete oleCallback_;
    oleCallback_ = nullptr;
}

void TVkCustomRichEdit::SetupOle()
{
    // The objects' servers need COM on this thread; a thread that has it
    // already (in any model) keeps what it has.
    static const HRESULT comState = OleInitialize(nullptr);
    (void)comState;
    SendMessageA(handle_, EM_SETOLECALLBACK, 0, reinterpret_cast<LPARAM>(static_cast<IRichEditOleCallback*>(oleCallback_)));
    IRichEditOle* ole = nullptr;
    if (SendMessageA(handle_, EM_GETOLEINTERFACE, 0, reinterpret_cast<LPARAM>(&ole)) && ole)
        oleInterface_ = ole;
    SetOleHostNames();
}

void TVkCustomRichEdit::ReleaseOle()
{
    if (oleInterface_) {
        oleInterface_->Release();
        oleInterface_ = nullptr;
    }
}

void TVkCustomRichEdit::SetOleHostNames()
{
    if (!oleInterface_)
        return;
    String app = Application ? Application->Title() : String();
    if (Trim(app).empty())
        {
        char path[MAX_PATH] = {};
        GetModuleFileNameA(nullptr, path, MAX_PATH);
        app = ExtractFileName(path);
    }
    String object = Trim(title_).empty() ? app : title_;
    oleInterface_->SetHostNames(app.c_str(), object.c_str());
}

void TVkCustomRichEdit::CloseOleObjects()
{
    if (!oleInterface_)
        return;
    for (LONG i = oleInterface_->GetObjectCount() - 1; i >= 0; --i) {
        REOBJECT reo{};
        reo.cbStruct = sizeof(reo);
        if (FAILED(oleInterface_->GetObject(i, &reo, REO_GETOBJ_POLEOBJ)) || !reo.poleobj)
            continue;
        if (reo.dwFlags & REO_INPLACEACTIVE)
            oleInterface_->InPlaceDeactivate();
        reo.poleobj->Close(OLECLOSE_NOSAVE);
        reo.poleobj->Release();
    }
}

namespace {

// The one selected object, unless it is active in place; null otherwise.
IOleObject* SelectedObject(TVkCustomRichEdit* control, REOBJECT* reo)
{
    IRichEditOle* ole = control->OleInterface();
    if (!ole || control->SelectionKinds() != TRichSelectionKinds{stObject})
        return nullptr;
    *reo = REOBJECT{};
    reo->cbStruct = sizeof(REOBJECT);
    if (FAILED(ole->GetObject(REO_IOB_SELECTION, reo, REO_GETOBJ_POLEOBJ)) || !reo->poleobj)
        return nullptr;
    if (reo->dwFlags & REO_INPLACEACTIVE) {
        reo->poleobj->Release();
        return nullptr;
    }
    return reo->poleobj;
}

// The object's full type name; a generic one when its class says nothing
// (a static picture has no registered class).
String ObjectFullName(IOleObject* object)
{
    LPOLESTR name = nullptr;
    String result = "Object";
    if (SUCCEEDED(object->GetUserType(USERCLASSTYPE_FULL, &name)) && name) {
        result = WideToString(name);
        CoTaskMemFree(name);
    }
    return result;
}

} // namespace

TPopupMenu* TVkCustomRichEdit::GetPopupMenu()
{
    delete verbMenu_;
    verbMenu_ = nullptr;
    TPopupMenu* result = PopupMenu();
    if (!autoVerbMenu_)
        return result;
    REOBJECT reo;
    TComPtr<IOleObject> object(SelectedObject(this, &reo));
    if (!object)
        return result;
    String name = ObjectFullName(object.Get());
    verbMenu_ = new TPopupMenu(nullptr);
    TComPtr<IEnumOLEVERB> verbs;
    if (SUCCEEDED(object->EnumVerbs(verbs.Put())) && verbs) {
        OLEVERB verb{};
        ULONG fetched = 0;
        while (verbs->Next(1, &verb, &fetched) == S_OK && fetched == 1) {
            TScopeExit freeName([&] { CoTaskMemFree(verb.lpszVerbName); });
            bool shown = verb.lVerb >= 0 && (verb.grfAttribs & OLEVERBATTRIB_ONCONTAINERMENU);
            String caption = verb.lpszVerbName ? WideToString(verb.lpszVerbName) : String();
            if (!shown)
                break;
            auto* item = new TMenuItem(verbMenu_);
            item->SetCaption(caption);
            item->SetTag(verb.lVerb);
            item->SetDefault(verb.lVerb == 0);
            item->OnClick = TNotifyEvent(this, &TVkCustomRichEdit::RunObjectVerb);
            verbMenu_->Items()->Add(item);
        }
    }
    object.Reset();
    auto* properties = new TMenuItem(verbMenu_);
    properties->SetCaption(Format("%s Properties", name));
    properties->OnClick = TNotifyEvent(this, &TVkCustomRichEdit::ShowPropertiesClick);
    if (result && result->Items()->Count() > 0) {
        auto* separator = new TMenuItem(verbMenu_);
        separator->SetCaption("-");
        result->Items()->Add(separator);
        result->Items()->Add(properties);
        if (verbMenu_->Items()->Count() > 0) {
            // The verbs as a submenu named after the object.
            auto* sub = new TMenuItem(verbMenu_);
            sub->SetCaption(name);
            while (verbMenu_->Items()->Count() > 0) {
                TMenuItem* item = verbMenu_->Items()->Items(0);
                verbMenu_->Items()->Remove(item);
                sub->Add(item);
            }
            result->Items()->Add(sub);
        }
        return result;
    }
    if (verbMenu_->Items()->Count() == 0) {
        // Nothing but the properties command: the menu of that one item.
        verbMenu_->Items()->Add(properties);
        return verbMenu_;
    }
    verbMenu_->Items()->Insert(0, properties);
    return verbMenu_;
}

void TVkCustomRichEdit::RunObjectVerb(TObject* sender)
{
    auto* item = dynamic_cast<TMenuItem*>(sender);
    REOBJECT reo;
    TComPtr<IOleObject> object(item ? SelectedObject(this, &reo) : nullptr);
    if (!object)
        return;
    TComPtr<IOleClientSite> site(reo.polesite);
    RECT client{};
    GetClientRect(Handle(), &client);
    HRESULT hr = object->DoVerb(static_cast<LONG>(item->Tag()), nullptr, site.Get(), 0, Handle(), &client);
    object.Reset();
    site.Reset();
    if (FAILED(hr))
        throw EOleError(Format("OLE error %.8X", static_cast<unsigned>(hr)));
}

namespace {

char* TaskString(const String& s)
{
    auto* p = static_cast<char*>(CoTaskMemAlloc(s.size() + 1));
    if (p)
        std::memcpy(p, s.c_str(), s.size() + 1);
    return p;
}

// What the system's object-properties dialog asks about the one object.
class TOleUIObjInfo : public IOleUIObjInfoA {
public:
    TOleUIObjInfo(TVkCustomRichEdit* control, IOleObject* object, DWORD aspect)
        : control_(control), object_(object), aspect_(aspect)
    {
    }
    STDMETHODIMP QueryInterface(REFIID riid, void** obj) override
    {
        if (IsEqualIID(riid, IID_IUnknown)) {
            *obj = static_cast<IOleUIObjInfoA*>(this);
            return S_OK;
        }
        *obj = nullptr;
        return E_NOINTERFACE;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return 1; }
    STDMETHODIMP_(ULONG) Release() override { return 1; }
    STDMETHODIMP GetObjectInfo(DWORD, DWORD* size, LPSTR* label, LPSTR* type, LPSTR* shortType,
                               LPSTR* location) override
    {
        try {
            String full = ObjectTypeName(object_, USERCLASSTYPE_FULL);
            String app = Application ? Application->Title() : String();
            String where = Trim(control_->Title()).empty() ? app : control_->Title() + " - " + app;
            if (size)
                *size = static_cast<DWORD>(-1);
            if (label)
                *label = TaskString(full);
            if (type)
                *type = TaskString(full);
            if (shortType)
                *shortType = TaskString(ObjectTypeName(object_, USERCLASSTYPE_SHORT));
            if (location)
                *location = TaskString(where);
            return S_OK;
        } catch (...) {
            ApplicationHandleException(control_);
            return E_UNEXPECTED;
        }
    }
    STDMETHODIMP GetConvertInfo(DWORD, CLSID* classId, WORD* format, CLSID* defaultClass, LPCLSID* exclude,
                                UINT* excludeCount) override
    {
        if (classId)
            object_->GetUserClassID(classId);
        if (format)
            *format = 0;
        if (defaultClass)
            *defaultClass = CLSID{};
        if (exclude)
            *exclude = nullptr;
        if (excludeCount)
            *excludeCount = 0;
        return S_OK;
    }
    STDMETHODIMP ConvertObject(DWORD, REFCLSID) override { return E_NOTIMPL; }
    STDMETHODIMP GetViewInfo(DWORD, HGLOBAL* picture, DWORD* aspect, int* scale) override
    {
        if (picture)
            *picture = nullptr;
        if (aspect)
            *aspect = aspect_;
        if (scale)
            *scale = 0;
        return S_OK;
    }
    // Switching between content and icon is not offered.
    STDMETHODIMP SetViewInfo(DWORD, HGLOBAL, DWORD, int, WINBOOL) override { return E_NOTIMPL; }
    virtual ~TOleUIObjInfo() = default;

    static String ObjectTypeName(IOleObject* object, DWORD form)
    {
        LPOLESTR name = nullptr;
        String result = "Object";
        if (SUCCEEDED(object->GetUserType(form, &name)) && name) {
            result = WideToString(name);
            CoTaskMemFree(name);
        }
        return result;
    }

private:
    TVkCustomRichEdit* control_;
    IOleObject* object_;
    DWORD aspect_;
};

} // namespace

bool TVkCustomRichEdit::ShowObjectProperties()
{
    REOBJECT reo;
    TComPtr<IOleObject> owned(SelectedObject(this, &reo));
    if (!owned)
        return false;
    IOleObject* object = owned.Get();
    TComPtr<IOleClientSite> site(reo.polesite);
    // Linked objects would need the dialog's link page and its link
    // information, which this control does not offer.
    if (reo.dwFlags & REO_LINK)
        return false;
    String caption = Format("%s Properties", ObjectFullName(object));
    TOleUIObjInfo info(this, object, reo.dvaspect);
    PROPSHEETHEADERA sheet{};
    sheet.dwSize = sizeof(sheet);
    sheet.hwndParent = Handle();
    sheet.hInstance = GetModuleHandleA(nullptr);
    sheet.pszCaption = caption.c_str();
    OLEUIGNRLPROPSA general{};
    general.cbStruct = sizeof(general);
    OLEUIVIEWPROPSA view{};
    view.cbStruct = sizeof(view);
    view.dwFlags = VPF_DISABLESCALE;
    OLEUILINKPROPSA link{};
    link.cbStruct = sizeof(link);
    link.dwFlags = ELF_DISABLECANCELLINK;
    OLEUIOBJECTPROPSA props{};
    props.cbStruct = sizeof(props);
    props.dwFlags = OPF_DISABLECONVERT;
    props.lpPS = &sheet;
    props.lpObjInfo = &info;
    props.lpGP = &general;
    props.lpVP = &view;
    props.lpLP = &link;
    return OleUIObjectPropertiesA(&props) == OLEUI_OK;
}
