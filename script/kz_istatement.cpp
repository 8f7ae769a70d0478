#include "script/kz_istatement.h"

#include <cstdint>
#include <new>
#include <typeinfo>

#include "classlib/core/Exceptions.h"
#include "classlib/core/Strings.h"
#include "classlib/core/VariantText.h"

TkzStatement::TkzStatement(TkzScript* script, const String& sourcePos, const String& unitName)
    : program_(script), unitName_(unitName.empty() ? nullptr : kzKeptText(unitName))
{
    if (!kzPackPosition(sourcePos, sourcePos_))
        longPos_ = std::make_unique<String>(sourcePos);
}

const String& TkzStatement::UnitName() const
{
    static const String none;
    return unitName_ ? *unitName_ : none;
}

void TkzStatement::ReportLine(TkzScript* handlerOwner) { handlerOwner->OnRunLine(program_, UnitName(), SourcePos()); }

void TkzStatement::Fail(const String& message) { throw EkzScriptError(message, SourcePos()); }

namespace {

// Where the error now leaving the statements was raised, for errors that
// carry no position of their own (the class library's); the run's entry
// point adds it to the message, so a script's own handlers see the
// message unchanged.
thread_local String failedAt;

void NotePosition(Exception& e, const String& pos)
{
    if (auto* own = dynamic_cast<EkzScriptError*>(&e)) {
        if (own->Position.empty() && !pos.empty()) {
            own->Position = pos;
            own->Message += " (" + pos + ")";
        }
        return;
    }
    if (failedAt.empty())
        failedAt = pos;
}

// Runs a statement's body; errors without a position take the statement's.
// Kept in the statement's own run, which saves a call (and its room on the
// machine stack) per statement.
template <class F>
[[gnu::always_inline]] inline void WithPosition(const TkzStatement* at, F&& body)
{
    try {
        body();
    } catch (Exception& e) {
        NotePosition(e, at->SourcePos());
        throw;
    } catch (const std::bad_alloc&) {
        // A value grown past the memory: the script's error, not the
        // program's end.
        EOutOfMemory e(SysConst::SOutOfMemory);
        NotePosition(e, at->SourcePos());
        throw e;
    }
}

} // namespace

namespace {

// The rare part of a checkpoint, out of the statements' runs.
[[gnu::noinline]] void PollAt(TkzScript* program, const TkzStatement* at)
{
    WithPosition(at, [&] { program->Poll(); });
}

} // namespace

void TkzStatement::PollHere() { PollAt(program_, this); }

void kzClearRunPosition() { failedAt.clear(); }

void TkzStatement::RunList()
{
    TkzScript* p = program_;
    const int n = Count();
    if (n == 1) {
        // A loop's body of one statement, the usual case: what follows it
        // is the caller's to look at.
        if (p->TerminateRequested)
            return;
        TkzStatement* statement = Statements(0);
        statement->Checkpoint();
        statement->Execute();
        return;
    }
    for (int i = 0; i < n && !p->TerminateRequested; ++i) {
        TkzStatement* statement = Statements(i);
        statement->Checkpoint();
        statement->Execute();
        if (p->BreakRequested || p->ContinueRequested || p->ExitRequested)
            break;
    }
}

void kzAddRunPosition(Exception& e)
{
    if (!failedAt.empty() && !dynamic_cast<EkzScriptError*>(&e))
        e.Message += " (" + failedAt + ")";
    failedAt.clear();
}

void TkzStatement::Execute()
{
    WithPosition(this, [&] { RunList(); });
}

bool TkzStatement::RunPass()
{
    TkzStatement::Execute();
    return PassGoesOn();
}

bool TkzStatement::PassGoesOn()
{
    TkzScript* p = program_;
    if (p->BreakRequested || p->ExitRequested || p->TerminateRequested)
        return false;
    p->ContinueRequested = false;
    return true;
}

void TkzStatement::EndLoop()
{
    program_->BreakRequested = false;
    program_->ContinueRequested = false;
}

TkzAssignmentStmt::~TkzAssignmentStmt()
{
    delete Designator;
    delete Expression;
    if (ownsSource_)
        delete source_;
}

