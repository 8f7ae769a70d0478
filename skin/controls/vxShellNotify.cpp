#include "vxShellNotify.h"

#include "classlib/controls/Forms.h"
#include "classlib/core/Strings.h"
#include "classlib/core/WinApi.h"
#include "vxShellCtrls.h"

namespace {

constexpr UINT kSyncMessage = WM_APP + 0x51;
constexpr char kSyncClass[] = "TvxShellSyncWindow";

// A path the wide calls take beyond 260 characters.
WideString LongPathOf(const String& dir)
{
    WideString w = StringToWide(dir);
    if (w.size() >= MAX_PATH - 12 && w.size() > 2 && w[1] == L':')
        w = L"\\\\?\\" + w;
    return w;
}

} // namespace

// The entry points the system calls; kept out of the header.
struct TvxShellThreadEntry {
    static DWORD WINAPI ThreadProc(void* self)
    {
        static_cast<TvxShellChangeThread*>(self)->Execute();
        return 0;
    }
    static LRESULT CALLBACK SyncWndProc(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam)
    {
        if (msg == kSyncMessage) {
            // No exception may go back into the system's frames.
            try {
                reinterpret_cast<TvxShellChangeThread*>(lParam)->RunChangeEvent();
            } catch (...) {
                if (Application)
                    Application->HandleException(nullptr);
            }
            return 0;
        }
        return DefWindowProcA(wnd, msg, wParam, lParam);
    }
};

unsigned NotifyFilterFlags(TvxNotifyFilters filters)
{
    static const unsigned flags[] = {FILE_NOTIFY_CHANGE_FILE_NAME, FILE_NOTIFY_CHANGE_DIR_NAME,
                                     FILE_NOTIFY_CHANGE_ATTRIBUTES, FILE_NOTIFY_CHANGE_SIZE,
                                     FILE_NOTIFY_CHANGE_LAST_WRITE, FILE_NOTIFY_CHANGE_SECURITY};
    unsigned out = 0;
    for (int i = 0; i < 6; ++i)
        if (filters.Contains(static_cast<TvxNotifyFilter>(i)))
            out |= flags[i];
    return out;
}

// ------------------------------------------------------------------ notifier

TvxCustomShellChangeNotifier::TvxCustomShellChangeNotifier(TComponent* owner) : TComponent(owner)
{
    StartWatcher();
}

TvxCustomShellChangeNotifier::~TvxCustomShellChangeNotifier()
{
    if (thread_) {
        SetOnChange(TThreadMethod());
        TvxShellChangeThread* t = thread_;
        thread_ = nullptr;
        delete t;
    }
}

void TvxCustomShellChangeNotifier::SetRoot(const String& value)
{
    if (SameText(value, root_))
        return;
    root_ = value;
    ApplySettings();
}

void TvxCustomShellChangeNotifier::SetNotifyFilters(TvxNotifyFilters value)
{
    notifyFilters_ = value;
    ApplySettings();
}

void TvxCustomShellChangeNotifier::SetWatchSubTree(bool value)
{
    watchSubTree_ = value;
    ApplySettings();
}

void TvxCustomShellChangeNotifier::SetOnChange(TThreadMethod value)
{
    onChange_ = value;
    if (thread_)
        thread_->SetChangeEvent(value);
    else
        StartWatcher();
}

void TvxCustomShellChangeNotifier::ApplySettings()
{
    if (thread_)
        thread_->SetDirectoryOptions(root_, watchSubTree_, NotifyFilterFlags(notifyFilters_));
}

void TvxCustomShellChangeNotifier::StartWatcher()
{
    if (!onChange_)
        return;
    thread_ = new TvxShellChangeThread(onChange_);
    thread_->SetDirectoryOptions(root_, watchSubTree_, NotifyFilterFlags(notifyFilters_));
    thread_->Resume();
}

void TvxShellChangeNotifier::Publish(TPublisher& p)
{
    using N = TvxShellChangeNotifier;
    p.Property("NotifyFilters", &N::NotifyFilters, &N::SetNotifyFilters);
    p.Property("Root", &N::Root, &N::SetRoot);
    p.Property("WatchSubTree", &N::WatchSubTree, &N::SetWatchSubTree).Default(true);
    p.Property("OnChange", &N::OnChange, &N::SetOnChange);
}

// -------------------------------------------------------------------- thread
//
// The worker waits on [notification, wake event, stop event]. The wake event
// takes the place of a mutex held by the creating thread: it lets new
// settings take effect at once instead of at the next change, and it cannot
// be abandoned when a thread ends. The notification handle is opened,
// replaced and closed by the worker alone (under the shared lock), so it is
// never closed while the worker waits on it.

TvxShellChangeThread::TvxShellChangeThread(TThreadMethod changeEvent)
    : waitHandle_(INVALID_HANDLE_VALUE), changeEvent_(changeEvent)
{
    static bool registered = false;
    if (!registered) {
        WNDCLASSA wc{};
        wc.lpfnWndProc = &TvxShellThreadEntry::SyncWndProc;
        wc.hInstance = GetModuleHandleA(nullptr);
        wc.lpszClassName = kSyncClass;
        RegisterClassA(&wc);
        registered = true;
    }
    syncWindow_ = CreateWindowExA(0, kSyncClass, "", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, GetModuleHandleA(nullptr),
                                  nullptr);
    wakeEvent_ = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    stopEvent_ = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    activeEvent_ = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    thread_ = CreateThread(nullptr, 0, &TvxShellThreadEntry::ThreadProc, this, CREATE_SUSPENDED, nullptr);
}

