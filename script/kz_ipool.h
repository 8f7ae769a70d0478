#pragma once
// Small blocks for the runtime objects of compiled scripts and the items of
// intermediate programs. A compile builds hundreds of thousands of symbols,
// statements, expression nodes, designator elements and tree items; from
// the process heap their allocation would dominate the compile. Blocks are
// kept by size class and reused; memory freed by one class serves the
// others once a whole chunk of it is free. The pool's memory lives as long
// as the process.
#include <cstddef>
#include <cstdint>
#include "classlib/core/Types.h"

void* kzPoolTake(std::size_t size);
void kzPoolGive(void* p, std::size_t size);

// The one copy of a text kept for the life of the process, for texts that
// are few and repeated over and over (element names of grammars, type
// names): the objects holding them keep a pointer instead of a copy.
const String* kzKeptText(const String& text);

// A list of pointers held in one pointer, to a pool block with the count,
// the room and the entries (none while empty): a compile builds hundreds
// of thousands of runtime objects, most of them with no items or one or
// two, and every byte an object saves is memory the compile does not take
// fresh.
template <class T>
class TkzPoolList {
public:
    static_assert(sizeof(T) == sizeof(void*));
    TkzPoolList() = default;
    TkzPoolList(const TkzPoolList&) = delete;
    TkzPoolList& operator=(const TkzPoolList&) = delete;
    ~TkzPoolList()
    {
        if (block_)
            kzPoolGive(block_, Bytes(block_->Room));
    }

    std::size_t size() const { return block_ ? block_->Size : 0; }
    T* begin() const { return block_ ? block_->At() : nullptr; }
    T* end() const { return block_ ? block_->At() + block_->Size : nullptr; }
    T& operator[](std::size_t i) const { return block_->At()[i]; }
    T& back() const { return block_->At()[block_->Size - 1]; }
    void push_back(T item)
    {
        if (!block_ || block_->Size == block_->Room)
            Grow();
        block_->At()[block_->Size++] = item;
    }
    void pop_back() { --block_->Size; }
    void insert(std::size_t at, T item)
    {
        push_back(item);
        T* entries = block_->At();
        for (std::size_t i = block_->Size - 1; i > at; --i)
            entries[i] = entries[i - 1];
        entries[at] = item;
    }
    void erase(T* at)
    {
        for (T* p = at; p + 1 < end(); ++p)
            *p = p[1];
        --block_->Size;
    }
    void swap(TkzPoolList& other) noexcept
    {
        Block* b = block_;
        block_ = other.block_;
        other.block_ = b;
    }

private:
    struct Block {
        std::uint32_t Size;
        std::uint32_t Room;
        T* At() { return reinterpret_cast<T*>(this + 1); }
    };
    static_assert(sizeof(Block) == sizeof(void*));
    static std::size_t Bytes(std::size_t room) { return sizeof(Block) + room * sizeof(T); }
    void Grow()
    {
        const std::size_t room = block_ ? std::size_t(block_->Room) * 2 : 1;
        auto* grown = static_cast<Block*>(kzPoolTake(Bytes(room)));
        grown->Size = 0;
        grown->Room = static_cast<std::uint32_t>(room);
        if (block_) {
            for (std::uint32_t i = 0; i < block_->Size; ++i)
                grown->At()[i] = block_->At()[i];
            grown->Size = block_->Size;
            kzPoolGive(block_, Bytes(block_->Room));
        }
        block_ = grown;
    }

    Block* block_ = nullptr;
};
