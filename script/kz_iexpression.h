#pragma once
// Expression trees, designators (access paths) and set constructors of
// compiled scripts.
#include <memory>
#include "script/kz_iinterpreter.h"

class TkzXMLItem;
class TkzSetExpression;
class TkzDesignator;
class TkzExpression;
struct TkzLateProbe;

// --- designators -----------------------------------------------------------------

// One step of an access path: the symbol it reaches and the argument
// expressions written after it (its items).
class TkzDesignatorItem : public TkzItemList {
public:
    TkzDesignatorItem(TkzCustomVariable* ref, const String& sourcePos);
    // The position kzPackPosition's word (nonzero).
    TkzDesignatorItem(TkzCustomVariable* ref, std::uint32_t packedPos) : sourcePos_(packedPos), ref_(ref) {}
    TkzCustomVariable* Ref() const { return ref_; }
    void SetRef(TkzCustomVariable* value)
    {
        ref_ = value;
        classified_ = false;
    }
    // What the reference is, found once: paths are evaluated many times.
    void Classify();
    bool Classified() const { return classified_; }
    TkzDesignator* RefDesignator() const { return refDesignator_; }
    TkzProcVariable* RefProc() const { return refProc_; }
    TkzCustomHelper* RefHelper() const { return refHelper_; }
    TkzCustomVariable* Args(int index) const { return static_cast<TkzCustomVariable*>(Items(index)); }
    bool Index() const { return index_; }
    void SetIndex(bool value) { index_ = value; }
    String SourcePos() const { return longPos_ ? *longPos_ : kzPositionText(sourcePos_); }

private:
    bool index_ = false;
    bool classified_ = false;
    std::uint32_t sourcePos_ = 0; // kzPackPosition's word, unless longPos_
    TkzCustomVariable* ref_;
    TkzDesignator* refDesignator_ = nullptr;
    TkzProcVariable* refProc_ = nullptr;
    TkzCustomHelper* refHelper_ = nullptr;
    std::unique_ptr<String> longPos_;
};

class TkzDesignator : public TkzCustomVariable {
public:
    explicit TkzDesignator(TkzScript* program);
    ~TkzDesignator() override;
    TkzDesignator* AsDesignator() override { return this; }
    Variant GetValue() override;
    void SetValue(const Variant& value) override;

    TkzDesignatorItem* Element(int index) const { return static_cast<TkzDesignatorItem*>(Items(index)); }
    // Types from the last element; recognises the three simple shapes.
    void Prepare();
    // Takes over the other designator's elements and settings.
    void Borrow(TkzDesignator* other);
    Variant Evaluate(const Variant* valueToWrite) { return EvaluateFrom(0, Variant::Null(), valueToWrite, needResult_); }
    // The elements from first on, the one before first having given
    // running; needLast: whether the last element's result is wanted.
    Variant EvaluateFrom(int first, Variant running, const Variant* valueToWrite, bool needLast);
    // Binds the kept path; probe tells how far binding ran it.
    void BindLate(TkzLateProbe& probe);

    int Kind() const { return kind_; }
    // An element or character written through the path would be lost or
    // would change a constant: the path's last element works on such a value.
    bool ElementWriteRefused() const { return elementWriteRefused_; }
    TkzScript* Program() const { return program_; }
    // Kept intermediate text for late binding (owned).
    void SetLateText(TkzXMLItem* item);

protected:
    // Whether an element written into element e's value is kept.
    bool ElementWriteKept(int e) const;

    int kind_ = 0;
    bool elementWriteRefused_ = false;
    TkzScript* program_;
    TkzCustomVariable* firstRef_ = nullptr;
    TkzDesignatorItem* secondRef_ = nullptr;
    TkzXMLItem* lateText_ = nullptr;
};

class TkzVariableDesignator : public TkzDesignator {
public:
    using TkzDesignator::TkzDesignator;
    Variant GetValue() override { return refItem_->GetValue(); }
    void SetValue(const Variant& value) override { refItem_->SetValue(value); }
};

class TkzStringDesignator : public TkzDesignator {
public:
    using TkzDesignator::TkzDesignator;
    Variant GetValue() override;
    void SetValue(const Variant& value) override;

private:
    int CheckedIndex(const String& text);
};

