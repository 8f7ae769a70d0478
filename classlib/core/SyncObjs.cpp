/*
 * Keeps a Win32 CRITICAL_SECTION in raw bytes inside the object, so users of the class need no
 * system headers. The constructor initializes it before use and the destructor deletes it, so no
 * thread may still hold it then.
 */
#include "classlib/core/SyncObjs.h"

#include "classlib/core/WinApi.h"

namespace {
CRITICAL_SECTION* Section(unsigned char* bytes) { return reinterpret_cast<CRITICAL_SECTION*>(bytes); }
} // namespace

TCriticalSection::TCriticalSection()
{
    static_assert(sizeof(CRITICAL_SECTION) <= sizeof(section_), "the system's record must fit");
    static_assert(alignof(CRITICAL_SECTION) <= 8, "the system's record must be aligned");
    InitializeCriticalSection(Section(section_));
}

TCriticalSection::~TCriticalSection() { DeleteCriticalSection(Section(section_)); }

void TCriticalSection::Enter() { EnterCriticalSection(Section(section_)); }

bool TCriticalSection::TryEnter() { return TryEnterCriticalSection(Section(section_)) != FALSE; }

void TCriticalSection::Leave() { LeaveCriticalSection(Section(section_)); }
