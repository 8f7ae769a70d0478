// Precompiled into every target (cmake/Options.cmake, XMLT_PCH): the
// standard library headers most units include, and the class library's base
// types, which bring in <string> and the object model. They make up most of
// what each unit parses. The system's headers are left out: only .cpp files
// that include classlib/core/WinApi.h may see their macros.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "classlib/core/Types.h"
