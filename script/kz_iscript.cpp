// The script component: symbol table, registrations, compile and run.
#include <algorithm>
#include <unordered_set>
#include "classlib/core/Scoped.h"
#include "classlib/core/Conversions.h"
#include "classlib/core/Strings.h"
#include "classlib/core/Units.h"
#include "script/kz_iconst.h"
#include "script/kz_iilparser.h"
#include "script/kz_iinterpreter.h"
#include "script/kz_istatement.h"
#include "script/kz_itools.h"

// Holds a script's symbols, compiles its source against them and runs the result. Symbols sit in
// symbols_ in order of adding and in index_ by upper-case name; AddSymbol, RemoveSymbol and
// RemoveWhere change both together and raise symbolVersion_. Compile adds to mainBlock_ and to the
// symbols and takes both back on failure; Execute runs the main block, CallRoutine a single
// routine. Name searches, polling and line events climb from a script to its parentScript_.
void TkzScript::Publish(TPublisher& p)
{
    using S = TkzScript;
    p.Property("Lines", &S::Lines, &S::SetLines);
    p.Property("SyntaxType", &S::SyntaxType, &S::SetSyntaxType);
    p.Property("OnGetILUnit", &S::OnGetILUnit);
    p.Property("OnGetUnit", &S::OnGetUnit);
    p.Property("OnRunLine", &S::OnRunLine);
    p.Property("OnGetVarValue", &S::OnGetVarValue);
}

namespace {
// A form text names the script component by its class.
void InitializeScriptComponent() { RegisterClasses({TkzScript::StaticClass()}); }
const TUnitRegistration scriptComponentUnit("kz_iscript", urScript, &InitializeScriptComponent, nullptr);
} // namespace

TObject* TkzScript::ModuleMarker()
{
    // Any address no owner can have.
    static TObject marker;
    return &marker;
}

TkzScript::TkzScript(TComponent* owner)
    : TComponent(owner), mainBlock_(new TkzStatement(this, String(), String()))
{
    unitSearchPath_.Add(String());
}

TkzScript::~TkzScript()
{
    // The components the script owns go first, as a component's teardown
    // frees them before anything of its own; the rest of that teardown
    // (the watchers told, leaving the owner) comes after, from the base
    // class, whose destructor runs last. No watcher reads the symbols.
    Destroying();
    DestroyComponents();
    Clear();
    RemoveRTTI();
    // What is left (symbols added under no owner by hand) goes too.
    std::vector<Entry> rest;
    // The table is emptied before the first delete, so a destructor that searches the script finds
    // no symbols instead of freed ones.
    rest.swap(symbols_);
    index_.clear();
    for (auto it = rest.rbegin(); it != rest.rend(); ++it)
        delete it->Object;
    delete mainBlock_;
}

void TkzScript::IndexEntry(const Entry& entry) { index_[entry.Key].push_back(entry.Object); }

// Accepts a name already taken: the newer object then hides the older one in FindLocal. Where the
// first registration must win, as in AddConst and AddVariable, the caller asks Find beforehand.
void TkzScript::AddSymbol(const String& name, TObject* object)
{
    symbols_.push_back(Entry{kzUpperName(name), object});
    IndexEntry(symbols_.back());
    ++symbolVersion_;
    if (compileJournal_)
        compileJournal_->push_back(object);
    // Variables added while AddRTTI runs the module factories get ModuleMarker() here, by which
    // IsModuleSymbol knows them later.
    if (auto* v = dynamic_cast<TkzCustomVariable*>(object))
        v->SetOwnerTag(registrationOwner_);
}

// Drops the host-object records of symbols leaving the table; they would otherwise keep pointers
// to deleted symbols.
void TkzScript::ForgetHostObjectsOf(const std::vector<TObject*>& symbols)
{
    if (hostObjects_.empty())
        return;
    const std::unordered_set<const TObject*> gone(symbols.begin(), symbols.end());
    std::erase_if(hostObjects_, [&gone](const HostObject& h) { return gone.count(h.Symbol) != 0; });
}

