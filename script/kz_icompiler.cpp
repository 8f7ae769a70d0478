/*
 * Turns the parser's intermediate XML tree into the symbols, statements and expressions of a
 * TkzScript. CompileProgram first declares the routines of a program element, then
 * DispatchChildren hands its children to Dispatch, which picks a compile step by element name; the
 * steps append to the statement list they are given and build their operands through
 * BuildExpression and BuildDesignator, which call each other. The steps share the current error
 * position, the unit name, the stack of open with statements and the loop and switch depths. A
 * failure is thrown by Fail and becomes the script's error in CompileIntermediate. A path whose
 * type is not known yet is kept as a tree and built again by BuildLateDesignator.
 */
#include "script/kz_icompiler.h"

#include <memory>
#include <string_view>
#include <unordered_map>
#include <new>
#include <stdexcept>
#include <typeinfo>
#include "classlib/core/Conversions.h"
#include "classlib/core/Exceptions.h"
#include "classlib/core/Scoped.h"
#include "classlib/core/Strings.h"
#include "script/kz_iconst.h"
#include "script/kz_iilparser.h"
#include "script/kz_iole.h"
#include "script/kz_istatement.h"
#include "script/kz_itools.h"
#include "script/kz_ixml.h"

// The compiler object lives for this one call, so its depths, type lists and running array total
// belong to a single compile and the units and routines inside it.
void TkzILParser::CompileIntermediate()
{
    TkzILCompiler compiler(script_, this);
    compiler.CompileIntermediate(intermediate_->Root());
}

namespace {

// An element's name compared with lower-case names by ASCII case, without a
// lowered copy made: the compile asks it of every element.
class TElementName {
public:
    // Adding 32 takes 'A' (65) to 'a' (97). Characters outside A to Z come back unchanged, so
    // letters beyond ASCII match only when they are identical.
    static char Fold(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; }
    explicit TElementName(const TkzXMLItem* item) : name_(item->Name()) {}
    // Just the element's side is folded: the name passed in must already be lower-case, since a
    // literal such as "Var" would match no element at all.
    bool operator==(std::string_view lower) const
    {
        if (name_.size() != lower.size())
            return false;
        for (size_t i = 0; i < lower.size(); ++i)
            if (Fold(name_[i]) != lower[i])
                return false;
        return true;
    }

private:
    // Bound as a reference to what Name() returns, not copied, so use this object while the
    // element is alive and before it is renamed.
    const String& name_;
};

TElementName Lower(const TkzXMLItem* item) { return TElementName(item); }

String TextOf(const TkzXMLItem* item) { return item->TextProp(); }

String Quoted(const String& name) { return "'" + name + "'"; }

// The most memory one array declaration may take: a quarter of a gigabyte,
// some 6.7 million elements.
constexpr Int64 kMaxArrayBytes = kzMaxValueBytes;

// The attribute that marks a delete's path kept for late binding; no
// element of the intermediate program has one of this name.
const char* const KeptDeleteMark = "kzdelete";

} // namespace

// The parser may be null. Undeclared names are then created on first use, type names are mapped by
// the program's own list alone, and SourceText gives empty texts.
TkzILCompiler::TkzILCompiler(TkzScript* script, TkzILParser* parser)
    : script_(script), parser_(parser), declarationsRequired_(parser ? parser->DeclarationsRequired() : false)
{
    if (parser) {
        const String language = parser->LanguageName();
        // In these languages a break inside a switch branch ends the branch.
        switchTakesBreak_ = AnsiSameText(language, "R++Urodav") || AnsiSameText(language, "JScript");
    }
}

void TkzILCompiler::Fail(const String& message) const { throw Exception(message); }

void TkzILCompiler::SetPos(TkzXMLItem* item)
{
    // Every element compiled comes here: a packed position is kept as it
    // is, its text made only when something reads it.
    errorPacked_ = item->PackedPos();
    // Zero means the element has no packed position. When it is not zero, errorPos_ still holds an
    // older text, so readers must test errorPacked_ first, as ErrorPos and ItemAtPos do.
    if (!errorPacked_)
        errorPos_ = item->Prop("pos");
}

String TkzILCompiler::ErrorPos() const { return errorPacked_ ? kzPositionText(errorPacked_) : errorPos_; }

void TkzILCompiler::SetErrorPos(const String& pos)
{
    // The packed form wins in ErrorPos, so it has to be cleared here or the new text would be
    // ignored.
    errorPacked_ = 0;
    errorPos_ = pos;
}

// Stamps the new item with the current error position. Call SetPos for the node first, or later
// argument errors about this item will point at some earlier element.
TkzDesignatorItem* TkzILCompiler::ItemAtPos(TkzCustomVariable* ref) const
{
    return errorPacked_ ? new TkzDesignatorItem(ref, errorPacked_) : new TkzDesignatorItem(ref, errorPos_);
}

// The root may be the program element itself or hold one as a child; with neither, the root is
// compiled as if it were the program. An Exception does not leave this method but is turned into
// the script's error text, location and unit.
void TkzILCompiler::CompileIntermediate(TkzXMLItem* root)
{
    withList_.clear();
    script_->SetErrorUnitName(String());
    unitName_.clear();
    try {
        TkzXMLItem* program = root;
        if (!AnsiSameText(program->Name(), "program")) {
            const int i = root->Find("program");
            if (i >= 0)
                program = root->Items(i);
        }
        CompileProgram(program, script_);
        script_->SetErrorLocation(String());
    } catch (const Exception& e) {
        // What was built up to here stays in the script only until the
        // script's Compile returns: it takes it back (TkzScript::Compile).
        // Left there, the half-built program would run statements whose
        // later declarations never came, and compiling the mended text
        // into the same script would meet its own names as redeclared.
        script_->SetErrorText(e.Message.empty() ? SSyntaxError : e.Message);
        script_->SetErrorLocation(ErrorPos());
        // CompileUses puts unitName_ back only when it ends normally, so after a throw the field
        // still names the unit in which the compile failed.
        script_->SetErrorUnitName(unitName_);
    }
}

// Builds a kept path again, now with a probe set, so that ProbeValue may run the calls on the path
// to learn their types. The scope guard clears probe_ on a throw as well; errors go on to the
// caller, since the handler in CompileIntermediate is not around this call.
TkzDesignator* TkzILCompiler::BuildLateDesignator(TkzXMLItem* dsgn, TkzLateProbe& probe)
{
    probe_ = &probe;
    TScopeExit done([this] { probe_ = nullptr; });
    return BuildDesignator(dsgn, script_, dsgn->Prop(KeptDeleteMark) == "1" ? bkDelete : bkPlain);
}

// --- programs and declarations ---------------------------------------------------

void TkzILCompiler::CompileProgram(TkzXMLItem* element, TkzScript* s)
{
    // TypeOfName reads the type list of programRoot_ first. Units and routine bodies come through
    // here recursively, so the outer root is put back afterwards.
    TkzXMLItem* savedRoot = programRoot_;
    programRoot_ = element;
    // Routines are declared before any statement is compiled, so a call may stand above the
    // routine's text and two routines may call each other.
    Declare(element, s);
    DispatchChildren(element, s, s->MainBlock());
    programRoot_ = savedRoot;
}

// Enters compound statements but no other kind. A routine inside an if or a loop thus gets no
// symbol here, and CompileRoutineBody relies on that to refuse it.
void TkzILCompiler::Declare(TkzXMLItem* element, TkzScript* s)
{
    for (int i = 0; i < element->Count(); ++i) {
        TkzXMLItem* child = element->Items(i);
        const TElementName name = Lower(child);
        if (name == "compoundstmt")
            Declare(child, s);
        else if (name == "procedure")
            DeclareProcedure(child, s, false);
        else if (name == "function")
            DeclareProcedure(child, s, true);
    }
}

// Makes the symbol and the parameters but leaves the body to CompileRoutineBody. A procedure has
// its name as first child; a function has "type" and "name" children, taken in whatever order they
// come, and without a type its result is a Variant.
void TkzILCompiler::DeclareProcedure(TkzXMLItem* element, TkzScript* s, bool isFunction)
{
    String name, resultTypeName;
    TkzVarType resultType = kvVariant;
    if (!isFunction) {
        if (element->Count() == 0)
            Fail(SSyntaxError);
        SetPos(element->Items(0));
        name = TextOf(element->Items(0));
        CheckRedeclared(s, name);
        resultType = kvInteger;
    } else {
        for (int i = 0; i < element->Count(); ++i) {
            TkzXMLItem* child = element->Items(i);
            SetPos(child);
            const TElementName n = Lower(child);
            if (n == "type") {
                resultTypeName = TextOf(child);
                resultType = TypeOfName(resultTypeName);
            } else if (n == "name") {
                name = TextOf(child);
                CheckRedeclared(s, name);
            }
        }
    }
    // A function element with result type "void" is made a procedure here, while one with no type
    // at all stays a function.
    const bool reallyFunction = isFunction && !AnsiSameText(resultTypeName, "void");
    auto* routine = new TkzProcVariable(name, reallyFunction, s, resultTypeName, resultType);
    // CompileRoutineBody later compares this position with the element's own to recognise the
    // routine, so it must stay the element's "pos" and not that of the name.
    routine->SetSourcePos(element->Prop("pos"));
    routine->SetSourceUnit(unitName_);
    s->AddSymbol(name, routine);
    for (int i = 0; i < element->Count(); ++i)
        if (Lower(element->Items(i)) == "parameters")
            CompileParameters(element->Items(i), routine);
}

