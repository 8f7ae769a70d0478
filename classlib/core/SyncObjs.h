#pragma once
// A critical section of the system: a lock that one thread may take again
// while it holds it (each Enter matched by a Leave). Meets BasicLockable, for
// std::lock_guard. Not for locks taken on every object built: TSpinLock is
// cheaper there.

class TCriticalSection {
public:
    TCriticalSection();
    ~TCriticalSection();
    TCriticalSection(const TCriticalSection&) = delete;
    TCriticalSection& operator=(const TCriticalSection&) = delete;

    void Enter();
    // Takes the lock only when no other thread holds it.
    bool TryEnter();
    void Leave();
    void Acquire() { Enter(); }
    void Release() { Leave(); }
    void lock() { Enter(); }
    void unlock() { Leave(); }

private:
    // The system's record, kept in place (its size is checked where the
    // system's headers are included).
    alignas(8) unsigned char section_[40];
};
