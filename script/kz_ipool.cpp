#include "script/kz_ipool.h"

#include <cstdint>
#include <mutex>
#include <new>
#include <unordered_set>
#include "classlib/core/SpinLock.h"

namespace {

constexpr std::size_t kGranule = 16;
constexpr std::size_t kClasses = 40; // blocks up to 640 bytes
constexpr std::size_t kChunk = 64 * 1024;
// Chunks are carved from regions taken from the heap a few at a time.
constexpr std::size_t kChunksPerRegion = 32;

// Each chunk holds blocks of one size class and starts with this header;
// chunks are aligned to their size, so a block's chunk is its address with
// the low bits cleared. A chunk whose blocks are all given back goes to the
// spares, from which any size class takes its next chunk: memory freed by
// one kind of object (a compile's intermediate tree) is reused by another
// (the compiled objects) instead of fresh pages being touched for them.
struct Chunk {
    struct Block {
        Block* next;
    };
    Block* free;         // blocks given back
    unsigned char* bump; // first block never handed out
    Chunk* prev;         // in its class's list of chunks with room
    Chunk* next;
    std::uint32_t live;
    std::uint16_t sizeClass;
    bool listed;
};
constexpr std::size_t kHeader = (sizeof(Chunk) + kGranule - 1) / kGranule * kGranule;

class TBlockPool {
public:
    void* Take(std::size_t size)
    {
        const std::size_t c = Class(size);
        if (c >= kClasses)
            return ::operator new(size);
        std::lock_guard<TSpinLock> lock(lock_);
        Chunk* chunk = open_[c];
        if (!chunk)
            chunk = Open(c);
        void* block;
        if (chunk->free) {
            block = chunk->free;
            chunk->free = chunk->free->next;
        } else {
            block = chunk->bump;
            chunk->bump += BlockSize(c);
        }
        ++chunk->live;
        if (!chunk->free && !HasRoom(chunk, c))
            Unlink(chunk);
        return block;
    }
    void Give(void* p, std::size_t size)
    {
        if (!p)
            return;
        const std::size_t c = Class(size);
        if (c >= kClasses) {
            ::operator delete(p);
            return;
        }
        std::lock_guard<TSpinLock> lock(lock_);
        Chunk* chunk = ChunkOf(p);
        auto* block = static_cast<Chunk::Block*>(p);
        block->next = chunk->free;
        chunk->free = block;
        if (--chunk->live == 0) {
            if (chunk->listed)
                Unlink(chunk);
            chunk->next = spares_;
            spares_ = chunk;
            return;
        }
        // Behind the others: blocks are taken from the chunks filled
        // longest, so that one being emptied (its objects freed together)
        // is left to empty rather than refilled with objects that live on.
        if (!chunk->listed)
            Link(chunk, false);
    }

private:
    static std::size_t Class(std::size_t size) { return (size + kGranule - 1) / kGranule - 1; }
    static std::size_t BlockSize(std::size_t c) { return (c + 1) * kGranule; }
    static Chunk* ChunkOf(void* p)
    {
        return reinterpret_cast<Chunk*>(reinterpret_cast<std::uintptr_t>(p) & ~static_cast<std::uintptr_t>(kChunk - 1));
    }
    static bool HasRoom(const Chunk* chunk, std::size_t c)
    {
        return chunk->bump + BlockSize(c) <= reinterpret_cast<const unsigned char*>(chunk) + kChunk;
    }
    // A chunk for the class: a spare one (memory already touched) first.
    Chunk* Open(std::size_t c)
    {
        Chunk* chunk = spares_;
        if (chunk) {
            spares_ = chunk->next;
        } else {
            if (regionNext_ == regionEnd_)
                NewRegion();
            chunk = reinterpret_cast<Chunk*>(regionNext_);
            regionNext_ += kChunk;
        }
        chunk->free = nullptr;
        chunk->bump = reinterpret_cast<unsigned char*>(chunk) + kHeader;
        chunk->live = 0;
        chunk->sizeClass = static_cast<std::uint16_t>(c);
        chunk->listed = false;
        Link(chunk, true);
        return chunk;
    }
    void NewRegion()
    {
        // One chunk more than used, for the alignment; never given back.
        auto* raw = static_cast<unsigned char*>(::operator new(kChunk * (kChunksPerRegion + 1)));
        const auto at = (reinterpret_cast<std::uintptr_t>(raw) + kChunk - 1) & ~static_cast<std::uintptr_t>(kChunk - 1);
        regionNext_ = reinterpret_cast<unsigned char*>(at);
        regionEnd_ = regionNext_ + kChunk * kChunksPerRegion;
    }
    void Link(Chunk* chunk, bool first)
    {
        const std::size_t c = chunk->sizeClass;
        chunk->prev = first ? nullptr : last_[c];
        chunk->next = first ? open_[c] : nullptr;
        (chunk->prev ? chunk->prev->next : open_[c]) = chunk;
        (chunk->next ? chunk->next->prev : last_[c]) = chunk;
        chunk->listed = true;
    }
    void Unlink(Chunk* chunk)
    {
        const std::size_t c = chunk->sizeClass;
        (chunk->prev ? chunk->prev->next : open_[c]) = chunk->next;
        (chunk->next ? chunk->next->prev : last_[c]) = chunk->prev;
        chunk->listed = false;
    }

    TSpinLock lock_;
    Chunk* open_[kClasses] = {}; // chunks with room, by class
    Chunk* last_[kClasses] = {};
    Chunk* spares_ = nullptr;    // chunks with no live block
    unsigned char* regionNext_ = nullptr;
    unsigned char* regionEnd_ = nullptr;
};

TBlockPool& Pool()
{
    static TBlockPool* pool = new TBlockPool; // lives as long as the process
    return *pool;
}

} // namespace

void* kzPoolTake(std::size_t size) { return Pool().Take(size ? size : 1); }

const String* kzKeptText(const String& text)
{
    static TSpinLock lock;
    static auto* texts = new std::unordered_set<String>; // lives as long as the process
    std::lock_guard<TSpinLock> guard(lock);
    return &*texts->insert(text).first;
}
void kzPoolGive(void* p, std::size_t size) { Pool().Give(p, size ? size : 1); }
