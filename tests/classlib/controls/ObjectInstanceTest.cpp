/*
 * Checks that a method bound to an object can be called as a plain window procedure.
 * MakeObjectInstance gives an address for the method, CallWindowProcA calls through it, and TEcho
 * keeps each message number and answers with the sum of the two parameters, so both the receiver
 * and the result can be checked.
 */
#include <gtest/gtest.h>

#include <vector>

#include "classlib/controls/Messages.h"
#include "classlib/core/WinApi.h"

namespace {

struct TEcho {
    std::vector<UINT> heard;
    void Handle(TMessage& m)
    {
        heard.push_back(m.Msg);
        m.Result = static_cast<LRESULT>(m.WParam + m.LParam);
    }
};

// Gives 0 when the query fails, which equals no page protection constant, so the comparison fails
// as well.
DWORD ProtectionOf(const void* address)
{
    MEMORY_BASIC_INFORMATION info{};
    return VirtualQuery(address, &info, sizeof info) ? info.Protect : 0;
}

} // namespace

// The stubs run from memory that is read-execute only; each calls its own
// method, and a freed stub is handed out again for another.
TEST(ObjectInstance, StubsAreNeverWritableAndCallTheirMethod)
{
    TEcho first, second;
    void* a = MakeObjectInstance(TWndMethod(&first, &TEcho::Handle));
    void* b = MakeObjectInstance(TWndMethod(&second, &TEcho::Handle));
    EXPECT_EQ(DWORD(PAGE_EXECUTE_READ), ProtectionOf(a));
    EXPECT_EQ(DWORD(PAGE_EXECUTE_READ), ProtectionOf(b));
    // The answer 3 + 4 = 7 shows both parameters going in and the result coming back.
    EXPECT_EQ(7, CallWindowProcA(reinterpret_cast<WNDPROC>(a), nullptr, WM_USER, 3, 4));
    EXPECT_EQ(11, CallWindowProcA(reinterpret_cast<WNDPROC>(b), nullptr, WM_USER + 1, 5, 6));
    EXPECT_EQ(std::vector<UINT>{WM_USER}, first.heard);
    EXPECT_EQ(std::vector<UINT>{WM_USER + 1}, second.heard);
    FreeObjectInstance(a);
    TEcho third;
    // b is still held here, so only the address just given back can match.
    void* c = MakeObjectInstance(TWndMethod(&third, &TEcho::Handle));
    EXPECT_EQ(a, c) << "the freed stub serves the next method";
    EXPECT_EQ(2, CallWindowProcA(reinterpret_cast<WNDPROC>(c), nullptr, WM_USER + 2, 1, 1));
    EXPECT_EQ(1u, third.heard.size());
    EXPECT_EQ(1u, first.heard.size()) << "the first method is no longer called";
    FreeObjectInstance(b);
    FreeObjectInstance(c);
}
