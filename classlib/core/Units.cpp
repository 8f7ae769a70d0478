/*
 * Keeps a list of named start and stop steps and runs them in dependency order. Initialize takes
 * its plan from StartOrder, which checks the needs before a step runs, and appends each started
 * name to started_. Finalize consumes that list from the back, so stopping mirrors the order in
 * which units really started. Registered units and started names are held apart: a name is looked
 * up again in units_ when its turn to stop comes, so a unit unregistered meanwhile is passed over.
 */
#include "Units.h"

#include <algorithm>
#include <exception>

#include "Exceptions.h"

void TUnitRegistry::Register(const String& name, int rank, TUnitProc initialize, TUnitProc finalize,
                             std::vector<String> needs)
{
    for (const Unit& u : units_)
        if (u.name == name)
            throw EInvalidOperation("Unit " + name + " is registered twice");
    units_.push_back(Unit{name, rank, initialize, finalize, std::move(needs)});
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

std::vector<const TUnitRegistry::Unit*> TUnitRegistry::StartOrder() const
{
    auto find = [&](const String& name) -> const Unit* {
        for (const Unit& u : units_)
            if (u.name == name)
                return &u;
        return nullptr;
    };
    for (const Unit& u : units_)
        for (const String& need : u.needs)
            if (!find(need))
                throw EInvalidOperation("Unit " + u.name + " needs unit " + need + ", which is not registered");

    // Repeatedly the first unit, by rank then name, whose needs are placed.
    std::vector<const Unit*> waiting;
    for (const Unit& u : units_)
        waiting.push_back(&u);
    std::sort(waiting.begin(), waiting.end(),
              [](const Unit* a, const Unit* b) { return a->rank != b->rank ? a->rank < b->rank : a->name < b->name; });
    std::vector<const Unit*> order;
    auto placed = [&](const String& name) {
        return std::any_of(order.begin(), order.end(), [&](const Unit* u) { return u->name == name; });
    };
    while (!waiting.empty()) {
        // With A (rank 100, needs B), C (150) and B (200) the scan places C, then B, then A: a
        // need outweighs a rank.
        auto ready = std::find_if(waiting.begin(), waiting.end(), [&](const Unit* u) {
            return std::all_of(u->needs.begin(), u->needs.end(), placed);
        });
        // The list in the message can also hold units that merely depend on a member of the
        // circle.
        if (ready == waiting.end()) {
            String names;
            for (const Unit* u : waiting)
                names += (names.empty() ? "" : ", ") + u->name;
            throw EInvalidOperation("Units need each other in a circle: " + names);
        }
        order.push_back(*ready);
        waiting.erase(ready);
    }
    return order;
}

void TUnitRegistry::Initialize()
{
    // Copies: a unit's start may register or remove others.
    std::vector<Unit> order;
    for (const Unit* u : StartOrder())
        order.push_back(*u);
    for (const Unit& u : order) {
        // Lets a second call start just the units registered since the first.
        if (IsInitialized(u.name))
            continue;
        if (u.initialize)
            u.initialize();
        // Recorded after the start step returns, so a unit whose start raised is not finalised and
        // is tried again by the next call.
        started_.push_back(u.name);
    }
}

void TUnitRegistry::Finalize()
{
    std::exception_ptr first;
    while (!started_.empty()) {
        // Taken off the list before its stop step runs, so the loop moves on even when that step
        // raises.
        String name = started_.back();
        started_.pop_back();
        auto it = std::find_if(units_.begin(), units_.end(), [&](const Unit& u) { return u.name == name; });
        if (it == units_.end() || !it->finalize)
            continue;
        try {
            it->finalize();
        } catch (...) {
            // Every unit still stops; the first error is raised at the end.
            if (!first)
                first = std::current_exception();
        }
    }
    if (first)
        std::rethrow_exception(first);
}

TUnitRegistry& Units()
{
    // Made at the first call, so a static registration object in another file finds it ready
    // whatever order the statics are built in.
    static TUnitRegistry registry;
    return registry;
}