// By-reference marks come in two forms: "varparams" covers the whole next var group, "varparam"
// just the next name inside a group. With the children varparams, var(a, b), var(c), the
// parameters a and b go by reference and c by value.
void TkzILCompiler::CompileParameters(TkzXMLItem* element, TkzProcVariable* routine)
{
    bool varGroup = false;
    for (int i = 0; i < element->Count(); ++i) {
        TkzXMLItem* group = element->Items(i);
        const TElementName n = Lower(group);
        if (n == "varparams") {
            varGroup = true;
            continue;
        }
        if (n != "var")
            continue;
        bool byRef = false;
        const TVarShape shape = ShapeOf(group);
        for (int j = 0; j < group->Count(); ++j) {
            TkzXMLItem* child = group->Items(j);
            SetPos(child);
            const TElementName cn = Lower(child);
            if (cn == "varparam") {
                byRef = true;
            } else if (cn == "ident") {
                const String name = TextOf(child);
                CheckRedeclared(routine->LocalProgram(), name);
                // The cast holds because CreateVariable makes a TkzParamItem when its isParam
                // argument is true. With no list passed, an initialiser is evaluated at once
                // instead of becoming an assignment statement.
                auto* param = static_cast<TkzParamItem*>(
                    CreateVariable(group, shape, j, routine->LocalProgram(), true, varGroup || byRef, nullptr, name));
                // CreateVariable left either the initialiser's value or the type's starting value
                // in the parameter. It is copied as the default now, before calls store arguments
                // there.
                param->SetDefaultValue(param->StoredValue());
                routine->AddParam(param);
                byRef = false;
            }
        }
        varGroup = false;
    }
}

// Notes where a group's options stand, the first "type" but the last "array" and "init". Callers
// do this once per group and pass the result for each name, so a long group is not searched again
// for its type.
TkzILCompiler::TVarShape TkzILCompiler::ShapeOf(TkzXMLItem* element)
{
    TVarShape shape;
    for (int i = 0; i < element->Count(); ++i) {
        const TElementName name = Lower(element->Items(i));
        if (name == "type" && shape.Type < 0)
            shape.Type = i;
        else if (name == "array")
            shape.LastArray = i;
        else if (name == "init")
            shape.LastInit = i;
    }
    return shape;
}

// Builds one variable or parameter of a group; at is the index of its ident child. The caller
// receives the object and must register it, which CompileVar does afterwards: while the bounds and
// the initialiser are compiled, the new name is not yet a symbol.
TkzCustomVariable* TkzILCompiler::CreateVariable(TkzXMLItem* element, const TVarShape& shape, int at, TkzScript* s,
                                                 bool isParam, bool byRef, TkzStatement* list, const String& name)
{
    // Taken before SetPos moves on to the type, so that the variable's source position is that of
    // its name, which the callers have just set.
    const String startPos = ErrorPos();
    String typeName = "Variant";
    bool typeFirst = true;
    const int t = shape.Type;
    if (t >= 0) {
        typeName = TextOf(element->Items(t));
        SetPos(element->Items(t));
        // Without any type the flag stays true, and each name then takes just the options that
        // directly follow it.
        typeFirst = t == 0;
    }
    const TkzVarType type = TypeOfName(typeName);
    Variant initial;
    // These starting values steer path building as well. BuildDesignatorRaw reads Null in a
    // Variant as not known yet and binds the path late, and reads 0 in a class variable as no
    // object.
    switch (type) {
    case kvBoolean: initial = Variant(false); break;
    case kvChar:
    case kvString: initial = Variant(String()); break;
    case kvInteger:
    case kvFloat:
    case kvClass: initial = Variant(0); break;
    default: initial = Variant::Null();
    }
    // The options after the name: up to the next name where the type comes
    // first (each name has its own), else to the end (they apply to every
    // name of the group).
    TkzXMLItem* init = nullptr;
    TkzXMLItem* array = nullptr;
    // With children type, a, array, b, the search for a meets the array and the one for b does
    // not, so b is no array. With a, b, type, init, the init stands after both names and applies
    // to both.
    if (typeFirst) {
        for (int i = at + 1; i < element->Count(); ++i) {
            TkzXMLItem* child = element->Items(i);
            const TElementName cn = Lower(child);
            if (cn == "ident")
                break;
            if (cn == "array")
                array = child;
            else if (cn == "init")
                init = child;
        }
    } else {
        if (shape.LastArray > at)
            array = element->Items(shape.LastArray);
        if (shape.LastInit > at)
            init = element->Items(shape.LastInit);
    }
    std::unique_ptr<TkzCustomVariable> v;
    if (isParam)
        v = std::make_unique<TkzParamItem>(name, byRef, init != nullptr, typeName, type);
    else if (type == kvChar || type == kvString)
        v = std::make_unique<TkzStringVariable>(name, typeName, type);
    else
        v = std::make_unique<TkzVariable>(name, typeName, type);
    v->SetValue(initial);
    if (array) {
        std::vector<int> bounds;
        // Bounds are evaluated here, while compiling, so a variable used in one counts with the
        // value it holds now and not the one it will have when the script runs.
        for (int i = 0; i < array->Count(); ++i) {
            TkzXMLItem* dim = array->Items(i);
            if (Lower(dim) != "dim")
                continue;
            std::vector<int> values;
            for (int j = 0; j < dim->Count() && values.size() < 2; ++j)
                if (Lower(dim->Items(j)) == "expr") {
                    std::unique_ptr<TkzExpression> e(BuildExpression(dim->Items(j), s));
                    values.push_back(e->GetValue().AsInteger());
                }
            // Two expressions are the low and high bound; a single one is a length. So 3 and 7
            // give five elements, 3 to 7, and 10 alone gives 0 to 9.
            if (values.size() == 2) {
                bounds.push_back(values[0]);
                bounds.push_back(values[1]);
            } else if (values.size() == 1) {
                bounds.push_back(0);
                bounds.push_back(values[0] - 1);
            }
        }
        // An array without usable dimensions still gets one element, with index 0.
        if (bounds.empty())
            bounds = {0, 0};
        // The array helper reaches elements of one to three dimensions: a
        // fourth would read Null and drop every value written to it.
        if (bounds.size() > 6)
            Fail(SArrayDimensions);
        v->SetVarType(kvArray);
        // A declaration takes its memory while it compiles: one that asks
        // for more than kMaxArrayBytes is refused before anything is
        // touched, as the allocator would refuse it.
        Int64 elements = 1;
        // Lengths are worked out in 64 bits, as the full int range has 4294967296 elements. The
        // division tests for overflow before multiplying: 1 > 0x7FFFFFFF / 4294967296, which is 0,
        // so the count becomes 2147483648 and stays above the limit for further positive lengths.
        // An empty dimension makes the count 0.
        for (size_t i = 0; i + 1 < bounds.size(); i += 2) {
            const Int64 length = static_cast<Int64>(bounds[i + 1]) - bounds[i] + 1;
            if (length <= 0)
                elements = 0;
            else if (elements > 0x7FFFFFFF / length)
                elements = Int64(0x7FFFFFFF) + 1; // past the library's own limit: its error
            else
                elements *= length;
        }
        if (elements <= 0x7FFFFFFF && elements * static_cast<Int64>(sizeof(Variant)) > kMaxArrayBytes)
            throw EOutOfMemory(SysConst::SOutOfMemory);
        // Many declarations each under the bound must not pass the
        // program's together.
        if (elements <= 0x7FFFFFFF) {
            // The total runs over units and routine bodies too, because the same compiler object
            // compiles them, and it is raised before the array is made.
            const Int64 bytes = elements * static_cast<Int64>(sizeof(Variant));
            if (declaredArrayBytes_ + bytes > kzMaxProgramArrayBytes)
                throw EOutOfMemory(SysConst::SOutOfMemory);
            declaredArrayBytes_ += bytes;
        }
        // Both library exceptions become the same EOutOfMemory that the two size checks above
        // throw, so a script sees one kind of error however the memory ran out.
        try {
            v->StoredValue() = VarArrayCreate(bounds, varVariant);
        } catch (const std::bad_alloc&) {
            throw EOutOfMemory(SysConst::SOutOfMemory);
        } catch (const std::length_error&) {
            throw EOutOfMemory(SysConst::SOutOfMemory);
        }
        // The variable itself is now typed kvArray, so the element type lives on in this helper.
        // BuildDesignatorRaw finds it through RefItem and uses it for the variable's elements.
        auto* helper = new TkzArrayHelper(String(), typeName, type, static_cast<int>(bounds.size() / 2));
        s->AddSymbol(String(), helper);
        v->SetRefItem(helper);
    }
    v->SetSourcePos(startPos);
    v->SetSourceUnit(unitName_);
    v->SetOnGetValue(script_->OnGetVarValue);
    if (init && isParam) {
        // A parameter's default is computed once, at compile time. It is checked against a
        // temporary of the declared type, because v may have become kvArray above.
        TkzVariable temp(String(), typeName, type);
        const int e = init->Find("expr");
        if (e >= 0) {
            std::unique_ptr<TkzExpression> expr(BuildExpression(init->Items(e), s));
            v->StoredValue() = expr->GetValue();
            CheckAssignable(&temp, expr.get());
        }
    }
    if (init && list) {
        const int e = init->Find("expr");
        if (e >= 0) {
            // For a variable the initialiser becomes an ordinary assignment in the statement list,
            // so it is evaluated when the run reaches the declaration and again each time it is
            // passed.
            std::unique_ptr<TkzExpression> expr(BuildExpression(init->Items(e), s));
            CheckAssignable(v.get(), expr.get());
            auto* d = new TkzVariableDesignator(s);
            // The item is made straight from v, since a lookup by name could not find it before
            // CompileVar has added the symbol.
            d->Add(new TkzDesignatorItem(v.get(), element->Prop("pos")));
            d->Prepare();
            auto* stmt = new TkzAssignmentStmt(s, element->Prop("pos"), unitName_);
            list->Add(stmt);
            stmt->Designator = d;
            stmt->Expression = expr.release();
            stmt->Optimize();
        }
    }
    return v.release();
}

