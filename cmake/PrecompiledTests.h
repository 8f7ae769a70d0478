// Precompiled into every test program: the targets' own set and GoogleTest,
// which every test unit includes.
#include "Precompiled.h"

#include <gtest/gtest.h>