void TkzAssignmentStmt::Optimize()
{
    target_ = Designator->Kind() == 1 ? Designator->RefItem() : Designator;
    variable_ = target_ ? target_->AsVariable() : nullptr;
    TkzCustomVariable* single = Expression->SingleOperand();
    source_ = single ? single : Expression;
    integerTarget_ = variable_ && typeid(*variable_) == typeid(TkzVariable);
    if (integerTarget_ && single) {
        // A variable or parameter copied: its integer needs no Variant.
        TkzDesignator* d = single->AsDesignator();
        TkzCustomVariable* read = d && d->Kind() == 1 ? d->RefItem() : single;
        if (read && read->IsVariableOrParam())
            copied_ = read;
    }
    if (typeid(*Designator) == typeid(TkzArrayDesignator)) {
        if (source_ == Expression)
            elementSource_ = esExpression;
        else if (source_->IsVariableOrParam())
            elementSource_ = esVariable;
    }
    if (Designator->Kind() == 1) {
        delete Designator;
        Designator = nullptr;
    }
}

namespace {

// Whether evaluating the subtree may run code (a routine, a member, an
// index) rather than read variables and constants only.
bool MayRunCode(TkzExpressionNode* node)
{
    if (!node)
        return false;
    if (TkzDesignatorNode* read = node->AsDesignatorNode())
        return !read->PlainVariable();
    if (node->AsSetNode())
        return true;
    return MayRunCode(node->Left) || MayRunCode(node->Right);
}

// Whether reading the target's path may run code: a member, a routine, an
// index that does. A plain variable, or an element or character of one at
// indexes of variables and constants, only reads.
bool MayRunCode(TkzDesignator* target)
{
    if (!target)
        return false;
    for (int e = 0; e < target->Count(); ++e) {
        TkzDesignatorItem* element = target->Element(e);
        TkzCustomVariable* ref = element->Ref();
        if (!ref->IsVariableOrParam() && !dynamic_cast<TkzArrayHelper*>(ref) && !dynamic_cast<TkzStringHelper*>(ref))
            return true;
        for (int j = 0; j < element->Count(); ++j) {
            auto* index = dynamic_cast<TkzExpression*>(element->Args(j));
            if (!index || MayRunCode(index->Root()))
                return true;
        }
    }
    return false;
}

} // namespace

void TkzAssignUpdateStmt::Optimize()
{
    TkzAssignmentStmt::Optimize();
    // An update reads its target first: it runs by RunBody, not Assign.
    elementSource_ = esNone;
    // Either side that may run code can change the other: the target is
    // then read first, as the update is written (x := x + e).
    sourceRuns_ = MayRunCode(Expression->Root()) || MayRunCode(Designator);
    // An update runs from its source alone: with one operand, a constant or
    // a plain variable, the expression around it is freed (a compile makes
    // an update such as "y := y + 1" per few dozen bytes of source).
    if (source_ == Expression)
        return;
    TkzExpressionNode* root = Expression->Root();
    if (source_ == root) {
        // A constant: the expression's root itself.
        Expression->ReleaseRoot();
        ownsSource_ = true;
    } else if (TkzDesignatorNode* read = root->AsDesignatorNode(); !read || !read->PlainVariable()) {
        return;
    }
    delete Expression;
    Expression = nullptr;
}

// Kept in the statement's own run: a call of its own costs every assignment.
[[gnu::always_inline]] inline void TkzAssignmentStmt::Assign()
{
    // s := s + a + b: the texts go onto s's own.
    if (variable_ && source_ == Expression && Expression->MayAppend() && Expression->AppendTo(variable_))
        return;
    if (copied_) {
        int number;
        if (copied_->PeekInteger(number)) {
            WithPosition(this, [&] { variable_->SetInteger(number); });
            return;
        }
    } else if (integerTarget_ && source_ == Expression) {
        WithPosition(this, [&] { Expression->AssignTo(variable_); });
        return;
    }
    if (integerTarget_) {
        // A routine's integer result is stored as such.
        WithPosition(this, [&] {
            Variant value = source_->GetValue();
            if (value.VarType() == varInteger && !value.IsObject())
                variable_->SetInteger(value.AsInteger());
            else
                variable_->SetValue(value);
        });
        return;
    }
    // a[i] := e with an integer e: stored in place (the target is no
    // variable then, so this comes after the variables' roads).
    if (elementSource_ != esNone &&
        static_cast<TkzArrayDesignator*>(target_)->AssignInteger(source_, elementSource_ == esExpression))
        return;
    WithPosition(this, [&] { target_->SetValue(source_->GetValue()); });
}

void TkzAssignmentStmt::Execute()
{
    RunLine();
    if (program_->TerminateRequested)
        return;
    Assign();
    if (returns_) {
        RunLine(); // the exit's own report of its line
        program_->ExitRequested = true;
    }
}

void TkzAssignUpdateStmt::Execute()
{
    RunLine();
    if (program_->TerminateRequested)
        return;
    RunBody();
}

