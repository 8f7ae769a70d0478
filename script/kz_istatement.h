#pragma once
// Statements of compiled scripts. A plain TkzStatement is a statement list;
// the others run one construct, holding their bodies as their items.
#include "script/kz_iexpression.h"

// Entry points of a run (Execute, CallFunction) clear the position of the
// last run-time error before they start and add it to the message of an
// error that leaves them.
void kzClearRunPosition();
void kzAddRunPosition(Exception& e);

class TkzStatement : public TkzItemList {
public:
    TkzStatement(TkzScript* script, const String& sourcePos, const String& unitName);
    virtual void Execute();
    // Reports the statement's line to the first line handler up the chain
    // of scripts. The look for one is made in each statement's own run:
    // most runs have none, and a call per statement would cost them all.
    void RunLine()
    {
        for (TkzScript* s = program_; s; s = s->ParentScript())
            if (s->OnRunLine) {
                ReportLine(s);
                return;
            }
    }
    TkzStatement* Statements(int index) const { return static_cast<TkzStatement*>(Items(index)); }
    TkzScript* Program() const { return program_; }
    String SourcePos() const { return longPos_ ? *longPos_ : kzPositionText(sourcePos_); }
    const String& UnitName() const;

    // Runs the own items as a list, without a guard adding a position.
    void RunList();
    // A loop's step that adds a constant to a plain variable (counter++,
    // counter -= 2): true, with the counter and the constant.
    virtual bool CounterStep(TkzVariable*& /*counter*/, int& /*by*/) { return false; }
    // Execute after the line is reported and the run goes on.
    virtual void RunBody() { Execute(); }
    // Polls the cancel flag every so many calls (TkzScript::PollDue).
    void Checkpoint()
    {
        if (program_->PollDue())
            PollHere();
    }

protected:
    [[gnu::noinline]] void ReportLine(TkzScript* handlerOwner);
    [[gnu::noinline]] void PollHere();
    // One pass of a loop's body: false when the loop ends (break, exit,
    // terminate); a continue is used up.
    bool RunPass();
    // After a pass of the body run without its own guard: the same answer.
    bool PassGoesOn();
    // A loop's end clears its break and continue.
    void EndLoop();
    // Wraps a run-time error that carries no position with this statement's.
    [[noreturn]] void Fail(const String& message);

    TkzScript* program_;

private:
    // A compile builds a statement per few dozen bytes of source: the
    // position is kzPackPosition's word (the text itself only when it does
    // not pack) and the unit's name kzKeptText's (nil for none). The
    // position comes last: a derived statement's first flags fill the
    // word it leaves.
    const String* unitName_ = nullptr;
    std::unique_ptr<String> longPos_;
    std::uint32_t sourcePos_ = 0;
};

class TkzAssignmentStmt : public TkzStatement {
protected:
    // First, in the word the statement's position leaves (a compile
    // builds an assignment per few dozen bytes of source).
    bool returns_ = false;
    // The target is a plain variable: integers are stored without a
    // Variant made for them.
    bool integerTarget_ = false;
    // An update's lone constant operand, kept without its expression,
    // belongs to the statement.
    bool ownsSource_ = false;
    // How an integer reaches an array element target in place: from a
    // plain variable or parameter, from the expression's integer code, or
    // not at all (another target or source).
    enum : unsigned char { esNone, esVariable, esExpression } elementSource_ = esNone;

public:
    using TkzStatement::TkzStatement;
    ~TkzAssignmentStmt() override;
    void Execute() override;
    void Optimize();
    // A return statement's value: after the assignment the routine is
    // left, as an exit statement after it would do.
    void SetReturns() { returns_ = true; }
    bool Returns() const { return returns_; }
    // The plain variable or parameter assigned, once Optimize ran; nil
    // for another path.
    TkzCustomVariable* PlainTarget() const { return Designator ? nullptr : target_; }
    // Optimize frees a plain variable's or parameter's designator (a
    // compile makes an assignment per few dozen bytes of source): nil then.
    TkzDesignator* Designator = nullptr;
    // Nil too after Optimize for an update (x += e) whose e is one constant
    // or one plain variable: it runs from that operand alone.
    TkzExpression* Expression = nullptr;

protected:
    void Assign();

    TkzCustomVariable* target_ = nullptr;
    TkzCustomVariable* source_ = nullptr;
    // The target when it is a variable (strings grow in place there).
    TkzVariable* variable_ = nullptr;
    // The source when it is a plain variable or parameter.
    TkzCustomVariable* copied_ = nullptr;
};

// x op= e: the stored value updated with a Variant operator.
class TkzAssignUpdateStmt : public TkzAssignmentStmt {
public:
    TkzAssignUpdateStmt(TkzScript* script, const String& sourcePos, const String& unitName, char op)
        : TkzAssignmentStmt(script, sourcePos, unitName), op_(op) {}
    // TkzAssignmentStmt's, then frees an expression of one operand.
    void Optimize();
    void Execute() override;
    bool CounterStep(TkzVariable*& counter, int& by) override;
    void RunBody() override;
    // x := x & e: a string target takes the text of e, as the operator does.
    bool StrCat = false;

private:
    // v op e written to the target.
    void Store(Variant v, const Variant& e);

    char op_;
    // The source or the target's path may run code (a call, a member, an
    // index): the target is then read before the source, since either may
    // change what the other reads.
    bool sourceRuns_ = false;
};

