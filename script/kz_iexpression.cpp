#include "script/kz_iexpression.h"

#include <algorithm>
#include <cstdint>
#include <new>
#include <string_view>
#include <typeinfo>
#include <utility>
#include <vector>

#include "classlib/core/Format.h"
#include "classlib/core/Strings.h"
#include "classlib/core/VariantText.h"
#include "script/kz_icompiler.h"
#include "script/kz_iconst.h"
#include "script/kz_istatement.h"
#include "script/kz_itools.h"
#include "script/kz_ixml.h"

// --- designators -----------------------------------------------------------------

TkzDesignator::TkzDesignator(TkzScript* program) : program_(program) {}

TkzDesignator::~TkzDesignator() { delete lateText_; }

void TkzDesignator::SetLateText(TkzXMLItem* item)
{
    delete lateText_;
    lateText_ = item;
    if (item)
        Prepare();
}

Variant TkzDesignator::GetValue()
{
    if (lateText_) {
        TkzLateProbe probe;
        BindLate(probe);
        return EvaluateFrom(probe.Done, std::move(probe.Value), nullptr, needResult_);
    }
    return Evaluate(nullptr);
}

void TkzDesignator::SetValue(const Variant& value)
{
    if (lateText_) {
        TkzLateProbe probe;
        BindLate(probe);
        EvaluateFrom(probe.Done, std::move(probe.Value), &value, needResult_);
        return;
    }
    Evaluate(&value);
}

void TkzDesignator::Prepare()
{
    const int n = Count();
    if (n == 0)
        return;
    TkzCustomVariable* last = Element(n - 1)->Ref();
    type_ = last->VarType();
    CopyTypeName(*last);
    readOnly_ = last->ReadOnly();
    // An element or character of a value nothing keeps (a routine's result,
    // a read-only member's) would be written into a copy and lost; one of
    // a constant would change the constant.
    elementWriteRefused_ = n > 1 && (dynamic_cast<TkzArrayHelper*>(last) || dynamic_cast<TkzStringHelper*>(last)) &&
                           !ElementWriteKept(n - 2);
    if (elementWriteRefused_)
        readOnly_ = true;
    if (type_ == kvConstructor) {
        type_ = kvClass;
        SetTypeName(n > 1 ? Element(n - 2)->Ref()->DeclaredTypeName() : String());
    }
    kind_ = 0;
    if (lateText_) {
        // Bound on first use: the path is not known yet.
        type_ = kvVariant;
        readOnly_ = false;
        elementWriteRefused_ = false;
        return;
    }
    TkzCustomVariable* first = Element(0)->Ref();
    // Parameters are read and written as directly as variables.
    if (n == 1 && (dynamic_cast<TkzVariable*>(first) || dynamic_cast<TkzParamItem*>(first)) &&
        first->Count() == 0 && Element(0)->Count() == 0) {
        kind_ = 1;
        refItem_ = first;
    } else if (n == 1 && dynamic_cast<TkzProcVariable*>(first)) {
        kind_ = 4;
        refItem_ = first;
    } else if (n == 2 && (dynamic_cast<TkzVariable*>(first) || dynamic_cast<TkzParamItem*>(first)) &&
               first->Count() == 0 && Element(0)->Count() == 0 && !last->Macro() &&
               (dynamic_cast<TkzMethodHelper*>(last) || dynamic_cast<TkzPropertyHelper*>(last))) {
        kind_ = 5;
        refItem_ = first;
        firstRef_ = last;
    } else if (n == 2 && dynamic_cast<TkzStringVariable*>(first) && dynamic_cast<TkzStringHelper*>(last) &&
               Element(1)->Count() == 1 && Element(0)->Count() == 0) {
        kind_ = 2;
        refItem_ = first;
        firstRef_ = Element(1)->Args(0);
    } else if (n == 2 && dynamic_cast<TkzVariable*>(first) && first->VarType() == kvArray &&
               first->RefItem() == last && Element(0)->Count() == 0) {
        kind_ = 3;
        refItem_ = first;
        firstRef_ = first->RefItem();
        secondRef_ = Element(1);
    }
}

bool TkzDesignator::ElementWriteKept(int e) const
{
    // An array element keeps what is written into it when its array does.
    // The helpers learn their parents only when the path runs, so the
    // path's own elements stand for them here. One helper twice in a row
    // (an element of an element of a Variant array) keeps only the inner
    // indexes: the outer element could not be found again.
    while (e > 0 && dynamic_cast<TkzArrayHelper*>(Element(e)->Ref()) && Element(e - 1)->Ref() != Element(e)->Ref())
        --e;
    TkzCustomVariable* ref = Element(e)->Ref();
    if (dynamic_cast<TkzArrayHelper*>(ref) || dynamic_cast<TkzStringHelper*>(ref))
        return false;
    return kzTakesElementWrite(ref);
}

void TkzDesignator::Borrow(TkzDesignator* other)
{
    SwapItems(*other);
    kind_ = other->kind_;
    refItem_ = other->refItem_;
    firstRef_ = other->firstRef_;
    secondRef_ = other->secondRef_;
    type_ = other->type_;
    CopyTypeName(*other);
    readOnly_ = other->readOnly_;
    elementWriteRefused_ = other->elementWriteRefused_;
    CopySourcePos(*other);
}

void TkzDesignator::BindLate(TkzLateProbe& probe)
{
    // The kept text goes only once the path is bound: a binding that fails
    // (or finds the value still without members) fails again on every
    // pass instead of leaving the bare prefix to be read or written.
    TkzILCompiler compiler(program_, nullptr);
    std::unique_ptr<TkzDesignator> bound(compiler.BuildLateDesignator(lateText_, probe));
    if (bound->lateText_) {
        // The value the binding ran to, or a variable's: a routine must
        // not run twice.
        const int n = bound->Count();
        TkzCustomVariable* prefix = n > 0 ? bound->Element(n - 1)->Ref() : nullptr;
        const Variant value = n > 0 && probe.Done == n ? probe.Value
                              : dynamic_cast<TkzVariable*>(prefix) || dynamic_cast<TkzParamItem*>(prefix)
                                  ? prefix->StoredValue()
                                  : Variant::Null();
        throw EkzScriptError(Format(SNoMembers, VarTypeAsText(value.VarType())), String());
    }
    delete lateText_;
    lateText_ = nullptr;
    Clear();
    Borrow(bound.get());
}

namespace {

// Several arguments of a call: all values first, then the parameters (an
// argument may read a parameter of the same routine); a macro takes its
// arguments' texts. Apart from the call's own run: its values would take
// their room on the machine stack at every level of a recursion, and so
// shorten the deepest one.
[[gnu::noinline]] void PassArguments(TkzCustomVariable* routine, TkzProcVariable* proc, TkzDesignatorItem* element,
                                     int args, TkzLocalsSaver& saver)
{
    const int params = routine->Count();
    const bool macro = routine->Macro();
    Variant few[4];
    std::vector<Variant> many;
    Variant* values = few;
    if (args > 4) {
        many.resize(static_cast<size_t>(args));
        values = many.data();
    }
    for (int j = 0; j < args; ++j) {
        TkzCustomVariable* arg = element->Args(j);
        if (macro)
            if (auto* expr = dynamic_cast<TkzExpression*>(arg)) {
                values[j] = Variant(expr->SourceText());
                continue;
            }
        values[j] = arg->GetValue();
    }
    if (proc && proc->Executing())
        saver.Save(proc, std::min(args, params));
    for (int j = 0; j < args && j < params; ++j)
        routine->Params(j)->StoredValue() = std::move(values[j]);
}

} // namespace

TkzDesignatorItem::TkzDesignatorItem(TkzCustomVariable* ref, const String& sourcePos) : ref_(ref)
{
    if (!kzPackPosition(sourcePos, sourcePos_))
        longPos_ = std::make_unique<String>(sourcePos);
}

void TkzDesignatorItem::Classify()
{
    refDesignator_ = dynamic_cast<TkzDesignator*>(ref_);
    refProc_ = dynamic_cast<TkzProcVariable*>(ref_);
    refHelper_ = dynamic_cast<TkzCustomHelper*>(ref_);
    classified_ = true;
}

namespace {

// What a helper (an array's element, a member) was given for one element
// of a path being written. The helpers are shared: an index read later on
// the same path (a[1][a[2]], A.Items[2][Length(B.Items[1])]) runs the same
// helper for another value, and the write must go back into the element
// or member the path named, not the one read last.
struct TkzHelperState {
    TkzCustomHelper* Helper;
    TkzCustomVariable* ParentRef;
    Variant ParentValue;
    std::vector<Variant> Params;

    explicit TkzHelperState(TkzCustomHelper* helper)
        : Helper(helper), ParentRef(helper->ParentRef()), ParentValue(helper->ParentValue())
    {
        Params.reserve(static_cast<size_t>(helper->Count()));
        for (int j = 0; j < helper->Count(); ++j)
            Params.push_back(helper->Params(j)->StoredValue());
    }
    void Restore() const
    {
        Helper->SetParentRef(ParentRef);
        Helper->SetParentValue(ParentValue);
        for (int j = 0; j < static_cast<int>(Params.size()); ++j)
            Helper->Params(j)->StoredValue() = Params[static_cast<size_t>(j)];
    }
};

} // namespace