bool TkzAssignUpdateStmt::CounterStep(TkzVariable*& counter, int& by)
{
    if (!integerTarget_ || StrCat || (op_ != '+' && op_ != '-') || typeid(*source_) != typeid(TkzOperandNode))
        return false;
    const Variant e = source_->GetValue();
    if (e.VarType() != varInteger || e.IsObject() || (op_ == '-' && e.AsInteger() == INT32_MIN))
        return false;
    counter = variable_;
    by = op_ == '+' ? e.AsInteger() : -e.AsInteger();
    return true;
}

void TkzAssignUpdateStmt::Store(Variant v, const Variant& e)
{
    switch (op_) {
    case '+':
        if (const String *a = VarTextOf(v), *b = VarTextOf(e); a && b)
            kzCheckTextSize(a->size() + b->size());
        v = StrCat && v.VarType() == varString ? Variant(v.AsString() + VarToStr(e)) : v + e;
        break;
    case '-': v = v - e; break;
    case '*': v = v * e; break;
    default: v = v / e;
    }
    target_->SetValue(v);
}

void TkzAssignUpdateStmt::RunBody()
{
    WithPosition(this, [&] {
        if (sourceRuns_) {
            // x += F() where F changes x: x as it was before F ran; a[F()]
            // += y where F changes y: y as F left it.
            Variant v = target_->GetValue();
            Store(std::move(v), source_->GetValue());
            return;
        }
        // Both sides read variables and constants only: neither changes
        // the other, so the roads below read the target after the source.
        Variant e = source_->GetValue();
        int x;
        if (integerTarget_ && !StrCat && op_ != '/' && e.VarType() == varInteger && !e.IsObject() &&
            variable_->PeekInteger(x)) {
            // Two 32-bit integers: the Variant sum, difference or product
            // without the Variant road while it stays within 32 bits.
            const Int64 y = e.AsInteger();
            const Int64 r = op_ == '+' ? x + y : op_ == '-' ? x - y : x * y;
            if (r >= INT32_MIN && r <= INT32_MAX) {
                variable_->SetInteger(static_cast<int>(r));
                return;
            }
        }
        if (op_ == '+') {
            TkzVariable* variable = variable_;
            if (StrCat && e.VarType() != varString && variable &&
                (variable->VarType() == kvString || variable->GetValue().VarType() == varString))
                e = Variant(VarToStr(e));
            // Strings grow in place: an append costs the appended text only.
            if (variable && variable->AppendText(e))
                return;
        }
        Store(target_->GetValue(), e);
    });
}

void TkzCallStmt::Execute()
{
    RunLine();
    if (program_->TerminateRequested)
        return;
    RunBody();
}

bool TkzCallStmt::CounterStep(TkzVariable*& counter, int& by)
{
    TkzCustomVariable* item = Designator->Kind() == 1 ? Designator->RefItem() : nullptr;
    if (Modifier.empty() || !item || typeid(*item) != typeid(TkzVariable))
        return false;
    counter = static_cast<TkzVariable*>(item);
    by = Modifier.size() == 1 && Modifier[0] == '+' ? 1 : -1;
    return true;
}

void TkzCallStmt::RunBody()
{
    if (modifier_ == 0)
        modifier_ = Modifier.empty() ? 1 : Modifier.size() == 1 && Modifier[0] == '+' ? 2 : 3; // read once
    WithPosition(this, [&] {
        if (modifier_ == 1) {
            Designator->SetNeedResult(false);
            Designator->GetValue();
            return;
        }
        // x++ and x-- of an integer variable: the Variant sum without the
        // Variant road while it stays within 32 bits.
        const bool up = modifier_ == 2;
        int number;
        TkzCustomVariable* counter = Designator->Kind() == 1 ? Designator->RefItem() : nullptr;
        if (counter && counter->PeekInteger(number) && number != (up ? INT32_MAX : INT32_MIN)) {
            if (plainCounter_ < 0)
                plainCounter_ = typeid(*counter) == typeid(TkzVariable) ? 1 : 0; // asked once, not per pass
            if (plainCounter_)
                static_cast<TkzVariable*>(counter)->SetInteger(up ? number + 1 : number - 1);
            else
                counter->SetValue(Variant(up ? number + 1 : number - 1));
        } else {
            const Variant v = Designator->GetValue();
            Designator->SetValue(up ? v + Variant(1) : v - Variant(1));
        }
    });
}

TkzIfStmt::TkzIfStmt(TkzScript* script, const String& sourcePos, const String& unitName)
    : TkzStatement(script, sourcePos, unitName), ElseList(new TkzStatement(script, sourcePos, unitName))
{
}

