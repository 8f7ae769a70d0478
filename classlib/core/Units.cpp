#include "Units.h"

#include <algorithm>
#include <exception>

#include "Exceptions.h"

void TUnitRegistry::Register(const String& name, int rank, TUnitProc initialize, TUnitProc finalize)
{
    for (const Unit& u : units_)
        if (u.name == name)
            throw EInvalidOperation("Unit " + name + " is registered twice");
    units_.push_back(Unit{name, rank, initialize, finalize});
}

void TUnitRegistry::Unregister(const String& name)
{
    units_.erase(std::remove_if(units_.begin(), units_.end(), [&](const Unit& u) { return u.name == name; }),
                 units_.end());
}

bool TUnitRegistry::IsInitialized(const String& name) const
{
    return std::find(started_.begin(), started_.end(), name) != started_.end();
}

void TUnitRegistry::Initialize()
{
    std::vector<Unit> order = units_;
    std::sort(order.begin(), order.end(),
              [](const Unit& a, const Unit& b) { return a.rank != b.rank ? a.rank < b.rank : a.name < b.name; });
    for (const Unit& u : order) {
        if (IsInitialized(u.name))
            continue;
        if (u.initialize)
            u.initialize();
        started_.push_back(u.name);
    }
}

void TUnitRegistry::Finalize()
{
    std::exception_ptr first;
    while (!started_.empty()) {
        String name = started_.back();
        started_.pop_back();
        auto it = std::find_if(units_.begin(), units_.end(), [&](const Unit& u) { return u.name == name; });
        if (it == units_.end() || !it->finalize)
            continue;
        try {
            it->finalize();
        } catch (...) {
            if (!first)
                first = std::current_exception();
        }
    }
    if (first)
        std::rethrow_exception(first);
}

TUnitRegistry& Units()
{
    static TUnitRegistry registry;
    return registry;
}
