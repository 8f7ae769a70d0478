#pragma once
// Second stage of a compile: the intermediate program becomes symbols,
// statements, expressions and designators of a script. Names are resolved
// here, at compile time.
#include <cstdint>
#include <unordered_map>
#include <vector>
#include "script/kz_iinterpreter.h"

class TkzILParser;
class TkzParser;
class TkzXMLItem;
class TkzStatement;
class TkzExpression;
class TkzDesignator;
class TkzDesignatorItem;
class TkzSetExpression;
class TkzWithStmt;
class TkzAssignmentStmt;

// What a late binding ran of its path: the first Done elements, whose
// value the next element works on.
struct TkzLateProbe {
    int Done = 0;
    Variant Value;
};

class TkzILCompiler {
public:
    // parser: the first stage of this compile (grammar, source text,
    // whether declarations are required); nil for a late binding.
    TkzILCompiler(TkzScript* script, TkzILParser* parser);

    // Compiles the intermediate root into the script. Errors are stored
    // into the script's ErrorText, ErrorLocation and ErrorUnitName.
    void CompileIntermediate(TkzXMLItem* root);
    // A designator from text kept for late binding; raises on failure. A
    // routine or member met on the path runs there, with its arguments, so
    // that the rest binds to its value: probe says how far the path ran.
    TkzDesignator* BuildLateDesignator(TkzXMLItem* dsgn, TkzLateProbe& probe);

private:
    enum BuildKind { bkPlain, bkNew, bkDelete };

    void Fail(const String& message) const;
    void SetPos(TkzXMLItem* item);
    void CompileProgram(TkzXMLItem* element, TkzScript* s);
    void Declare(TkzXMLItem* element, TkzScript* s);
    void DeclareProcedure(TkzXMLItem* element, TkzScript* s, bool isFunction);
    void CompileParameters(TkzXMLItem* element, TkzProcVariable* routine);
    // False when the element is no statement.
    bool Dispatch(TkzXMLItem* element, TkzScript* s, TkzStatement* list);
    // One per statement element of the intermediate program (Dispatch's table).
    void CompileAssignStmt(TkzXMLItem* element, TkzScript* s, TkzStatement* list);
    void CompileCallStmt(TkzXMLItem* element, TkzScript* s, TkzStatement* list);
    void CompileIf(TkzXMLItem* element, TkzScript* s, TkzStatement* list);
    void CompileCase(TkzXMLItem* element, TkzScript* s, TkzStatement* list);
    void CompileFor(TkzXMLItem* element, TkzScript* s, TkzStatement* list);
    void CompileVbFor(TkzXMLItem* element, TkzScript* s, TkzStatement* list);
    void CompileCppFor(TkzXMLItem* element, TkzScript* s, TkzStatement* list);
    void CompileWhile(TkzXMLItem* element, TkzScript* s, TkzStatement* list);
    void CompileRepeat(TkzXMLItem* element, TkzScript* s, TkzStatement* list);
    void CompileTry(TkzXMLItem* element, TkzScript* s, TkzStatement* list);
    void CompileJump(TkzXMLItem* element, TkzScript* s, TkzStatement* list);
    void CompileExit(TkzXMLItem* element, TkzScript* s, TkzStatement* list);
    void CompileReturn(TkzXMLItem* element, TkzScript* s, TkzStatement* list);
    void CompileDelete(TkzXMLItem* element, TkzScript* s, TkzStatement* list);
    void CompileCompound(TkzXMLItem* element, TkzScript* s, TkzStatement* list);
    void CompileUsesStmt(TkzXMLItem* element, TkzScript* s, TkzStatement* list);
    void CompileConstStmt(TkzXMLItem* element, TkzScript* s, TkzStatement* list);
    void CompileRoutineStmt(TkzXMLItem* element, TkzScript* s, TkzStatement* list);
    template <class F>
    void InLoop(F&& body);
    // Compiles the children from..to-1 in order; the statements among them
    // are freed and leave the element.
    void DispatchChildren(TkzXMLItem* element, TkzScript* s, TkzStatement* list, int from = 0, int to = -1);
    void CompileRoutineBody(TkzXMLItem* element, TkzScript* s);
    void CompileVar(TkzXMLItem* element, TkzScript* s, TkzStatement* list);
    // What a var element or parameter group gives every name in it, found
    // once per element: a section of many names reads it once, not per name.
    struct TVarShape {
        int Type = -1;      // the type child, -1 for none
        int LastArray = -1; // the last array child
        int LastInit = -1;  // the last init child
    };
    static TVarShape ShapeOf(TkzXMLItem* element);
    // The variable rule for the ident child at index at.
    TkzCustomVariable* CreateVariable(TkzXMLItem* element, const TVarShape& shape, int at, TkzScript* s,
                                      bool isParam, bool byRef, TkzStatement* list, const String& name);
    void CompileConst(TkzXMLItem* element, TkzScript* s);
    void CompileUses(TkzXMLItem* element, TkzScript* s);
    TkzAssignmentStmt* CompileAssignment(TkzXMLItem* element, TkzScript* s, TkzStatement* list, TkzXMLItem* target,
                           TkzXMLItem* modifier, TkzXMLItem* value);
    void CompileWith(TkzXMLItem* element, TkzScript* s, TkzStatement* list);
    TkzCustomVariable* CompileLoopVariable(TkzXMLItem* ident, TkzScript* s);