TvxShellChangeThread::~TvxShellChangeThread()
{
    SetEvent(stopEvent_);
    if (thread_) {
        // A thread never resumed is let run to its stop at once.
        ResumeThread(thread_);
        // The worker may be handing a change over: answer it while waiting.
        HANDLE h = thread_;
        while (MsgWaitForMultipleObjects(1, &h, FALSE, INFINITE, QS_SENDMESSAGE) == WAIT_OBJECT_0 + 1) {
            MSG msg;
            PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE | PM_QS_SENDMESSAGE);
        }
        CloseHandle(thread_);
    }
    if (waitHandle_ != INVALID_HANDLE_VALUE)
        FindCloseChangeNotification(waitHandle_);
    if (syncWindow_)
        DestroyWindow(static_cast<HWND>(syncWindow_));
    CloseHandle(activeEvent_);
    CloseHandle(stopEvent_);
    CloseHandle(wakeEvent_);
}

void TvxShellChangeThread::Resume()
{
    if (thread_)
        ResumeThread(thread_);
}

bool TvxShellChangeThread::Active() const
{
    return WaitForSingleObject(activeEvent_, 0) == WAIT_OBJECT_0;
}

bool TvxShellChangeThread::Watching() const
{
    LockShellWatchers();
    const bool open = waitHandle_ != INVALID_HANDLE_VALUE;
    UnlockShellWatchers();
    return open;
}

void TvxShellChangeThread::SetDirectoryOptions(const String& directory, bool watchSubTree, unsigned flags)
{
    LockShellWatchers();
    directory_ = directory;
    watchSubTree_ = watchSubTree;
    flags_ = flags;
    waitChanged_ = true;
    UnlockShellWatchers();
    SetEvent(wakeEvent_);
}

void TvxShellChangeThread::SetChangeEvent(TThreadMethod value)
{
    // Read by the main thread only (in the hand-over), so no race with the
    // worker; the lock keeps the rule simple should that change.
    LockShellWatchers();
    changeEvent_ = value;
    UnlockShellWatchers();
}

void TvxShellChangeThread::RunChangeEvent()
{
    LockShellWatchers();
    TThreadMethod handler = changeEvent_;
    UnlockShellWatchers();
    if (handler)
        handler();
}

void TvxShellChangeThread::Synchronize()
{
    // Blocks until the main thread has run the handler from its messages (or
    // from the destructor's wait).
    SendMessageA(static_cast<HWND>(syncWindow_), kSyncMessage, 0, reinterpret_cast<LPARAM>(this));
}

void TvxShellChangeThread::Execute()
{
    SetEvent(activeEvent_);
    auto open = [this] {
        // The notification is asked for outside the lock: the system may
        // run this thread's completion work inside the call.
        LockShellWatchers();
        const WideString dir = LongPathOf(directory_);
        const BOOL sub = watchSubTree_ ? TRUE : FALSE;
        const DWORD flags = flags_;
        HANDLE old = waitHandle_;
        waitHandle_ = INVALID_HANDLE_VALUE;
        waitChanged_ = false;
        UnlockShellWatchers();
        if (old != INVALID_HANDLE_VALUE)
            FindCloseChangeNotification(old);
        HANDLE h = FindFirstChangeNotificationW(dir.c_str(), sub, flags);
        LockShellWatchers();
        waitHandle_ = h;
        UnlockShellWatchers();
    };
    open();
    for (;;) {
        // A folder that cannot be watched reports nothing, but the worker
        // stays for settings that name one it can.
        const bool watching = waitHandle_ != INVALID_HANDLE_VALUE;
        HANDLE handles[3] = {waitHandle_, wakeEvent_, stopEvent_};
        DWORD r = WAIT_FAILED;
        if (watching) {
            r = WaitForMultipleObjects(3, handles, FALSE, INFINITE);
        } else {
            r = WaitForMultipleObjects(2, handles + 1, FALSE, INFINITE);
            if (r != WAIT_FAILED)
                ++r;
        }
        if (r == WAIT_FAILED || r == WAIT_OBJECT_0 + 2)
            break;
        if (r == WAIT_OBJECT_0) {
            Synchronize();
            if (WaitForSingleObject(stopEvent_, 0) == WAIT_OBJECT_0)
                break;
            if (!FindNextChangeNotification(waitHandle_)) {
                // The watch cannot be re-armed (its folder went away): left
                // signalled it would hand out changes without end. It is
                // closed, and the worker waits for settings it can watch.
                LockShellWatchers();
                HANDLE dead = waitHandle_;
                waitHandle_ = INVALID_HANDLE_VALUE;
                UnlockShellWatchers();
                FindCloseChangeNotification(dead);
            }
        }
        LockShellWatchers();
        const bool changed = waitChanged_;
        UnlockShellWatchers();
        if (changed)
            open();
    }
    ResetEvent(activeEvent_);
}