// Takes one object out without deleting it, so the caller must free or keep it.
void TkzScript::RemoveSymbol(TObject* object)
{
    ForgetHostObjectsOf({object});
    for (size_t i = symbols_.size(); i-- > 0;)
        if (symbols_[i].Object == object) {
            ++symbolVersion_;
            auto named = index_.find(symbols_[i].Key);
            if (named != index_.end()) {
                std::vector<TObject*>& objects = named->second;
                // A reverse iterator's base() lies one place past its element: with {a, b, c} and
                // b found, at.base() is c and std::next(at).base() is b, the one to erase.
                if (auto at = std::find(objects.rbegin(), objects.rend(), object); at != objects.rend())
                    objects.erase(std::next(at).base());
                if (objects.empty())
                    index_.erase(named);
            }
            symbols_.erase(symbols_.begin() + static_cast<std::ptrdiff_t>(i));
            return;
        }
}

// pick is asked again for each object in the second pass, so it must give the same answer both
// times.
template <class TPick>
void TkzScript::RemoveWhere(TPick pick, bool free)
{
    std::vector<TObject*> removed;
    for (const Entry& entry : symbols_)
        if (pick(entry.Object))
            removed.push_back(entry.Object);
    if (removed.empty())
        return;
    std::vector<Entry> kept;
    kept.reserve(symbols_.size() - removed.size());
    for (Entry& entry : symbols_)
        if (!pick(entry.Object))
            kept.push_back(std::move(entry));
    ++symbolVersion_;
    // Table, host records and index are all brought up to date before the first delete, so
    // destructors meet a consistent script. Rebuilding the index in table order keeps the newest
    // object of a name last.
    symbols_.swap(kept);
    ForgetHostObjectsOf(removed);
    index_.clear();
    for (const Entry& entry : symbols_)
        IndexEntry(entry);
    if (free)
        for (auto it = removed.rbegin(); it != removed.rend(); ++it)
            delete *it;
}

TkzCustomVariable* TkzScript::FindLocal(const String& name) const
{
    auto named = index_.find(kzUpperName(name));
    if (named == index_.end())
        return nullptr;
    const std::vector<TObject*>& objects = named->second;
    // The newest object comes last, so it is met first; objects under the name that are no
    // variables are passed over.
    for (auto it = objects.rbegin(); it != objects.rend(); ++it)
        if (auto* v = dynamic_cast<TkzCustomVariable*>(*it))
            return v;
    return nullptr;
}

TkzCustomVariable* TkzScript::Find(const String& name) const
{
    for (const TkzScript* s = this; s; s = s->parentScript_)
        if (TkzCustomVariable* v = s->FindLocal(name))
            return v;
    return nullptr;
}

// Null means that the name is unknown or that the symbol found is no class; AddClass asks Find as
// well to tell the two apart.
TkzClassVariable* TkzScript::FindClass(const String& name) const { return dynamic_cast<TkzClassVariable*>(Find(name)); }

namespace {

bool IsModuleSymbol(TObject* object)
{
    if (dynamic_cast<TkzRTTIModule*>(object))
        return true;
    auto* v = dynamic_cast<TkzCustomVariable*>(object);
    return v && v->OwnerTag() == TkzScript::ModuleMarker();
}

} // namespace

void TkzScript::Clear()
{
    // The modules' symbols stay, so a cleared script can compile again without another AddRTTI.
    RemoveWhere([](TObject* object) { return !IsModuleSymbol(object); }, true);
    mainBlock_->Clear();
    ClearCodeLines();
    compileFailed_ = false;
    errorText_.clear();
    errorLocation_.clear();
    errorUnitName_.clear();
}