// Where one initialiser applies to several names, its expression is built anew for each, so at run
// time it is evaluated once per name and not shared.
void TkzILCompiler::CompileVar(TkzXMLItem* element, TkzScript* s, TkzStatement* list)
{
    const TVarShape shape = ShapeOf(element);
    for (int i = 0; i < element->Count(); ++i) {
        TkzXMLItem* child = element->Items(i);
        SetPos(child);
        if (Lower(child) != "ident")
            continue;
        const String name = TextOf(child);
        CheckRedeclared(s, name);
        TkzCustomVariable* v = CreateVariable(element, shape, i, s, false, false, list, name);
        s->AddSymbol(name, v);
    }
}

// The value is computed here and stored, so variables in the expression count with their
// compile-time values. The constant takes its type from the expression, and the read-only mark
// makes CompileAssignment refuse it as a target.
void TkzILCompiler::CompileConst(TkzXMLItem* element, TkzScript* s)
{
    if (element->Count() < 2)
        Fail(SSyntaxError);
    SetPos(element->Items(0));
    const String name = TextOf(element->Items(0));
    CheckRedeclared(s, name);
    std::unique_ptr<TkzExpression> e(BuildExpression(element->Items(1), s));
    auto* c = new TkzVariable(name, e->DeclaredTypeName(), e->VarType());
    c->StoredValue() = e->GetValue();
    c->SetReadOnly(true);
    c->SetSourcePos(element->Prop("pos"));
    c->SetSourceUnit(unitName_);
    s->AddSymbol(name, c);
}

// Compiles a unit into the same script s, either from intermediate text supplied by the host or
// from the element's children. An empty text from the host means it has none, and the children are
// used.
void TkzILCompiler::CompileUses(TkzXMLItem* element, TkzScript* s)
{
    // A chain of units nests here once per unit.
    if (kzStackRoomLow())
        Fail(SNestingTooDeep);
    // Both the unit name and its scanner must be swapped together: SourceText uses the name to
    // choose the scanner, and positions of one source mean nothing in another.
    const String saved = unitName_;
    TkzParser* const savedScanner = unitScanner_;
    unitName_ = element->Prop("unit");
    String text;
    if (script_->OnGetILUnit)
        script_->OnGetILUnit(script_, unitName_, text);
    // An intermediate text from the host has positions of a source not seen here.
    unitScanner_ = text.empty() && parser_ ? parser_->UnitScanner(unitName_) : nullptr;
    if (!text.empty()) {
        TkzXMLDocument doc;
        doc.LoadFromText(text);
        CompileProgram(doc.Root(), s);
    } else {
        for (int i = 0; i < element->Count(); ++i)
            CompileProgram(element->Items(i), s);
    }
    unitName_ = saved;
    unitScanner_ = savedScanner;
}

// Compiles the statements of a routine that Declare has already registered, into that routine's
// local program. The name is found the same way as in DeclareProcedure: first child of a
// procedure, "name" child of a function.
void TkzILCompiler::CompileRoutineBody(TkzXMLItem* element, TkzScript* s)
{
    const bool isProcedure = Lower(element) == "procedure";
    String name;
    TkzXMLItem* nameItem = nullptr;
    if (isProcedure && element->Count() > 0) {
        nameItem = element->Items(0);
    } else {
        const int n = element->Find("name");
        if (n >= 0)
            nameItem = element->Items(n);
    }
    if (nameItem) {
        SetPos(nameItem);
        name = TextOf(nameItem);
    } else {
        SetPos(element);
    }
    // Only routines declared at the level of a program or a routine have
    // been declared; one written inside a statement is refused.
    auto* routine = dynamic_cast<TkzProcVariable*>(s->FindLocal(name));
    // Comparing positions as well as names stops a routine written inside a statement from filling
    // in the body of a declared routine of the same name.
    if (!routine || routine->SourcePos() != element->Prop("pos"))
        Fail(SRoutineInStatement + Quoted(name));
    // A body starts outside any loop, switch or with. Otherwise a break in it would be accepted
    // because of a loop around the declaration, and its names would be searched in with objects
    // that belong to other code.
    const int savedLoops = loopDepth_, savedSwitches = switchDepth_;
    auto savedWith = withList_;
    loopDepth_ = switchDepth_ = 0;
    withList_.clear();
    // The header children "name", "type" and "parameters" have no rule in Dispatch, so they are
    // passed over. Nested routines are declared in the local program by the same call.
    CompileProgram(element, routine->LocalProgram());
    loopDepth_ = savedLoops;
    switchDepth_ = savedSwitches;
    withList_ = savedWith;
}

// --- statements ------------------------------------------------------------------

void TkzILCompiler::DispatchChildren(TkzXMLItem* element, TkzScript* s, TkzStatement* list, int from, int to)
{
    // A negative end stands for all the children. Compiled children are taken out of the element,
    // so callers must not rely on indexes or Count() afterwards.
    if (to < 0)
        to = element->Count();
    // A compiled statement's intermediate subtree is not read again: it is
    // freed at once and its emptied element soon after, so that the next
    // statements' compiled objects reuse that memory instead of touching
    // fresh pages. Emptied elements leave the list in batches: one by one,
    // a long list's tail would move each time. Elements that are no
    // statement (the program's type table) stay.
    constexpr int kBatch = 256;
    bool compiled[kBatch];
    int batch = 0;
    for (int i = from; i < to; ++i) {
        // A long compile hears Cancel as a run does; the compile then fails
        // with the cancel's message and takes back what it added.
        if (script_->PollDue())
            script_->Poll();
        TkzXMLItem* statement = element->Items(i);
        const bool done = Dispatch(statement, s, list);
        if (done) {
            // The emptied element keeps its place until its batch is removed, because the flags in
            // compiled match the children by position.
            statement->Clear();
            statement->SetText({});
        }
        compiled[batch++] = done;
        if (batch == kBatch || i == to - 1) {
            const int removed = element->DeleteItems(i + 1 - batch, std::span<const bool>(compiled, batch));
            // Both indexes step back by what was removed. With 300 compiled children, the first
            // batch ends at i = 255 and removes 256, so i becomes -1 and to becomes 44, and the
            // loop goes on at the child that is now first.
            i -= removed;
            to -= removed;
            batch = 0;
        }
    }
}

// Accepts integer, float and Variant variables but not string ones. Where declarations are not
// required, an unknown name becomes a script-level Variant in Lookup and so passes this test.
TkzCustomVariable* TkzILCompiler::CompileLoopVariable(TkzXMLItem* ident, TkzScript* s)
{
    SetPos(ident);
    TkzCustomVariable* v = Lookup(s, TextOf(ident));
    if (!dynamic_cast<TkzVariable*>(v) || dynamic_cast<TkzStringVariable*>(v) ||
        (v->VarType() != kvInteger && v->VarType() != kvFloat && v->VarType() != kvVariant))
        Fail(SForError);
    return v;
}

namespace {

// The statements of the intermediate program by element name: the
// compiling step and whether the statement's line is listed in CodeLines.
struct TStatementRule {
    void (TkzILCompiler::*Compile)(TkzXMLItem*, TkzScript*, TkzStatement*);
    bool ListsLine;
};

} // namespace

