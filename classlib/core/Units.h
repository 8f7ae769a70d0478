#pragma once
// Unit start-up and shut-down. Each library registers its initialisation
// and finalisation steps under a name, a rank (its library's layer) and the
// units it needs; InitializeUnits starts every unit after the units it
// needs, and otherwise lower ranks first, whatever order the linker put the
// registrations in (the name only breaks ties between independent units of
// one rank). FinalizeUnits undoes them in reverse. The program's main and
// the shared test main call the two.
#include <initializer_list>
#include <vector>
#include "Types.h"

// Ranks of the libraries: the class library comes up first.
enum TUnitRank : int {
    urClassLib = 100,
    urGraphics = 150,
    urXml = 200,
    urDBase = 300,
    urScript = 400,
    urReport = 500,
    urSkin = 600,
    urApplication = 1000,
};

using TUnitProc = void (*)();

class TUnitRegistry {
public:
    // Raises EInvalidOperation for a name already registered.
    void Register(const String& name, int rank, TUnitProc initialize, TUnitProc finalize,
                  std::vector<String> needs = {});
    void Unregister(const String& name);
    // Runs every unit not yet initialised, in order. A unit that needs one
    // not registered, or units that need each other, raise EInvalidOperation
    // before anything starts. When one fails, the units it started before
    // stay up (FinalizeUnits takes them down) and the exception propagates.
    void Initialize();
    // Finalises the initialised units in reverse order of their start; runs
    // every one even if some raise, then rethrows the first failure.
    void Finalize();
    bool IsInitialized(const String& name) const;

private:
    struct Unit {
        String name;
        int rank;
        TUnitProc initialize;
        TUnitProc finalize;
        std::vector<String> needs;
    };
    std::vector<const Unit*> StartOrder() const;
    std::vector<Unit> units_;
    std::vector<String> started_; // in start order
};

// The process-wide registry.
TUnitRegistry& Units();
inline void InitializeUnits() { Units().Initialize(); }
inline void FinalizeUnits() { Units().Finalize(); }

// Registers a unit from a static object of the unit's .cpp file.
struct TUnitRegistration {
    TUnitRegistration(const char* name, int rank, TUnitProc initialize, TUnitProc finalize,
                      std::initializer_list<const char*> needs = {})
    {
        Units().Register(name, rank, initialize, finalize, std::vector<String>(needs.begin(), needs.end()));
    }
};

// An object a unit owns: made at the first Get (the unit's start, or a
// static constructor's call before it), freed at the unit's shut-down; from then
// on, until the unit starts again, Get answers nil: statics stopping later
// find nothing to take themselves out of. Declare it constinit, so
// that a static of another file finds it ready before this file's statics
// are made.
template <class T>
class TUnitOwned {
public:
    using TMake = T* (*)();
    constexpr explicit TUnitOwned(TMake make) : make_(make) {}
    TUnitOwned(const TUnitOwned&) = delete;
    TUnitOwned& operator=(const TUnitOwned&) = delete;

    T* Get()
    {
        if (!object_ && !stopped_)
            object_ = make_();
        return object_;
    }
    void Start()
    {
        stopped_ = false;
        Get();
    }
    void Stop()
    {
        delete object_;
        object_ = nullptr;
        stopped_ = true;
    }

private:
    TMake make_;
    T* object_ = nullptr;
    bool stopped_ = false;
};
