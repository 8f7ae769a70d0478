#include "script/kz_ipool.h"

#include <mutex>
#include "classlib/core/SpinLock.h"
#include <new>

namespace {

constexpr std::size_t kGranule = 16;
constexpr std::size_t kClasses = 40; // blocks up to 640 bytes
constexpr std::size_t kChunk = 64 * 1024;

class TBlockPool {
public:
    void* Take(std::size_t size)
    {
        const std::size_t c = Class(size);
        if (c >= kClasses)
            return ::operator new(size);
        std::lock_guard<TSpinLock> lock(lock_);
        if (!free_[c])
            Refill(c);
        Block* block = free_[c];
        free_[c] = block->next;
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
        auto* block = static_cast<Block*>(p);
        block->next = free_[c];
        free_[c] = block;
    }

private:
    struct Block {
        Block* next;
    };
    static std::size_t Class(std::size_t size) { return (size + kGranule - 1) / kGranule - 1; }
    void Refill(std::size_t c)
    {
        const std::size_t blockSize = (c + 1) * kGranule;
        auto* chunk = static_cast<unsigned char*>(::operator new(kChunk));
        for (std::size_t at = 0; at + blockSize <= kChunk; at += blockSize) {
            auto* block = reinterpret_cast<Block*>(chunk + at);
            block->next = free_[c];
            free_[c] = block;
        }
    }

    TSpinLock lock_;
    Block* free_[kClasses] = {};
};

TBlockPool& Pool()
{
    static TBlockPool* pool = new TBlockPool; // lives as long as the process
    return *pool;
}

} // namespace

void* kzPoolTake(std::size_t size) { return Pool().Take(size ? size : 1); }
void kzPoolGive(void* p, std::size_t size) { Pool().Give(p, size ? size : 1); }