class TkzArrayDesignator : public TkzDesignator {
public:
    using TkzDesignator::TkzDesignator;
    Variant GetValue() override;
    void SetValue(const Variant& value) override;
    // The integer road of a[i]: the element's 32-bit integer, when the
    // index reads as one without a Variant, lies within the bounds of a
    // one-dimensional array and the element holds one. False (nothing read
    // through an event) otherwise, for the general road.
    bool PeekElement(int& value)
    {
        const Variant* element = Element();
        if (!element || element->VarType() != varInteger || element->IsObject())
            return false;
        value = element->AsInteger();
        return true;
    }
    // Stores the integer into the element in place on the same terms, the
    // array taking its values as given; false, with nothing done, otherwise.
    bool StoreElement(int value);
    // a[i] := source through StoreElement when the source reads as a 32-bit
    // integer: a plain variable or parameter, or (expression true) a
    // TkzExpression whose integer code gives one. False, with nothing read
    // through an event and nothing done, otherwise.
    bool AssignInteger(TkzCustomVariable* source, bool expression);

private:
    void PassIndexes();
    // The element the single index reaches in place, or nullptr when the
    // index is not a 32-bit integer on the integer road or lies outside a
    // one-dimensional array's bounds.
    Variant* Element();

    // How the index is read, found on the first access: by the general road
    // only (more than one index), from a plain variable or parameter, or by
    // its expression's integer code.
    enum : unsigned char { irUnknown, irGeneral, irVariable, irExpression } indexRoad_ = irUnknown;
    TkzCustomVariable* indexVariable_ = nullptr;
};

// A call of a script routine by its name alone: arguments go straight
// into the parameters, without the general path's steps.
class TkzCallDesignator final : public TkzDesignator {
public:
    using TkzDesignator::TkzDesignator;
    Variant GetValue() override;

private:
    // Whether the arguments fit the straight road (no more than the
    // parameters, none by reference, no macro); found on the first call,
    // when every routine of the program has its parameters. -1 until then.
    signed char direct_ = -1;
    // The argument's plain variable or parameter when the only argument is
    // one: its 32-bit integer is passed without the expression's road.
    TkzCustomVariable* plainArgument_ = nullptr;
    // Otherwise the only argument's expression, which may give its
    // integer without a Variant.
    TkzExpression* integerArgument_ = nullptr;
};

// A read of a registered method or property of an object held by a
// variable or a parameter (List.IndexOf(s), List.Count): the object and the
// arguments go straight to the member, without the general path's steps.
class TkzMemberCallDesignator : public TkzDesignator {
public:
    using TkzDesignator::TkzDesignator;
    // Arguments that are all constants (or none) take the short road here.
    Variant GetValue() override;

private:
    // The first call, and arguments that read something.
    [[gnu::noinline]] Variant OtherValue();
    // The member on the object, its parent value and parameters in place.
    Variant CallMember(TkzCustomHelper* method)
    {
        method->SetParentRef(refItem_);
        method->SetProgram(program_);
        method->SetNeedResult(needResult_);
        // A registered method's handler straight, without the member's
        // own dispatch (its handlers may be changed between calls).
        if (plainMethod_ && plainMethod_->PlainCall())
            return plainMethod_->CallPlain();
        return method->GetValue();
    }

    // How the arguments go, found on the first call, when the defaults are
    // in place: not yet, the general path's (more arguments than
    // parameters, or one by reference), all constants (or none), or some
    // read from their variables or expressions.
    enum : unsigned char { mrUnknown, mrGeneral, mrConstants, mrReads } road_ = mrUnknown;
    // What each argument reads: its single operand when it has one, so
    // that a variable is read without its expression's road; a constant is
    // copied straight into its parameter.
    struct TArgument {
        TkzCustomVariable* Reads;
        const Variant* Constant;
        // The constant's text, in place, when it is one (the address stays
        // while the constant is a text).
        const String* ConstantText;
    };
    std::vector<TArgument> arguments_;
    // The member when it is a registered method (no other kind of member
    // derived from one): found with the road.
    TkzMethodHelper* plainMethod_ = nullptr;
};

// [1, 3..5]: its items are expressions; a nil item between two makes them
// the bounds of a range.
class TkzSetExpression : public TkzCustomVariable {
public:
    TkzSetExpression() : TkzCustomVariable(String(), String(), kvVariant) {}
    Variant GetValue() override;
    bool Contains(const Variant& value);
};

// --- expression trees ------------------------------------------------------------

class TkzOperatorNode;
class TkzDesignatorNode;
class TkzSetNode;

