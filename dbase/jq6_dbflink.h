#pragma once
// What a table shows the dBase expression language: seven table functions
// and one variable per field, all reading the table's current record image.
#include "dbase/jq6_sql.h"

class JQO_dBaseFld;

// A table field as an expression variable (kind 17).
class TjqlDBFFieldVars : public TjqUserDefFieldVar {
public:
    TjqlDBFFieldVars(JQO_dBaseFld* table, Integer fieldNumber, const String& names);

    int VariableKind() const override { return jqvkTableField; }
    // C: the raw text (Text); D: the Julian day (Date); N, F: the number;
    // L: the logical; M: the memo text (Text); others: the raw text (Memo).
    void Evaluate(Variant& value, Byte& type) override;

    JQO_dBaseFld* Table;
    Integer FieldNumber;
};

// Base of the table functions: each knows its table.
class TjqlDBFFunction : public TjqUserDefFunction {
public:
    explicit TjqlDBFFunction(JQO_dBaseFld* table) : Table(table) {}
    JQO_dBaseFld* Table;

protected:
    // The upper-cased text of the first argument.
    static String NameArgument(TjqExpFunction* node);
};

class TjqlDBFRecNo : public TjqlDBFFunction {
public:
    using TjqlDBFFunction::TjqlDBFFunction;
    String Name() const override { return "RECNO"; }
    void Evaluate(TjqExpFunction* node, Variant& value, Byte& type) override;
};

class TjqlDBFDeleted : public TjqlDBFFunction {
public:
    using TjqlDBFFunction::TjqlDBFFunction;
    String Name() const override { return "DELETED"; }
    void Evaluate(TjqExpFunction* node, Variant& value, Byte& type) override;
};

class TjqlDBFBOF : public TjqlDBFFunction {
public:
    using TjqlDBFFunction::TjqlDBFFunction;
    String Name() const override { return "BOF"; }
    void Evaluate(TjqExpFunction* node, Variant& value, Byte& type) override;
};

class TjqlDBFEOF : public TjqlDBFFunction {
public:
    using TjqlDBFFunction::TjqlDBFFunction;
    String Name() const override { return "EOF"; }
    void Evaluate(TjqExpFunction* node, Variant& value, Byte& type) override;
};

class TjqlDBFType : public TjqlDBFFunction {
public:
    using TjqlDBFFunction::TjqlDBFFunction;
    String Name() const override { return "TYPE"; }
    void Evaluate(TjqExpFunction* node, Variant& value, Byte& type) override;
};

// Registered, but an expression's LEN reaches the global function first.
class TjqlDBFLen : public TjqlDBFFunction {
public:
    using TjqlDBFFunction::TjqlDBFFunction;
    String Name() const override { return "LEN"; }
    void Evaluate(TjqExpFunction* node, Variant& value, Byte& type) override;
};

class TjqlDBFFieldNo : public TjqlDBFFunction {
public:
    using TjqlDBFFunction::TjqlDBFFunction;
    String Name() const override { return "FIELDNO"; }
    void Evaluate(TjqExpFunction* node, Variant& value, Byte& type) override;
};