class TkzAssignPlusStmt : public TkzAssignUpdateStmt {
public:
    TkzAssignPlusStmt(TkzScript* s, const String& p, const String& u) : TkzAssignUpdateStmt(s, p, u, '+') {}
};
class TkzAssignMinusStmt : public TkzAssignUpdateStmt {
public:
    TkzAssignMinusStmt(TkzScript* s, const String& p, const String& u) : TkzAssignUpdateStmt(s, p, u, '-') {}
};
class TkzAssignMulStmt : public TkzAssignUpdateStmt {
public:
    TkzAssignMulStmt(TkzScript* s, const String& p, const String& u) : TkzAssignUpdateStmt(s, p, u, '*') {}
};
class TkzAssignDivStmt : public TkzAssignUpdateStmt {
public:
    TkzAssignDivStmt(TkzScript* s, const String& p, const String& u) : TkzAssignUpdateStmt(s, p, u, '/') {}
};

class TkzCallStmt : public TkzStatement {
public:
    using TkzStatement::TkzStatement;
    ~TkzCallStmt() override { delete Designator; }
    void Execute() override;
    bool CounterStep(TkzVariable*& counter, int& by) override;
    void RunBody() override;
    TkzDesignator* Designator = nullptr;
    String Modifier;

private:
    // x++ and x--: whether the counter is a plain variable; -1 until known.
    signed char plainCounter_ = -1;
    // The modifier as read on the first run: 1 none, 2 "++", 3 the other;
    // 0 until then.
    signed char modifier_ = 0;
};

class TkzIfStmt : public TkzStatement {
public:
    TkzIfStmt(TkzScript* script, const String& sourcePos, const String& unitName);
    ~TkzIfStmt() override;
    void Execute() override;
    TkzExpression* Condition = nullptr;
    TkzStatement* ElseList;
};

class TkzCaseSelector : public TkzStatement {
public:
    using TkzStatement::TkzStatement;
    ~TkzCaseSelector() override { delete SetExpression; }
    bool Match(const Variant& value) { return SetExpression->Contains(value); }
    TkzSetExpression* SetExpression = nullptr;
};

class TkzCaseStmt : public TkzStatement {
public:
    TkzCaseStmt(TkzScript* script, const String& sourcePos, const String& unitName);
    ~TkzCaseStmt() override;
    void Execute() override;
    TkzExpression* Condition = nullptr;
    TkzStatement* ElseList;
    // A break in a branch ends the branch (switch statements), not a loop.
    bool BranchTakesBreak = false;
};

class TkzRepeatStmt : public TkzStatement {
public:
    using TkzStatement::TkzStatement;
    ~TkzRepeatStmt() override { delete Condition; }
    void Execute() override;
    TkzExpression* Condition = nullptr;
    bool Inverse = false;
};

class TkzWhileStmt : public TkzStatement {
public:
    using TkzStatement::TkzStatement;
    ~TkzWhileStmt() override { delete Condition; }
    void Execute() override;
    TkzExpression* Condition = nullptr;
};

class TkzForStmt : public TkzStatement {
public:
    using TkzStatement::TkzStatement;
    ~TkzForStmt() override;
    void Execute() override;
    TkzExpression* BeginValue = nullptr;
    bool Down = false;
    TkzExpression* EndValue = nullptr;
    TkzCustomVariable* LoopVariable = nullptr;
};

class TkzVbForStmt : public TkzStatement {
public:
    using TkzStatement::TkzStatement;
    ~TkzVbForStmt() override;
    void Execute() override;
    TkzExpression* BeginValue = nullptr;
    TkzExpression* EndValue = nullptr;
    TkzExpression* Step = nullptr;
    TkzCustomVariable* LoopVariable = nullptr;
};

class TkzCppForStmt : public TkzStatement {
public:
    TkzCppForStmt(TkzScript* script, const String& sourcePos, const String& unitName);
    ~TkzCppForStmt() override;
    void Execute() override;
    TkzStatement* InitList;
    TkzExpression* Condition = nullptr;
    TkzStatement* StepList;

private:
    // One step of a counting loop's own road.
    [[gnu::always_inline]] inline void StepCounter();

    // Whether the step list is one counter step; -1 until asked on the
    // first run, when every name is bound.
    signed char counting_ = -1;
    TkzStatement* step_ = nullptr;
    TkzVariable* counter_ = nullptr;
    int by_ = 0;
    // The condition compares the counter with an integer limit.
    bool comparing_ = false;
    TkzComparison comparison_ = TkzComparison::Less;
    int limit_ = 0;
    TkzCustomVariable* limitVariable_ = nullptr;
};

class TkzTryStmt : public TkzStatement {
public:
    TkzTryStmt(TkzScript* script, const String& sourcePos, const String& unitName);
    ~TkzTryStmt() override { delete Handler; }
    void Execute() override;
    bool Except = false;
    TkzStatement* Handler;
};

class TkzBreakStmt : public TkzStatement {
public:
    using TkzStatement::TkzStatement;
    void Execute() override;
};

class TkzContinueStmt : public TkzStatement {
public:
    using TkzStatement::TkzStatement;
    void Execute() override;
};

class TkzExitStmt : public TkzStatement {
public:
    using TkzStatement::TkzStatement;
    void Execute() override;
};

class TkzWithStmt : public TkzStatement {
public:
    using TkzStatement::TkzStatement;
    ~TkzWithStmt() override { delete Designator; }
    void Execute() override;
    TkzDesignator* Designator = nullptr;
    TkzCustomVariable* HiddenVariable = nullptr;
};