class TkzExpressionNode : public TkzCustomVariable {
public:
    ~TkzExpressionNode() override;
    // The node's kind, answered by the node (see AsVariable).
    virtual TkzOperatorNode* AsOperator() { return nullptr; }
    virtual TkzDesignatorNode* AsDesignatorNode() { return nullptr; }
    virtual TkzSetNode* AsSetNode() { return nullptr; }
    virtual int Priority() const { return 0; }
    void AddChild(TkzExpressionNode* node);
    void RemoveChild(TkzExpressionNode* node);
    TkzExpressionNode* Left = nullptr;
    TkzExpressionNode* Right = nullptr;
    TkzExpressionNode* Parent = nullptr;
};

class TkzOperandNode : public TkzExpressionNode {
public:
    explicit TkzOperandNode(const Variant& value);
    TkzOperandNode() = default;
    Variant GetValue() override { return value_; }
};

// An operand read through a designator, which it takes over. A plain
// variable or parameter is read straight: its designator is freed at once
// (a compile makes one such read per few bytes of source).
class TkzDesignatorNode : public TkzOperandNode {
public:
    explicit TkzDesignatorNode(TkzDesignator* designator);
    // A plain variable or parameter read straight, without a designator.
    explicit TkzDesignatorNode(TkzCustomVariable* variable);
    ~TkzDesignatorNode() override { delete designator_; }
    TkzDesignatorNode* AsDesignatorNode() override { return this; }
    Variant GetValue() override { return reads_->GetValue(); }
    void SetValue(const Variant& value) override { reads_->SetValue(value); }
    // Nil for a plain variable or parameter.
    TkzDesignator* Designator() const { return designator_; }
    // The plain variable or parameter read; nil for another path.
    TkzCustomVariable* PlainVariable() const { return designator_ ? nullptr : reads_; }
    // What the value is read from: the plain variable or the designator.
    TkzCustomVariable* Reads() const { return reads_; }
    // The symbol the path starts from.
    TkzCustomVariable* FirstRef() const;

private:
    // The type, its name and read-only mark of what the node reads.
    void TakeTypeOf(const TkzCustomVariable& source);

    TkzDesignator* designator_;
    TkzCustomVariable* reads_;
};

class TkzSetNode : public TkzOperandNode {
public:
    explicit TkzSetNode(TkzSetExpression* set) : set_(set) { type_ = kvVariant; }
    ~TkzSetNode() override { delete set_; }
    TkzSetNode* AsSetNode() override { return this; }
    Variant GetValue() override { return set_->GetValue(); }
    TkzSetExpression* Set() const { return set_; }

private:
    TkzSetExpression* set_;
};

// An operator of the tree. Each operator is a class of its own below,
// made from its text by CreateOperatorNode; the node carries the
// operator's code, which the type check and the flat code read.
class TkzOperatorNode : public TkzExpressionNode {
public:
    TkzOperatorNode* AsOperator() override { return this; }
    // Evaluates the subtree; expressions run their flat code instead.
    Variant GetValue() override = 0;
    int Priority() const override;
    int Code() const { return code_; }
    bool ShortCircuit = false;
    // The "STRCAT" spelling of code 7 (TStrCatNode).
    bool StrCat = false;

    // The operator applied to its operands' values (not, unary minus:
    // the left one only; is: the right side is the class node). The flat
    // code calls these by the code; each goes to its class's Operate.
    Variant Apply(const Variant& l, const Variant& r);
    Variant ApplyUnary(const Variant& l);
    Variant ApplyIs(const Variant& l);
    // in: the right side's value, an array or a range list.
    static Variant Membership(const Variant& left, const Variant& a);

protected:
    explicit TkzOperatorNode(int code) : code_(code) {}
    Variant LeftValue() { return Left ? Left->GetValue() : Variant::Null(); }
    Variant RightValue() { return Right ? Right->GetValue() : Variant::Null(); }
    // Both operands, left first, under the operator of TNode: two 32-bit
    // integers by the integer rules, anything else by TNode::Operate.
    template <class TNode> Variant Binary();

private:
    // The class's Operate of the operator's code.
    Variant OperateByCode(const Variant& l, const Variant& r);

    int code_;
};

// The operator classes, one per text of the operator table. Operate is the
// operator's Variant operation, shared by GetValue and the flat code.
#define KZ_OPERATOR_NODE(Name, ...)                                                                                   \
    class Name final : public TkzOperatorNode {                                                                       \
    public:                                                                                                           \
        Name();                                                                                                       \
        Variant GetValue() override;                                                                                  \
        __VA_ARGS__                                                                                                   \
    }