TkzIfStmt::~TkzIfStmt()
{
    delete Condition;
    delete ElseList;
}

void TkzIfStmt::Execute()
{
    RunLine();
    if (program_->TerminateRequested)
        return;
    // Both branches carry this statement's position: one guard for the
    // condition and the branch taken.
    WithPosition(this, [&] {
        if (Condition->RunCondition())
            RunList();
        else
            ElseList->RunList();
    });
}

TkzCaseStmt::TkzCaseStmt(TkzScript* script, const String& sourcePos, const String& unitName)
    : TkzStatement(script, sourcePos, unitName), ElseList(new TkzStatement(script, sourcePos, unitName))
{
}

TkzCaseStmt::~TkzCaseStmt()
{
    delete Condition;
    delete ElseList;
}

void TkzCaseStmt::Execute()
{
    Variant value;
    WithPosition(this, [&] { value = Condition->GetValue(); });
    RunLine();
    if (program_->TerminateRequested)
        return;
    TkzStatement* branch = ElseList;
    WithPosition(this, [&] {
        for (int i = 0; i < Count(); ++i)
            if (static_cast<TkzCaseSelector*>(Items(i))->Match(value)) {
                branch = Statements(i);
                break;
            }
    });
    branch->Execute();
    if (BranchTakesBreak)
        program_->BreakRequested = false;
}

void TkzRepeatStmt::Execute()
{
    RunLine();
    if (program_->TerminateRequested)
        return;
    // The body and the condition carry this statement's position: one
    // guard for every pass.
    WithPosition(this, [&] {
        for (;;) {
            Checkpoint();
            RunList();
            if (!PassGoesOn() || Condition->RunCondition() != Inverse)
                break;
        }
    });
    EndLoop();
}

void TkzWhileStmt::Execute()
{
    RunLine();
    if (program_->TerminateRequested)
        return;
    // The condition and the body carry this statement's position: one
    // guard for every pass.
    WithPosition(this, [&] {
        for (;;) {
            Checkpoint();
            if (!Condition->RunCondition())
                break;
            RunList();
            if (!PassGoesOn())
                break;
        }
    });
    EndLoop();
}

TkzForStmt::~TkzForStmt()
{
    delete BeginValue;
    delete EndValue;
}

void TkzForStmt::Execute()
{
    int first = 0, last = 0;
    WithPosition(this, [&] {
        first = BeginValue->GetValue().AsInteger();
        last = EndValue->GetValue().AsInteger();
    });
    RunLine();
    if (program_->TerminateRequested)
        return;
    Variant& stored = LoopVariable->StoredValue();
    const int step = Down ? -1 : 1;
    if (Down ? first >= last : last >= first) {
        for (long long i = first;; i += step) {
            Checkpoint();
            stored = Variant(static_cast<int>(i));
            if (!RunPass())
                break;
            if (i == last)
                break;
        }
    }
    EndLoop();
}

TkzVbForStmt::~TkzVbForStmt()
{
    delete BeginValue;
    delete EndValue;
    delete Step;
}

void TkzVbForStmt::Execute()
{
    Variant v, last, step(1);
    WithPosition(this, [&] {
        v = BeginValue->GetValue();
        last = EndValue->GetValue();
        if (Step)
            step = Step->GetValue();
    });
    RunLine();
    if (program_->TerminateRequested)
        return;
    const bool down = step < Variant(0);
    if (v.VarType() == varInteger && last.VarType() == varInteger && step.VarType() == varInteger) {
        // Integer bounds and step: the same passes counted without Variant
        // arithmetic, as long as the counter cannot leave 32 bits.
        const Int64 first = v.AsInt64(), end = last.AsInt64(), by = step.AsInt64();
        if (end + (by < 0 ? -by : by) <= INT32_MAX && end - (by < 0 ? -by : by) >= INT32_MIN) {
            WithPosition(this, [&] {
                for (Int64 i = first; down ? i >= end : i <= end; i += by) {
                    Checkpoint();
                    LoopVariable->StoredValue() = Variant(static_cast<int>(i));
                    if (!RunPass())
                        break;
                }
            });
            EndLoop();
            return;
        }
    }
    WithPosition(this, [&] {
        while (down ? v >= last : v <= last) {
            Checkpoint();
            LoopVariable->StoredValue() = v;
            if (!RunPass())
                break;
            v = v + step;
        }
    });
    EndLoop();
}