void TkzScript::RemoveSymbolsOf(TObject* owner)
{
    RemoveWhere(
        [owner](TObject* object) {
            auto* v = dynamic_cast<TkzCustomVariable*>(object);
            return v && v->OwnerTag() == owner;
        },
        true);
}

// Removes only the owner's variables, but the whole main block and all line lists. Unlike Clear,
// it leaves the last error text and location in place.
void TkzScript::ClearItems(TObject* owner)
{
    RemoveSymbolsOf(owner);
    mainBlock_->Clear();
    ClearCodeLines();
    compileFailed_ = false;
}

void TkzScript::SetVariable(const String& name, const Variant& value)
{
    // Find climbs to the parents, so a parent's variable is set in place; a new one is made here
    // only when no script in the chain has the name.
    if (TkzCustomVariable* v = Find(name))
        v->SetValue(value);
    else
        AddVariable(name, "Variant", value);
}

void TkzScript::AddRTTI()
{
    if (modulesAdded_)
        return;
    // After the engine's shut-down there is no list: no module to add.
    std::vector<TkzRTTIModuleFactory>* list = GetRTTIModuleList();
    if (!list)
        return;
    registrationOwner_ = ModuleMarker();
    {
        // Resets the owner even if a factory throws; left set, later host variables would pass for
        // module symbols and survive Clear.
        TScopeExit cleanUp([&] { registrationOwner_ = nullptr; });
        for (TkzRTTIModuleFactory create : *list)
            AddSymbol(String(), create(this));
    }
    modulesAdded_ = true;
}

void TkzScript::RemoveRTTI()
{
    if (!modulesAdded_)
        return;
    RemoveWhere(IsModuleSymbol, true);
    modulesAdded_ = false;
}

// --- registrations ---------------------------------------------------------------

TkzClassVariable* TkzScript::AddClass(TClass classRef, const String& ancestorName)
{
    // A class registered before keeps its descriptor, which callers then
    // extend instead of losing their members.
    if (TkzClassVariable* known = FindClass(classRef->ClassName()))
        return known;
    if (Find(classRef->ClassName()))
        return nullptr;
    auto* c = new TkzClassVariable(classRef, ancestorName);
    c->SetProgram(this);
    AddSymbol(c->Name(), c);
    // Looked up once, at registration: the ancestor must be there, with its default property,
    // before the descendant is added.
    if (TkzClassVariable* ancestor = ancestorName.empty() ? nullptr : FindClass(ancestorName))
        c->SetDefaultProperty(ancestor->DefaultProperty());
    return c;
}

void TkzScript::AddConst(const String& name, const String& typeName, const Variant& value)
{
    if (Find(name))
        return;
    auto* v = new TkzVariable(name, typeName, TypeKindOfName(typeName, this));
    v->SetValue(value);
    v->SetReadOnly(true);
    AddSymbol(name, v);
}

// Adds the type name, then one read-only value per name: "a,b,c" gives 0, 1, 2, or with bits 1, 2,
// 4, so that each value has a bit of its own.
void TkzScript::AddEnumValues(const String& typeName, const String& names, bool bits)
{
    AddSymbol(typeName, new TkzVariable(typeName, typeName, kvEnum));
    TStringList list;
    list.SetCommaText(names);
    int value = bits ? 1 : 0;
    for (int i = 0; i < list.Count(); ++i) {
        const String name = Trim(list[i]);
        auto* v = new TkzVariable(name, typeName, kvEnum);
        v->SetValue(Variant(value));
        v->SetReadOnly(true);
        AddSymbol(name, v);
        value = bits ? value * 2 : value + 1;
    }
}

void TkzScript::AddEnum(const String& typeName, const String& names) { AddEnumValues(typeName, names, false); }

void TkzScript::AddEnumSet(const String& typeName, const String& names) { AddEnumValues(typeName, names, true); }