Variant TkzDesignator::EvaluateFrom(int first, Variant running, const Variant* valueToWrite, bool needLast)
{
    TkzCustomVariable* previous = first > 0 ? Element(first - 1)->Ref() : nullptr;
    const int n = Count();
    // Helpers the write goes back through; only arguments of the last
    // element, read after them, can run them again.
    std::vector<TkzHelperState> written;
    const bool keepHelpers = valueToWrite && n > 1 && Element(n - 1)->Count() > 0;
    // The elements before first have just run (a late path's binding).
    for (int e = 0; keepHelpers && e < first && e < n - 1; ++e)
        if (auto* helper = dynamic_cast<TkzCustomHelper*>(Element(e)->Ref()))
            written.emplace_back(helper);
    for (int e = first; e < n; ++e) {
        TkzDesignatorItem* element = Element(e);
        if (!element->Classified())
            element->Classify();
        TkzCustomVariable* s = element->Ref();
        const bool last = e == n - 1;
        if (TkzDesignator* nested = element->RefDesignator()) {
            previous = nested;
            running = nested->GetValue();
            continue;
        }
        TkzProcVariable* proc = element->RefProc();
        TkzLocalsSaver saver;
        TkzArgumentsSaver arguments;
        const int args = element->Count();
        const int params = s->Count();
        if (args > 0 && params > 0)
            arguments.Save(element->RefHelper());
        if (args == 1 && params > 0 && !s->Macro()) {
            // The common single argument, without an array of values.
            Variant value = element->Args(0)->GetValue();
            if (proc && proc->Executing())
                saver.Save(proc, 1);
            s->Params(0)->StoredValue() = std::move(value);
        } else if (args > 0 && params > 0) {
            PassArguments(s, proc, element, args, saver);
        } else if (proc && proc->Executing()) {
            saver.Save(proc, 0);
        }
        if (TkzCustomHelper* helper = element->RefHelper()) {
            // The running value is the member's to work on; the member's
            // own value replaces it below.
            helper->SetParentRef(previous);
            helper->SetParentValue(std::move(running));
            helper->SetProgram(program_);
        }
        previous = s;
        if (valueToWrite && last) {
            // The last element's own helper now holds the last element.
            for (const TkzHelperState& state : written)
                if (state.Helper != s)
                    state.Restore();
            s->SetValue(*valueToWrite);
        } else {
            s->SetNeedResult(!last || needLast);
            running = s->GetValue();
            if (keepHelpers && element->RefHelper())
                written.emplace_back(element->RefHelper());
        }
        // The var parameters' values go back to their arguments once the
        // caller's locals are back: an argument may be a local of the same
        // routine (a recursion), which the restore would overwrite.
        std::vector<std::pair<int, Variant>> results;
        for (int j = 0; j < args && j < params; ++j)
            if (s->Params(j)->VarParam())
                results.emplace_back(j, s->Params(j)->StoredValue());
        saver.Restore();
        arguments.Restore();
        for (auto& [j, value] : results)
            element->Args(j)->SetValue(value);
    }
    return running;
}

Variant TkzCallDesignator::GetValue()
{
    auto* proc = static_cast<TkzProcVariable*>(refItem_);
    TkzDesignatorItem* element = Element(0);
    const int args = element->Count();
    if (direct_ < 0) {
        direct_ = !proc->Macro() && args <= proc->Count();
        for (int j = 0; j < args && direct_; ++j)
            direct_ = !proc->Params(j)->VarParam();
        if (args == 1)
            if (auto* e = dynamic_cast<TkzExpression*>(element->Args(0))) {
                TkzCustomVariable* single = e->SingleOperand();
                if (dynamic_cast<TkzVariable*>(single) || dynamic_cast<TkzParamItem*>(single))
                    plainArgument_ = single;
                else if (!single)
                    integerArgument_ = e;
            }
    }
    if (!direct_)
        return TkzDesignator::GetValue();
    proc->SetNeedResult(needResult_);
    TkzLocalsSaver saver;
    int result;
    if (args == 1) {
        int number;
        const bool integer = (plainArgument_ && plainArgument_->PeekInteger(number)) ||
                             (integerArgument_ && integerArgument_->RunInteger(number));
        if (integer && proc->Count() == 1 && proc->IntegerRoadOpen() && proc->RunInteger(&number, result))
            return Variant(result);
        Variant value = integer ? Variant(number) : element->Args(0)->GetValue();
        if (proc->Executing())
            saver.Save(proc, 1);
        proc->Params(0)->StoredValue() = std::move(value);
    } else if (args > 0) {
        PassArguments(proc, proc, element, args, saver);
    } else if (proc->Count() == 0 && proc->IntegerRoadOpen() && proc->RunInteger(nullptr, result)) {
        return Variant(result);
    } else if (proc->Executing()) {
        saver.Save(proc, 0);
    }
    return proc->GetValue();
}

Variant TkzMemberCallDesignator::GetValue()
{
    if (road_ != mrConstants)
        return OtherValue();
    // Nothing to read for the arguments: the object goes straight to the
    // member (the copy of an object reference is a few stores), then the
    // constants into their parameters.
    auto* method = static_cast<TkzCustomHelper*>(firstRef_);
    refItem_->SetNeedResult(true);
    if (refItem_->HasValueEvent())
        method->SetParentValue(refItem_->GetValue());
    else
        method->SetParentValue(static_cast<const Variant&>(refItem_->StoredValue()));
    const int n = static_cast<int>(arguments_.size());
    TkzArgumentsSaver running;
    if (n > 0)
        running.Save(method);
    for (int j = 0; j < n; ++j) {
        const TArgument& argument = arguments_[static_cast<size_t>(j)];
        Variant& param = method->Params(j)->StoredValue();
        // A text is mostly still there from the call before: comparing it
        // costs less than copying it again.
        if (argument.ConstantText && param.VarType() == varString && argument.Constant->VarType() == varString &&
            *VarTextOf(param) == *argument.ConstantText)
            continue;
        param = *argument.Constant;
    }
    return CallMember(method);
}

Variant TkzMemberCallDesignator::OtherValue()
{
    auto* method = static_cast<TkzCustomHelper*>(firstRef_);
    TkzDesignatorItem* element = Element(1);
    const int args = element->Count();
    if (road_ == mrUnknown) {
        bool direct = args <= method->Count();
        for (int j = 0; j < args && direct; ++j)
            direct = !method->Params(j)->VarParam();
        bool constants = true;
        arguments_.clear();
        for (int j = 0; j < args; ++j) {
            auto* e = dynamic_cast<TkzExpression*>(element->Args(j));
            TkzCustomVariable* single = e ? e->SingleOperand() : nullptr;
            const bool constant = single && typeid(*single) == typeid(TkzOperandNode);
            const Variant* value = constant ? &single->StoredValue() : nullptr;
            arguments_.push_back({single ? single : element->Args(j), value, value ? VarTextOf(*value) : nullptr});
            constants = constants && constant;
        }
        plainMethod_ = typeid(*method) == typeid(TkzMethodHelper) ? static_cast<TkzMethodHelper*>(method) : nullptr;
        road_ = !direct ? mrGeneral : constants ? mrConstants : mrReads;
        if (road_ == mrConstants)
            return GetValue();
    }
    if (road_ == mrGeneral)
        return TkzDesignator::GetValue();
    // The same order as the general path: the object, the arguments (all
    // of them before any parameter: an argument may call this method
    // too), then the member on the object. Constants read nothing and
    // change nothing, so they go in last.
    // A variable's or parameter's value is its stored one unless a value
    // event says otherwise (a text being built is no object either way).
    refItem_->SetNeedResult(true);
    Variant object = refItem_->HasValueEvent() ? refItem_->GetValue() : refItem_->StoredValue();
    TkzArgumentsSaver running;
    if (args > 0)
        running.Save(method);
    if (args == 1) {
        Variant value = arguments_[0].Reads->GetValue();
        method->Params(0)->StoredValue() = std::move(value);
    } else if (args > 0) {
        Variant few[4];
        std::vector<Variant> many(args > 4 ? static_cast<size_t>(args) : 0);
        Variant* values = args > 4 ? many.data() : few;
        for (int j = 0; j < args; ++j)
            if (!arguments_[static_cast<size_t>(j)].Constant)
                values[j] = arguments_[static_cast<size_t>(j)].Reads->GetValue();
        for (int j = 0; j < args; ++j) {
            const Variant* constant = arguments_[static_cast<size_t>(j)].Constant;
            method->Params(j)->StoredValue() = constant ? *constant : std::move(values[j]);
        }
    }
    method->SetParentValue(std::move(object));
    return CallMember(method);
}

int TkzStringDesignator::CheckedIndex(const String& text)
{
    const int i = firstRef_->GetValue().AsInteger();
    if (i < 1 || i > static_cast<int>(text.size()))
        throw EkzScriptError(Format("String index %d out of range 1..%d", i, static_cast<int>(text.size())),
                             String());
    return i;
}

Variant TkzStringDesignator::GetValue()
{
    const String text = VarToStr(refItem_->GetValue());
    return Variant(String(1, text[CheckedIndex(text) - 1]));
}

void TkzStringDesignator::SetValue(const Variant& value)
{
    String text = VarToStr(refItem_->GetValue());
    const int i = CheckedIndex(text);
    const String s = VarToStr(value);
    if (!s.empty())
        text[i - 1] = s[0];
    refItem_->SetValue(Variant(text));
}

void TkzArrayDesignator::PassIndexes()
{
    auto* helper = static_cast<TkzCustomHelper*>(firstRef_);
    helper->SetParentRef(refItem_);
    for (int j = 0; j < secondRef_->Count() && j < helper->Count(); ++j)
        helper->Params(j)->StoredValue() = secondRef_->Args(j)->GetValue();
}

Variant TkzArrayDesignator::GetValue()
{
    if (const Variant* element = Element())
        return *element;
    TkzArgumentsSaver running;
    running.Save(static_cast<TkzCustomHelper*>(firstRef_));
    PassIndexes();
    return firstRef_->GetValue();
}

void TkzArrayDesignator::SetValue(const Variant& value)
{
    // An array of Variants takes the value as it is (a typed one converts).
    if (Variant* element = Element(); element && (refItem_->StoredValue().VarType() & varTypeMask) == varVariant) {
        *element = value;
        return;
    }
    TkzArgumentsSaver running;
    running.Save(static_cast<TkzCustomHelper*>(firstRef_));
    PassIndexes();
    firstRef_->SetValue(value);
}

bool TkzArrayDesignator::StoreElement(int value)
{
    Variant* element = Element();
    if (!element)
        return false;
    // An Integer array would convert the integer to what it is.
    const TVarType type = refItem_->StoredValue().VarType() & varTypeMask;
    if (type != varVariant && type != varInteger)
        return false;
    const Variant scalar(value);
    *element = scalar;
    return true;
}

// --- sets ------------------------------------------------------------------------

