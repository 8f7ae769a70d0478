#pragma once
// Watches one folder of the file system and calls OnChange on the main
// thread for every change. The watching runs on a worker thread that waits
// on the system's change notification together with a stop event; it exists
// only while OnChange is set, and the notifier's destructor stops it.
#include "classlib/core/Component.h"
#include "classlib/core/Sets.h"
#include "classlib/core/TypInfo.h"

XMLT_ENUM(TvxNotifyFilter, nfFileNameChange, nfDirNameChange, nfAttributeChange, nfSizeChange, nfWriteChange,
          nfSecurityChange)
XMLT_SET(TvxNotifyFilters, TvxNotifyFilter)

// A parameterless handler run on the main thread.
using TThreadMethod = TMethod<void()>;

// The filter flags of the system's change notification for a set of filters.
unsigned NotifyFilterFlags(TvxNotifyFilters filters);

class TvxShellChangeThread;

class TvxCustomShellChangeNotifier : public TComponent {
    XMLT_CLASS(TvxCustomShellChangeNotifier, TComponent)

    explicit TvxCustomShellChangeNotifier(TComponent* owner);
    ~TvxCustomShellChangeNotifier() override;

    TvxNotifyFilters NotifyFilters() const { return notifyFilters_; }
    void SetNotifyFilters(TvxNotifyFilters value);
    // A folder path; "C:\" at first.
    const String& Root() const { return root_; }
    void SetRoot(const String& value);
    bool WatchSubTree() const { return watchSubTree_; }
    void SetWatchSubTree(bool value);
    TThreadMethod OnChange() const { return onChange_; }
    // Setting a handler starts the watcher once; later ones only replace it.
    void SetOnChange(TThreadMethod value);
    // The worker while one runs (tests look at it).
    TvxShellChangeThread* Thread() const { return thread_; }

private:
    void ApplySettings();
    void StartWatcher();

    TvxNotifyFilters notifyFilters_{nfFileNameChange, nfDirNameChange};
    bool watchSubTree_ = true;
    String root_ = "C:\\";
    TvxShellChangeThread* thread_ = nullptr;
    TThreadMethod onChange_;
};

class TvxShellChangeNotifier : public TvxCustomShellChangeNotifier {
    XMLT_CLASS(TvxShellChangeNotifier, TvxCustomShellChangeNotifier)

    explicit TvxShellChangeNotifier(TComponent* owner) : TvxCustomShellChangeNotifier(owner) {}

    XMLT_PUBLISHED;
};

// The worker. Made and freed on the main thread; the destructor stops it and
// waits for it, answering its hand-overs to the main thread meanwhile.
class TvxShellChangeThread {
public:
    explicit TvxShellChangeThread(TThreadMethod changeEvent);
    ~TvxShellChangeThread();
    TvxShellChangeThread(const TvxShellChangeThread&) = delete;
    TvxShellChangeThread& operator=(const TvxShellChangeThread&) = delete;

    // Taken by the worker at its next wake-up (it is woken at once).
    void SetDirectoryOptions(const String& directory, bool watchSubTree, unsigned flags);
    void SetChangeEvent(TThreadMethod value);
    void Resume();
    // The worker's body is running.
    bool Active() const;
    // The change notification the worker waits on is open.
    bool Watching() const;

private:
    friend struct TvxShellThreadEntry;
    void Execute();
    void Synchronize();
    void RunChangeEvent();

    void* thread_ = nullptr;
    void* waitHandle_;      // the change notification, or INVALID_HANDLE_VALUE
    void* wakeEvent_;       // settings changed (auto-reset)
    void* stopEvent_;       // manual reset
    void* activeEvent_;     // manual reset, set while the body runs
    void* syncWindow_;      // the main thread's window that runs hand-overs
    TThreadMethod changeEvent_;
    String directory_;
    bool watchSubTree_ = false;
    bool waitChanged_ = false;
    unsigned flags_ = 0;
};