TkzClassVariable* TkzScript::RegisterClass(TComponent* component)
{
    if (TkzClassVariable* known = FindClass(component->ClassName()))
        return known;
    // An instance of the ancestor class itself counts too (a TFrame, or a
    // TForm where no binding registered that class): it names itself as
    // its ancestor, where the member search ends.
    for (const char* ancestor : {"TForm", "TDataModule", "TFrame"})
        for (TClass c = component->ClassType(); c; c = c->ClassParent())
            if (c->ClassName() == ancestor)
                return AddClass(component->ClassType(), ancestor);
    return nullptr;
}

void TkzScript::AddForm(TComponent* component)
{
    TkzClassVariable* c = RegisterClass(component);
    if (!c)
        return;
    for (int i = 0; i < component->ComponentCount(); ++i) {
        c->AddComponentMember(component->Components(i));
        // Owned components are recorded under the class symbol, so removing the class forgets them
        // together; AddObject records the component itself under its own variable.
        hostObjects_.push_back({component->Components(i), c});
    }
    AddObject(component->Name(), component);
}

void TkzScript::AddComponent(TComponent* component) { AddForm(component); }

// A second routine of the same name is added without a test, and FindLocal then returns the newer
// one.
TkzMethodHelper* TkzScript::AddMethod(const String& declaration, TkzCallMethodEvent handler, const String& category,
                                      const String& description)
{
    auto* m = new TkzMethodHelper(declaration, this, nullptr);
    m->OnCall = handler;
    m->SetCategory(category);
    m->SetDescription(description.empty() ? m->Name() : description);
    AddSymbol(m->Name(), m);
    return m;
}

TkzMethodHelper* TkzScript::AddMethodArgs(const String& declaration, TkzCallMethodArgsEvent handler,
                                          const String& category, const String& description)
{
    auto* m = new TkzMethodHelper(declaration, this, nullptr);
    m->OnCallArgs = handler;
    m->SetCategory(category);
    m->SetDescription(description.empty() ? m->Name() : description);
    AddSymbol(m->Name(), m);
    return m;
}

void TkzScript::AddObject(const String& name, TObject* object)
{
    AddVariable(name, object ? object->ClassName() : String("TObject"), kzObjectValue(object));
}

void TkzScript::AddVariable(const String& name, const String& typeName, const Variant& value)
{
    // A name known here or in a parent keeps its value and the new one is dropped without an
    // error; SetVariable is the call that overwrites.
    if (Find(name))
        return;
    auto* v = new TkzVariable(name, typeName, TypeKindOfName(typeName, this));
    v->SetValue(value);
    v->SetOnGetValue(OnGetVarValue);
    AddSymbol(name, v);
    if (value.IsObject())
        if (const TObject* object = kzObjectOf(value))
            hostObjects_.push_back({object, v});
}

void TkzScript::AddType(const String& name, TkzVarType type)
{
    if (Find(name))
        return;
    AddSymbol(name, new TkzTypeVariable(name, String(), type));
}

// --- compile and run -------------------------------------------------------------

bool TkzScript::Compile()
{
    kzStartPollClock();
    errorText_.clear();
    std::vector<TObject*> added;
    // The main block may hold statements from before this compile; a failure cuts it back to this
    // count.
    const int statements = mainBlock_->Count();
    // Whatever ends the compile short, a message it records or an error it
    // raises (a host routine run while compiling, a language not found, no
    // memory), takes back what it added and leaves the script not compiled.
    compileFailed_ = true;
    TScopeExit takeBack([&] {
        compileJournal_ = nullptr;
        // Statements first: they refer to the symbols.
        mainBlock_->Truncate(statements);
        const std::unordered_set<TObject*> taken(added.begin(), added.end());
        // Only unlinked here, as free is false; the loop below deletes them, newest first.
        RemoveWhere([&taken](TObject* object) { return taken.count(object) != 0; }, false);
        for (auto it = added.rbegin(); it != added.rend(); ++it)
            delete *it;
    });
    compileJournal_ = &added;
    TkzILParser parser(this);
    parser.LoadLanguage(syntaxType_);
    String text = lines_.Text();
    // Lines are joined with CR LF, without a line end after the last.
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
        text.pop_back();
    if (parser.SourceToIntermediate(std::move(text)))
        parser.CompileIntermediate();
    // The journal points to a local of this call, so it must be dropped before returning.
    compileJournal_ = nullptr;
    // The recorded message decides, not the parser's results; takeBack is still armed and undoes
    // the compile on this return.
    if (!errorText_.empty())
        return false;
    takeBack.Dismiss();
    compileFailed_ = false;
    errorLocation_.clear();
    return true;
}