Variant TkzSetExpression::GetValue()
{
    Variant result = VarArrayCreate({0, Count() - 1}, varVariant);
    for (int i = 0; i < Count(); ++i)
        result[i] = Items(i) ? static_cast<TkzCustomVariable*>(Items(i))->GetValue() : Variant::Null();
    return result;
}

bool TkzSetExpression::Contains(const Variant& value)
{
    const int n = Count();
    for (int i = 0; i < n; ++i) {
        auto* item = static_cast<TkzCustomVariable*>(Items(i));
        if (!item)
            continue;
        if (i + 2 < n && !Items(i + 1) && Items(i + 2)) {
            const Variant low = item->GetValue();
            const Variant high = static_cast<TkzCustomVariable*>(Items(i + 2))->GetValue();
            if (low <= value && value <= high)
                return true;
            i += 2;
        } else if (value == item->GetValue()) {
            return true;
        }
    }
    return false;
}

// --- expression nodes ------------------------------------------------------------

namespace {

enum OpCode {
    opNone, opGreat, opLess, opLessEq, opGreatEq, opNonEq, opEq, opPlus, opMinus, opOr, opXor, opMul,
    opDivFloat, opDivInt, opMod, opAnd, opShl, opShr, opLeftBracket, opRightBracket, opNot, opUnMinus, opIn,
    opIs
};

const int kPriority[] = {7, 4, 4, 4, 4, 4, 4, 3, 3, 3, 3, 2, 2, 2, 2, 2, 2, 2, 6, 5, 1, 1, 4, 4};

} // namespace

namespace {

// The operator table: text and node class, whose constructor gives the
// code. "STRCAT" shares code 7 with "+" but keeps its own flag: the type
// check takes any scalar on either side of it, and its in-place rewrite
// joins texts.
template <class TNode> TkzOperatorNode* MakeNode() { return new TNode; }

struct TOperatorEntry {
    const char* Text;
    TkzOperatorNode* (*Make)();
};

const TOperatorEntry kOperators[] = {
    {" ", MakeNode<TNoneNode>},
    {">", MakeNode<TGreatNode>},
    {"<", MakeNode<TLessNode>},
    {"<=", MakeNode<TLessEqNode>},
    {">=", MakeNode<TGreatEqNode>},
    {"<>", MakeNode<TNonEqNode>},
    {"=", MakeNode<TEqNode>},
    {"+", MakeNode<TPlusNode>},
    {"STRCAT", MakeNode<TStrCatNode>},
    {"-", MakeNode<TMinusNode>},
    {"OR", MakeNode<TOrNode>},
    {"XOR", MakeNode<TXorNode>},
    {"*", MakeNode<TMulNode>},
    {"/", MakeNode<TDivFloatNode>},
    {"DIV", MakeNode<TDivIntNode>},
    {"MOD", MakeNode<TModNode>},
    {"AND", MakeNode<TAndNode>},
    {"SHL", MakeNode<TShlNode>},
    {"SHR", MakeNode<TShrNode>},
    {"(", MakeNode<TLeftBracketNode>},
    {")", MakeNode<TRightBracketNode>},
    {"NOT", MakeNode<TNotNode>},
    {"UNMINUS", MakeNode<TUnMinusNode>},
    {"IN", MakeNode<TInNode>},
    {"IS", MakeNode<TIsNode>},
};

const TOperatorEntry* FindOperator(const String& text)
{
    // Compared by ASCII case in place: every operator of a compile asks.
    for (const auto& e : kOperators) {
        const std::string_view name(e.Text);
        if (name.size() != text.size())
            continue;
        size_t i = 0;
        while (i < name.size() && (text[i] >= 'a' && text[i] <= 'z' ? text[i] - 32 : text[i]) == name[i])
            ++i;
        if (i == name.size())
            return &e;
    }
    return nullptr;
}

} // namespace

TkzOperatorNode* CreateOperatorNode(const String& text)
{
    const TOperatorEntry* e = FindOperator(text);
    return e ? e->Make() : nullptr;
}

TkzExpressionNode::~TkzExpressionNode()
{
    // Children are freed without nested destructors (a chain of thousands
    // of operators is a tree that deep) and without a work list taken from
    // the heap (the compile frees operators as it rewrites expressions):
    // each left child is rotated up until the subtree is a list along the
    // right links, whose head is freed leaf-like.
    for (TkzExpressionNode* node : {Left, Right}) {
        while (node) {
            if (TkzExpressionNode* left = node->Left) {
                node->Left = left->Right;
                left->Right = node;
                node = left;
            } else {
                TkzExpressionNode* next = node->Right;
                node->Right = nullptr;
                delete node;
                node = next;
            }
        }
    }
    Left = Right = nullptr;
}

void TkzExpressionNode::AddChild(TkzExpressionNode* node)
{
    if (!Left)
        Left = node;
    else if (!Right)
        Right = node;
    else
        return;
    node->Parent = this;
}

void TkzExpressionNode::RemoveChild(TkzExpressionNode* node)
{
    if (Left == node)
        Left = nullptr;
    else if (Right == node)
        Right = nullptr;
    node->Parent = nullptr;
}

TkzOperandNode::TkzOperandNode(const Variant& value)
{
    value_ = value;
    switch (value.VarType()) {
    case varBoolean: type_ = kvBoolean; break;
    case varSingle:
    case varDouble:
    case varCurrency: type_ = kvFloat; break;
    case varOleStr:
    case varString: type_ = kvString; break;
    default: type_ = kvInteger;
    }
}

TkzDesignatorNode::TkzDesignatorNode(TkzDesignator* designator) : designator_(designator)
{
    reads_ = designator->Kind() == 1 ? designator->RefItem() : designator;
    TakeTypeOf(*designator);
    if (designator->Kind() == 1) {
        delete designator;
        designator_ = nullptr;
    }
}

TkzDesignatorNode::TkzDesignatorNode(TkzCustomVariable* variable) : designator_(nullptr), reads_(variable)
{
    // What a designator of the variable alone would have given.
    TakeTypeOf(*variable);
}

void TkzDesignatorNode::TakeTypeOf(const TkzCustomVariable& source)
{
    type_ = source.VarType();
    if (source.DeclaredTypeName().size() <= 32)
        CopyTypeName(source);
    else
        SetTypeName(source.DeclaredTypeName().substr(0, 32));
    readOnly_ = source.ReadOnly();
}

bool TkzExpression::IsPlainVariable(const TkzCustomVariable* variable)
{
    // The shape TkzDesignator::Prepare reads as a plain variable.
    return variable && variable->IsVariableOrParam() && variable->Count() == 0 && variable->VarType() != kvConstructor;
}

TkzCustomVariable* TkzDesignatorNode::FirstRef() const
{
    if (!designator_)
        return reads_;
    return designator_->Count() > 0 ? designator_->Element(0)->Ref() : nullptr;
}

int TkzOperatorNode::Priority() const { return kPriority[code_]; }

Variant TkzOperatorNode::Membership(const Variant& left, const Variant& a)
{
    if (!a.IsArray())
        return VarAsType(a, varArray); // raises the Variant conversion error
    const int high = VarArrayHighBound(a, 1);
    bool result = false;
    for (int i = 0; i <= high && !result; ++i) {
        result = left == a.GetElement({i});
        if (!result && i < high - 1 && a.GetElement({i + 1}).IsNull()) {
            result = a.GetElement({i}) <= left && left <= a.GetElement({i + 2});
            i += 2;
        }
    }
    return Variant(result);
}

namespace {

// A value of expression code kept as a plain number: a 32-bit integer or
// a Boolean; tVariant when it is none of them.
struct TNumber {
    enum TTag : unsigned char { tVariant, tInteger, tBoolean } Tag;
    Int64 Number;
};

// Two 32-bit integers under the operator: the Variant rules' results
// without their dispatch. False when the result is no 32-bit number (a
// sum past 32 bits: result holds it as tInteger and widens to 64 bits, as
// the rules do) or the operator needs the general road (division by zero
// raises there; other operators are Variant operations: result tVariant).
[[gnu::always_inline]] inline bool IntegerOperation(int code, Int64 x, Int64 y, TNumber& result)
{
    auto number = [&](Int64 v) {
        result = TNumber{TNumber::tInteger, v};
        return v >= INT32_MIN && v <= INT32_MAX;
    };
    auto boolean = [&](bool v) {
        result = TNumber{TNumber::tBoolean, v ? 1 : 0};
        return true;
    };
    switch (code) {
    case opGreat: return boolean(x > y);
    case opLess: return boolean(x < y);
    case opLessEq: return boolean(x <= y);
    case opGreatEq: return boolean(x >= y);
    case opNonEq: return boolean(x != y);
    case opEq: return boolean(x == y);
    case opPlus: return number(x + y);
    case opMinus: return number(x - y);
    case opMul: return number(x * y);
    case opDivInt: return y != 0 && number(x / y);
    case opMod: return y != 0 && number(y == -1 ? 0 : x % y);
    default: return false;
    }
}

// Two 32-bit integers under the operator by the integer rules, anything
// else by its Variant operation: what both roads give for a binary operator.
template <class TOperate>
[[gnu::always_inline]] inline Variant ByIntegersOr(int code, const Variant& l, const Variant& r, TOperate operate)
{
    if (l.VarType() == varInteger && r.VarType() == varInteger) {
        TNumber result{TNumber::tVariant, 0};
        if (IntegerOperation(code, l.AsInt64(), r.AsInt64(), result))
            return result.Tag == TNumber::tBoolean ? Variant(result.Number != 0)
                                                   : Variant(static_cast<int>(result.Number));
        if (result.Tag == TNumber::tInteger)
            return Variant(static_cast<long long>(result.Number));
    }
    return operate(l, r);
}

} // namespace

template <class TNode> Variant TkzOperatorNode::Binary()
{
    const Variant l = LeftValue();
    const Variant r = RightValue();
    return ByIntegersOr(code_, l, r, &TNode::Operate);
}

// --- the operator classes: their codes and Variant operations --------------------

TNoneNode::TNoneNode() : TkzOperatorNode(opNone) {}
Variant TNoneNode::GetValue() { return LeftValue(); }

