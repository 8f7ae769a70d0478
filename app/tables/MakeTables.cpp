// Makes the program's empty working tables and their compound index files
// in the folder given on the command line.
#include <cstdio>
#include <exception>

#include "classlib/core/Units.h"
#include "WorkingTables.h"

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: MakeTables <folder>\n");
        return 2;
    }
    int exitCode = 0;
    try {
        InitializeUnits();
        MakeWorkingTables(argv[1]);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "MakeTables: %s\n", e.what());
        exitCode = 1;
    }
    FinalizeUnits();
    return exitCode;
}