#define KZ_BINARY_OPERATOR_NODE(Name)                                                                                 \
    KZ_OPERATOR_NODE(Name, static Variant Operate(const Variant& l, const Variant& r);)
#define KZ_UNARY_OPERATOR_NODE(Name) KZ_OPERATOR_NODE(Name, static Variant Operate(const Variant& l);)

// The root placeholder while the tree is built: the left child's value.
KZ_OPERATOR_NODE(TNoneNode);
KZ_BINARY_OPERATOR_NODE(TGreatNode);
KZ_BINARY_OPERATOR_NODE(TLessNode);
KZ_BINARY_OPERATOR_NODE(TLessEqNode);
KZ_BINARY_OPERATOR_NODE(TGreatEqNode);
KZ_BINARY_OPERATOR_NODE(TNonEqNode);
KZ_BINARY_OPERATOR_NODE(TEqNode);
KZ_BINARY_OPERATOR_NODE(TPlusNode);
// Code 7 too: a text on the left joins the right side's text to it.
KZ_BINARY_OPERATOR_NODE(TStrCatNode);
KZ_BINARY_OPERATOR_NODE(TMinusNode);
// With Boolean operands on both sides (ShortCircuit), the right side is
// read only when the left one does not decide.
KZ_BINARY_OPERATOR_NODE(TOrNode);
KZ_BINARY_OPERATOR_NODE(TXorNode);
KZ_BINARY_OPERATOR_NODE(TMulNode);
KZ_BINARY_OPERATOR_NODE(TDivFloatNode);
KZ_BINARY_OPERATOR_NODE(TDivIntNode);
KZ_BINARY_OPERATOR_NODE(TModNode);
KZ_BINARY_OPERATOR_NODE(TAndNode);
KZ_BINARY_OPERATOR_NODE(TShlNode);
KZ_BINARY_OPERATOR_NODE(TShrNode);
// The brackets exist only while the tree is built; a bracket reads as its
// left child.
KZ_OPERATOR_NODE(TLeftBracketNode);
KZ_OPERATOR_NODE(TRightBracketNode);
KZ_UNARY_OPERATOR_NODE(TNotNode);
KZ_UNARY_OPERATOR_NODE(TUnMinusNode);
// Membership in a set constructor, or in an array of values and ranges.
KZ_OPERATOR_NODE(TInNode);
// Whether the left object is of the class the right side names.
KZ_OPERATOR_NODE(TIsNode);

#undef KZ_UNARY_OPERATOR_NODE
#undef KZ_BINARY_OPERATOR_NODE
#undef KZ_OPERATOR_NODE

// A new node of the operator the text names (compared without regard to
// ASCII case); nullptr for a text of no operator.
TkzOperatorNode* CreateOperatorNode(const String& text);

// A comparison of two 32-bit integers, as the loops' fast road runs it.
enum class TkzComparison : unsigned char { Less, LessEq, Greater, GreaterEq, Equal, NotEqual };

inline bool kzCompare(TkzComparison c, int x, int y)
{
    switch (c) {
    case TkzComparison::Less: return x < y;
    case TkzComparison::LessEq: return x <= y;
    case TkzComparison::Greater: return x > y;
    case TkzComparison::GreaterEq: return x >= y;
    case TkzComparison::Equal: return x == y;
    default: return x != y;
    }
}

class TkzCustomExpression : public TkzCustomVariable {
public:
    using TkzCustomVariable::TkzCustomVariable;
};

class TkzExpression : public TkzCustomExpression {
public:
    explicit TkzExpression(TkzScript* script);
    ~TkzExpression() override;
    Variant GetValue() override { return Run(); }
    void SetValue(const Variant& value) override;
    // target->SetValue(GetValue()), an integer result stored without a
    // Variant made for it on the way.
    void AssignTo(TkzVariable* target);
    // target := target + a + b ..., with every other operand a text
    // constant or another plain variable holding a text, and the target a
    // text too: the texts go onto the end of the target's own, which is not
    // copied. False, with nothing done, for any other expression or values.
    bool AppendTo(TkzVariable* target);
    // False once AppendTo found the expression of another shape: the
    // caller skips the call.
    bool MayAppend() const { return appendCode_ != acNo; }
    // GetValue().AsBoolean(), without a Variant for a Boolean result.
    bool RunCondition();
    // The value when the integer code gives a 32-bit integer, without a
    // Variant made for it; false (and nothing read through an event) when
    // the expression takes another road.
    bool RunInteger(int& value);