// Compiles one element through the table and tells whether it was a statement. An unknown name is
// no error: the answer false makes DispatchChildren leave the element where it is.
bool TkzILCompiler::Dispatch(TkzXMLItem* element, TkzScript* s, TkzStatement* list)
{
    // Built on the first call and shared from then on. The keys are views of string literals,
    // which last as long as the program, so no key text is copied.
    static const std::unordered_map<std::string_view, TStatementRule> rules{
        {"assignstmt", {&TkzILCompiler::CompileAssignStmt, true}},
        {"callstmt", {&TkzILCompiler::CompileCallStmt, true}},
        {"ifstmt", {&TkzILCompiler::CompileIf, true}},
        {"casestmt", {&TkzILCompiler::CompileCase, true}},
        {"forstmt", {&TkzILCompiler::CompileFor, true}},
        {"vbforstmt", {&TkzILCompiler::CompileVbFor, true}},
        {"cppforstmt", {&TkzILCompiler::CompileCppFor, true}},
        {"whilestmt", {&TkzILCompiler::CompileWhile, true}},
        {"repeatstmt", {&TkzILCompiler::CompileRepeat, true}},
        {"trystmt", {&TkzILCompiler::CompileTry, true}},
        {"break", {&TkzILCompiler::CompileJump, true}},
        {"continue", {&TkzILCompiler::CompileJump, true}},
        {"exit", {&TkzILCompiler::CompileExit, true}},
        {"return", {&TkzILCompiler::CompileReturn, true}},
        {"with", {&TkzILCompiler::CompileWith, true}},
        {"delete", {&TkzILCompiler::CompileDelete, true}},
        // A compound statement makes no statement of its own (its children
        // join the list around it), so no line event ever runs at its line:
        // listed, its line would offer a stop that is never reached.
        {"compoundstmt", {&TkzILCompiler::CompileCompound, false}},
        {"uses", {&TkzILCompiler::CompileUsesStmt, false}},
        {"var", {&TkzILCompiler::CompileVar, false}},
        {"const", {&TkzILCompiler::CompileConstStmt, false}},
        {"procedure", {&TkzILCompiler::CompileRoutineStmt, false}},
        {"function", {&TkzILCompiler::CompileRoutineStmt, false}},
    };
    // The name lowered into a buffer of its own: no statement's name is
    // longer, and no text is made per element.
    const String& name = element->Name();
    // The longest key, "compoundstmt", has 12 characters. A name of more than 16 can match nothing
    // and is turned away before it could overrun the buffer.
    char lowered[16];
    if (name.size() > sizeof lowered)
        return false;
    for (size_t i = 0; i < name.size(); ++i)
        lowered[i] = TElementName::Fold(name[i]);
    const auto rule = rules.find(std::string_view(lowered, name.size()));
    if (rule == rules.end())
        return false;
    (this->*rule->second.Compile)(element, s, list);
    // The line is listed after the step has succeeded. The element's position can still be read
    // here, as DispatchChildren empties the element only after this returns.
    if (rule->second.ListsLine) {
        if (const std::uint32_t pos = element->PackedPos())
            script_->AddCodeLineNumber(unitName_, kzPackedLine(pos));
        else
            script_->AddCodeLine(unitName_, element->Prop("pos"));
    }
    return true;
}

// Calls body once with the loop depth raised. For a loop inside a switch inside a loop, depths of
// 1 and 1 become 2 and 0 for the body and are put back afterwards. Callers build conditions and
// step parts outside of it, so just the loop's body counts as being in the loop.
template <class F>
void TkzILCompiler::InLoop(F&& body)
{
    // Inside a loop, break ends the loop, not a switch around it.
    ++loopDepth_;
    const int savedSwitches = switchDepth_;
    switchDepth_ = 0;
    body();
    switchDepth_ = savedSwitches;
    --loopDepth_;
}

// The children are target and value, or target, "modificator" and value. The value is therefore
// child 1 or child 2, and a modifier with nothing after it is a syntax error.
void TkzILCompiler::CompileAssignStmt(TkzXMLItem* element, TkzScript* s, TkzStatement* list)
{
    const int n = element->Count();
    if (n < 2)
        Fail(SSyntaxError);
    TkzXMLItem* modifier = Lower(element->Items(1)) == "modificator" ? element->Items(1) : nullptr;
    if (modifier && n < 3)
        Fail(SSyntaxError);
    CompileAssignment(element, s, list, element->Items(0), modifier, element->Items(modifier ? 2 : 1));
}

// A second child is kept as the statement's modifier, and the designator must then be writable. A
// plain call may name something read-only.
void TkzILCompiler::CompileCallStmt(TkzXMLItem* element, TkzScript* s, TkzStatement* list)
{
    const String pos = element->Prop("pos");
    auto* stmt = new TkzCallStmt(s, pos, unitName_);
    list->Add(stmt);
    stmt->Designator = BuildDesignator(element->Items(0), s, bkPlain);
    if (element->Count() > 1) {
        stmt->Modifier = TextOf(element->Items(1));
        if (stmt->Designator->ReadOnly())
            Fail(SLeftCantAssigned);
    }
}

void TkzILCompiler::CompileIf(TkzXMLItem* element, TkzScript* s, TkzStatement* list)
{
    const String pos = element->Prop("pos");
    auto* stmt = new TkzIfStmt(s, pos, unitName_);
    // Like most steps here, this one adds the statement before building its parts. If a part
    // fails, the half-built statement is still reachable through the list when the script takes
    // the compile back.
    list->Add(stmt);
    stmt->Condition = BuildExpression(element->Items(0), s);
    for (int i = 1; i < element->Count(); ++i) {
        TkzXMLItem* child = element->Items(i);
        if (Lower(child) == "thenstmt")
            DispatchChildren(child, s, stmt);
        else if (Lower(child) == "elsestmt")
            DispatchChildren(child, s, stmt->ElseList);
    }
}

// Child 0 is the value tested. Selectors hold a set and one statement; a selector with any other
// number of children is skipped, and the last child is taken as the else branch if it is no
// selector.
void TkzILCompiler::CompileCase(TkzXMLItem* element, TkzScript* s, TkzStatement* list)
{
    const String pos = element->Prop("pos");
    auto* stmt = new TkzCaseStmt(s, pos, unitName_);
    list->Add(stmt);
    stmt->BranchTakesBreak = switchTakesBreak_;
    stmt->Condition = BuildExpression(element->Items(0), s);
    // Lets CompileJump accept a break in the branches although no loop may be open. In other
    // languages the depth stays as it is, and a break here belongs to the surrounding loop.
    if (switchTakesBreak_)
        ++switchDepth_;
    const int n = element->Count();
    for (int i = 1; i < n; ++i) {
        TkzXMLItem* child = element->Items(i);
        if (Lower(child) == "caseselector") {
            if (child->Count() != 2)
                continue;
            auto* selector = new TkzCaseSelector(s, child->Prop("pos"), unitName_);
            stmt->Add(selector);
            selector->SetExpression = BuildSet(child->Items(0), s);
            Dispatch(child->Items(1), s, selector);
        } else if (i == n - 1) {
            Dispatch(child, s, stmt->ElseList);
        }
    }
    if (switchTakesBreak_)
        --switchDepth_;
}

// The children are variable, begin value, an optional "downto", end value and an optional body.
// The body is thus child 3, or child 4 when counting down. Both values are checked against the
// loop variable, since the loop stores them in it.
void TkzILCompiler::CompileFor(TkzXMLItem* element, TkzScript* s, TkzStatement* list)
{
    const String pos = element->Prop("pos");
    auto* stmt = new TkzForStmt(s, pos, unitName_);
    list->Add(stmt);
    stmt->LoopVariable = CompileLoopVariable(element->Items(0), s);
    int i = 1;
    stmt->BeginValue = BuildExpression(element->Items(i++), s);
    CheckAssignable(stmt->LoopVariable, stmt->BeginValue);
    if (i < element->Count() && Lower(element->Items(i)) == "downto") {
        stmt->Down = true;
        ++i;
    }
    stmt->EndValue = BuildExpression(element->Items(i++), s);
    CheckAssignable(stmt->LoopVariable, stmt->EndValue);
    if (i < element->Count())
        InLoop([&] { Dispatch(element->Items(i), s, stmt); });
}

// A fourth child named "expr" is the step; anything else in that place is the body.
void TkzILCompiler::CompileVbFor(TkzXMLItem* element, TkzScript* s, TkzStatement* list)
{
    const String pos = element->Prop("pos");
    auto* stmt = new TkzVbForStmt(s, pos, unitName_);
    list->Add(stmt);
    stmt->LoopVariable = CompileLoopVariable(element->Items(0), s);
    stmt->BeginValue = BuildExpression(element->Items(1), s);
    CheckAssignable(stmt->LoopVariable, stmt->BeginValue);
    stmt->EndValue = BuildExpression(element->Items(2), s);
    CheckAssignable(stmt->LoopVariable, stmt->EndValue);
    int i = 3;
    if (i < element->Count() && Lower(element->Items(i)) == "expr") {
        stmt->Step = BuildExpression(element->Items(i++), s);
        CheckAssignable(stmt->LoopVariable, stmt->Step);
    }
    if (i < element->Count())
        InLoop([&] { Dispatch(element->Items(i), s, stmt); });
}