TGreatNode::TGreatNode() : TkzOperatorNode(opGreat) {}
Variant TGreatNode::Operate(const Variant& l, const Variant& r) { return Variant(l > r); }
Variant TGreatNode::GetValue() { return Binary<TGreatNode>(); }

TLessNode::TLessNode() : TkzOperatorNode(opLess) {}
Variant TLessNode::Operate(const Variant& l, const Variant& r) { return Variant(l < r); }
Variant TLessNode::GetValue() { return Binary<TLessNode>(); }

TLessEqNode::TLessEqNode() : TkzOperatorNode(opLessEq) {}
Variant TLessEqNode::Operate(const Variant& l, const Variant& r) { return Variant(l <= r); }
Variant TLessEqNode::GetValue() { return Binary<TLessEqNode>(); }

TGreatEqNode::TGreatEqNode() : TkzOperatorNode(opGreatEq) {}
Variant TGreatEqNode::Operate(const Variant& l, const Variant& r) { return Variant(l >= r); }
Variant TGreatEqNode::GetValue() { return Binary<TGreatEqNode>(); }

TNonEqNode::TNonEqNode() : TkzOperatorNode(opNonEq) {}
Variant TNonEqNode::Operate(const Variant& l, const Variant& r) { return Variant(l != r); }
Variant TNonEqNode::GetValue() { return Binary<TNonEqNode>(); }

TEqNode::TEqNode() : TkzOperatorNode(opEq) {}
Variant TEqNode::Operate(const Variant& l, const Variant& r) { return Variant(l == r); }
Variant TEqNode::GetValue() { return Binary<TEqNode>(); }

TPlusNode::TPlusNode() : TkzOperatorNode(opPlus) {}
Variant TPlusNode::Operate(const Variant& l, const Variant& r)
{
    if (const String *a = VarTextOf(l), *b = VarTextOf(r); a && b)
        kzCheckTextSize(a->size() + b->size());
    return l + r;
}
Variant TPlusNode::GetValue() { return Binary<TPlusNode>(); }

TStrCatNode::TStrCatNode() : TkzOperatorNode(opPlus) { StrCat = true; }
Variant TStrCatNode::Operate(const Variant& l, const Variant& r)
{
    if (l.VarType() == varString) {
        String right = VarToStr(r);
        kzCheckTextSize(VarTextOf(l)->size() + right.size());
        return Variant(l.AsString() + right);
    }
    return TPlusNode::Operate(l, r);
}
Variant TStrCatNode::GetValue() { return Binary<TStrCatNode>(); }

TMinusNode::TMinusNode() : TkzOperatorNode(opMinus) {}
Variant TMinusNode::Operate(const Variant& l, const Variant& r) { return l - r; }
Variant TMinusNode::GetValue() { return Binary<TMinusNode>(); }

TOrNode::TOrNode() : TkzOperatorNode(opOr) {}
Variant TOrNode::Operate(const Variant& l, const Variant& r) { return VarOr(l, r); }
Variant TOrNode::GetValue()
{
    if (ShortCircuit) {
        Variant l = LeftValue();
        if (!(l.VarType() == varBoolean && !l.AsBoolean()))
            return l;
        return Operate(l, RightValue());
    }
    return Binary<TOrNode>();
}

TXorNode::TXorNode() : TkzOperatorNode(opXor) {}
Variant TXorNode::Operate(const Variant& l, const Variant& r) { return VarXor(l, r); }
Variant TXorNode::GetValue() { return Binary<TXorNode>(); }

TMulNode::TMulNode() : TkzOperatorNode(opMul) {}
Variant TMulNode::Operate(const Variant& l, const Variant& r) { return l * r; }
Variant TMulNode::GetValue() { return Binary<TMulNode>(); }

TDivFloatNode::TDivFloatNode() : TkzOperatorNode(opDivFloat) {}
Variant TDivFloatNode::Operate(const Variant& l, const Variant& r) { return l / r; }
Variant TDivFloatNode::GetValue() { return Binary<TDivFloatNode>(); }

TDivIntNode::TDivIntNode() : TkzOperatorNode(opDivInt) {}
Variant TDivIntNode::Operate(const Variant& l, const Variant& r) { return VarDiv(l, r); }
Variant TDivIntNode::GetValue() { return Binary<TDivIntNode>(); }

TModNode::TModNode() : TkzOperatorNode(opMod) {}
Variant TModNode::Operate(const Variant& l, const Variant& r) { return VarMod(l, r); }
Variant TModNode::GetValue() { return Binary<TModNode>(); }

TAndNode::TAndNode() : TkzOperatorNode(opAnd) {}
Variant TAndNode::Operate(const Variant& l, const Variant& r) { return VarAnd(l, r); }
Variant TAndNode::GetValue()
{
    if (ShortCircuit) {
        Variant l = LeftValue();
        if (!(l.VarType() == varBoolean && l.AsBoolean()))
            return l;
        return Operate(l, RightValue());
    }
    return Binary<TAndNode>();
}

TShlNode::TShlNode() : TkzOperatorNode(opShl) {}
Variant TShlNode::Operate(const Variant& l, const Variant& r) { return VarShl(l, r); }
Variant TShlNode::GetValue() { return Binary<TShlNode>(); }

TShrNode::TShrNode() : TkzOperatorNode(opShr) {}
Variant TShrNode::Operate(const Variant& l, const Variant& r) { return VarShr(l, r); }
Variant TShrNode::GetValue() { return Binary<TShrNode>(); }

TLeftBracketNode::TLeftBracketNode() : TkzOperatorNode(opLeftBracket) {}
Variant TLeftBracketNode::GetValue() { return LeftValue(); }

TRightBracketNode::TRightBracketNode() : TkzOperatorNode(opRightBracket) {}
Variant TRightBracketNode::GetValue() { return LeftValue(); }

TNotNode::TNotNode() : TkzOperatorNode(opNot) {}
Variant TNotNode::Operate(const Variant& l) { return VarNot(l); }
Variant TNotNode::GetValue() { return Operate(LeftValue()); }

TUnMinusNode::TUnMinusNode() : TkzOperatorNode(opUnMinus) {}
Variant TUnMinusNode::Operate(const Variant& l) { return -l; }
Variant TUnMinusNode::GetValue() { return Operate(LeftValue()); }

TInNode::TInNode() : TkzOperatorNode(opIn) {}
Variant TInNode::GetValue()
{
    const Variant l = LeftValue();
    if (auto* set = dynamic_cast<TkzSetNode*>(Right))
        return Variant(set->Set()->Contains(l));
    return Membership(l, RightValue());
}

TIsNode::TIsNode() : TkzOperatorNode(opIs) {}
Variant TIsNode::GetValue() { return ApplyIs(LeftValue()); }

// --- the operators by code, for the flat code ------------------------------------

Variant TkzOperatorNode::ApplyUnary(const Variant& l)
{
    switch (code_) {
    case opNot: return TNotNode::Operate(l);
    case opUnMinus: return TUnMinusNode::Operate(l);
    default: return l;
    }
}

Variant TkzOperatorNode::ApplyIs(const Variant& l)
{
    TObject* object = kzObjectOf(l);
    auto* node = dynamic_cast<TkzDesignatorNode*>(Right);
    auto* cls = node ? dynamic_cast<TkzClassVariable*>(node->FirstRef()) : nullptr;
    return Variant(object && cls && object->InheritsFrom(cls->ClassRef()));
}

Variant TkzOperatorNode::Apply(const Variant& l, const Variant& r)
{
    return ByIntegersOr(code_, l, r, [this](const Variant& a, const Variant& b) { return OperateByCode(a, b); });
}

Variant TkzOperatorNode::OperateByCode(const Variant& l, const Variant& r)
{
    switch (code_) {
    case opGreat: return TGreatNode::Operate(l, r);
    case opLess: return TLessNode::Operate(l, r);
    case opLessEq: return TLessEqNode::Operate(l, r);
    case opGreatEq: return TGreatEqNode::Operate(l, r);
    case opNonEq: return TNonEqNode::Operate(l, r);
    case opEq: return TEqNode::Operate(l, r);
    case opPlus: return StrCat ? TStrCatNode::Operate(l, r) : TPlusNode::Operate(l, r);
    case opMinus: return TMinusNode::Operate(l, r);
    case opOr: return TOrNode::Operate(l, r);
    case opXor: return TXorNode::Operate(l, r);
    case opMul: return TMulNode::Operate(l, r);
    case opDivFloat: return TDivFloatNode::Operate(l, r);
    case opDivInt: return TDivIntNode::Operate(l, r);
    case opMod: return TModNode::Operate(l, r);
    case opAnd: return TAndNode::Operate(l, r);
    case opShl: return TShlNode::Operate(l, r);
    case opShr: return TShrNode::Operate(l, r);
    case opIn: return Membership(l, r);
    default: return l;
    }
}

// --- expressions -----------------------------------------------------------------

TkzExpression::TkzExpression(TkzScript* script) : script_(script)
{
    root_ = current_ = new TNoneNode;
}

TkzExpression::~TkzExpression() { delete root_; }

void TkzExpression::SetValue(const Variant& value)
{
    if (!readOnly_)
        root_->SetValue(value);
}

void TkzExpression::AddNode(TkzExpressionNode* node)
{
    node->CopySourcePos(*this);
    current_->AddChild(node);
    current_ = node;
}

void TkzExpression::AddConst(const Variant& value) { AddNode(new TkzOperandNode(value)); }

void TkzExpression::AddDesignator(TkzDesignator* designator) { AddNode(new TkzDesignatorNode(designator)); }

void TkzExpression::AddVariable(TkzCustomVariable* variable) { AddNode(new TkzDesignatorNode(variable)); }

void TkzExpression::AddSet(TkzSetExpression* set) { AddNode(new TkzSetNode(set)); }

