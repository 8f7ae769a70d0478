#include "PackReader.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <new>
#include <thread>
#include <utility>
#include <vector>

#include "classlib/core/Files.h"
#include "classlib/core/Scoped.h"
#include "classlib/core/Streams.h"
#include "classlib/core/WinApi.h"
#include "xml/ZVXmlFile.h"

namespace {

std::atomic<int> liveThreads{0};

// Unwinds the walk of a reader that is being stopped.
struct TStopped {};

// A file's memory is taken from the system in its steps of allocation, so
// that one buffer serves the next files of about its size. Given back to
// the system, not to the heap, it leaves no pages to the later stages of a
// run beside their own.
constexpr std::size_t kAllocationStep = 64 * 1024;

} // namespace

void TPackReader::TReleasePages::operator()(char* pages) const noexcept
{
    VirtualFree(pages, 0, MEM_RELEASE);
}

// What the reading thread and the caller share, under lock.
struct TPackReader::TShared {
    TWalk walk;
    std::size_t readAhead = 0;

    std::mutex lock;
    std::condition_variable filled;  // a file queued, or the walk ended
    std::condition_variable emptied; // a file taken, or stop asked
    std::deque<TPack> queue;
    std::size_t queued = 0;          // what the files in queue take (Charge)
    // Memory the caller handed back, kept for the next files only while it
    // and the queue stay within the read-ahead.
    std::vector<std::pair<TPages, std::size_t>> spares;
    std::size_t spareBytes = 0;
    bool ended = false;
    bool stop = false;
    // Who waits: a wake costs a round trip to the platform, so each side is
    // woken only when the other waits, and the reader, once the read-ahead
    // is full, only when half of it has been taken.
    bool readerWaits = false;
    bool callerWaits = false;
    std::exception_ptr walkFailure;
    std::thread thread;

    // What a queued file takes of the read-ahead: the memory it holds (its
    // bytes rounded up to a step of allocation, or a spare it took and did
    // not use) and its place in the queue. Counting the bytes alone, small
    // files would each hold a whole step beyond the bound; and files that
    // fail queue up within the bound too.
    static std::size_t Charge(const TPack& pack)
    {
        return sizeof(TPack) + pack.path_.size() + std::max(pack.size_, pack.capacity_);
    }

    void Run();
    void Visit(const String& folder, const String& name);
    void Load(TPack& pack) const;
};

void TPackReader::TShared::Run()
{
    try {
        walk([this](const String& folder, const String& name) { Visit(folder, name); });
    } catch (const TStopped&) {
        // The destructor stopped the walk: nobody takes the rest.
    } catch (...) {
        // Raised by Next after the files named before it.
        std::lock_guard<std::mutex> guard(lock);
        walkFailure = std::current_exception();
    }
    std::lock_guard<std::mutex> guard(lock);
    ended = true;
    filled.notify_all();
}

void TPackReader::TShared::Visit(const String& folder, const String& name)
{
    TPack pack;
    // Kept memory beyond what the queue leaves room for, given back to the
    // system once the lock is left.
    std::vector<std::pair<TPages, std::size_t>> dropped;
    {
        // Waiting for room before the file is opened holds no file open
        // meanwhile; what is queued and kept stays under the read-ahead and
        // one file.
        std::unique_lock<std::mutex> guard(lock);
        if (queued >= readAhead && !queue.empty()) {
            readerWaits = true;
            emptied.wait(guard, [this] { return stop || queue.empty() || queued <= readAhead / 2; });
            readerWaits = false;
        }
        if (stop)
            throw TStopped();
        if (!spares.empty()) {
            pack.data_ = std::move(spares.back().first);
            pack.capacity_ = spares.back().second;
            spareBytes -= pack.capacity_;
            spares.pop_back();
        }
        // The queue grew since the caller handed these back: the oldest go.
        // Room for them first, so that no move below can fail halfway.
        dropped.reserve(spares.size());
        std::size_t gone = 0;
        while (gone < spares.size() && queued + spareBytes + pack.capacity_ > readAhead) {
            spareBytes -= spares[gone].second;
            dropped.push_back(std::move(spares[gone]));
            ++gone;
        }
        spares.erase(spares.begin(), spares.begin() + static_cast<std::ptrdiff_t>(gone));
    }
    dropped.clear();
    pack.path_ = IncludeTrailingPathDelimiter(folder) + name;
    pack.state_ = TPackState::Failed;
    pack.openError_ = 0;
    try {
        Load(pack);
    } catch (const std::bad_alloc&) {
        // No memory for the whole file: the caller reads it through its
        // own small buffer, as it reads a file beyond the read-ahead.
        pack.data_.reset();
        pack.capacity_ = 0;
        pack.state_ = TPackState::Large;
        pack.size_ = 0;
    } catch (...) {
        // The file fails where its parse would have been.
        pack.state_ = TPackState::Failed;
        pack.size_ = 0;
        pack.failure_ = std::current_exception();
    }
    std::lock_guard<std::mutex> guard(lock);
    queued += Charge(pack);
    queue.push_back(std::move(pack));
    if (callerWaits)
        filled.notify_one();
}