void TkzScript::Execute()
{
    if (compileFailed_)
        throw EkzScriptError(SNotCompiled, String());
    // A host handler that runs the script again from its main block nests
    // runs as routines nest calls: the same floor stops it.
    if (kzStackRoomLow())
        throw EkzScriptError(SCallsTooDeep, String());
    kzStartPollClock();
    ResetRunFlags();
    running_ = true;
    topLevel_ = true;
    kzClearRunPosition();
    // The script that ran before is kept and put back by the scope exit, so a nested run hands
    // over to the right one however it ends.
    TkzScript* const caller = kzSetRunningScript(this);
    TScopeExit ended([this, caller] {
        kzSetRunningScript(caller);
        ResetRunFlags();
        running_ = false;
    });
    try {
        mainBlock_->Execute();
    } catch (Exception& e) {
        // The scope exit acts only after this handler, so the position is added while this script
        // still counts as the running one.
        kzAddRunPosition(e);
        throw;
    }
}

Variant TkzScript::CallRoutine(const String& name, const Variant& params, Variant* written)
{
    // Parents are not searched. An unknown name, or one that is no routine, gives Null rather than
    // an error.
    auto* proc = dynamic_cast<TkzProcVariable*>(FindLocal(name));
    if (!proc)
        return Variant::Null();
    kzStartPollClock();
    // Anything but an array counts as no parameters. Three values from index 0 give 2; with two
    // parameters, 2 >= 2 raises the error for index 2. Fewer values than parameters are accepted.
    const int high = params.IsArray() ? VarArrayHighBound(params, 1) : -1;
    if (high >= proc->Count())
        throw EListError(Format("List index out of bounds (%d)", proc->Count()));
    std::vector<Variant> values;
    for (int i = 0; i <= high; ++i)
        values.push_back(params.GetElement({i}));
    // A host handler may call a routine that is running already (an event
    // the routine itself caused): that activation's locals are put aside.
    TkzLocalsSaver saved;
    if (proc->Executing())
        saved.Save(proc, high + 1);
    for (int i = 0; i <= high; ++i)
        proc->Params(i)->StoredValue() = std::move(values[i]);
    kzClearRunPosition();
    Variant result;
    try {
        result = proc->GetValue();
    } catch (Exception& e) {
        kzAddRunPosition(e);
        throw;
    }
    // The parameters' values are read before the running activation's
    // come back.
    if (written)
        for (int i = 0; i <= high; ++i)
            written->SetElement({i}, proc->Params(i)->StoredValue());
    return result;
}

Variant TkzScript::CallFunction(const String& name, const Variant& params)
{
    return CallRoutine(name, params, nullptr);
}

// params is both source and target: CallRoutine reads all values before the call and writes back
// only after a normal return, so an error in the routine leaves them unchanged.
Variant TkzScript::CallFunctionByRef(const String& name, Variant& params)
{
    return CallRoutine(name, params, &params);
}

// Passes the request down to the local program of each routine; the parents are not told.
void TkzScript::Terminate()
{
    ExitRequested = true;
    TerminateRequested = true;
    for (const Entry& e : symbols_)
        if (auto* proc = dynamic_cast<TkzProcVariable*>(e.Object))
            proc->LocalProgram()->Terminate();
}

