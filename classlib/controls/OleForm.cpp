/*
 * Gives a form one reference-counted OLE in-place frame and remembers which control holds the
 * form's UI-active object. GetOleFormFrame and SetActiveOleControl make the form's record in a
 * shared watcher when it has none; the functions that only read look it up without making one.
 * When the form goes, the watcher detaches the frame and drops its own reference, so an object
 * still holding the frame meets one that answers without a form. CreateOle2AccelTable stands
 * apart: it turns menu shortcuts into an accelerator table.
 */
#include "OleForm.h"

#include <functional>
#include <map>
#include <vector>

#include "classlib/core/WinApi.h"
#include <ole2.h>
#include "Controls.h"
#include "Forms.h"
#include "Menus.h"

namespace {

// Its life follows the COM count, not the form's: an object may hold it after the form is gone.
// Methods that reach for the form therefore test form_ for null first.
class TOleFrame : public IOleInPlaceFrame {
public:
    explicit TOleFrame(TCustomForm* form) : form_(form) {}
    virtual ~TOleFrame()
    {
        if (active_)
            active_->Release();
    }

    // The form going: the frame answers no more for it.
    void Detach() { form_ = nullptr; }
    ULONG References() const { return refs_; }
    TRect Border() const { return border_; }

    STDMETHODIMP QueryInterface(REFIID riid, void** obj) override
    {
        if (!obj)
            return E_POINTER;
        if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IOleWindow) ||
            IsEqualIID(riid, IID_IOleInPlaceUIWindow) || IsEqualIID(riid, IID_IOleInPlaceFrame)) {
            *obj = static_cast<IOleInPlaceFrame*>(this);
            AddRef();
            return S_OK;
        }
        *obj = nullptr;
        return E_NOINTERFACE;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return ++refs_; }
    STDMETHODIMP_(ULONG) Release() override
    {
        // The count starts at 0 and GetOleFormFrame adds the first reference. The result is kept
        // in a local because refs_ is gone after the delete.
        const ULONG left = --refs_;
        if (left == 0)
            delete this;
        return left;
    }

    // IOleWindow
    STDMETHODIMP GetWindow(HWND* window) override
    {
        if (!window)
            return E_POINTER;
        *window = form_ && form_->HandleAllocated() ? form_->Handle() : nullptr;
        return *window ? S_OK : E_FAIL;
    }
    STDMETHODIMP ContextSensitiveHelp(WINBOOL) override { return S_OK; }

    // IOleInPlaceUIWindow: the object's tools may take the form's client
    // area at its edges.
    STDMETHODIMP GetBorder(LPRECT border) override
    {
        if (!border)
            return E_POINTER;
        if (!form_ || !form_->HandleAllocated())
            return E_FAIL;
        GetClientRect(form_->Handle(), border);
        return S_OK;
    }
    STDMETHODIMP RequestBorderSpace(LPCBORDERWIDTHS widths) override
    {
        if (!widths || !form_)
            return S_OK;
        // Without a window client stays all zero, and the strict comparison then refuses even zero
        // widths. In a client area 800 wide, 400 + 399 passes and 400 + 400 does not, so a strip
        // of the form remains.
        RECT client{};
        if (form_->HandleAllocated())
            GetClientRect(form_->Handle(), &client);
        return widths->left + widths->right < client.right && widths->top + widths->bottom < client.bottom
                   ? S_OK
                   : INPLACE_E_NOTOOLSPACE;
    }
    STDMETHODIMP SetBorderSpace(LPCBORDERWIDTHS widths) override
    {
        // Only recorded for OleFormBorderSpace to hand out; no control is moved here. Null widths
        // clear the earlier request.
        border_ = widths ? TRect{widths->left, widths->top, widths->right, widths->bottom} : TRect{0, 0, 0, 0};
        return S_OK;
    }
    STDMETHODIMP SetActiveObject(IOleInPlaceActiveObject* object, LPCOLESTR) override
    {
        // The new object is referenced before the old one is released: if both are the same and
        // this was its last reference, the other order would destroy it before it is stored.
        if (object)
            object->AddRef();
        if (active_)
            active_->Release();
        active_ = object;
        return S_OK;
    }

    // IOleInPlaceFrame: the form keeps its menu; the object's shared menu
    // stands in the bar while it is active.
    STDMETHODIMP InsertMenus(HMENU, LPOLEMENUGROUPWIDTHS widths) override
    {
        // Entries 0, 2 and 4 are the container's share of the six menu groups; zero says that the
        // form adds no items there. The object's own entries 1, 3 and 5 are left alone.
        if (widths)
            widths->width[0] = widths->width[2] = widths->width[4] = 0;
        return S_OK;
    }
    STDMETHODIMP SetMenu(HMENU shared, HOLEMENU descriptor, HWND objectWindow) override
    {
        if (!form_ || !form_->HandleAllocated())
            return E_FAIL;
        HWND window = form_->Handle();
        if (shared) {
            ::SetMenu(window, shared);
        } else {
            ::SetMenu(window, form_->Menu() ? form_->Menu()->Handle() : nullptr);
        }
        // When the shared menu is taken away, the null descriptor ends OLE's dispatching of menu
        // messages for this window.
        return OleSetMenuDescriptor(shared ? descriptor : nullptr, window, objectWindow, nullptr, nullptr);
    }
    STDMETHODIMP RemoveMenus(HMENU) override { return S_OK; }
    STDMETHODIMP SetStatusText(LPCOLESTR) override { return S_OK; }
    STDMETHODIMP EnableModeless(WINBOOL) override { return S_OK; }
    STDMETHODIMP TranslateAccelerator(LPMSG, WORD) override { return S_FALSE; }