void TkzExpression::AddOperator(const String& text)
{
    std::unique_ptr<TkzOperatorNode> node(CreateOperatorNode(text));
    if (!node)
        return;
    if (node->Code() == opRightBracket) {
        // Closes the bracket: the ")" node only finds its "(".
        TkzExpressionNode* n = current_;
        while (n->Parent && node->Priority() >= n->Priority())
            n = n->Parent;
        if (auto* bracket = n->AsOperator(); bracket && bracket->Code() == opLeftBracket) {
            TkzExpressionNode* parent = bracket->Parent;
            TkzExpressionNode* inner = bracket->Left;
            if (inner)
                bracket->RemoveChild(inner);
            // The bracketed subtree takes the bracket's place on its side.
            if (parent->Left == bracket)
                parent->Left = inner;
            else
                parent->Right = inner;
            if (inner)
                inner->Parent = parent;
            bracket->Parent = nullptr;
            delete bracket;
            current_ = inner ? inner : parent;
        }
        return;
    }
    node->CopySourcePos(*this);
    TkzOperatorNode* op = node.release();
    if (text == "(" || text == "unminus" || text == "not") {
        current_->AddChild(op);
        current_ = op;
        return;
    }
    if (current_ == root_) {
        current_->AddChild(op);
        current_ = op;
        return;
    }
    TkzExpressionNode* q;
    TkzExpressionNode* n;
    if (current_->Priority() == 6) {
        q = current_;
        n = nullptr;
    } else {
        q = current_->Parent;
        n = current_;
    }
    while (q->Parent && op->Priority() >= q->Priority()) {
        n = q;
        q = q->Parent;
    }
    if (n)
        q->RemoveChild(n);
    // The operator takes n's side of q.
    q->AddChild(op);
    if (n)
        op->AddChild(n);
    current_ = op;
}

namespace {

// The nodes of a tree in postfix order (children before their parent),
// found with a work list instead of nested calls. The lists are the
// thread's own, reused: every expression of a compile comes here once.
const std::vector<TkzExpressionNode*>& PostOrder(TkzExpressionNode* root)
{
    thread_local std::vector<TkzExpressionNode*> order;
    thread_local std::vector<std::pair<TkzExpressionNode*, bool>> pending;
    order.clear();
    pending.clear();
    if (root)
        pending.emplace_back(root, false);
    while (!pending.empty()) {
        auto [node, expanded] = pending.back();
        pending.pop_back();
        if (expanded) {
            order.push_back(node);
            continue;
        }
        pending.emplace_back(node, true);
        if (node->Right)
            pending.emplace_back(node->Right, false);
        if (node->Left)
            pending.emplace_back(node->Left, false);
    }
    return order;
}

} // namespace

bool TkzExpression::CheckNode(TkzExpressionNode* node, String& errorPos)
{
    auto* op = node->AsOperator();
    if (!op)
        return true;
    TkzTypeRecord l, r;
    if (node->Left) {
        l.VarType = node->Left->VarType();
        l.TypeName = node->Left->DeclaredTypeName();
    }
    if (node->Right) {
        r.VarType = node->Right->VarType();
        r.TypeName = node->Right->DeclaredTypeName();
    }
    const int code = op->Code();
    if (l.VarType == kvBoolean && r.VarType == kvBoolean)
        op->ShortCircuit = true;
    bool accepted;
    if (code == opIs && l.VarType == kvClass && r.VarType == kvClass) {
        accepted = true;
    } else if (code == opIn) {
        // The right side is a set or an array of elements of any type, so
        // no compatibility with it is asked; the left side takes IN as the
        // rule below lets its type take it: not a Boolean, an object or an
        // array.
        accepted = l.VarType != kvBoolean && l.VarType != kvClass && l.VarType != kvArray;
    } else if (code == opNot || code == opUnMinus) {
        // An array takes only "=" and "<>", as the binary rule below says.
        accepted = l.VarType != kvString && l.VarType != kvChar && l.VarType != kvClass && l.VarType != kvArray &&
                   (code == opNot || l.VarType != kvBoolean);
    } else if (op->StrCat) {
        // Concatenation takes any scalar on either side: a string on the
        // left joins texts, anything else is a Variant addition.
        accepted = l.VarType != kvClass && l.VarType != kvArray && r.VarType != kvClass && r.VarType != kvArray;
    } else {
        // Mixed operands follow the Variant rules whichever side they are on.
        accepted = TypesCompatible(l, r, script_) || TypesCompatible(r, l, script_);
        if (accepted) {
            switch (l.VarType) {
            case kvBoolean:
                accepted = code == opNonEq || code == opEq || code == opOr || code == opXor || code == opAnd;
                break;
            case kvChar:
            case kvString:
                accepted = (code >= opGreat && code <= opPlus) || code == opIn;
                break;
            case kvClass:
            case kvArray: accepted = code == opNonEq || code == opEq; break;
            default: break;
            }
        }
    }
    if (!accepted) {
        if (errorPos.empty())
            errorPos = node->SourcePos().empty() ? String("0:0") : node->SourcePos();
        return false;
    }
    TkzVarType type = l.VarType;
    if ((l.VarType == kvInteger && r.VarType == kvFloat) || (l.VarType == kvFloat && r.VarType == kvInteger))
        type = kvFloat;
    if (code == opDivFloat && l.VarType == kvInteger && r.VarType == kvInteger)
        type = kvFloat;
    // Concatenation of two numbers takes the left type, widened as above.
    // A text on the left joins, and the joined text is longer than one
    // character even after a Char. Any other pair adds by the Variant
    // rules, whose result the left type does not tell: a text (or a
    // Variant that may hold one) on the right gives whatever number it
    // spells ('2.5' a Float), two Booleans give an integer.
    const auto numeric = [](TkzVarType t) { return t == kvInteger || t == kvFloat; };
    if (op->StrCat && !(numeric(l.VarType) && numeric(r.VarType)))
        type = l.VarType == kvString || l.VarType == kvChar ? kvString : kvVariant;
    if ((code >= opGreat && code <= opEq) || code == opIn || code == opIs)
        type = kvBoolean;
    node->SetVarType(type);
    // The left operand's type name, its kept copy shared.
    if (node->Left)
        node->CopyTypeName(*node->Left);
    else
        node->SetTypeName(String());
    return true;
}

String TkzExpression::CheckTypes()
{
    TkzExpressionNode* placeholder = root_;
    root_ = placeholder->Left;
    if (root_) {
        placeholder->RemoveChild(root_);
        delete placeholder;
    } else {
        root_ = placeholder; // an empty expression reads Null
        placeholder->SetVarType(kvVariant);
        return String();
    }
    current_ = root_;
    code_.clear();
    String errorPos;
    for (TkzExpressionNode* node : PostOrder(root_))
        CheckNode(node, errorPos);
    type_ = root_->VarType();
    CopyTypeName(*root_);
    auto* d = root_->AsDesignatorNode();
    readOnly_ = !d || d->ReadOnly();
    return errorPos;
}

char TkzExpression::ExtractUpdate(TkzDesignator* target)
{
    auto* op = root_->AsOperator();
    if (!op || target->Kind() != 1 || !op->Left || !op->Right)
        return ' ';
    const int code = op->Code();
    if (code != opPlus && code != opMinus && code != opMul && code != opDivFloat)
        return ' ';
    auto sameVariable = [&](TkzExpressionNode* n) {
        auto* d = n->AsDesignatorNode();
        return d && d->PlainVariable() && d->PlainVariable() == target->RefItem();
    };
    // Concatenation keeps its own modifier: its in-place form joins texts.
    auto modOf = [&](int c) {
        return c == opPlus ? (op->StrCat ? '&' : '+') : c == opMinus ? '-' : c == opMul ? '*' : '/';
    };
    TkzExpressionNode* keep = nullptr;
    if (sameVariable(op->Left)) {
        keep = op->Right;
    } else if (sameVariable(op->Right) && (code == opPlus || code == opMul) &&
               target->VarType() != kvString && target->VarType() != kvVariant) {
        keep = op->Left;
    } else {
        return ' ';
    }
    op->RemoveChild(keep);
    delete op;
    root_ = current_ = keep;
    code_.clear();
    type_ = keep->VarType();
    CopyTypeName(*keep);
    readOnly_ = true;
    return modOf(code);
}

TkzCustomVariable* TkzExpression::SingleOperand() const
{
    if (root_->AsOperator())
        return nullptr;
    if (auto* d = root_->AsDesignatorNode())
        return d->Reads();
    return root_;
}

// --- flat code -------------------------------------------------------------------

namespace {
// Integer code deeper than this takes the value stack's road.
constexpr int kIntegerDepth = 16;
} // namespace

void TkzExpression::EmitOperand(TkzExpressionNode* node)
{
    Step step{Step::skValue, 0, -1, node};
    if (typeid(*node) == typeid(TkzOperandNode)) {
        const Variant value = node->GetValue();
        if (value.VarType() == varInteger && !value.IsObject()) {
            step.Kind = Step::skInteger;
            step.Jump = value.AsInteger();
        }
    } else if (auto* d = node->AsDesignatorNode();
               d && d->Designator() && typeid(*d->Designator()) == typeid(TkzCallDesignator)) {
        // A script routine's call, made without the node's and the
        // designator's dispatch.
        step.Kind = Step::skCall;
        step.Variable = d->Designator();
    } else if (d && d->Designator() && typeid(*d->Designator()) == typeid(TkzArrayDesignator)) {
        // a[i]: an integer element is read without a Variant.
        step.Kind = Step::skElement;
        step.Variable = d->Designator();
    } else if (d && d->PlainVariable()) {
        // Plain variables and parameters: their GetValue is the stored value
        // unless a value event or a text being built says otherwise.
        TkzCustomVariable* v = d->PlainVariable();
        if (v->IsVariableOrParam()) {
            step.Kind = Step::skVariable;
            step.Variable = v;
        }
    }
    code_.push_back(step);
}

