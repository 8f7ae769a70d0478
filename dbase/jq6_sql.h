#pragma once
// The dBase expression language: a compiled expression (TjqExpHandler) is a
// tree of nodes built from the expression text in two passes, a tokenizer
// that rewrites the text into a marked token string and a builder that
// combines operators by priority. Nodes evaluate to a Variant and a one-byte
// type code. Names resolve through two global registries (the function
// library and the constants TRUE, FALSE, PI) and through a table's link,
// which holds the table's own functions and one variable per field.
//
// Token string: each token is a marker byte, its content, then 0x01.
//   0x81..0x92  operator (code below)  content: one byte, its priority
//   0x98        function call          content: name(arguments)
//   0x99        field / variable       content: the name as written (with "->" as ".")
//   0x9A        parenthesised group    content: the text between the parentheses
//   0x9B        text literal           content: the text between the quotes
//   0x9C        date literal           content: the text between the braces
//   0x9D        number literal         content: sign, digits and periods
//   0x9E        logical literal        content: ".T." or ".F."
#include <memory>
#include <vector>

#include "classlib/core/StringList.h"
#include "classlib/core/Variant.h"

class TjqVariant;
class TjqExpHandler;
class TjqExpFunction;

// Value type codes; 4 to 7 form the numeric family.
inline constexpr Byte jqtUnknown = 0;
inline constexpr Byte jqtEmpty = 1;
inline constexpr Byte jqtAny = 2; // only as a required type: accepts every type
inline constexpr Byte jqtText = 3;
inline constexpr Byte jqtNumber = 4;
inline constexpr Byte jqtInteger = 5;
inline constexpr Byte jqtDate = 6;
inline constexpr Byte jqtDateTime = 7;
inline constexpr Byte jqtBoolean = 8;
inline constexpr Byte jqtMemo = 9;
inline constexpr Byte jqtPointer = 10;
inline constexpr Byte jqtFollow = 11; // takes the type its consumer requires

// The blank date that CTOD of an empty text gives (an empty date literal gives 0).
inline constexpr double jqBlankDate = 1.0E100;

// The longest text an expression builds (a function's result, a joined or
// replaced text) unless its handler is held to less. Past it the build is
// refused before the text is made, so that an expression read from a file
// (SPACE(2000000000) in an index header) cannot ask for gigabytes. Texts
// read from fields and memos are not built and not held to it.
inline constexpr Integer jqMaxTextLength = 16 * 1024 * 1024;
// The deepest an expression may nest (parentheses, calls, operators over
// operators, each a level of the tree): every level costs the compile and
// the evaluation a frame of the thread's stack. Deeper ones are refused
// while they are read.
inline constexpr int jqMaxExpressionDepth = 1000;

// Variable kinds answered by VariableKind.
inline constexpr int jqvkPlain = 16;
inline constexpr int jqvkTableField = 17;

// The name messages print for a type code ("Text", "Number"...).
String ExpTypeName(Byte type);
// Fixed-point text of value, right-aligned in width, with "." as separator.
String FormatFixedText(double value, int width, int decimals);
inline bool IsNumericType(Byte type) { return type >= jqtNumber && type <= jqtDateTime; }
// Equal codes, or both of the numeric family.
inline bool ExpTypesMatch(Byte a, Byte b) { return a == b || (IsNumericType(a) && IsNumericType(b)); }

// Base of every function. One instance serves every expression.
class TjqUserDefFunction : public TObject {
public:
    virtual String Name() const { return String(); }
    virtual void Evaluate(TjqExpFunction* node, Variant& value, Byte& type);
};

// Base of every variable (constants, table fields).
class TjqUserDefFieldVar : public TObject {
public:
    // names: one or more names separated by ";"; kept in upper case by the registry.
    explicit TjqUserDefFieldVar(const String& names = String(), int width = 0) : names_(names), Width(width) {}

    virtual String Names() const { return names_; }
    void SetNames(const String& names) { names_ = names; }
    // The text before the first ";".
    virtual String Name() const;
    virtual int VariableKind() const { return jqvkPlain; }
    virtual void Evaluate(Variant& value, Byte& type);

private:
    String names_;

public:
    int Width;
    Byte Qualifier = 0; // when set, the name may be followed by "." and a further name
    int RefCount = 0;   // registry entries that hold this variable
};

// Sorted registries of upper-case names. Names compare byte-wise so that
// lookups do not depend on the locale's collation of punctuation.
class TjqFunctionReg : public TStringList {
public:
    TjqFunctionReg();
    ~TjqFunctionReg() override; // frees the functions
    using TStringList::Add;
    using TStringList::Find;
    // Registers under the upper-cased Name; false (and nothing taken) for a duplicate.
    bool Add(TjqUserDefFunction* function);
    TjqUserDefFunction* Find(const String& name) const;
    String NameAt(int index) const;
    TjqUserDefFunction* FunctionAt(int index) const;
    int CompareStrings(const String& s1, const String& s2) const override;
};