void TkzScript::Poll()
{
    // Refilled before the handler runs, so the countdown is full again even if the handler throws.
    pollCountdown_ = kzPollInterval;
    seenTicks_ = kzPollTicks.load(std::memory_order_acquire);
    for (TkzScript* s = this; s; s = s->parentScript_)
        if (s->OnPoll) {
            s->OnPoll(this);
            break;
        }
    // Only the nearest OnPoll is called, but a cancel anywhere up the chain counts. Checking after
    // the handler lets a cancel requested there take effect in this same poll.
    for (TkzScript* s = this; s; s = s->parentScript_)
        if (s->CancelRequested())
            throw EkzScriptCancelled(SScriptCancelled, String());
}

void TkzScript::RunLine(const String& unitName, const String& sourcePos)
{
    for (TkzScript* s = this; s; s = s->parentScript_)
        if (s->OnRunLine) {
            s->OnRunLine(this, unitName, sourcePos);
            return;
        }
}

TkzScript::CodeLineIndex& TkzScript::CodeLineIndexOf(const String& unitName)
{
    // Successive lines of one unit skip both lookups. ClearCodeLines must reset the pointer, which
    // leads into codeLineIndex_.
    if (lastCodeIndex_ && lastCodeUnit_ == unitName)
        return *lastCodeIndex_;
    if (codeLines_.IndexOfName(unitName) < 0)
        codeLines_.Add(unitName + "=");
    lastCodeUnit_ = unitName;
    lastCodeIndex_ = &codeLineIndex_[unitName];
    return *lastCodeIndex_;
}

void TkzScript::ListCodeLine(CodeLineIndex& index, int number, const String& text)
{
    // Listed is indexed by line number, which must not be negative. Growing past double saves
    // resizing for each new line: number 100 makes room for 216.
    if (static_cast<size_t>(number) >= index.Listed.size())
        index.Listed.resize(static_cast<size_t>(number) * 2 + 16);
    if (!index.Listed[static_cast<size_t>(number)]) {
        index.Listed[static_cast<size_t>(number)] = true;
        index.Text += text + ",";
        codeLinesDirty_ = true;
    }
}

void TkzScript::AddCodeLine(const String& unitName, const String& sourcePos)
{
    CodeLineIndex& index = CodeLineIndexOf(unitName);
    const String line = sourcePos.substr(0, sourcePos.find(':'));
    int number = 0;
    // "12:5" has become "12" by now. Negative numbers are kept as text too, since they cannot
    // index Listed; the commas on both sides keep "2" from matching inside "12".
    if (!TryStrToInt(line, number) || number < 0) {
        // Not a line number: compared as text.
        if (("," + index.Text).find("," + line + ",") == String::npos) {
            index.Text += line + ",";
            codeLinesDirty_ = true;
        }
        return;
    }
    ListCodeLine(index, number, line);
}

void TkzScript::AddCodeLineNumber(const String& unitName, int line)
{
    CodeLineIndex& index = CodeLineIndexOf(unitName);
    // Tested before the call, so a line already listed costs no conversion to text.
    if (static_cast<size_t>(line) >= index.Listed.size() || !index.Listed[static_cast<size_t>(line)])
        ListCodeLine(index, line, IntToStr(line));
}

TStringList* TkzScript::CodeLines()
{
    // The collected texts reach the list only when it is asked for; a unit whose entry is gone
    // from the list is skipped.
    if (codeLinesDirty_) {
        for (const auto& entry : codeLineIndex_) {
            const int i = codeLines_.IndexOfName(entry.first);
            if (i >= 0)
                codeLines_.SetValueFromIndex(i, entry.second.Text);
        }
        codeLinesDirty_ = false;
    }
    lastCodeIndex_ = nullptr; // the caller may change the list
    return &codeLines_;
}

void TkzScript::ClearCodeLines()
{
    codeLines_.Clear();
    codeLineIndex_.clear();
    codeLinesDirty_ = false;
    lastCodeIndex_ = nullptr;
}
