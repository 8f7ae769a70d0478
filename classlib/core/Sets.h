#pragma once
// Sets of an enumeration: bit n stands for the element of ordinal n, so the
// mask is what run-time property access and the stores exchange.
#include <initializer_list>
#include <type_traits>
#include "Types.h"

template <class E>
class TSet {
    static_assert(std::is_enum_v<E>, "a set is made of enumeration elements");

public:
    constexpr TSet() = default;
    constexpr TSet(std::initializer_list<E> items)
    {
        for (E e : items)
            mask_ |= Bit(e);
    }
    static constexpr TSet FromMask(UInt64 mask)
    {
        TSet s;
        s.mask_ = mask;
        return s;
    }

    constexpr UInt64 Mask() const { return mask_; }
    constexpr bool Empty() const { return mask_ == 0; }
    constexpr bool Contains(E e) const { return (mask_ & Bit(e)) != 0; }
    constexpr TSet& Include(E e) { mask_ |= Bit(e); return *this; }
    constexpr TSet& Exclude(E e) { mask_ &= ~Bit(e); return *this; }

    friend constexpr TSet operator+(TSet a, TSet b) { return FromMask(a.mask_ | b.mask_); }
    friend constexpr TSet operator-(TSet a, TSet b) { return FromMask(a.mask_ & ~b.mask_); }
    friend constexpr TSet operator*(TSet a, TSet b) { return FromMask(a.mask_ & b.mask_); }
    friend constexpr bool operator==(TSet a, TSet b) { return a.mask_ == b.mask_; }
    // Subset test, as the language's "<=" on sets.
    constexpr bool SubsetOf(TSet b) const { return (mask_ & ~b.mask_) == 0; }

private:
    static constexpr UInt64 Bit(E e) { return UInt64(1) << static_cast<unsigned>(e); }
    UInt64 mask_ = 0;
};