class TjqFieldVarReg : public TStringList {
public:
    TjqFieldVarReg();
    ~TjqFieldVarReg() override; // releases one reference per entry
    using TStringList::Add;
    using TStringList::Find;
    // Upper-cases Names and files the variable under each ";"-separated
    // name; a duplicate name is skipped and makes the result false. A
    // variable filed under no name (every name a duplicate) keeps RefCount 0
    // and stays the caller's to free.
    bool Add(TjqUserDefFieldVar* variable);
    TjqUserDefFieldVar* Find(const String& name) const;
    TjqUserDefFieldVar* VariableAt(int index) const;
    int CompareStrings(const String& s1, const String& s2) const override;
};

// A table's own functions and variables.
class TjqExpUserLink : public TObject {
public:
    TjqExpUserLink();
    ~TjqExpUserLink() override;

    virtual TjqUserDefFunction* FindFunction(const String& name);
    // Looks up only the first 10 characters of the name.
    virtual TjqUserDefFieldVar* FindVariable(const String& name);
    [[noreturn]] virtual void MissingFunction(const String& name);
    bool AddFunction(TjqUserDefFunction* function) { return Functions->Add(function); }
    bool AddVariable(TjqUserDefFieldVar* variable) { return Variables->Add(variable); }

    std::unique_ptr<TjqFunctionReg> Functions;
    std::unique_ptr<TjqFieldVarReg> Variables;
    int DefaultWidth = 10; // STR's width without a width argument; negative: the argument's width
    // The table keeps OEM text: UPPER, LOWER, PROPER and case-insensitive
    // comparisons fold it in the ANSI set. The table's SetTranslateOEM keeps it.
    Byte Translate = 1;
};

// The global registries, alive from the start-up of the function library to its shut-down.
TjqFunctionReg* GlobalFunctions();
TjqFieldVarReg* GlobalVariables();

// Nodes ------------------------------------------------------------------------

// Node kinds.
inline constexpr Byte jqnBase = 0;
inline constexpr Byte jqnOperatorDone = 2;
inline constexpr Byte jqnOperator = 3;
inline constexpr Byte jqnFunction = 4;
inline constexpr Byte jqnFieldVar = 5;
inline constexpr Byte jqnTextLit = 6;
inline constexpr Byte jqnNumLit = 7;
inline constexpr Byte jqnDateLit = 8;
inline constexpr Byte jqnBlnLit = 9;

class TjqExpBaseObject : public TObject {
public:
    explicit TjqExpBaseObject(Byte kind = jqnBase) : Kind(kind) {}

    virtual String OwnText() const { return String(); }
    virtual int VariableKind() const { return -1; }
    virtual String GetText() const;
    virtual String ListNames(int kind) const;
    virtual void Evaluate(Variant& value, Byte& type);

    Byte Kind;
    Byte ValueType = jqtUnknown;
    int Depth = 1; // levels of the tree from this node down
    int Width = 0;
    int Decimals = 0;
    std::unique_ptr<TjqExpBaseObject> Left;
    std::unique_ptr<TjqExpBaseObject> Right;
};

// A parenthesised group; the inner tree hangs in Right.
class TjqExpContainer : public TjqExpBaseObject {
public:
    TjqExpContainer(TjqExpHandler* handler, const String& text);
    String GetText() const override;
    String ListNames(int kind) const override;
    void Evaluate(Variant& value, Byte& type) override;
};

class TjqExpFunction : public TjqExpBaseObject {
public:
    // text: name(arguments) as written.
    TjqExpFunction(TjqExpHandler* handler, const String& text);

    String OwnText() const override;
    String GetText() const override;
    String ListNames(int kind) const override;
    void Evaluate(Variant& value, Byte& type) override;

    int ArgumentCount() const { return static_cast<int>(Arguments.size()); }
    // Evaluates argument index (from 0) into value and answers its type: 1
    // for a missing argument (value untouched), required for one that
    // follows its consumer. Unless required is Any, a type that does not
    // match raises "%s needed for Argument %d of %s".
    Byte ArgumentValue(int index, Variant& value, Byte required);
    // The display width of argument index, 10 without one.
    int ArgumentWidth(int index) const;

    TjqExpHandler* Handler;
    TjqUserDefFunction* Function = nullptr;
    std::vector<std::unique_ptr<TjqExpBaseObject>> Arguments;
};

class TjqExpFieldvar : public TjqExpBaseObject {
public:
    TjqExpFieldvar(TjqExpHandler* handler, const String& name);
    String OwnText() const override;
    int VariableKind() const override;
    void Evaluate(Variant& value, Byte& type) override;

    TjqExpHandler* Handler;
    TjqUserDefFieldVar* Variable = nullptr;
};

// Operator codes.
inline constexpr Byte jqoEqual = 0x81;
inline constexpr Byte jqoNotEqual = 0x82;
inline constexpr Byte jqoGreater = 0x83;
inline constexpr Byte jqoLess = 0x84;
inline constexpr Byte jqoGreaterEqual = 0x85;
inline constexpr Byte jqoLessEqual = 0x86;
inline constexpr Byte jqoContained = 0x87;
inline constexpr Byte jqoExactlyEqual = 0x88; // no source form, no evaluation
inline constexpr Byte jqoPlus = 0x89;
inline constexpr Byte jqoMinus = 0x8A;
inline constexpr Byte jqoTimes = 0x8B;
inline constexpr Byte jqoDivide = 0x8C;
inline constexpr Byte jqoPower = 0x8D;
inline constexpr Byte jqoAnd = 0x90;
inline constexpr Byte jqoOr = 0x91;
inline constexpr Byte jqoNot = 0x92;