// Needs four children: start, condition, step and body. The start and step statements go to lists
// of their own and are compiled outside InLoop, so a break or continue there is not taken as
// belonging to this loop.
void TkzILCompiler::CompileCppFor(TkzXMLItem* element, TkzScript* s, TkzStatement* list)
{
    const String pos = element->Prop("pos");
    auto* stmt = new TkzCppForStmt(s, pos, unitName_);
    list->Add(stmt);
    if (element->Count() < 4)
        Fail(SSyntaxError);
    Dispatch(element->Items(0), s, stmt->InitList);
    stmt->Condition = BuildExpression(element->Items(1), s);
    Dispatch(element->Items(2), s, stmt->StepList);
    InLoop([&] { Dispatch(element->Items(3), s, stmt); });
}

void TkzILCompiler::CompileWhile(TkzXMLItem* element, TkzScript* s, TkzStatement* list)
{
    const String pos = element->Prop("pos");
    auto* stmt = new TkzWhileStmt(s, pos, unitName_);
    list->Add(stmt);
    stmt->Condition = BuildExpression(element->Items(0), s);
    if (element->Count() > 1)
        InLoop([&] { Dispatch(element->Items(1), s, stmt); });
}

// The condition is the last child, or the one before a closing "inverse". With two statements, a
// condition and "inverse", cond starts at 3 and drops to 2, so children 0 and 1 are the body.
void TkzILCompiler::CompileRepeat(TkzXMLItem* element, TkzScript* s, TkzStatement* list)
{
    const String pos = element->Prop("pos");
    auto* stmt = new TkzRepeatStmt(s, pos, unitName_);
    list->Add(stmt);
    int cond = element->Count() - 1;
    if (cond >= 0 && Lower(element->Items(cond)) == "inverse") {
        stmt->Inverse = true;
        --cond;
    }
    if (cond < 0)
        Fail(SSyntaxError);
    // Compiled statements leave the element: the condition is taken first.
    TkzXMLItem* condition = element->Items(cond);
    InLoop([&] { DispatchChildren(element, s, stmt, 0, cond); });
    // Built after the body, so names declared inside the loop are already known to the condition.
    stmt->Condition = BuildExpression(condition, s);
}

// The except and the finally part share the Handler list, and the Except flag tells them apart.
// Other children are the guarded statements and go into the statement itself.
void TkzILCompiler::CompileTry(TkzXMLItem* element, TkzScript* s, TkzStatement* list)
{
    const String pos = element->Prop("pos");
    auto* stmt = new TkzTryStmt(s, pos, unitName_);
    list->Add(stmt);
    for (int i = 0; i < element->Count(); ++i) {
        TkzXMLItem* child = element->Items(i);
        const TElementName cn = Lower(child);
        if (cn == "exceptstmt") {
            stmt->Except = true;
            DispatchChildren(child, s, stmt->Handler);
        } else if (cn == "finallystmt") {
            DispatchChildren(child, s, stmt->Handler);
        } else {
            Dispatch(child, s, stmt);
        }
    }
}

// A break is accepted in a loop or in a switch whose branches take it, a continue in a loop only.
// SetPos comes before the test so that the error points at the jump itself.
void TkzILCompiler::CompileJump(TkzXMLItem* element, TkzScript* s, TkzStatement* list)
{
    const String pos = element->Prop("pos");
    const TElementName name = Lower(element);
    SetPos(element);
    const bool allowed = name == "break" ? loopDepth_ > 0 || switchDepth_ > 0 : loopDepth_ > 0;
    if (!allowed)
        Fail(Format(SOutsideLoop, name == "break" ? "Break" : "Continue"));
    if (name == "break")
        list->Add(new TkzBreakStmt(s, pos, unitName_));
    else
        list->Add(new TkzContinueStmt(s, pos, unitName_));
}

void TkzILCompiler::CompileExit(TkzXMLItem* element, TkzScript* s, TkzStatement* list)
{
    const String pos = element->Prop("pos");
    list->Add(new TkzExitStmt(s, pos, unitName_));
}

void TkzILCompiler::CompileReturn(TkzXMLItem* element, TkzScript* s, TkzStatement* list)
{
    const String pos = element->Prop("pos");
    // With one child, the value is assigned to Result through a small path made here by hand. This
    // tree lives on the stack, which is enough, as path building copies what it keeps for late
    // binding.
    if (element->Count() == 1) {
        TkzXMLItem target;
        target.SetName("dsgn");
        target.SetProp("pos", element->Items(0)->Prop("pos"));
        TkzXMLItem* node = target.Add();
        node->SetName("node");
        node->SetProp("text", "Result");
        node->SetProp("pos", element->Items(0)->Prop("pos"));
        // The result may be an update statement, for instance when the returned value adds to
        // Result. The exact typeid test below tells that apart from a plain assignment, and such a
        // return gets a separate exit statement after it.
        TkzAssignmentStmt* stmt = CompileAssignment(element, s, list, &target, nullptr, element->Items(0));
        // A plain assignment leaves the routine itself: one statement run
        // per return instead of two.
        if (typeid(*stmt) == typeid(TkzAssignmentStmt)) {
            stmt->SetReturns();
            return;
        }
    }
    list->Add(new TkzExitStmt(s, pos, unitName_));
}

// A delete becomes a call statement: with bkDelete, BuildDesignator puts a call of Free at the end
// of the path.
void TkzILCompiler::CompileDelete(TkzXMLItem* element, TkzScript* s, TkzStatement* list)
{
    const String pos = element->Prop("pos");
    auto* stmt = new TkzCallStmt(s, pos, unitName_);
    list->Add(stmt);
    stmt->Designator = BuildDesignator(element->Items(0), s, bkDelete);
}

// No scope is opened: variables declared inside belong to the surrounding program and stay known
// after the compound statement ends.
void TkzILCompiler::CompileCompound(TkzXMLItem* element, TkzScript* s, TkzStatement* list)
{
    DispatchChildren(element, s, list);
}

void TkzILCompiler::CompileUsesStmt(TkzXMLItem* element, TkzScript* s, TkzStatement*)
{
    CompileUses(element, s);
}

void TkzILCompiler::CompileConstStmt(TkzXMLItem* element, TkzScript* s, TkzStatement*)
{
    CompileConst(element, s);
}

void TkzILCompiler::CompileRoutineStmt(TkzXMLItem* element, TkzScript* s, TkzStatement*)
{
    CompileRoutineBody(element, s);
}

// Both sides are built and checked before a statement exists, so the smart pointers hold them
// until then and a failure leaves nothing in the list.
TkzAssignmentStmt* TkzILCompiler::CompileAssignment(TkzXMLItem* element, TkzScript* s, TkzStatement* list, TkzXMLItem* target,
                                      TkzXMLItem* modifier, TkzXMLItem* value)
{
    std::unique_ptr<TkzDesignator> d(BuildDesignator(target, s, bkPlain));
    std::unique_ptr<TkzExpression> e(BuildExpression(value, s));
    if (d->ReadOnly())
        Fail(SLeftCantAssigned);
    CheckAssignable(d.get(), e.get());
    // The added space makes an empty modifier text read as ' ', the value that also stands for no
    // modifier.
    char op = modifier ? (TextOf(modifier) + " ")[0] : ' ';
    // Without a modifier the expression is asked whether it amounts to an update of the target
    // itself. This comes after CheckAssignable, so the types compared are those of the value as
    // written.
    if (op == ' ')
        op = e->ExtractUpdate(d.get());
    const String pos = element->Prop("pos");
    TkzAssignUpdateStmt* update = nullptr;
    // '&' and '+' share one statement class, with StrCat marking the first as text joining. A
    // character not listed here gives a plain assignment.
    switch (op) {
    case '&':
        update = new TkzAssignPlusStmt(s, pos, unitName_);
        update->StrCat = true;
        break;
    case '+': update = new TkzAssignPlusStmt(s, pos, unitName_); break;
    case '-': update = new TkzAssignMinusStmt(s, pos, unitName_); break;
    case '*': update = new TkzAssignMulStmt(s, pos, unitName_); break;
    case '/': update = new TkzAssignDivStmt(s, pos, unitName_); break;
    default: break;
    }
    TkzAssignmentStmt* stmt = update ? update : new TkzAssignmentStmt(s, pos, unitName_);
    list->Add(stmt);
    stmt->Designator = d.release();
    stmt->Expression = e.release();
    if (update)
        update->Optimize();
    else
        stmt->Optimize();
    return stmt;
}

