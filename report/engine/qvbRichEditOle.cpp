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
#include "classlib/controls/OleForm.h"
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
#include <cwchar>
#include <memory>

// Holds the state of one in-place activation. FindForms takes the two form frames,
// GetInPlaceContext hands them out with the menu's accelerator table, ShowContainerUI(FALSE) saves
// the form's scrolling and turns it off, and ShowContainerUI(TRUE) undoes all this and forgets the
// forms, so the next activation looks them up afresh.
class TRichEditOleCallback : public IRichEditOleCallback {
public:
    explicit TRichEditOleCallback(TVkCustomRichEdit* control) : control_(control) {}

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
    // Reaching zero deletes nothing. The object lives from CreateOleCallback to FreeOleCallback,
    // so it must not be freed while the control's window can still call it.
    STDMETHODIMP_(ULONG) Release() override { return --refCount_; }

    STDMETHODIMP GetNewStorage(LPSTORAGE* storage) override
    {
        // An exception on the way is reported as E_OUTOFMEMORY, the same code CreateObjectStorage
        // gives for its own failures.
        return Guarded([&] { return CreateObjectStorage(storage); }, E_OUTOFMEMORY);
    }
    // An object active in place sits in the control's form: that form (or,
    // for an MDI child, the main form) is its frame.
    STDMETHODIMP GetInPlaceContext(LPOLEINPLACEFRAME* frame, LPOLEINPLACEUIWINDOW* doc,
                                   LPOLEINPLACEFRAMEINFO info) override
    {
        // The out pointers are cleared before anything can fail, so a caller that gets an error
        // code finds null and not a stale frame to release.
        if (frame)
            *frame = nullptr;
        if (doc)
            *doc = nullptr;
        return Guarded(
            [&] {
                FindForms();
                // Both tests are needed: the forms may have been found earlier, while in-place
                // activation was still allowed, and FindForms leaves them as they are when it is
                // switched off later.
                if (!frameForm_ || !control_->AllowInPlace())
                    return E_NOTIMPL;
                if (frame) {
                    // The caller gets a reference of its own, as COM asks for a returned
                    // interface. The one taken in FindForms stays with this object until
                    // ForgetForms.
                    frameForm_->AddRef();
                    *frame = frameForm_;
                }
                if (doc) {
                    docForm_->AddRef();
                    *doc = docForm_;
                }
                // Built once for an activation and used again if the context is asked for
                // repeatedly. The table belongs to this object; ShowContainerUI(TRUE) or the
                // destructor destroys it.
                if (!accelTable_)
                    accelTable_ = static_cast<HACCEL>(CreateOle2AccelTable(frameFormObject_->Menu(), accelCount_));
                if (info) {
                    info->fMDIApp = FALSE;
                    info->hwndFrame = frameFormObject_->Handle();
                    info->haccel = accelTable_;
                    info->cAccelEntries = static_cast<UINT>(accelCount_);
                }
                return S_OK;
            },
            E_UNEXPECTED);
    }
    STDMETHODIMP ShowContainerUI(WINBOOL show) override
    {
        return Guarded(
            [&] {
                // With show FALSE the object is about to put up its own menu and tools, so the
                // forms are needed now. With TRUE they should be there from before; if they are
                // not, there is nothing to restore and the answer is E_NOTIMPL.
                if (!show)
                    FindForms();
                if (!frameForm_)
                    return E_NOTIMPL;
                if (show) {
                    // The object is no longer active: the form's own look back.
                    frameForm_->SetMenu(nullptr, nullptr, nullptr);
                    frameForm_->SetBorderSpace(nullptr);
                    control_->SetOleUIActive(false);
                    // Table and count are cleared together, so that the next GetInPlaceContext
                    // builds a new table from the menu the form has then.
                    if (accelTable_)
                        DestroyAcceleratorTable(accelTable_);
                    accelTable_ = nullptr;
                    accelCount_ = 0;
                    frameFormObject_->SetAutoScroll(savedAutoScroll_);
                    // Last on purpose: the steps above still use frameForm_ and frameFormObject_,
                    // which this sets to null.
                    ForgetForms();
                } else {
                    // The old setting must be read before scrolling is turned off, or the form
                    // would come back with scrolling off for good.
                    savedAutoScroll_ = frameFormObject_->AutoScroll();
                    frameFormObject_->SetAutoScroll(false);
                    control_->SetOleUIActive(true);
                }
                return S_OK;
            },
            E_UNEXPECTED);
    }
    // The document form while it is an MDI child lost the activation: the
    // object's menu and tools leave the frame.
    void DocumentDeactivated()
    {
        // Only an MDI child shares its frame with other documents. A form that is its own frame
        // keeps the object's menu when it loses the activation. The forms are not forgotten here,
        // as the object may still be active.
        if (frameForm_ && docFormObject_ && docFormObject_->FormStyle() == fsMDIChild) {
            frameForm_->SetMenu(nullptr, nullptr, nullptr);
            frameForm_->SetBorderSpace(nullptr);
        }
    }
    // Gives back the references FindForms took. Calling it again does no harm, since the pointers
    // are null after the first time; the destructor relies on that when an activation has already
    // ended.
    void ForgetForms()
    {
        if (frameForm_)
            frameForm_->Release();
        if (docForm_)
            docForm_->Release();
        frameForm_ = nullptr;
        docForm_ = nullptr;
        frameFormObject_ = docFormObject_ = nullptr;
    }
    STDMETHODIMP QueryInsertObject(LPCLSID, LPSTORAGE, LONG) override { return S_OK; }
    STDMETHODIMP DeleteObject(LPOLEOBJECT object) override
    {
        return Guarded(
            [&] {
                // The object is closed without saving, because it is leaving the text and its
                // storage goes with it.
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
        // E_NOTIMPL leaves the making of the clipboard data to the control itself; the out pointer
        // is cleared so that no stale object is taken for an answer.
        if (data)
            *data = nullptr;
        return E_NOTIMPL;
    }
    STDMETHODIMP GetDragDropEffect(WINBOOL, DWORD, LPDWORD) override { return E_NOTIMPL; }
    STDMETHODIMP GetContextMenu(WORD, LPOLEOBJECT, CHARRANGE*, HMENU*) override { return E_NOTIMPL; }

    // A compound file on an ILockBytes in global memory.
    static HRESULT CreateObjectStorage(LPSTORAGE* storage);

private:
    // Runs fn and passes its HRESULT through unchanged. Only an exception yields onError, after
    // the application's handler has seen it. The lambdas given here must return HRESULT on each
    // path, as the template returns fn() directly.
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

    // The forms an object active in place works with, found once while
    // in-place activation is allowed.
    void FindForms()
    {
        // A set frameForm_ means the search is done; without this test a second call would take
        // further references that ForgetForms releases only once.
        if (frameForm_ || !control_->AllowInPlace())
            return;
        TCustomForm* form = GetParentForm(control_);
        if (!form)
            return;
        // For an ordinary form, document and frame are the same form, and its frame interface is
        // counted twice, once for each pointer. For an MDI child the document is the child and the
        // frame is the application's main form.
        docFormObject_ = form;
        docForm_ = GetOleFormFrame(form);
        docForm_->AddRef();
        frameFormObject_ = form;
        if (form->FormStyle() == fsMDIChild && Application && Application->MainForm())
            frameFormObject_ = Application->MainForm();
        frameForm_ = GetOleFormFrame(frameFormObject_);
        frameForm_->AddRef();
    }

    TVkCustomRichEdit* control_;
    ULONG refCount_ = 0;
    IOleInPlaceFrame* frameForm_ = nullptr;
    IOleInPlaceFrame* docForm_ = nullptr;
    // The form objects behind the two interfaces. They are plain pointers without a reference and
    // are valid only as long as the forms themselves.
    TCustomForm* frameFormObject_ = nullptr;
    TCustomForm* docFormObject_ = nullptr;
    HACCEL accelTable_ = nullptr;
    int accelCount_ = 0;
    // The frame form's AutoScroll from before the activation, written by ShowContainerUI(FALSE)
    // and put back by ShowContainerUI(TRUE).
    bool savedAutoScroll_ = false;

public:
    virtual ~TRichEditOleCallback()
    {
        // Covers a control that goes while an object is still active, when ShowContainerUI(TRUE)
        // has not come to release the forms and the table.
        ForgetForms();
        if (accelTable_)
            DestroyAcceleratorTable(accelTable_);
    }
};

// Gives a new object its own storage in memory. Whatever step fails, the caller sees E_OUTOFMEMORY
// and a null storage.
HRESULT TRichEditOleCallback::CreateObjectStorage(LPSTORAGE* storage)
{
    *storage = nullptr;
    ILockBytes* bytes = nullptr;
    // A null handle makes the system allocate the memory, and TRUE makes it free that memory with
    // the last reference to the ILockBytes, so no handle has to be kept here.
    if (FAILED(CreateILockBytesOnHGlobal(nullptr, TRUE, &bytes)))
        return E_OUTOFMEMORY;
    HRESULT hr = StgCreateDocfileOnILockBytes(bytes, STGM_READWRITE | STGM_SHARE_EXCLUSIVE | STGM_CREATE, 0, storage);
    // The storage holds its own reference to the bytes, so ours can go at once. If creating the
    // storage failed, this is the last one and the memory is freed here.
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

// Must run before SetupOle, which passes oleCallback_ to the control as it stands.
void TVkCustomRichEdit::CreateOleCallback()
{
    oleCallback_ = new TRichEditOleCallback(this);
}

void TVkCustomRichEdit::FreeOleCallback()
{
    delete oleCallback_;
    oleCallback_ = nullptr;
}

// Connects the window with OLE: callback first, then the control's interface, then the host names,
// which need that interface. The window handle must exist by now.
void TVkCustomRichEdit::SetupOle()
{
    // The objects' servers need COM on this thread; a thread that has it
    // already (in any model) keeps what it has.
    static const HRESULT comState = OleInitialize(nullptr);
    (void)comState;
    // An LPARAM carries no type, so the pointer is first cast to the exact interface the control
    // will read it as.
    SendMessageA(handle_, EM_SETOLECALLBACK, 0, reinterpret_cast<LPARAM>(static_cast<IRichEditOleCallback*>(oleCallback_)));
    IRichEditOle* ole = nullptr;
    // The control hands out a counted reference, which ReleaseOle gives back. Call ReleaseOle
    // before setting up again, since the assignment here does not release an earlier interface.
    if (SendMessageA(handle_, EM_GETOLEINTERFACE, 0, reinterpret_cast<LPARAM>(&ole)) && ole)
        oleInterface_ = ole;
    SetOleHostNames();
}

void TVkCustomRichEdit::ReleaseOle()
{
    if (oleInterface_) {
        oleInterface_->Release();
        // Cleared so that a second call does nothing and the methods that test oleInterface_ see
        // that it is gone.
        oleInterface_ = nullptr;
    }
}

// Tells the objects' servers what to show as container and document in their windows. Without the
// interface there is nobody to tell, and the call does nothing.
void TVkCustomRichEdit::SetOleHostNames()
{
    if (!oleInterface_)
        return;
    String app = Application ? Application->Title() : String();
    // An application title that is empty or only blanks is replaced by the program's file name:
    // for a module at C:\Apps\report.exe the servers get "report.exe".
    if (Trim(app).empty())
        {
        char path[MAX_PATH] = {};
        GetModuleFileNameA(nullptr, path, MAX_PATH);
        app = ExtractFileName(path);
    }
    // A blank title falls back to the application name, so the document is not nameless in a
    // server's window. The trimming is only for the test; a real title is passed as it is.
    String object = Trim(title_).empty() ? app : title_;
    oleInterface_->SetHostNames(app.c_str(), object.c_str());
}

// Keeps the form's record of which control has an active OLE object, and moves the focus with it.
// ShowContainerUI calls it with true when the object takes over and false when it leaves.
// Exceptions end here, in the application's handler.
void TVkCustomRichEdit::SetOleUIActive(bool active)
{
    TCustomForm* form = GetParentForm(this);
    if (!form)
        return;
    try {
        if (active) {
            // Another control that holds the active object is told to give it up before this one
            // is recorded, so that its own cleanup does not run against the new record.
            TWinControl* other = ActiveOleControl(form);
            if (other && other != this)
                other->Perform(CM_UIDEACTIVATE, 0, 0);
            SetActiveOleControl(form, this);
            if (allowInPlace_ && CanFocus())
                SetFocus();
        } else {
            // The record is cleared only if it still names this control; another may have taken
            // over in the meantime and must keep its place.
            if (ActiveOleControl(form) == this)
                SetActiveOleControl(form, nullptr);
            // The form already counts this control as active, yet the keyboard focus may still be
            // in the object's window. The system call brings it back to the control's window, and
            // SelectionChanged then reports the selection as it is now.
            if (form->ActiveControl() == this && allowInPlace_) {
                ::SetFocus(Handle());
                SelectionChanged();
            }
        }
    } catch (...) {
        ApplicationHandleException(this);
    }
}

void TVkCustomRichEdit::OleDocumentDeactivated()
{
    if (oleCallback_)
        oleCallback_->DocumentDeactivated();
}

void TVkCustomRichEdit::CloseOleObjects()
{
    if (!oleInterface_)
        return;
    // Counted down, so an object that drops out of the list when closed does not shift the indexes
    // still to be visited.
    for (LONG i = oleInterface_->GetObjectCount() - 1; i >= 0; --i) {
        REOBJECT reo{};
        reo.cbStruct = sizeof(reo);
        // Only the object pointer is asked for, so it is the only reference to release below. An
        // entry without an object is passed over and the rest are still closed.
        if (FAILED(oleInterface_->GetObject(i, &reo, REO_GETOBJ_POLEOBJ)) || !reo.poleobj)
            continue;
        // An object active in place is deactivated first, so its menu and tools leave the form
        // before it is closed.
        if (reo.dwFlags & REO_INPLACEACTIVE)
            oleInterface_->InPlaceDeactivate();
        reo.poleobj->Close(OLECLOSE_NOSAVE);
        reo.poleobj->Release();
    }
}

namespace {

// The one selected object, unless it is active in place; null otherwise.
// reo->polesite then holds the object's site, which the caller releases.
IOleObject* SelectedObject(TVkCustomRichEdit* control, REOBJECT* reo)
{
    *reo = REOBJECT{};
    // The control checks this size, so it must be set before GetObject. The clearing above it also
    // matters: on the early return below, callers still read reo->polesite and must find null.
    reo->cbStruct = sizeof(REOBJECT);
    IRichEditOle* ole = control->OleInterface();
    // The selection must be exactly one object: text along with it, or several objects, gives a
    // different set of kinds and null is returned.
    if (!ole || control->SelectionKinds() != TRichSelectionKinds{stObject})
        return nullptr;
    if (FAILED(ole->GetObject(REO_IOB_SELECTION, reo, REO_GETOBJ_POLEOBJ | REO_GETOBJ_POLESITE)) || !reo->poleobj) {
        // A call may fail to give the object and still have filled in the site. It is released and
        // cleared here, because callers wrap reo->polesite without looking at the result.
        if (reo->polesite)
            reo->polesite->Release();
        reo->polesite = nullptr;
        return nullptr;
    }
    // For an object active in place both references just obtained are given back, so null means in
    // each case that the caller holds nothing.
    if (reo->dwFlags & REO_INPLACEACTIVE) {
        reo->poleobj->Release();
        if (reo->polesite)
            reo->polesite->Release();
        reo->polesite = nullptr;
        return nullptr;
    }
    // The reference goes to the caller along with the one to the site; the callers put both in a
    // TComPtr.
    return reo->poleobj;
}

// The object's full type name (ObjectShortName is ObjectTypeName with the
// short form); a generic one when its class says nothing
// (a static picture has no registered class).
String ObjectFullName(IOleObject* object)
{
    LPOLESTR name = nullptr;
    String result = "Object";
    // The name is allocated by the object with the COM task allocator and is ours to free once
    // converted.
    if (SUCCEEDED(object->GetUserType(USERCLASSTYPE_FULL, &name)) && name) {
        result = WideToString(name);
        CoTaskMemFree(name);
    }
    return result;
}

} // namespace

// Chooses the menu for a right click. Without a selected object, or with autoVerbMenu_ off, it is
// the control's own menu. If that menu has items, the object's commands are added to it; otherwise
// a menu of the verbs is built in verbMenu_. That one lasts only until the next call, which
// deletes it first.
TPopupMenu* TVkCustomRichEdit::GetPopupMenu()
{
    delete verbMenu_;
    verbMenu_ = nullptr;
    TPopupMenu* result = PopupMenu();
    if (!autoVerbMenu_)
        return result;
    REOBJECT reo;
    // SelectedObject fills reo before the next line reads polesite from it, so these two
    // declarations must stay in this order.
    TComPtr<IOleObject> object(SelectedObject(this, &reo));
    TComPtr<IOleClientSite> site(reo.polesite);
    if (!object)
        return result;
    String name = ObjectFullName(object.Get());
    verbMenu_ = new TPopupMenu(nullptr);
    TComPtr<IEnumOLEVERB> verbs;
    if (SUCCEEDED(object->EnumVerbs(verbs.Put())) && verbs) {
        OLEVERB verb{};
        ULONG fetched = 0;
        while (verbs->Next(1, &verb, &fetched) == S_OK && fetched == 1) {
            // Set up before the test below, so that the verb's name is freed on the break as well
            // as after a normal round.
            TScopeExit freeName([&] { CoTaskMemFree(verb.lpszVerbName); });
            // Negative verb numbers are the standard OLE actions such as show or hide, not
            // commands for a menu. The first verb that does not qualify ends the list.
            bool shown = verb.lVerb >= 0 && (verb.grfAttribs & OLEVERBATTRIB_ONCONTAINERMENU);
            String caption = verb.lpszVerbName ? WideToString(verb.lpszVerbName) : String();
            if (!shown)
                break;
            auto* item = new TMenuItem(verbMenu_);
            item->SetCaption(caption);
            // The tag carries the verb number to RunObjectVerb, which has nothing else to tell it
            // which command was chosen. Verb 0 is the object's primary one and so becomes the
            // default item.
            item->SetTag(verb.lVerb);
            item->SetDefault(verb.lVerb == 0);
            item->OnClick = TNotifyEvent(this, &TVkCustomRichEdit::RunObjectVerb);
            verbMenu_->Items()->Add(item);
        }
    }
    // The menu keeps no reference to the object; the click handlers ask for the selected object
    // again.
    object.Reset();
    auto* properties = new TMenuItem(verbMenu_);
    properties->SetCaption(Format("%s Properties", name));
    properties->OnClick = TNotifyEvent(this, &TVkCustomRichEdit::ShowPropertiesClick);
    // The control's own menu is extended. With three items in it and an object with two verbs it
    // ends up with six: the three, a separator, the properties command and a submenu holding both
    // verbs.
    if (result && result->Items()->Count() > 0) {
        auto* separator = new TMenuItem(verbMenu_);
        separator->SetCaption("-");
        result->Items()->Add(separator);
        result->Items()->Add(properties);
        if (verbMenu_->Items()->Count() > 0) {
            // The verbs as a submenu named after the object.
            auto* sub = new TMenuItem(verbMenu_);
            sub->SetCaption(name);
            // Each round takes item 0, because Remove moves the others up. This keeps the verbs in
            // order, and an item has left its old menu before it joins the new one.
            while (verbMenu_->Items()->Count() > 0) {
                TMenuItem* item = verbMenu_->Items()->Items(0);
                verbMenu_->Items()->Remove(item);
                sub->Add(item);
            }
            result->Items()->Add(sub);
        }
        return result;
    }
    if (verbMenu_->Items()->Count() == 0)
        return result; // no verbs and no menu of its own to carry the command
    // There is at least one verb here; the properties command goes in front of them at index 0.
    verbMenu_->Items()->Insert(0, properties);
    return verbMenu_;
}

// Runs the verb in the clicked item's tag on the object selected now, which is looked up again. If
// the sender is no menu item, or no object is selected any more, nothing happens. A failing verb
// raises EOleError.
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

// Copies a string into memory from the COM task allocator, because the dialog that receives it
// frees it with that allocator. The terminating zero is copied too, so "Object" takes 7 bytes.
// Null when there is no memory.
char* TaskString(const String& s)
{
    auto* p = static_cast<char*>(CoTaskMemAlloc(s.size() + 1));
    if (p)
        std::memcpy(p, s.c_str(), s.size() + 1);
    return p;
}

// A metafile picture made for an icon: the metafile and the memory go.
void FreeIconPicture(HGLOBAL picture)
{
    if (!picture)
        return;
    // The block only holds the metafile's handle, so the metafile must be deleted before the block
    // is freed; freeing the block alone would leave it behind with no handle to reach it.
    if (auto* mfp = static_cast<METAFILEPICT*>(GlobalLock(picture))) {
        DeleteMetaFile(mfp->hMF);
        GlobalUnlock(picture);
    }
    GlobalFree(picture);
}

// The object's icon as a metafile picture (the caller frees it): what the
// object shows when drawn as an icon, else its class's default icon.
HGLOBAL GetObjectIconPicture(IOleObject* object, DWORD aspect)
{
    if (aspect == DVASPECT_ICON) {
        TComPtr<IDataObject> data;
        if (SUCCEEDED(object->QueryInterface(IID_IDataObject, reinterpret_cast<void**>(data.Put()))) && data) {
            FORMATETC format{CF_METAFILEPICT, nullptr, DVASPECT_ICON, -1, TYMED_MFPICT};
            STGMEDIUM medium{};
            // Only a picture without pUnkForRelease is ours to pass on. One with it belongs to its
            // provider and is released below, and the class's icon is used in its place.
            if (SUCCEEDED(data->GetData(&format, &medium)) && medium.tymed == TYMED_MFPICT && medium.hMetaFilePict &&
                !medium.pUnkForRelease)
                return medium.hMetaFilePict;
            if (medium.tymed != TYMED_NULL)
                ReleaseStgMedium(&medium);
        }
    }
    CLSID id{};
    object->GetUserClassID(&id);
    // No label is given, and TRUE asks for the class's type name as the label under the icon.
    return OleGetIconOfClass(id, nullptr, TRUE);
}

// Draws the object as its content or as an icon (picture, or its class's
// default icon when none is given); aspect becomes the new one. The object
// is updated unless it now shows an icon. Answers the last OLE status.
HRESULT SetObjectDrawAspect(IOleObject* object, bool iconic, HGLOBAL picture, DWORD& aspect)
{
    const DWORD wanted = iconic ? DVASPECT_ICON : DVASPECT_CONTENT;
    HRESULT hr = S_OK;
    // Content to content skips the cache and only updates. Icon to icon comes in here just to
    // store a new picture. A real change of aspect adds a cache for the new look, and drops the
    // old one after that.
    if (wanted != aspect || iconic) {
        TComPtr<IOleCache> cache;
        hr = object->QueryInterface(IID_IOleCache, reinterpret_cast<void**>(cache.Put()));
        if (FAILED(hr))
            return hr;
        if (wanted != aspect) {
            FORMATETC format{0, nullptr, wanted, -1, TYMED_NULL};
            DWORD connection = 0;
            // For an icon ADVF_NODATA keeps the server from being asked for a picture, as SetData
            // supplies it below. For content ADVF_PRIMEFIRST asks for the data at once.
            hr = cache->Cache(&format, iconic ? ADVF_NODATA : ADVF_PRIMEFIRST, &connection);
        }
        if (SUCCEEDED(hr) && iconic) {
            // Passing DVASPECT_CONTENT makes the helper skip the object's present picture and go
            // straight to its class's icon.
            HGLOBAL own = picture ? nullptr : GetObjectIconPicture(object, DVASPECT_CONTENT);
            FORMATETC format{CF_METAFILEPICT, nullptr, DVASPECT_ICON, -1, TYMED_MFPICT};
            STGMEDIUM medium{};
            medium.tymed = TYMED_MFPICT;
            medium.hMetaFilePict = picture ? picture : own;
            // FALSE leaves the medium with us: the picture made here is freed on the next line,
            // and one that was passed in remains the caller's.
            hr = cache->SetData(&format, &medium, FALSE);
            FreeIconPicture(own);
        }
        if (SUCCEEDED(hr) && wanted != aspect) {
            // What was cached for the old look goes.
            TComPtr<IEnumSTATDATA> entries;
            if (SUCCEEDED(cache->EnumCache(entries.Put())) && entries) {
                STATDATA entry{};
                while (entries->Next(1, &entry, nullptr) == S_OK) {
                    // aspect still holds the old look here and picks out the entries to drop. It
                    // may change only after the loop, or the cache just made would be thrown away.
                    if (entry.formatetc.dwAspect == aspect)
                        cache->Uncache(entry.dwConnection);
                    // The enumerator hands over copies: the target device memory and the sink
                    // reference of each entry are the receiver's to free.
                    CoTaskMemFree(entry.formatetc.ptd);
                    if (entry.pAdvSink)
                        entry.pAdvSink->Release();
                }
            }
            aspect = wanted;
        }
    }
    if (SUCCEEDED(hr) && wanted != DVASPECT_ICON)
        hr = object->Update();
    return hr;
}

void LinkErrorBox(HWND owner, const char* text)
{
    MessageBoxA(owner, text, "Link Properties", MB_OK | MB_ICONERROR);
}

// The length of the file part of a link's source: the source moniker, or
// the first part of a generic composite, when it is a file moniker.
ULONG LinkFileNameLength(IOleLink* link)
{
    TComPtr<IMoniker> source;
    if (FAILED(link->GetSourceMoniker(source.Put())) || !source)
        return 0;
    DWORD kind = 0;
    source->IsSystemMoniker(&kind);
    if (kind == MKSYS_GENERICCOMPOSITE) {
        TComPtr<IEnumMoniker> parts;
        TComPtr<IMoniker> first;
        // TRUE enumerates from the left, so the first part is the outermost one, which is the file
        // if there is one. Its kind has to be asked again below, since the earlier answer was for
        // the composite.
        if (FAILED(source->Enum(TRUE, parts.Put())) || !parts || parts->Next(1, first.Put(), nullptr) != S_OK)
            return 0;
        source = std::move(first);
        source->IsSystemMoniker(&kind);
    }
    if (kind != MKSYS_FILEMONIKER)
        return 0;
    TComPtr<IBindCtx> context;
    if (FAILED(CreateBindCtx(0, context.Put())))
        return 0;
    LPOLESTR name = nullptr;
    if (FAILED(source->GetDisplayName(context.Get(), nullptr, &name)) || !name)
        return 0;
    const ULONG length = static_cast<ULONG>(std::wcslen(name));
    CoTaskMemFree(name);
    return length;
}

// What the system's object-properties dialog asks about the one object. It
// and the link information live on the caller's stack for the dialog's
// run, counted as one reference (no TInterfacedObject here); the form's
// frame (TOleForm) is the class library's GetOleFormFrame.
class TOleUIObjInfo : public IOleUIObjInfoA {
public:
    // Takes no reference to the object: the caller must keep it alive for as long as this
    // information is in use. The aspect is the one the object is drawn with now.
    TOleUIObjInfo(TVkCustomRichEdit* control, IOleObject* object, DWORD aspect)
        : control_(control), object_(object), aspect_(aspect)
    {
    }
    // The dialog reaches the object through the pointer it was handed; the
    // system defines no interface number to ask for it by.
    STDMETHODIMP QueryInterface(REFIID riid, void** obj) override
    {
        if (IsEqualIID(riid, IID_IUnknown)) {
            *obj = static_cast<IOleUIObjInfoA*>(this);
            return S_OK;
        }
        *obj = nullptr;
        return E_NOINTERFACE;
    }
    // A constant count, since the object lives on the stack and a Release must not end it. For the
    // same reason QueryInterface hands out the pointer without counting.
    STDMETHODIMP_(ULONG) AddRef() override { return 1; }
    STDMETHODIMP_(ULONG) Release() override { return 1; }
    STDMETHODIMP GetObjectInfo(DWORD, DWORD* size, LPSTR* label, LPSTR* type, LPSTR* shortType,
                               LPSTR* location) override
    {
        try {
            String full = ObjectTypeName(object_, USERCLASSTYPE_FULL);
            String app = Application ? Application->Title() : String();
            // The place shown for the object: title "Sales" in an application titled "Reports"
            // gives "Sales - Reports", and a blank title gives just "Reports".
            String where = Trim(control_->Title()).empty() ? app : control_->Title() + " - " + app;
            // No size is worked out; all bits set is reported in its place.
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
        // Conversion is disabled in the dialog, so this gives only the object's present class,
        // with an empty list of excluded classes. ConvertObject accordingly does nothing.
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
        try {
            // The picture is made for this call and passes to the dialog; no handle to it is kept
            // here.
            if (picture)
                *picture = GetObjectIconPicture(object_, aspect_);
            if (aspect)
                *aspect = aspect_;
            if (scale)
                *scale = 0;
            return S_OK;
        } catch (...) {
            ApplicationHandleException(control_);
            return E_UNEXPECTED;
        }
    }
    // Content or icon, as the view page chose.
    STDMETHODIMP SetViewInfo(DWORD, HGLOBAL picture, DWORD aspect, int, WINBOOL) override
    {
        IRichEditOle* ole = control_->OleInterface();
        if (!ole)
            return E_NOTIMPL;
        try {
            // An object active in place is closed down first, so that its look is not changed
            // underneath its open window.
            ole->InPlaceDeactivate();
            // An aspect that is neither icon nor content means no change of look: the object stays
            // an icon if it is one already, and is drawn as content otherwise.
            const bool iconic = aspect == DVASPECT_ICON || (aspect != DVASPECT_CONTENT && aspect_ == DVASPECT_ICON);
            DWORD now = aspect_;
            HRESULT hr = SetObjectDrawAspect(object_, iconic, picture, now);
            if (SUCCEEDED(hr)) {
                // The cache belongs to the object, but the control decides how it draws it, so it
                // is told the new aspect too. This addresses the selection, which must still be
                // the object the dialog was opened for.
                ole->SetDvaspect(REO_IOB_SELECTION, now);
                aspect_ = now;
            }
            return hr;
        } catch (...) {
            ApplicationHandleException(control_);
            return E_UNEXPECTED;
        }
    }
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

// What the dialog's link page asks about a linked object: its one link.
class TOleUILinkInfo : public IOleUILinkInfoA {
public:
    // Raises the library's OLE error when the object is no link.
    TOleUILinkInfo(TVkCustomRichEdit* control, IOleObject* object, IOleClientSite* site)
        : control_(control), object_(object), site_(site)
    {
        // The link interface is taken once and kept in link_ for the dialog's run. Throwing here
        // stops ShowObjectProperties before the dialog opens.
        HRESULT hr = object->QueryInterface(IID_IOleLink, reinterpret_cast<void**>(link_.Put()));
        if (FAILED(hr))
            throw EOleError(Format("OLE error %.8X", static_cast<unsigned>(hr)));
    }
    virtual ~TOleUILinkInfo() = default;
    STDMETHODIMP QueryInterface(REFIID riid, void** obj) override
    {
        if (IsEqualIID(riid, IID_IUnknown)) {
            *obj = static_cast<IOleUILinkInfoA*>(this);
            return S_OK;
        }
        *obj = nullptr;
        return E_NOINTERFACE;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return 1; }
    STDMETHODIMP_(ULONG) Release() override { return 1; }
    // The one link has the key 1; after it there is none.
    STDMETHODIMP_(DWORD) GetNextLink(DWORD link) override { return link == 0 ? 1 : 0; }
    STDMETHODIMP SetLinkUpdateOptions(DWORD, DWORD options) override
    {
        HRESULT hr = link_->SetUpdateOptions(options);
        // The update option is part of what is saved with the link, so a successful change marks
        // the text as modified.
        if (SUCCEEDED(hr))
            control_->SetModified(true);
        return hr;
    }
    STDMETHODIMP GetLinkUpdateOptions(DWORD, DWORD* options) override { return link_->GetUpdateOptions(options); }
    STDMETHODIMP SetLinkSource(DWORD, LPSTR name, ULONG, ULONG* eaten, WINBOOL validate) override
    {
        // A source the dialog could not validate is refused with a message, and the link keeps the
        // one it had.
        if (!validate) {
            LinkErrorBox(control_->Handle(), "Cannot link to an invalid source.");
            return E_FAIL;
        }
        // One element longer than the limit passed to the conversion, so the last one stays zero
        // and ends the string.
        WCHAR wide[257] = {};
        MultiByteToWideChar(CP_ACP, 0, name ? name : "", -1, wide, 256);
        if (FAILED(link_->SetSourceDisplayName(wide)))
            return E_FAIL;
        if (eaten)
            *eaten = name ? static_cast<ULONG>(std::strlen(name)) : 0;
        // By now the new source is set. A failing update is shown to the user but does not turn
        // the answer into an error.
        Reported([&] { return object_->Update(); });
        return S_OK;
    }
    STDMETHODIMP GetLinkSource(DWORD, LPSTR* displayName, ULONG* fileNameLength, LPSTR* fullType, LPSTR* shortType,
                               WINBOOL* sourceAvailable, WINBOOL* selected) override
    {
        try {
            if (displayName) { // LinkDisplayName: the link's own display name
                LPOLESTR name = nullptr;
                *displayName = SUCCEEDED(link_->GetSourceDisplayName(&name)) && name ? TaskString(WideToString(name))
                                                                                      : nullptr;
                // Runs whether or not a name came back; CoTaskMemFree accepts null.
                CoTaskMemFree(name);
            }
            if (fileNameLength)
                *fileNameLength = LinkFileNameLength(link_.Get());
            if (fullType)
                *fullType = TaskString(TypeName(USERCLASSTYPE_FULL));
            if (shortType)
                *shortType = TaskString(TypeName(USERCLASSTYPE_SHORT));
            if (sourceAvailable)
                *sourceAvailable = TRUE;
            if (selected)
                *selected = TRUE;
            return S_OK;
        } catch (...) {
            ApplicationHandleException(control_);
            return E_UNEXPECTED;
        }
    }
    STDMETHODIMP OpenLinkSource(DWORD) override
    {
        return Reported([&] {
            RECT client{};
            GetClientRect(control_->Handle(), &client);
            return object_->DoVerb(OLEIVERB_SHOW, nullptr, site_, -1, control_->Handle(), &client);
        });
    }
    STDMETHODIMP UpdateLink(DWORD, WINBOOL, WINBOOL) override
    {
        return Reported([&] { return object_->Update(); });
    }
    STDMETHODIMP CancelLink(DWORD) override
    {
        LinkErrorBox(control_->Handle(), "Break link operation is not supported.");
        return E_NOTIMPL;
    }
    STDMETHODIMP GetLastUpdate(DWORD, FILETIME*) override { return S_OK; }

private:
    // The same lookup the general page uses, so both pages name the object alike.
    String TypeName(DWORD form) const { return TOleUIObjInfo::ObjectTypeName(object_, form); }
    // An OLE failure is shown through the application's handler; the
    // dialog is told all is well, so that it goes on.
    template <class Fn>
    HRESULT Reported(Fn fn)
    {
        try {
            HRESULT hr = fn();
            // Turned into an exception so that a failed OLE call and one thrown by fn take the
            // same way through the handler below.
            if (FAILED(hr))
                throw EOleError(Format("OLE error %.8X", static_cast<unsigned>(hr)));
        } catch (...) {
            ApplicationHandleException(control_);
        }
        return S_OK;
    }

    // Control, object and site are borrowed from ShowObjectProperties, which holds them until
    // after this is destroyed. Only link_ has a reference of its own.
    TVkCustomRichEdit* control_;
    IOleObject* object_;
    IOleClientSite* site_;
    TComPtr<IOleLink> link_;
};

} // namespace

// Shows the system's properties dialog for the selected object. The answer is true only when the
// dialog ends with OK, and false as well when no object is selected or the selected one is active
// in place.
bool TVkCustomRichEdit::ShowObjectProperties()
{
    REOBJECT reo;
    // Declared before the information objects and so destroyed after them, which keeps the object
    // alive while they hold plain pointers to it.
    TComPtr<IOleObject> owned(SelectedObject(this, &reo));
    if (!owned)
        return false;
    IOleObject* object = owned.Get();
    TComPtr<IOleClientSite> site(reo.polesite);
    const bool isLink = (reo.dwFlags & REO_LINK) != 0;
    // Made only for a link, since the constructor throws for other objects. Otherwise the pointer
    // in props stays null and the link page is not asked for.
    std::unique_ptr<TOleUILinkInfo> linkInfo(isLink ? new TOleUILinkInfo(this, object, site.Get()) : nullptr);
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
    // Scaling is switched off to match GetViewInfo, which always reports 0, and SetViewInfo, which
    // ignores the scale.
    view.dwFlags = VPF_DISABLESCALE;
    OLEUILINKPROPSA link{};
    link.cbStruct = sizeof(link);
    // Breaking a link is not offered; CancelLink only shows a message.
    link.dwFlags = ELF_DISABLECANCELLINK;
    OLEUIOBJECTPROPSA props{};
    props.cbStruct = sizeof(props);
    props.dwFlags = OPF_DISABLECONVERT | (isLink ? OPF_OBJECTISLINK : 0);
    // The structures refer to each other by address and all live in this function, so the dialog
    // has to finish before it returns.
    props.lpPS = &sheet;
    props.lpObjInfo = &info;
    props.lpLinkInfo = linkInfo.get();
    props.lpGP = &general;
    props.lpVP = &view;
    props.lpLP = &link;
    return PropertiesDialog(&props) == OLEUI_OK;
}

// ShowObjectProperties reaches the dialog through this member, not by calling the system directly.
// Whatever it holds must return OLEUI_OK for the dialog to count as accepted.
TVkCustomRichEdit::TObjectPropertiesDialog TVkCustomRichEdit::PropertiesDialog =
    [](tagOLEUIOBJECTPROPSA* props) -> unsigned { return OleUIObjectPropertiesA(props); };