void TkzExpression::Flatten()
{
    code_.clear();
    struct Pending {
        TkzExpressionNode* Node;
        int Phase; // 0: not begun, 1: left side done, 2: both sides done
        int JumpStep;
    };
    std::vector<Pending> pending{{root_, 0, -1}};
    int depth = 0;
    stackDepth_ = 1;
    auto emit = [&](Step::TKind kind, TkzExpressionNode* node, int change) {
        code_.push_back(Step{kind, 0, -1, node});
        depth += change;
        stackDepth_ = std::max(stackDepth_, depth);
    };
    while (!pending.empty()) {
        Pending& p = pending.back();
        TkzExpressionNode* node = p.Node;
        if (!node) {
            emit(Step::skNull, nullptr, 1);
            pending.pop_back();
            continue;
        }
        auto* op = node->AsOperator();
        if (!op) {
            EmitOperand(node);
            depth += 1;
            stackDepth_ = std::max(stackDepth_, depth);
            pending.pop_back();
            continue;
        }
        const int code = op->Code();
        if (p.Phase == 0) {
            p.Phase = 1;
            pending.push_back({node->Left, 0, -1});
            continue;
        }
        if (p.Phase == 1) {
            p.Phase = 2;
            if (code == opNone) {
                pending.pop_back();
            } else if (code == opNot || code == opUnMinus) {
                emit(Step::skUnary, node, 0);
                pending.pop_back();
            } else if (code == opIs) {
                emit(Step::skIs, node, 0);
                pending.pop_back();
            } else if (code == opIn && (node->Right && node->Right->AsSetNode())) {
                emit(Step::skInSet, node, 0);
                pending.pop_back();
            } else {
                if (op->ShortCircuit && (code == opAnd || code == opOr)) {
                    p.JumpStep = static_cast<int>(code_.size());
                    emit(code == opAnd ? Step::skAnd : Step::skOr, node, 0);
                }
                pending.push_back({node->Right, 0, -1});
            }
            continue;
        }
        emit(Step::skBinary, node, -1);
        code_.back().Code = static_cast<unsigned char>(code);
        if (p.JumpStep >= 0)
            code_[static_cast<size_t>(p.JumpStep)].Jump = static_cast<int>(code_.size());
        pending.pop_back();
    }
    bool elements = false;
    const bool integer = std::all_of(code_.begin(), code_.end(), [&](const Step& step) {
        elements = elements || step.Kind == Step::skElement;
        return step.Kind == Step::skInteger || step.Kind == Step::skVariable || step.Kind == Step::skElement ||
               step.Kind == Step::skBinary;
    });
    // "a op b" of plain operands has its own road; elements go by the loop.
    integerCode_ = !integer || stackDepth_ > kIntegerDepth ? icNone
                   : code_.size() == 3 && !elements      ? icPair
                                                         : icChain;
}

namespace {

// The values of one run of an expression's code: a few slots on the
// machine stack, more on the heap. A slot holds a 32-bit integer or a
// Boolean as a number until something needs it as a Variant; only slots
// marked as Variants hold constructed values.
class TValueStack {
public:
    using TTag = TNumber::TTag;
    static constexpr TTag tVariant = TNumber::tVariant;
    static constexpr TTag tInteger = TNumber::tInteger;
    static constexpr TTag tBoolean = TNumber::tBoolean;
    using Slot = TNumber;

    explicit TValueStack(int depth)
    {
        if (depth > kLocal) {
            heapSlots_ = std::make_unique<Slot[]>(static_cast<size_t>(depth));
            heapValues_.reset(static_cast<unsigned char*>(::operator new(sizeof(Variant) * static_cast<size_t>(depth))));
            slots_ = heapSlots_.get();
            values_ = reinterpret_cast<Variant*>(heapValues_.get());
        } else {
            slots_ = localSlots_;
            values_ = reinterpret_cast<Variant*>(localValues_);
        }
    }
    ~TValueStack()
    {
        while (top_ > 0)
            Drop();
    }
    TValueStack(const TValueStack&) = delete;
    TValueStack& operator=(const TValueStack&) = delete;

    void Push(Variant&& value)
    {
        new (&values_[top_]) Variant(std::move(value));
        slots_[top_++].Tag = tVariant;
    }
    void PushNumber(TTag tag, Int64 number) { slots_[top_++] = Slot{tag, number}; }
    Slot& TopSlot() { return slots_[top_ - 1]; }
    Slot& Below() { return slots_[top_ - 2]; }
    // The value below the top, whose slot holds a Variant.
    Variant& BelowValue() { return values_[top_ - 2]; }
    Variant& Top()
    {
        Materialize(top_ - 1);
        return values_[top_ - 1];
    }
    void Drop()
    {
        --top_;
        if (slots_[top_].Tag == tVariant)
            values_[top_].~Variant();
    }
    Variant Take()
    {
        Variant value(std::move(Top()));
        Drop();
        return value;
    }

private:
    void Materialize(int i)
    {
        Slot& slot = slots_[i];
        if (slot.Tag == tInteger)
            new (&values_[i]) Variant(static_cast<int>(slot.Number));
        else if (slot.Tag == tBoolean)
            new (&values_[i]) Variant(slot.Number != 0);
        slot.Tag = tVariant;
    }

    struct TFree {
        void operator()(unsigned char* p) const { ::operator delete(p); }
    };
    static constexpr int kLocal = 4;
    Slot localSlots_[kLocal];
    alignas(Variant) unsigned char localValues_[kLocal * sizeof(Variant)];
    std::unique_ptr<Slot[]> heapSlots_;
    std::unique_ptr<unsigned char, TFree> heapValues_;
    Slot* slots_;
    Variant* values_;
    int top_ = 0;
};

} // namespace

namespace {

// An operand's value onto the stack: a 32-bit integer (a routine's
// result, an array element) as a number, so that the operators after it
// take the integer road too.
[[gnu::always_inline]] inline void PushOperand(TValueStack& stack, Variant&& value)
{
    if (value.VarType() == varInteger && !value.IsObject())
        stack.PushNumber(TValueStack::tInteger, value.AsInteger());
    else
        stack.Push(std::move(value));
}

// text + text with the left text a value of the stack's own: the right
// text goes onto its end, so a chain of appends costs the appended texts
// only (what the operator would give, without a copy of the left side).
// False, with nothing done, for other operands.
bool AppendInPlace(TValueStack& stack, bool strCat)
{
    String* left = VarTextOf(stack.BelowValue());
    if (!left)
        return false;
    if (const String* right = stack.TopSlot().Tag == TValueStack::tVariant ? VarTextOf(stack.Top()) : nullptr) {
        kzCheckTextSize(left->size() + right->size());
        left->append(*right);
    } else if (strCat) {
        const String right = VarToStr(stack.Top());
        kzCheckTextSize(left->size() + right.size());
        left->append(right);
    } else {
        return false;
    }
    stack.Drop();
    return true;
}

// Runs expression code over the stack, leaving the result on top.
void RunCode(const TkzExpression::Step* code, int n, TValueStack& stack)
{
    using Step = TkzExpression::Step;
    for (int i = 0; i < n; ++i) {
        const Step& step = code[i];
        switch (step.Kind) {
        case Step::skValue: PushOperand(stack, step.Node->GetValue()); break;
        case Step::skInteger: stack.PushNumber(TValueStack::tInteger, step.Jump); break;
        case Step::skCall: PushOperand(stack, static_cast<TkzCallDesignator*>(step.Variable)->GetValue()); break;
        case Step::skVariable: {
            int value;
            if (step.Variable->PeekInteger(value))
                stack.PushNumber(TValueStack::tInteger, value);
            else
                PushOperand(stack, step.Node->GetValue());
            break;
        }
        case Step::skElement: {
            int value;
            if (static_cast<TkzArrayDesignator*>(step.Variable)->PeekElement(value))
                stack.PushNumber(TValueStack::tInteger, value);
            else
                PushOperand(stack, step.Variable->GetValue());
            break;
        }
        case Step::skNull: stack.Push(Variant::Null()); break;
        case Step::skUnary: stack.Top() = static_cast<TkzOperatorNode*>(step.Node)->ApplyUnary(stack.Top()); break;
        case Step::skIs: stack.Top() = static_cast<TkzOperatorNode*>(step.Node)->ApplyIs(stack.Top()); break;
        case Step::skInSet:
            stack.Top() = Variant(static_cast<TkzSetNode*>(step.Node->Right)->Set()->Contains(stack.Top()));
            break;
        case Step::skAnd:
        case Step::skOr: {
            // Short circuit unless the left side is the Boolean that lets the
            // right side decide.
            const bool goOn = step.Kind == Step::skAnd;
            TValueStack::Slot& top = stack.TopSlot();
            const bool decides = top.Tag == TValueStack::tBoolean
                                     ? (top.Number != 0) == goOn
                                     : top.Tag == TValueStack::tVariant && stack.Top().VarType() == varBoolean &&
                                           stack.Top().AsBoolean() == goOn;
            if (!decides)
                i = step.Jump - 1;
            break;
        }
        case Step::skBinary: {
            auto* op = static_cast<TkzOperatorNode*>(step.Node);
            TValueStack::Slot& l = stack.Below();
            const TValueStack::Slot& r = stack.TopSlot();
            TValueStack::Slot result{TValueStack::tVariant, 0};
            if (l.Tag == TValueStack::tInteger && r.Tag == TValueStack::tInteger &&
                IntegerOperation(step.Code, l.Number, r.Number, result)) {
                stack.Drop();
                stack.TopSlot() = result;
                break;
            }
            if (l.Tag == TValueStack::tInteger && r.Tag == TValueStack::tInteger &&
                result.Tag == TValueStack::tInteger) {
                // A sum past 32 bits widens to 64, as the Variant rules do.
                stack.Drop();
                stack.Drop();
                stack.Push(Variant(static_cast<long long>(result.Number)));
                break;
            }
            if (step.Code == opPlus && l.Tag == TValueStack::tVariant && AppendInPlace(stack, op->StrCat))
                break;
            const Variant right = stack.Take();
            stack.Top() = op->Apply(stack.Top(), right);
            break;
        }
        }
    }
}

} // namespace

TkzExpressionNode* TkzExpression::Prepare()
{
    if (code_.empty())
        Flatten();
    return code_.size() == 1 && (code_[0].Kind == Step::skValue || code_[0].Kind == Step::skCall) ? code_[0].Node
                                                                                                    : nullptr;
}

