#pragma once
// Fields and index tags of the working tables the program ships with. The
// statement tables are filled by position, so the field order is binding;
// regnom, otchgod and otchkv keep the lengths the totals report cuts at.
#include <vector>

#include "classlib/core/Types.h"

struct TableField {
    const char* Name;
    char Type;
    int Width;
    int Decimals;
};

struct TableTag {
    const char* Name;
    const char* Key;
};

struct WorkingTable {
    const char* FileName;
    const char* IndexFile; // nullptr: none
    std::vector<TableField> Fields;
    std::vector<TableTag> Tags;
};

inline const std::vector<TableField>& StatementFields()
{
    // Names hold 40 characters, amounts stay text until they are added up.
    static const std::vector<TableField> fields = {
        {"snils", 'C', 14, 0},   {"fm", 'C', 40, 0},      {"im", 'C', 40, 0},        {"ot", 'C', 40, 0},
        {"typ", 'C', 14, 0},     {"regnom", 'C', 14, 0},  {"kateg", 'C', 10, 0},     {"otchkv", 'C', 1, 0},
        {"otchgod", 'C', 4, 0},  {"nachiss", 'C', 20, 0}, {"nachisn", 'C', 20, 0},   {"uplachs", 'C', 20, 0},
        {"uplachn", 'C', 20, 0}, {"otchkvkr", 'C', 1, 0}, {"otchgodkr", 'C', 4, 0},
    };
    return fields;
}

inline const std::vector<WorkingTable>& WorkingTables()
{
    static const std::vector<WorkingTable> tables = {
        {"ishd.dbf", "ishd.CDX", StatementFields(), {{"ID", "regnom+snils+kateg+otchgod+otchkv"}}},
        {"korr.dbf", nullptr, StatementFields(), {}},
        {"temp1.dbf",
         "temp1.CDX",
         {{"snils", 'C', 14, 0},
          {"fm", 'C', 40, 0},
          {"im", 'C', 40, 0},
          {"ot", 'C', 40, 0},
          {"regnom", 'C', 14, 0},
          {"otchkv", 'C', 1, 0},
          {"otchgod", 'C', 4, 0},
          {"nachiss", 'N', 17, 2},
          {"nachisn", 'N', 17, 2},
          {"uplachs", 'N', 17, 2},
          {"uplachn", 'N', 17, 2}},
         {{"ID", "regnom+snils+otchgod+otchkv"}, {"rn_period", "regnom+otchgod+otchkv"}}},
    };
    return tables;
}

// Writes the empty tables and their index files into folder (replacing them).
void MakeWorkingTables(const String& folder);