    // Common steps.
    void CheckRedeclared(TkzScript* s, const String& name) const;
    TkzClassVariable* ClassLookup(const String& name) const;
    TkzCustomVariable* Lookup(TkzScript* s, const String& name);
    TkzVarType TypeOfName(const String& typeName);
    void CheckAssignable(TkzCustomVariable* target, TkzCustomVariable* source);

    TkzExpression* BuildExpression(TkzXMLItem* element, TkzScript* s);
    void AddExpressionChildren(TkzExpression* e, TkzXMLItem* element, TkzScript* s);
    TkzSetExpression* BuildSet(TkzXMLItem* element, TkzScript* s);
    TkzDesignator* BuildDesignator(TkzXMLItem* element, TkzScript* s, BuildKind kind);
    // The variable or parameter a designator element reads when it names
    // one alone (read without a designator); nil otherwise.
    TkzCustomVariable* PlainVariableOf(TkzXMLItem* element, TkzScript* s);
    TkzDesignator* BuildDesignatorRaw(TkzXMLItem* element, TkzScript* s, BuildKind kind);
    bool WithLookup(TkzDesignator* d, TkzXMLItem* element, TkzXMLItem* node, TkzScript* s, BuildKind kind,
                    bool& late);
    // Keeps a copy of the designator's element on it for late binding; a
    // delete's copy says so, for the binding to free what the path names.
    void KeepLate(TkzDesignator* d, TkzXMLItem* kept, BuildKind kind);
    void BuildOlePath(TkzDesignator* d, TkzXMLItem* element, int from, TkzScript* s);
    TkzDesignator* Finish(TkzDesignator* d, TkzScript* s);
    void CheckArguments(TkzDesignator* d);
    // The value of the path built so far, for the member that follows.
    Variant ProbeValue(TkzDesignator* d);
    String SourceText(TkzXMLItem* element) const;

    TkzScript* script_;
    TkzILParser* parser_;
    // Where an error is reported: the packed position of the element
    // compiled last, or (errorPacked_ 0) the position's text.
    std::uint32_t errorPacked_ = 0;
    String errorPos_;
    String ErrorPos() const;
    void SetErrorPos(const String& pos);
    // A designator element at that position.
    TkzDesignatorItem* ItemAtPos(TkzCustomVariable* ref) const;
    TkzXMLItem* programRoot_ = nullptr;
    String unitName_;
    // The text of the unit being compiled, when it was read as source.
    TkzParser* unitScanner_ = nullptr;
    struct WithEntry {
        String Name;
        TkzWithStmt* Statement;
    };
    std::vector<WithEntry> withList_;
    bool declarationsRequired_;
    // Loops and switch branches around the statement being compiled:
    // break and continue stand only where they have something to end.
    int loopDepth_ = 0;
    int switchDepth_ = 0;
    bool switchTakesBreak_ = false;
    // What the arrays this compile declared take together, held against
    // kzMaxProgramArrayBytes.
    Int64 declaredArrayBytes_ = 0;
    // The "types" element of each program root and of the grammar's, by
    // root (none when it has none).
    std::unordered_map<const TkzXMLItem*, TkzXMLItem*> typeLists_;
    // Set while a late binding builds its path (BuildLateDesignator).
    TkzLateProbe* probe_ = nullptr;
};