    void AddOperator(const String& text);
    void AddConst(const Variant& value);
    void AddDesignator(TkzDesignator* designator);
    // A plain variable or parameter (TkzExpression::IsPlainVariable).
    void AddVariable(TkzCustomVariable* variable);
    // Whether a designator of the variable alone reads it as it is.
    static bool IsPlainVariable(const TkzCustomVariable* variable);
    void AddSet(TkzSetExpression* set);
    // Ends building; returns the position of the first operator whose
    // operand types do not fit, "" when they all fit.
    String CheckTypes();
    // x := x op e as an in-place update; the modifier is " " when not.
    char ExtractUpdate(TkzDesignator* target);
    // The variable, designator, constant or set node of a one-operand
    // expression; nil when the root is an operator.
    TkzCustomVariable* SingleOperand() const;
    // "counter op limit", the counter a plain variable, op a comparison and
    // limit an integer constant or a plain variable or parameter: true, with
    // the comparison and the limit (limitVariable null for a constant).
    bool CounterComparison(const TkzCustomVariable* counter, TkzComparison& comparison, int& limit,
                           TkzCustomVariable*& limitVariable);

    // A macro routine's argument keeps its source text (in the texts apart:
    // no other expression has one).
    const String& SourceText() const { return TextsOrNone() ? TextsOrNone()->SourceText : NoText(); }
    void SetSourceText(const String& value)
    {
        if (TextsOrNone() || !value.empty())
            Texts().SourceText = value;
    }
    TkzExpressionNode* Root() const { return root_; }
    // Hands the root over to the caller; the expression is left empty, to
    // be freed only.
    void ReleaseRoot() { root_ = current_ = nullptr; }

    // One step of the flat code an expression runs: the tree in postfix
    // order over a stack of values, so that neither a long chain of
    // operators nor a deep tree nests calls on the machine stack.
    struct Step {
        enum TKind : unsigned char {
            skValue,    // push the operand node's value
            skInteger,  // push the 32-bit integer Jump (a constant)
            skVariable, // push the value of the variable or parameter Node reads
            skElement,  // push the array element the designator Variable reads
            skCall,     // push the result of the call by name Variable holds
            skNull,   // push Null (a missing operand)
            skUnary,  // replace the top by the operator applied to it
            skBinary, // pop the right value, apply the operator to the top
            skIs,     // replace the top by "top is class of the node's right side"
            skInSet,  // replace the top by its membership in the node's set
            skAnd,    // short-circuit: keep the top and jump unless it is True
            skOr,     // short-circuit: keep the top and jump unless it is False
        } Kind;
        // skBinary: the operator's code, read without going to its node.
        unsigned char Code = 0;
        int Jump;
        TkzExpressionNode* Node;
        TkzCustomVariable* Variable = nullptr;
    };
    // The flat code, built on the first call.
    const std::vector<Step>& Code()
    {
        if (code_.empty())
            Flatten();
        return code_;
    }

private:
    void AddNode(TkzExpressionNode* node);
    bool CheckNode(TkzExpressionNode* node, String& errorPos);
    void Flatten();
    void EmitOperand(TkzExpressionNode* node);
    // Builds the code on the first run; the node when the code only reads
    // one operand's value.
    TkzExpressionNode* Prepare();
    // Code of integer constants, plain variables and binary operators
    // only: the result on a few machine words, when every variable reads
    // as a 32-bit integer and every operator's integer rule gives a 32-bit
    // number or (last) a Boolean; false (nothing read through an event,
    // nothing changed) when not, and the value stack's road runs instead.
    bool RunIntegerCode(Int64& number, bool& boolean);
    Variant Run();

    TkzExpressionNode* current_;
    TkzExpressionNode* root_;
    TkzScript* script_;
    std::vector<Step> code_; // built on the first run
    int stackDepth_ = 0;
    // What RunIntegerCode can run: nothing, "a op b", a longer chain.
    enum : unsigned char { icNone, icPair, icChain } integerCode_ = icNone;
    // Whether the code has AppendTo's shape for the variable it reads
    // first; found on the first call.
    enum : unsigned char { acUnknown, acNo, acYes } appendCode_ = acUnknown;
};