namespace {

// A plain operand's 32-bit integer, read without events.
bool PeekOperand(const TkzExpression::Step& step, int& value)
{
    if (step.Kind == TkzExpression::Step::skInteger) {
        value = step.Jump;
        return true;
    }
    return step.Variable->PeekInteger(value);
}

// The loop of RunIntegerCode for code longer than "a op b".
[[gnu::noinline]] bool RunIntegerChain(const TkzExpression::Step* step, const TkzExpression::Step* end,
                                       TNumber& result)
{
    using Step = TkzExpression::Step;
    TNumber stack[kIntegerDepth];
    int top = 0;
    for (; step != end; ++step) {
        switch (step->Kind) {
        case Step::skInteger: stack[top++] = TNumber{TNumber::tInteger, step->Jump}; break;
        case Step::skVariable: {
            int value;
            if (!step->Variable->PeekInteger(value))
                return false;
            stack[top++] = TNumber{TNumber::tInteger, value};
            break;
        }
        case Step::skElement: {
            int value;
            if (!static_cast<TkzArrayDesignator*>(step->Variable)->PeekElement(value))
                return false;
            stack[top++] = TNumber{TNumber::tInteger, value};
            break;
        }
        default: {
            // A Boolean operand (a comparison's result) takes the Variant road.
            TNumber& left = stack[top - 2];
            const TNumber& right = stack[top - 1];
            if (left.Tag != TNumber::tInteger || right.Tag != TNumber::tInteger ||
                !IntegerOperation(step->Code, left.Number, right.Number, left))
                return false;
            --top;
        }
        }
    }
    result = stack[0];
    return true;
}

} // namespace

[[gnu::always_inline]] inline bool TkzExpression::RunIntegerCode(Int64& number, bool& boolean)
{
    if (integerCode_ == icNone)
        return false;
    TNumber result{TNumber::tVariant, 0};
    if (integerCode_ == icPair) {
        // "a op b", the commonest shape, without the loop.
        int x, y;
        if (!PeekOperand(code_[0], x) || !PeekOperand(code_[1], y) || !IntegerOperation(code_[2].Code, x, y, result))
            return false;
    } else if (!RunIntegerChain(code_.data(), code_.data() + code_.size(), result)) {
        return false;
    }
    boolean = result.Tag == TNumber::tBoolean;
    number = result.Number;
    return true;
}

Variant TkzExpression::Run()
{
    if (TkzExpressionNode* single = Prepare())
        return single->GetValue();
    Int64 number;
    bool boolean;
    if (RunIntegerCode(number, boolean))
        return boolean ? Variant(number != 0) : Variant(static_cast<int>(number));
    TValueStack stack(stackDepth_);
    RunCode(code_.data(), static_cast<int>(code_.size()), stack);
    return stack.Take();
}

void TkzExpression::AssignTo(TkzVariable* target)
{
    if (TkzExpressionNode* single = Prepare()) {
        target->SetValue(single->GetValue());
        return;
    }
    Int64 number;
    bool boolean;
    if (RunIntegerCode(number, boolean)) {
        if (boolean)
            target->SetValue(Variant(number != 0));
        else
            target->SetInteger(static_cast<int>(number));
        return;
    }
    TValueStack stack(stackDepth_);
    RunCode(code_.data(), static_cast<int>(code_.size()), stack);
    if (stack.TopSlot().Tag == TValueStack::tInteger)
        target->SetInteger(static_cast<int>(stack.TopSlot().Number));
    else
        target->SetValue(stack.Top());
}

bool TkzExpression::AppendTo(TkzVariable* target)
{
    if (appendCode_ == acNo)
        return false;
    if (appendCode_ == acUnknown) {
        Prepare();
        bool fits = code_.size() >= 3 && code_[0].Kind == Step::skVariable && code_[0].Variable == target;
        for (size_t i = 1; fits && i < code_.size(); ++i) {
            const Step& step = code_[i];
            if (step.Kind == Step::skBinary)
                fits = step.Code == opPlus;
            else if (step.Kind == Step::skVariable)
                fits = step.Variable != target;
            else
                fits = step.Kind == Step::skValue && typeid(*step.Node) == typeid(TkzOperandNode) &&
                       step.Node->GetValue().VarType() == varString;
        }
        appendCode_ = fits ? acYes : acNo;
        if (!fits)
            return false;
    }
    String* text = target->TextToAppendTo();
    if (!text)
        return false;
    // Every operand is read before anything is appended: one that is no
    // text leaves the target as it was, for the general road.
    size_t length = text->size();
    for (size_t i = 1; i < code_.size(); ++i) {
        const Step& step = code_[i];
        if (step.Kind == Step::skBinary)
            continue;
        const String* part = step.Kind == Step::skVariable
                                 ? step.Variable->PeekText()
                                 : VarTextOf(static_cast<TkzOperandNode*>(step.Node)->StoredValue());
        if (!part)
            return false;
        length += part->size();
    }
    kzCheckTextSize(length);
    if (length > text->capacity())
        text->reserve(std::max(length, text->capacity() * 2));
    for (size_t i = 1; i < code_.size(); ++i) {
        const Step& step = code_[i];
        if (step.Kind != Step::skBinary)
            text->append(step.Kind == Step::skVariable
                             ? *step.Variable->PeekText()
                             : *VarTextOf(static_cast<TkzOperandNode*>(step.Node)->StoredValue()));
    }
    return true;
}

[[gnu::always_inline]] inline bool TkzExpression::RunInteger(int& value)
{
    if (code_.empty())
        Flatten();
    Int64 number;
    bool boolean;
    if (!RunIntegerCode(number, boolean) || boolean)
        return false;
    value = static_cast<int>(number);
    return true;
}

Variant* TkzArrayDesignator::Element()
{
    if (indexRoad_ == irUnknown) {
        indexRoad_ = irGeneral;
        auto* index = secondRef_->Count() == 1 ? dynamic_cast<TkzExpression*>(secondRef_->Args(0)) : nullptr;
        if (index && static_cast<TkzCustomHelper*>(firstRef_)->Count() >= 1) {
            TkzCustomVariable* single = index->SingleOperand();
            indexVariable_ = single && single->IsVariableOrParam() ? single : nullptr;
            indexRoad_ = indexVariable_ ? irVariable : irExpression;
        }
    }
    int i;
    switch (indexRoad_) {
    case irVariable:
        if (!indexVariable_->PeekInteger(i))
            return nullptr;
        break;
    case irExpression:
        if (!static_cast<TkzExpression*>(secondRef_->Args(0))->RunInteger(i))
            return nullptr;
        break;
    default: return nullptr;
    }
    return refItem_->StoredValue().FindElement(i);
}

bool TkzArrayDesignator::AssignInteger(TkzCustomVariable* source, bool expression)
{
    int value;
    if (expression ? !static_cast<TkzExpression*>(source)->RunInteger(value) : !source->PeekInteger(value))
        return false;
    return StoreElement(value);
}

bool TkzExpression::CounterComparison(const TkzCustomVariable* counter, TkzComparison& comparison, int& limit,
                                      TkzCustomVariable*& limitVariable)
{
    if (code_.empty())
        Flatten();
    if (code_.size() != 3 || code_[0].Kind != Step::skVariable || code_[0].Variable != counter ||
        code_[2].Kind != Step::skBinary)
        return false;
    switch (code_[2].Code) {
    case opLess: comparison = TkzComparison::Less; break;
    case opLessEq: comparison = TkzComparison::LessEq; break;
    case opGreat: comparison = TkzComparison::Greater; break;
    case opGreatEq: comparison = TkzComparison::GreaterEq; break;
    case opEq: comparison = TkzComparison::Equal; break;
    case opNonEq: comparison = TkzComparison::NotEqual; break;
    default: return false;
    }
    if (code_[1].Kind == Step::skInteger) {
        limit = code_[1].Jump;
        limitVariable = nullptr;
        return true;
    }
    if (code_[1].Kind != Step::skVariable)
        return false;
    limitVariable = code_[1].Variable;
    return true;
}

bool TkzExpression::RunCondition()
{
    if (TkzExpressionNode* single = Prepare())
        return single->GetValue().AsBoolean();
    Int64 number;
    bool boolean;
    if (RunIntegerCode(number, boolean) && boolean)
        return number != 0;
    TValueStack stack(stackDepth_);
    RunCode(code_.data(), static_cast<int>(code_.size()), stack);
    if (stack.TopSlot().Tag == TValueStack::tBoolean)
        return stack.TopSlot().Number != 0;
    return stack.Top().AsBoolean();
}

// --- the integer road ------------------------------------------------------------

namespace {
// A routine with more parameters takes the general road.
constexpr int kIntegerParams = 8;
} // namespace

// A routine's body as the integer road runs it: its statements in one
// list, an if statement's branches after it, over a frame whose slot 0 is
// the Result and slot i the parameter i - 1.
struct TkzProcVariable::TIntegerRoad {
    struct Node {
        enum TKind : unsigned char {
            kConstant,  // Value
            kSlot,      // the slot Value
            kSlotOp,    // the slot Value, the operator Code, the number Right
            kCall,      // Callee, given the Operands
            kOperation, // the operator Code over the two Operands
        } Kind;
        unsigned char Code = 0;
        int Value = 0;
        int Right = 0;
        TkzProcVariable* Callee = nullptr;
        std::vector<Node> Operands;
    };
    struct Statement {
        enum TKind : unsigned char {
            kList,   // a list's own checkpoint; its statements follow
            kIf,     // the comparison Value; when it fails, on at Target
            kAssign, // the number Value into Slot; a return leaves the routine
            kExit,   // leaves the routine
            kJump,   // no statement: on at Target (the end of an if's branches)
        } Kind;
        bool Returns = false;
        int Slot = 0;
        size_t Target = 0;
        // Its checkpoint is the statement's own.
        TkzStatement* Origin = nullptr;
        Node Value;
    };

    std::vector<Statement> Body;