void TPackReader::TShared::Load(TPack& pack) const
{
    // Opened as the document opens a file it parses: by its long-path
    // form, and only a file on disk.
    NativeUInt file = INVALID_FILE_HANDLE;
    switch (OpenFileOnDisk(pack.path_, file, pack.openError_)) {
    case TZVFileOpen::Opened: break;
    case TZVFileOpen::Failed: return;
    case TZVFileOpen::NotAFile: pack.state_ = TPackState::NotAFile; return;
    }
    TScopeExit close([file]() noexcept { FileClose(file); });
    LARGE_INTEGER size{};
    if (!GetFileSizeEx(reinterpret_cast<HANDLE>(file), &size))
        return;
    if (static_cast<unsigned long long>(size.QuadPart) > readAhead) {
        pack.state_ = TPackState::Large;
        return;
    }
    const auto wanted = static_cast<std::size_t>(size.QuadPart);
    if (pack.capacity_ < wanted) {
        pack.data_.reset();
        pack.capacity_ = 0;
        const std::size_t capacity = (wanted + kAllocationStep - 1) / kAllocationStep * kAllocationStep;
        auto* pages = static_cast<char*>(VirtualAlloc(nullptr, capacity, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE));
        if (!pages)
            throw std::bad_alloc();
        pack.data_.reset(pages);
        pack.capacity_ = capacity;
    }
    // Fewer bytes than the size said are parsed as far as they go; a read
    // that fails is left to the caller's own reading, which parses what
    // comes before the failure, as the scan without a reader did.
    const Int64 got = FileRead(file, pack.data_.get(), static_cast<Int64>(wanted));
    if (got < 0 && wanted > 0) {
        pack.state_ = TPackState::Large;
        return;
    }
    pack.size_ = got > 0 ? static_cast<std::size_t>(got) : 0;
    pack.state_ = TPackState::Read;
}

TPackReader::TPackReader(TWalk walk, std::size_t readAhead) : shared_(std::make_unique<TShared>())
{
    shared_->walk = std::move(walk);
    shared_->readAhead = readAhead;
    ++liveThreads;
    TScopeExit uncount([]() noexcept { --liveThreads; });
    shared_->thread = std::thread([shared = shared_.get()] { shared->Run(); });
    uncount.Dismiss();
}

TPackReader::~TPackReader()
{
    {
        std::lock_guard<std::mutex> guard(shared_->lock);
        shared_->stop = true;
    }
    shared_->emptied.notify_all();
    shared_->thread.join();
    --liveThreads;
}

bool TPackReader::Next(TPack& pack)
{
    TShared& s = *shared_;
    // Memory not kept goes back to the system once the lock is left.
    TPages dropped;
    std::unique_lock<std::mutex> guard(s.lock);
    if (pack.data_ && s.queued + s.spareBytes + pack.capacity_ <= s.readAhead) {
        s.spareBytes += pack.capacity_;
        s.spares.emplace_back(std::move(pack.data_), pack.capacity_);
    }
    dropped = std::move(pack.data_);
    pack.capacity_ = 0;
    if (s.queue.empty() && !s.ended) {
        s.callerWaits = true;
        s.filled.wait(guard, [&s] { return !s.queue.empty() || s.ended; });
        s.callerWaits = false;
    }
    if (s.queue.empty()) {
        if (s.walkFailure)
            std::rethrow_exception(std::exchange(s.walkFailure, nullptr));
        return false;
    }
    pack = std::move(s.queue.front());
    s.queue.pop_front();
    s.queued -= TShared::Charge(pack);
    if (s.readerWaits && (s.queue.empty() || s.queued <= s.readAhead / 2))
        s.emptied.notify_one();
    return true;
}

std::size_t TPackReader::HeldBytes() const
{
    std::lock_guard<std::mutex> guard(shared_->lock);
    return shared_->queued + shared_->spareBytes;
}

int TPackReader::LiveThreads()
{
    return liveThreads;
}