// For each designator a hidden variable and a TkzWithStmt are added, then the body goes into the
// same list after them. While the body is compiled, WithLookup searches the entries pushed here.
void TkzILCompiler::CompileWith(TkzXMLItem* element, TkzScript* s, TkzStatement* list)
{
    // The designators are the leading dsgn children; whatever follows is
    // the body, which may be empty.
    int n = 0;
    while (n < element->Count() && Lower(element->Items(n)) == "dsgn")
        ++n;
    int added = 0;
    for (int i = 0; i < n; ++i) {
        std::unique_ptr<TkzDesignator> d(BuildDesignator(element->Items(i), s, bkPlain));
        if (d->VarType() != kvClass && d->VarType() != kvVariant)
            Fail(SClassRequired);
        String hidden;
        // The hidden variable is named by the lowest free number, which no identifier in the
        // source can equal. The symbols are not removed when the with ends, so after a with of two
        // designators, "0" and "1", the next one in the same program gets "2".
        for (int k = 0;; ++k) {
            hidden = IntToStr(k);
            bool used = s->FindLocal(hidden) != nullptr;
            for (const WithEntry& w : withList_)
                used = used || AnsiSameText(w.Name, hidden);
            if (!used)
                break;
        }
        auto* v = new TkzVariable(hidden, d->DeclaredTypeName(), d->VarType());
        s->AddSymbol(hidden, v);
        auto* stmt = new TkzWithStmt(s, element->Prop("pos"), unitName_);
        list->Add(stmt);
        stmt->Designator = d.release();
        stmt->HiddenVariable = v;
        // Pushed before the next designator is built, so in a with over a and b, the name b is
        // looked for in a first.
        withList_.push_back({hidden, stmt});
        ++added;
    }
    DispatchChildren(element, s, list, n);
    // Drops just the entries added by this statement; those of surrounding with statements lie
    // below them and stay.
    withList_.resize(withList_.size() - static_cast<size_t>(added));
    script_->AddCodeLine(unitName_, element->Prop("pos"));
}

// --- common steps ----------------------------------------------------------------

void TkzILCompiler::CheckRedeclared(TkzScript* s, const String& name) const
{
    // Looks among the symbols of s itself, so a routine may reuse a name that exists outside it.
    if (s->FindLocal(name))
        Fail(SIdRedeclared + Quoted(name));
}

// Gives a class or fails with an unknown type error, so callers use the result without testing for
// null.
TkzClassVariable* TkzILCompiler::ClassLookup(const String& name) const
{
    TkzClassVariable* c = script_->FindClass(name);
    if (!c)
        Fail(SUnknownType + Quoted(name));
    return c;
}

// An unknown name fails where declarations are required. Elsewhere it becomes a Variant of the
// whole script, not of s: a name first used inside a routine is then shared with the code outside
// it.
TkzCustomVariable* TkzILCompiler::Lookup(TkzScript* s, const String& name)
{
    if (TkzCustomVariable* v = s->Find(name))
        return v;
    if (declarationsRequired_)
        Fail(SIdUndeclared + Quoted(name));
    auto* v = new TkzVariable(name, String(), kvVariant);
    v->SetOnGetValue(script_->OnGetVarValue);
    script_->AddSymbol(name, v);
    return v;
}

// Maps a type name through the lists of types, then takes the kind from the symbol found under the
// mapped name. A class symbol gives kvClass, another symbol its own VarType, and a name that is
// neither fails in ClassLookup.
TkzVarType TkzILCompiler::TypeOfName(const String& typeName)
{
    String name = typeName;
    // On a match this replaces name, which the code after the lambdas goes on with. If an entry
    // "int" has the type "Integer", the symbol searched for below is Integer.
    auto mapped = [&](TkzXMLItem* types) {
        if (!types)
            return false;
        for (int i = 0; i < types->Count(); ++i)
            if (AnsiSameText(types->Items(i)->Name(), name)) {
                name = types->Items(i)->Prop("type");
                return true;
            }
        return false;
    };
    // Each program's and the grammar's list of types is found once: a
    // search of the program for every declaration made a compile of many
    // declarations grow with their square. Roots are elements the parser
    // made, all alive when the compile began: a root freed since cannot
    // share its address with another root.
    const auto typesOf = [this](TkzXMLItem* root) -> TkzXMLItem* {
        if (!root)
            return nullptr;
        const auto [at, added] = typeLists_.try_emplace(root, nullptr);
        if (added) {
            const int t = root->Find("types");
            at->second = t >= 0 ? root->Items(t) : nullptr;
        }
        return at->second;
    };
    // The program's list goes first, and the grammar's is asked only if that had no match. One
    // mapping is made, so a mapped name is not looked up in the lists again.
    if (!mapped(typesOf(programRoot_)) && parser_ && parser_->Grammar())
        mapped(typesOf(parser_->Grammar()->Root()));
    TkzCustomVariable* v = script_->Find(name);
    if (v && !dynamic_cast<TkzClassVariable*>(v)) {
        // An object the host registers (Application) is of the class kind
        // but names no class: it is no type.
        if (v->VarType() == kvClass)
            ClassLookup(name);
        return v->VarType();
    }
    ClassLookup(name);
    return kvClass;
}

// Compares the declared kinds and type names, not the values, so it can be used before anything
// has run. Expressions and designators may be passed as they are, being variables themselves.
void TkzILCompiler::CheckAssignable(TkzCustomVariable* target, TkzCustomVariable* source)
{
    TkzTypeRecord t{target->VarType(), target->DeclaredTypeName()};
    TkzTypeRecord e{source->VarType(), source->DeclaredTypeName()};
    if (!TypesCompatible(t, e, script_))
        Fail(SIncompatibleTypes + ": " + Quoted(target->TypeName()) + ", " + Quoted(source->TypeName()));
}

// --- expressions -----------------------------------------------------------------

String TkzILCompiler::SourceText(TkzXMLItem* element) const
{
    // An empty unit name means the main program's source. In a unit its own scanner is used, which
    // is null when the host supplied the intermediate text; the result is then empty.
    TkzParser* scanner = !parser_ ? nullptr : unitName_.empty() ? parser_->Scanner() : unitScanner_;
    if (!scanner)
        return String();
    int l0, c0, l1, c1;
    ParsePositionText(element->Prop("pos"), l0, c0);
    ParsePositionText(element->Prop("pos1"), l1, c1);
    const int a = scanner->PositionOf(c0, l0);
    const int b = scanner->PositionOf(c1, l1);
    if (a < 0 || b < 0 || b < a)
        return String();
    const String& text = scanner->Source();
    // Both positions are 1-based offsets; the end one stands just after
    // the expression's last character.
    const size_t from = static_cast<size_t>(a > 0 ? a : 1) - 1;
    // With a = 5 and b = 9, from is 4 and to is 8: four characters, the fifth to the eighth of the
    // source. The end is cut to the length of the text.
    const size_t to = std::min(static_cast<size_t>(b > 0 ? b - 1 : 0), text.size());
    return from < to ? Trim(text.substr(from, to - from)) : String();
}

// Feeds the operands and operators to e in source order. A nested "expr" is fed into the same
// object, so it brings no brackets of its own; these come as "op" children.
void TkzILCompiler::AddExpressionChildren(TkzExpression* e, TkzXMLItem* element, TkzScript* s)
{
    const int n = element->Count();
    for (int i = 0; i < n; ++i) {
        TkzXMLItem* child = element->Items(i);
        SetPos(child);
        // Set before the operand or operator is added, so that a position which CheckTypes reports
        // can be that of a single part and not of the whole expression.
        if (errorPacked_)
            e->SetPackedSourcePos(errorPacked_);
        else
            e->SetSourcePos(errorPos_);
        const TElementName name = Lower(child);
        if (name == "op") {
            const String op = LowerCase(TextOf(child));
            // An operator standing last has no operand after it and is dropped; a closing bracket
            // is the one that may end an expression.
            if (op != ")" && i == n - 1)
                continue;
            e->AddOperator(op);
        } else if (name == "number" || name == "string") {
            e->AddConst(ParseLiteral(TextOf(child)));
        } else if (name == "dsgn") {
            // A single plain variable goes in directly. A null answer is no failure, it just sends
            // the path to BuildDesignator.
            if (TkzCustomVariable* v = PlainVariableOf(child, s))
                e->AddVariable(v);
            else
                e->AddDesignator(BuildDesignator(child, s, bkPlain));
        } else if (name == "new") {
            if (child->Count() == 0)
                Fail(SClassRequired);
            e->AddDesignator(BuildDesignator(child->Items(0), s, bkNew));
        } else if (name == "set") {
            e->AddSet(BuildSet(child, s));
        } else if (name == "expr") {
            AddExpressionChildren(e, child, s);
        }
    }
}