TkzCppForStmt::TkzCppForStmt(TkzScript* script, const String& sourcePos, const String& unitName)
    : TkzStatement(script, sourcePos, unitName), InitList(new TkzStatement(script, sourcePos, unitName)),
      StepList(new TkzStatement(script, sourcePos, unitName))
{
}

TkzCppForStmt::~TkzCppForStmt()
{
    delete InitList;
    delete Condition;
    delete StepList;
}

void TkzCppForStmt::Execute()
{
    RunLine();
    if (program_->TerminateRequested)
        return;
    TkzScript* p = program_;
    InitList->Execute();
    if (counting_ < 0) {
        counting_ = StepList->Count() == 1 && StepList->Statements(0)->CounterStep(counter_, by_);
        if (counting_) {
            step_ = StepList->Statements(0);
            comparing_ = Condition->CounterComparison(counter_, comparison_, limit_, limitVariable_);
        }
    }
    if (!p->TerminateRequested && !p->ExitRequested) {
        // The condition, the body and the step lists all carry this
        // statement's position: one guard for every pass.
        WithPosition(this, [&] {
            for (;;) {
                Checkpoint();
                int i, end = limit_;
                if (comparing_ && counter_->PeekInteger(i) && (!limitVariable_ || limitVariable_->PeekInteger(end))) {
                    if (!kzCompare(comparison_, i, end))
                        break;
                } else if (!Condition->RunCondition()) {
                    break;
                }
                RunList();
                if (!PassGoesOn())
                    break;
                if (counting_)
                    StepCounter();
                else
                    StepList->RunList();
            }
        });
    }
    EndLoop();
}

// StepList->RunList() of a counter step: the integer sum stored without the
// statement's general road while it stays within 32 bits.
void TkzCppForStmt::StepCounter()
{
    TkzScript* p = program_;
    if (p->TerminateRequested)
        return;
    if (p->PollDue())
        PollAt(p, step_);
    step_->RunLine();
    if (p->TerminateRequested)
        return;
    int x;
    const Int64 next = counter_->PeekInteger(x) ? static_cast<Int64>(x) + by_ : INT64_MAX;
    if (next >= INT32_MIN && next <= INT32_MAX)
        WithPosition(step_, [&] { counter_->SetInteger(static_cast<int>(next)); });
    else
        step_->RunBody();
}

TkzTryStmt::TkzTryStmt(TkzScript* script, const String& sourcePos, const String& unitName)
    : TkzStatement(script, sourcePos, unitName), Handler(new TkzStatement(script, sourcePos, unitName))
{
}

namespace {

// The class name a script sees for a caught exception.
String ExceptionClassName(const Exception& e)
{
    String name = typeid(e).name();
    // Mangled names of the MinGW compiler: length digits, then the name.
    size_t i = 0;
    while (i < name.size() && name[i] >= '0' && name[i] <= '9')
        ++i;
    return i > 0 && i < name.size() ? name.substr(i) : name;
}

} // namespace

void TkzTryStmt::Execute()
{
    RunLine();
    if (program_->TerminateRequested)
        return;
    TkzScript* p = program_;
    if (Except) {
        try {
            TkzStatement::Execute();
        } catch (const Exception& e) {
            // A cancelled run ends; the script cannot swallow it.
            if (dynamic_cast<const EkzScriptCancelled*>(&e))
                throw;
            kzClearRunPosition();
            p->SetVariable("ExceptionClassName", Variant(ExceptionClassName(e)));
            p->SetVariable("ExceptionMessage", Variant(e.Message));
            Handler->Execute();
        }
        return;
    }
    try {
        TkzStatement::Execute();
    } catch (...) {
        // The script's finally block, not a clean-up of ours: an error it
        // raises must replace the one in flight, which an owner would swallow.
        const bool exitRequested = p->ExitRequested;
        p->ExitRequested = false;
        Handler->Execute();
        p->ExitRequested = exitRequested;
        throw;
    }
    // The finally part runs whole, then the exit (or its absence) of the
    // protected part stands, as when an exception passes through it.
    const bool exitRequested = p->ExitRequested;
    p->ExitRequested = false;
    Handler->Execute();
    p->ExitRequested = exitRequested;
}

void TkzBreakStmt::Execute() { program_->BreakRequested = true; }

void TkzContinueStmt::Execute() { program_->ContinueRequested = true; }

void TkzExitStmt::Execute()
{
    RunLine();
    program_->ExitRequested = true;
}

void TkzWithStmt::Execute()
{
    RunLine();
    if (program_->TerminateRequested)
        return;
    WithPosition(this, [&] { HiddenVariable->SetValue(Designator->GetValue()); });
}