    bool Build(TkzProcVariable* proc);
    // The statements as their lists run them: each checkpointed, a
    // terminated program running no more of them, an exit leaving the
    // routine. False when the road cannot go on.
    bool Run(TkzScript* program, int* frame, bool& resultSet) const;

private:
    // A call's or an operation's number.
    [[gnu::noinline]] static bool Number(const Node& node, const int* frame, int& value);
    // A node's number, the commonest ones without a call.
    [[gnu::always_inline]] static bool Operand(const Node& node, const int* frame, int& value)
    {
        TNumber result;
        switch (node.Kind) {
        case Node::kSlot: value = frame[node.Value]; return true;
        case Node::kConstant: value = node.Value; return true;
        case Node::kSlotOp:
            if (!IntegerOperation(node.Code, frame[node.Value], node.Right, result))
                return false;
            value = static_cast<int>(result.Number);
            return true;
        default: return Number(node, frame, value);
        }
    }
    bool BuildList(TkzStatement* list);
    bool BuildStatement(TkzStatement* s);
    // The expression's code as one node; comparison tells which kind of
    // operator stands at its top (only there may a comparison be).
    bool BuildNode(TkzExpression* e, bool comparison, Node& out);
    int SlotOf(const TkzCustomVariable* v) const;

    TkzProcVariable* proc_ = nullptr;
    bool readsResult_ = false;
};

void TkzProcVariable::TIntegerRoadFree::operator()(TIntegerRoad* road) const { delete road; }

namespace {

bool IntegerSlot(const TkzCustomVariable* v)
{
    return (v->VarType() == kvInteger || v->VarType() == kvVariant) && !v->HasValueEvent();
}

bool IsComparison(int code) { return code >= opGreat && code <= opEq; }

bool IsArithmetic(int code)
{
    return code == opPlus || code == opMinus || code == opMul || code == opDivInt || code == opMod;
}

} // namespace

int TkzProcVariable::TIntegerRoad::SlotOf(const TkzCustomVariable* v) const
{
    if (v == proc_->refItem_)
        return 0;
    for (int i = 0; i < proc_->Count(); ++i)
        if (v == proc_->Items(i))
            return i + 1;
    return -1;
}

bool TkzProcVariable::TIntegerRoad::Build(TkzProcVariable* proc)
{
    proc_ = proc;
    TkzCustomVariable* result = proc->refItem_;
    if (!proc->isFunction_ || !result || proc->Macro() || typeid(*result) != typeid(TkzVariable) ||
        !IntegerSlot(result) || proc->Count() > kIntegerParams)
        return false;
    for (int i = 0; i < proc->Count(); ++i)
        if (proc->Params(i)->VarParam() || !IntegerSlot(proc->Params(i)))
            return false;
    // Other variables would keep their values from call to call.
    if (proc->SavedLocals().size() != static_cast<size_t>(proc->Count()) + 1)
        return false;
    if (!BuildList(proc->local_->MainBlock()))
        return false;
    // A Variant Result starts Empty, which is no integer.
    return !readsResult_ || proc->resultInteger_;
}

bool TkzProcVariable::TIntegerRoad::BuildList(TkzStatement* list)
{
    for (int i = 0; i < list->Count(); ++i)
        if (!BuildStatement(list->Statements(i)))
            return false;
    return true;
}

bool TkzProcVariable::TIntegerRoad::BuildStatement(TkzStatement* s)
{
    if (!s || s->Program() != proc_->local_)
        return false;
    const size_t at = Body.size();
    Body.emplace_back();
    Body[at].Origin = s;
    if (typeid(*s) == typeid(TkzStatement)) {
        Body[at].Kind = Statement::kList;
        return BuildList(s);
    }
    if (typeid(*s) == typeid(TkzIfStmt)) {
        auto* i = static_cast<TkzIfStmt*>(s);
        Body[at].Kind = Statement::kIf;
        if (!i->Condition || !BuildNode(i->Condition, true, Body[at].Value) || !BuildList(i))
            return false;
        const size_t jump = Body.size();
        Body.emplace_back();
        Body[jump].Kind = Statement::kJump;
        Body[at].Target = Body.size();
        if (!BuildList(i->ElseList))
            return false;
        Body[jump].Target = Body.size();
        return true;
    }
    if (typeid(*s) == typeid(TkzAssignmentStmt)) {
        auto* a = static_cast<TkzAssignmentStmt*>(s);
        if (!a->PlainTarget() || !a->Expression)
            return false;
        Body[at].Kind = Statement::kAssign;
        Body[at].Slot = SlotOf(a->PlainTarget());
        Body[at].Returns = a->Returns();
        return Body[at].Slot >= 0 && BuildNode(a->Expression, false, Body[at].Value);
    }
    if (typeid(*s) == typeid(TkzExitStmt)) {
        Body[at].Kind = Statement::kExit;
        return true;
    }
    return false;
}

bool TkzProcVariable::TIntegerRoad::BuildNode(TkzExpression* e, bool comparison, Node& out)
{
    using Code = TkzExpression::Step;
    std::vector<Node> stack;
    for (const Code& step : e->Code()) {
        Node node{};
        switch (step.Kind) {
        case Code::skInteger:
            node.Kind = Node::kConstant;
            node.Value = step.Jump;
            break;
        case Code::skVariable:
            node.Kind = Node::kSlot;
            node.Value = SlotOf(step.Variable);
            if (node.Value < 0)
                return false;
            readsResult_ = readsResult_ || node.Value == 0;
            break;
        case Code::skCall: {
            auto* call = static_cast<TkzDesignator*>(step.Variable);
            auto* callee = static_cast<TkzProcVariable*>(call->RefItem());
            TkzDesignatorItem* element = call->Element(0);
            if (element->Count() != callee->Count())
                return false;
            if (callee->integerState_ == irUnknown)
                callee->BuildIntegerRoad();
            // A routine still being built is one this call is made from: if
            // it turns out not to fit, the call fails at run time.
            if (callee->integerState_ == irNone)
                return false;
            node.Kind = Node::kCall;
            node.Callee = callee;
            node.Operands.resize(static_cast<size_t>(element->Count()));
            for (int j = 0; j < element->Count(); ++j) {
                auto* argument = dynamic_cast<TkzExpression*>(element->Args(j));
                if (!argument || !BuildNode(argument, false, node.Operands[static_cast<size_t>(j)]))
                    return false;
            }
            break;
        }
        case Code::skBinary: {
            if (stack.size() < 2 || !(IsArithmetic(step.Code) || IsComparison(step.Code)))
                return false;
            Node& left = stack[stack.size() - 2];
            Node& right = stack.back();
            // Comparisons give Booleans, which no operator here takes.
            for (const Node* operand : {&left, &right})
                if ((operand->Kind == Node::kOperation || operand->Kind == Node::kSlotOp) &&
                    IsComparison(operand->Code))
                    return false;
            node.Code = step.Code;
            if (left.Kind == Node::kSlot && right.Kind == Node::kConstant) {
                node.Kind = Node::kSlotOp;
                node.Value = left.Value;
                node.Right = right.Value;
            } else {
                node.Kind = Node::kOperation;
                node.Operands.push_back(std::move(left));
                node.Operands.push_back(std::move(right));
            }
            stack.resize(stack.size() - 2);
            break;
        }
        default: return false;
        }
        stack.push_back(std::move(node));
    }
    if (stack.size() != 1)
        return false;
    out = std::move(stack[0]);
    const bool compares = (out.Kind == Node::kOperation || out.Kind == Node::kSlotOp) && IsComparison(out.Code);
    return comparison == compares;
}

bool TkzProcVariable::TIntegerRoad::Number(const Node& node, const int* frame, int& value)
{
    if (node.Kind == Node::kCall) {
        int args[kIntegerParams];
        const size_t n = node.Operands.size();
        for (size_t j = 0; j < n; ++j)
            if (!Operand(node.Operands[j], frame, args[j]))
                return false;
        return node.Callee->RunInteger(args, value);
    }
    int x, y;
    TNumber result;
    if (!Operand(node.Operands[0], frame, x) || !Operand(node.Operands[1], frame, y) ||
        !IntegerOperation(node.Code, x, y, result))
        return false;
    value = static_cast<int>(result.Number);
    return true;
}

bool TkzProcVariable::TIntegerRoad::Run(TkzScript* program, int* frame, bool& resultSet) const
{
    const Statement* const body = Body.data();
    const size_t n = Body.size();
    for (size_t i = 0; i < n;) {
        const Statement& s = body[i];
        if (s.Kind == Statement::kJump) {
            i = s.Target;
            continue;
        }
        if (program->TerminateRequested)
            return true;
        s.Origin->Checkpoint();
        if (s.Kind == Statement::kList) {
            ++i;
            continue;
        }
        if (s.Kind == Statement::kExit)
            return true;
        if (program->TerminateRequested)
            return true;
        if (s.Kind == Statement::kIf) {
            // A comparison of numbers: its Boolean as a number.
            int holds;
            if (!Operand(s.Value, frame, holds))
                return false;
            i = holds ? i + 1 : s.Target;
        } else {
            if (!Operand(s.Value, frame, frame[s.Slot]))
                return false;
            resultSet = resultSet || s.Slot == 0;
            if (s.Returns)
                return true;
            ++i;
        }
        if (program->ExitRequested)
            return true;
    }
    return true;
}

bool TkzProcVariable::BuildIntegerRoad()
{
    integerState_ = irBuilding;
    std::unique_ptr<TIntegerRoad, TIntegerRoadFree> road(new TIntegerRoad);
    const bool fits = road->Build(this);
    if (fits)
        integerRoad_ = std::move(road);
    integerState_ = fits ? irReady : irNone;
    return fits;
}

bool TkzProcVariable::RunInteger(const int* args, int& result)
{
    if (integerState_ != irReady && !(integerState_ == irUnknown && BuildIntegerRoad()))
        return false;
    // The general road raises at the floor, where this one only stops.
    if (StackRoomLow()) {
        integerState_ = irNone;
        return false;
    }
    int frame[kIntegerParams + 1];
    frame[0] = 0;
    const int n = Count();
    for (int i = 0; i < n; ++i)
        frame[i + 1] = args[i];
    // What the general road's call does around the body, the same way.
    bool resultSet = resultInteger_;
    bool finished;
    RunAsCall([&] { finished = integerRoad_->Run(local_, frame, resultSet); });
    if (!finished || !resultSet) {
        integerState_ = irNone;
        return false;
    }
    result = frame[0];
    return true;
}