// The caller takes over the returned expression. Until then the unique_ptr holds it, so a failure
// in a nested part frees what was built so far.
TkzExpression* TkzILCompiler::BuildExpression(TkzXMLItem* element, TkzScript* s)
{
    auto e = std::make_unique<TkzExpression>(script_);
    AddExpressionChildren(e.get(), element, s);
    // An empty text means the types fit. Otherwise it is the place of the mismatch, and it must be
    // set before Fail because the last SetPos left the position at the last part.
    const String pos = e->CheckTypes();
    if (!pos.empty()) {
        SetErrorPos(pos);
        Fail(SIncompatibleTypes);
    }
    return e.release();
}

// A range is kept as a null entry among the expressions: the children expr, range, expr become
// three entries with null in the middle. Code that walks the set must expect these nulls.
TkzSetExpression* TkzILCompiler::BuildSet(TkzXMLItem* element, TkzScript* s)
{
    auto set = std::make_unique<TkzSetExpression>();
    for (int i = 0; i < element->Count(); ++i) {
        TkzXMLItem* child = element->Items(i);
        const TElementName name = Lower(child);
        if (name == "expr")
            set->Add(BuildExpression(child, s));
        else if (name == "range")
            set->Add(nullptr);
    }
    return set.release();
}

// --- designators -----------------------------------------------------------------

void TkzILCompiler::KeepLate(TkzDesignator* d, TkzXMLItem* kept, BuildKind kind)
{
    // A delete whose path binds late still frees what the path names once
    // bound: bound as a plain path, it would only read it.
    if (kind == bkDelete)
        kept->SetProp(KeptDeleteMark, "1");
    // The tree handed over must be a separate copy, since DispatchChildren empties the program's
    // element as soon as its statement is compiled.
    d->SetLateText(kept);
}

// Looks for the first name of a path in the open with statements, innermost first. False means the
// name is to be looked up as usual; true means d now starts at the with object, and if late is set
// as well, d is finished and the rest of the path waits for the run.
bool TkzILCompiler::WithLookup(TkzDesignator* d, TkzXMLItem* element, TkzXMLItem* node, TkzScript* s,
                               BuildKind kind, bool& late)
{
    const String name = TextOf(node);
    for (auto it = withList_.rbegin(); it != withList_.rend(); ++it) {
        TkzCustomVariable* hidden = s->FindLocal(it->Name);
        if (!hidden)
            continue;
        if (hidden->VarType() == kvVariant) {
            // The members of a Variant cannot be known yet, so a name the script already has wins
            // over it, and the search ends without trying outer with statements. For a class the
            // order is the other way round: its member hides a script symbol of the same name.
            if (s->Find(name))
                return false;
            d->Add(ItemAtPos(hidden));
            d->Prepare();
            // For the name Caption in a with over hidden variable "0", the kept path becomes "0",
            // Caption. When it is built again it starts from an ordinary variable and needs no
            // with list.
            auto* kept = new TkzXMLItem();
            kept->AssignTree(element);
            auto* leaf = new TkzXMLItem();
            leaf->SetName("node");
            leaf->SetProp("text", it->Name);
            leaf->SetProp("pos", ErrorPos());
            // The leaf goes first: the path starts at the hidden variable.
            kept->InsertItem(0, leaf);
            KeepLate(d, kept, kind);
            late = true;
            return true;
        }
        // The with statement took only a class or Variant designator, so
        // its class is registered; an entry without one has no members to
        // offer and the search goes on outwards.
        TkzClassVariable* c = script_->FindClass(hidden->DeclaredTypeName());
        if (!c)
            continue;
        if (TkzCustomVariable* member = c->FindMember(name)) {
            d->Add(ItemAtPos(hidden));
            d->Add(ItemAtPos(member));
            return true;
        }
    }
    return false;
}

// Takes over the rest of a path from child from on, once its value has proved to be an automation
// object. The names are not checked here; each gets a helper of its own, added to s as a nameless
// symbol.
void TkzILCompiler::BuildOlePath(TkzDesignator* d, TkzXMLItem* element, int from, TkzScript* s)
{
    for (int i = from; i < element->Count(); ++i) {
        TkzXMLItem* child = element->Items(i);
        SetPos(child);
        const TElementName name = Lower(child);
        if (name == "node" && TextOf(child) != "[") {
            auto* helper = new TkzOLEHelper(TextOf(child));
            s->AddSymbol(String(), helper);
            d->Add(ItemAtPos(helper));
        } else if (name == "expr" && d->Count() > 0) {
            TkzDesignatorItem* last = d->Element(d->Count() - 1);
            // Arguments go to the last name, and "[" nodes are skipped, so Cells[1, 2] is one
            // helper with two arguments. A matching parameter is added for each, or CheckArguments
            // would report too many.
            last->Add(BuildExpression(child, s));
            last->Ref()->Add(new TkzParamItem(String(), false, false, String(), kvVariant));
        }
    }
}

// Null tells the caller to use the full path building and is not an error. The lookup has effects
// all the same: it can fail on an undeclared name or create the variable.
TkzCustomVariable* TkzILCompiler::PlainVariableOf(TkzXMLItem* element, TkzScript* s)
{
    // Inside a with statement a name may be a member: the general road.
    if (element->Count() != 1 || !withList_.empty())
        return nullptr;
    TkzXMLItem* node = element->Items(0);
    if (!(Lower(node) == "node"))
        return nullptr;
    SetPos(node);
    TkzCustomVariable* v = Lookup(s, TextOf(node));
    return TkzExpression::IsPlainVariable(v) ? v : nullptr;
}

// Plain variables take the short way; other paths are collected by BuildDesignatorRaw and then
// given their final class and argument checks by Finish.
TkzDesignator* TkzILCompiler::BuildDesignator(TkzXMLItem* element, TkzScript* s, BuildKind kind)
{
    if (kind == bkPlain)
        if (TkzCustomVariable* v = PlainVariableOf(element, s)) {
            // The general road's answer, without a designator made to be
            // taken over by this one.
            auto d = std::make_unique<TkzVariableDesignator>(s);
            d->SetSourcePos(element->Prop("pos"));
            d->Add(ItemAtPos(v));
            d->Prepare();
            return d.release();
        }
    std::unique_ptr<TkzDesignator> d(BuildDesignatorRaw(element, s, kind));
    return Finish(d.release(), s);
}