class TjqExpOperator : public TjqExpBaseObject {
public:
    TjqExpOperator(Byte op, Byte priority, const TjqExpHandler& handler);
    String OwnText() const override;
    void Evaluate(Variant& value, Byte& type) override;

    Byte Operator;
    Byte Priority;
    Byte CaseInsensitive;
    Byte PartialMatch;
    char WildcardAny;
    char WildcardOne;
    TjqExpUserLink* Link; // the expression's link, not owned; may be null
    const TjqExpHandler* Handler; // the compiled expression it belongs to

private:
    int CompareText(const Variant& left, const Variant& right) const;
};

class TjqExpTextLit : public TjqExpBaseObject {
public:
    explicit TjqExpTextLit(const String& text);
    String OwnText() const override;
    void Evaluate(Variant& value, Byte& type) override;
    String Text;
};

class TjqExpNumLit : public TjqExpBaseObject {
public:
    explicit TjqExpNumLit(const String& text);
    String OwnText() const override;
    void Evaluate(Variant& value, Byte& type) override;
    double Value = 0;
};

class TjqExpDateLit : public TjqExpBaseObject {
public:
    explicit TjqExpDateLit(const String& text);
    String OwnText() const override;
    void Evaluate(Variant& value, Byte& type) override;
    double Value = 0; // Julian day
};

class TjqExpBlnLit : public TjqExpBaseObject {
public:
    explicit TjqExpBlnLit(const String& text);
    String OwnText() const override;
    void Evaluate(Variant& value, Byte& type) override;
    bool Value = false;
};

// The compiled expression ---------------------------------------------------------

class TjqExpHandler : public TObject {
public:
    // A non-empty expression is compiled at once; its errors leave the constructor.
    explicit TjqExpHandler(TjqExpUserLink* link = nullptr, bool sqlWildcards = false,
                           const String& expression = String());
    ~TjqExpHandler() override;

    // Frees the tree and compiles the text; a failure leaves no tree.
    void SetExpression(const String& text);

    virtual String GetText() const;
    virtual void Evaluate(Variant& value);
    // Stores the result into an index key by its type.
    virtual void EvaluateKey(TjqVariant* key);
    // The names of the variables of the given kind, each followed by ";".
    String ListNames(int kind) const;

    // The two compiler passes (used again by groups and function arguments).
    String Tokenize(const String& text);
    std::unique_ptr<TjqExpBaseObject> BuildTree(const String& tokens);

    // Name resolution: the global registry first, then the link.
    TjqUserDefFieldVar* FindVariable(const String& upperName) const;
    TjqUserDefFunction* FindFunction(const String& name) const;

    // Refuses a text of length characters the expression would build past
    // TextLimit (EPelmiraTextTooLong naming the expression and Source).
    void CheckTextLength(Int64 length) const
    {
        if (length > TextLimit)
            RaiseTextTooLong(TextLimit);
    }
    // The same refusal, of a text longer than limit.
    [[noreturn]] void RaiseTextTooLong(Integer limit) const;

    // A group or a call being compiled, one level deeper for the life of
    // the scope; past jqMaxExpressionDepth the compile is refused.
    class TNesting {
    public:
        explicit TNesting(TjqExpHandler& handler);
        ~TNesting() { --handler_.nesting_; }
        TNesting(const TNesting&) = delete;
        TNesting& operator=(const TNesting&) = delete;

    private:
        TjqExpHandler& handler_;
    };

    TjqExpUserLink* Link; // not owned
    // The file the expression is about (an index file, the table filtered),
    // named by the messages of its refusals; empty for none.
    String Source;
    // The longest text the expression builds (see jqMaxTextLength).
    Integer TextLimit = jqMaxTextLength;
    Byte ResultType = jqtUnknown;
    int MaxWidth = 0;
    int MaxDecimals = 0;
    std::unique_ptr<TjqExpBaseObject> Root;
    int OperandCount = 0;
    Byte CaseInsensitive = 0;
    Byte PartialMatch = 1;
    char WildcardAny;
    char WildcardOne;

    // Refuses a tree deeper than jqMaxExpressionDepth.
    void CheckDepth(const TjqExpBaseObject& node) const
    {
        if (node.Depth > jqMaxExpressionDepth)
            RaiseTooDeep();
    }

private:
    // The expression as given to SetExpression, for the messages.
    String text_;
    int nesting_ = 0;
    [[noreturn]] void RaiseTooDeep() const;
    // The parentheses of a whole expression, counted once before it is
    // read: one nested too deep is refused at once, not level by level.
    void CheckParenthesesDepth(const String& text) const;
    // The expression for a message: its start when it is long.
    String ShownText() const;
};