private:
    TCustomForm* form_;
    ULONG refs_ = 0;
    IOleInPlaceActiveObject* active_ = nullptr;
    TRect border_{0, 0, 0, 0};
};

struct TFormOle {
    TOleFrame* Frame = nullptr; // one reference held here
    TWinControl* ActiveControl = nullptr;
};

// Forgets a form's frame when the form goes (and an active control that
// goes before it).
class TOleFormWatcher : public TComponent {
public:
    TOleFormWatcher() : TComponent(nullptr) {}
    std::map<TComponent*, TFormOle> Forms;

    TFormOle& Of(TCustomForm* form)
    {
        // The notification is asked for once, when the record is made; without it a destroyed
        // form's address would stay as a key. The returned reference survives the adding of other
        // forms, since map nodes do not move.
        auto it = Forms.find(form);
        if (it == Forms.end()) {
            form->FreeNotification(this);
            it = Forms.emplace(form, TFormOle{}).first;
        }
        return it->second;
    }

protected:
    void Notification(TComponent* component, TOperation operation) override
    {
        TComponent::Notification(component, operation);
        if (operation != opRemove)
            return;
        auto it = Forms.find(component);
        if (it != Forms.end()) {
            if (it->second.Frame) {
                it->second.Frame->Detach();
                it->second.Frame->Release();
            }
            Forms.erase(it);
            return;
        }
        for (auto& [form, ole] : Forms)
            if (ole.ActiveControl == component)
                ole.ActiveControl = nullptr;
    }
};

TOleFormWatcher& Watcher()
{
    static TOleFormWatcher* watcher = new TOleFormWatcher; // lives to the end of the program
    return *watcher;
}

} // namespace

IOleInPlaceFrame* GetOleFormFrame(TCustomForm* form)
{
    if (!form)
        return nullptr;
    TFormOle& ole = Watcher().Of(form);
    if (!ole.Frame) {
        ole.Frame = new TOleFrame(form);
        ole.Frame->AddRef();
    }
    return ole.Frame;
}

unsigned long OleFormFrameReferences(TCustomForm* form)
{
    // Uses find, not Of, so that asking leaves no record behind. A null form is never a key and
    // simply yields 0.
    auto it = Watcher().Forms.find(form);
    return it != Watcher().Forms.end() && it->second.Frame ? it->second.Frame->References() : 0;
}

TRect OleFormBorderSpace(TCustomForm* form)
{
    auto it = Watcher().Forms.find(form);
    return it != Watcher().Forms.end() && it->second.Frame ? it->second.Frame->Border() : TRect{0, 0, 0, 0};
}

TWinControl* ActiveOleControl(TCustomForm* form)
{
    auto it = Watcher().Forms.find(form);
    return it == Watcher().Forms.end() ? nullptr : it->second.ActiveControl;
}

void SetActiveOleControl(TCustomForm* form, TWinControl* control)
{
    if (!form)
        return;
    TFormOle& ole = Watcher().Of(form);
    if (ole.ActiveControl == control)
        return;
    // Lets Notification clear the pointer if the control goes before the form. A control replaced
    // earlier can keep its registration: its removal then matches no record.
    if (control)
        control->FreeNotification(&Watcher());
    ole.ActiveControl = control;
}

void* CreateOle2AccelTable(TMainMenu* menu, int& count)
{
    count = 0;
    if (!menu)
        return nullptr;
    std::vector<ACCEL> keys;
    // Takes an item before its children, to any depth. For Ctrl+S the low byte 0x53 becomes the
    // key and the flags become FVIRTKEY | FCONTROL.
    std::function<void(TMenuItem*)> collect = [&](TMenuItem* item) {
        if (item->ShortCut()) {
            const TShortCut s = item->ShortCut();
            ACCEL a{};
            a.fVirt = static_cast<BYTE>(FVIRTKEY | ((s & scShift) ? FSHIFT : 0) | ((s & scCtrl) ? FCONTROL : 0) |
                                        ((s & scAlt) ? FALT : 0));
            a.key = static_cast<WORD>(s & 0xFF);
            a.cmd = static_cast<WORD>(item->Command());
            keys.push_back(a);
        }
        for (int i = 0; i < item->Count(); ++i)
            collect(item->Items(i));
    };
    // OLE's container groups: File (0), Container (2) and Window (4).
    for (int group : {0, 2, 4})
        if (group < menu->Items()->Count())
            collect(menu->Items()->Items(group));
    if (keys.empty())
        return nullptr;
    count = static_cast<int>(keys.size());
    return CreateAcceleratorTableA(keys.data(), count);
}