// Walks the children and appends an item per step: the first name is looked up in the with objects
// and the script, a later one by the type of the item before it. When a type cannot be known yet,
// it returns early with the path so far and a kept copy of the whole element.
TkzDesignator* TkzILCompiler::BuildDesignatorRaw(TkzXMLItem* element, TkzScript* s, BuildKind kind)
{
    auto d = std::make_unique<TkzDesignator>(s);
    d->SetSourcePos(element->Prop("pos"));
    const int n = element->Count();
    for (int i = 0; i < n; ++i) {
        TkzXMLItem* child = element->Items(i);
        SetPos(child);
        const TElementName name = Lower(child);
        const String text = TextOf(child);
        if (name == "node") {
            if (d->Count() == 0) {
                bool late = false;
                if (WithLookup(d.get(), element, child, s, kind, late)) {
                    if (late)
                        return d.release();
                    // The with object's member is no class to make.
                    if (kind == bkNew)
                        Fail(SClassRequired);
                    continue;
                }
                d->Add(ItemAtPos(Lookup(s, text)));
                if (kind == bkNew) {
                    auto* c = dynamic_cast<TkzClassVariable*>(d->Element(0)->Ref());
                    if (!c)
                        Fail(SClassRequired);
                    TkzCustomVariable* create = c->FindMember("Create");
                    if (!create)
                        Fail(SIdUndeclared + Quoted("Create"));
                    // Arguments attach to the last item, so those written after the class name
                    // become the arguments of Create.
                    d->Add(ItemAtPos(create));
                }
                continue;
            }
            TkzDesignatorItem* prevItem = d->Element(d->Count() - 1);
            TkzCustomVariable* p = prevItem->Ref();
            auto* method = dynamic_cast<TkzMethodHelper*>(p);
            // An indexed member needs "[" as its next node. The bracket adds no item, it just sets
            // the flag: for Items[3] the expression 3 then becomes an argument of the Items item
            // itself.
            if (method && method->IndexMethod() && !prevItem->Index()) {
                prevItem->SetIndex(true);
                SetErrorPos(prevItem->SourcePos());
                if (text != "[")
                    Fail(SIndexRequired);
                continue;
            }
            TkzVarType type = p->VarType();
            String typeName = p->DeclaredTypeName();
            // A routine's or a member's value depends on its arguments and
            // on the object it works on: it is never taken while compiling
            // (that would run host or script code out of its place) but when
            // the path is bound late, at its first evaluation.
            const bool runs = dynamic_cast<TkzProcVariable*>(p) || dynamic_cast<TkzCustomHelper*>(p) ||
                              dynamic_cast<TkzDesignator*>(p);
            Variant known = Variant::Null(); // P's value, once looked at
            bool looked = false;
            if (type == kvVariant) {
                // A plain variable can be read now, since that runs nothing. For a routine or
                // member, ProbeValue gives Null while compiling, and the path is then kept for
                // late binding just below.
                known = runs ? ProbeValue(d.get()) : p->GetValue();
                looked = true;
                const Variant& value = known;
                if (value.IsNull() || value.IsEmpty()) {
                    d->Prepare();
                    auto* kept = new TkzXMLItem();
                    kept->AssignTree(element);
                    KeepLate(d.get(), kept, kind);
                    return d.release();
                }
                if (value.IsString()) {
                    type = kvString;
                } else if (value.VarType() == varDispatch) {
                    // The remaining children are handled there in one go, so this loop must not
                    // continue after it.
                    BuildOlePath(d.get(), element, i, s);
                    d->Prepare();
                    return d.release();
                } else if (value.IsArray()) {
                    if (text != "[")
                        Fail(SIndexRequired);
                    d->Add(ItemAtPos(Lookup(s, "__ArrayHelper")));
                    continue;
                } else {
                    TObject* object = kzObjectOf(value);
                    type = kvClass;
                    typeName = object ? object->ClassName() : String();
                }
            }
            if (type == kvString || type == kvChar) {
                if (text != "[")
                    Fail(SStringError);
                d->Add(ItemAtPos(Lookup(s, "__StringHelper")));
            } else if (type == kvClass) {
                TkzClassVariable* c = ClassLookup(typeName);
                if (text == "[") {
                    if (!c->DefaultProperty())
                        Fail(Format(SClassError, c->Name()));
                    // The bracket is already used up here. Setting the flag lets the following
                    // expression become the property's argument and keeps the check above from
                    // asking for a second bracket.
                    auto* item = ItemAtPos(c->DefaultProperty());
                    item->SetIndex(true);
                    d->Add(item);
                    continue;
                }
                TkzCustomVariable* member = c->FindMember(text);
                if (!member) {
                    // A component's owned component, whatever holds it.
                    const Variant value = looked ? known : runs ? Variant::Null() : p->GetValue();
                    TObject* object = nullptr;
                    // A class variable starts as the number 0, which stands for no object and must
                    // not be converted to one.
                    if (!value.IsNull() && !value.IsEmpty() && !(VarIsNumeric(value) && value.AsInt64() == 0))
                        object = kzObjectOf(value);
                    if (auto* owner = dynamic_cast<TComponent*>(object))
                        if (TComponent* found = owner->FindComponent(text)) {
                            // The found component is stored in a nameless variable typed with its
                            // actual class, so the next name in the path can be resolved against
                            // that class.
                            auto* ref = new TkzCustomVariable(String(), found->ClassName(), kvClass);
                            ref->StoredValue() = kzObjectValue(found);
                            s->AddSymbol(String(), ref);
                            member = ref;
                        }
                    // With no object to ask yet, the path falls back to its first name, typed
                    // Variant, and the full path is kept for the run. Once the script runs this
                    // way is closed, so a name still unknown then is reported and not put off
                    // again.
                    if (!member && !object && !script_->Running() && script_->ClassLateBinding()) {
                        d->Clear();
                        d->Add(ItemAtPos(Lookup(s, TextOf(element->Items(0)))));
                        d->Prepare();
                        d->SetVarType(kvVariant);
                        auto* kept = new TkzXMLItem();
                        kept->AssignTree(element);
                        KeepLate(d.get(), kept, kind);
                        return d.release();
                    }
                    if (!member)
                        Fail(SIdUndeclared + Quoted(text));
                }
                d->Add(ItemAtPos(member));
            } else if (type == kvArray) {
                if (text != "[")
                    Fail(SIndexRequired);
                // Only a declaration with bounds makes its own helper; a
                // symbol merely typed Array (a variable, a parameter, a host
                // routine or property) holds whatever array it is given, so
                // its elements go through the general one.
                TkzCustomVariable* helper = p->RefItem();
                d->Add(ItemAtPos(helper ? helper : Lookup(s, "__ArrayHelper")));
            } else {
                Fail(SArrayRequired);
            }
        } else if (name == "expr") {
            if (d->Count() == 0)
                Fail(SSyntaxError);
            // The argument belongs to the last item added. That may be a helper that brought in by
            // "[", so array and string indexes travel as ordinary arguments too.
            TkzDesignatorItem* last = d->Element(d->Count() - 1);
            TkzExpression* argument = BuildExpression(child, s);
            last->Add(argument);
            // Only macro routines read their arguments' texts.
            if (last->Ref()->Macro())
                argument->SetSourceText(SourceText(child));
        } else if (name == "addr") {
            if (n != 2)
                Fail(SVarRequired);
            // The name after "addr" is not looked up. Its text becomes the value of a nameless
            // string variable, and the path ends there, as both children are used.
            auto* v = new TkzStringVariable(String(), String(), kvString);
            v->SetValue(Variant(TextOf(element->Items(1))));
            s->AddSymbol(String(), v);
            d->Add(ItemAtPos(v));
            break;
        }
    }
    // The path must end in something that can be an object. It is then extended by TObject's Free,
    // so p.Items[2] turns into a call of Free on that element. Paths kept late have returned
    // earlier and get this on the second build.
    if (kind == bkDelete) {
        if (d->Count() == 0)
            Fail(SClassRequired);
        TkzCustomVariable* last = d->Element(d->Count() - 1)->Ref();
        if (last->VarType() != kvClass && last->VarType() != kvVariant)
            Fail(SClassRequired);
        TkzCustomVariable* free = ClassLookup("TObject")->FindMember("Free");
        if (!free)
            Fail(SIdUndeclared + Quoted("Free"));
        d->Add(ItemAtPos(free));
    }
    return d.release();
}

// Takes ownership of raw at once, so the failures below free it. Kind is read after Prepare and
// selects the designator class; the special object borrows the contents and replaces the general
// one, and arguments are checked on the final object.
TkzDesignator* TkzILCompiler::Finish(TkzDesignator* raw, TkzScript* s)
{
    std::unique_ptr<TkzDesignator> d(raw);
    if (d->Count() == 0)
        Fail(SVarRequired);
    d->Prepare();
    TkzDesignator* result = d.get();
    switch (d->Kind()) {
    case 1: result = new TkzVariableDesignator(s); break;
    case 2: result = new TkzStringDesignator(s); break;
    case 3: result = new TkzArrayDesignator(s); break;
    case 4: result = new TkzCallDesignator(s); break;
    case 5: result = new TkzMemberCallDesignator(s); break;
    default: break;
    }
    if (result != d.get()) {
        std::unique_ptr<TkzDesignator> special(result);
        special->Borrow(d.get());
        d = std::move(special);
    }
    CheckArguments(d.get());
    return d.release();
}

// Null outside a late binding makes the caller keep the path for later. During one, with a path
// grown from two items to three, the second probe starts at item 2 with the value already
// obtained.
Variant TkzILCompiler::ProbeValue(TkzDesignator* d)
{
    if (!probe_)
        return Variant::Null();
    // The elements not run yet get their defaults first; the run goes on
    // from the value of the last probe, so no call on the path runs twice.
    CheckArguments(d);
    probe_->Value = d->EvaluateFrom(probe_->Done, std::move(probe_->Value), nullptr, true);
    probe_->Done = d->Count();
    return probe_->Value;
}

// Checks the argument counts, appends missing defaults and compares types. It may run more than
// once on the same path, by ProbeValue and then Finish: items already filled up have their full
// count, so nothing is appended twice.
void TkzILCompiler::CheckArguments(TkzDesignator* d)
{
    for (int i = 0; i < d->Count(); ++i) {
        TkzDesignatorItem* item = d->Element(i);
        TkzCustomVariable* ref = item->Ref();
        if (dynamic_cast<TkzDesignator*>(ref))
            continue;
        SetErrorPos(item->SourcePos());
        if (item->Count() < ref->RequiredParamCount())
            Fail(SNotEnoughParams);
        if (item->Count() > ref->ParamCount())
            Fail(STooManyParams);
        // For a routine with three parameters, one of them required, a call with one argument has
        // the second and third defaults added as constants. The type check below then covers them
        // as well.
        for (int j = item->Count(); j < ref->ParamCount(); ++j) {
            auto* e = new TkzExpression(script_);
            e->AddConst(ref->Params(j)->DefaultValue());
            e->CheckTypes();
            item->Add(e);
        }
        for (int j = 0; j < item->Count(); ++j) {
            CheckAssignable(ref->Params(j), item->Args(j));
            // Other read-only arguments of var parameters are passed and not
            // written back; an element would be lost or change a constant.
            if (ref->Params(j)->VarParam())
                if (auto* e = dynamic_cast<TkzExpression*>(item->Args(j)))
                    if (auto* path = dynamic_cast<TkzDesignator*>(e->SingleOperand()); path && path->ElementWriteRefused())
                        Fail(SLeftCantAssigned);
        }
    }
}
