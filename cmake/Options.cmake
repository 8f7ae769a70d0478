# Compile settings shared by every target of the project.
add_library(xmlt_options INTERFACE)
target_compile_options(xmlt_options INTERFACE
  -Wall -Wextra
  # Sources are UTF-8; narrow literals are texts of the system code page.
  -finput-charset=UTF-8 -fexec-charset=CP1251
  $<$<COMPILE_LANGUAGE:CXX>:-fno-strict-aliasing>)
target_compile_definitions(xmlt_options INTERFACE
  WIN32_LEAN_AND_MEAN NOMINMAX _WIN32_WINNT=0x0601 WINVER=0x0601)
target_link_options(xmlt_options INTERFACE -static -static-libgcc -static-libstdc++)
# The main thread reserves 16 MB of stack (committed only as used): report
# scripts run there and each script call nests a few interpreter frames.
target_link_options(xmlt_options INTERFACE -Wl,--stack,16777216)
# Sections at page-aligned file offsets: the loader can then map the image
# from its file (pages read as they are used) instead of copying all of it
# into private memory at the start, 0.7 MB for a small test program.
target_link_options(xmlt_options INTERFACE -Wl,--file-alignment,4096)
target_include_directories(xmlt_options INTERFACE ${PROJECT_SOURCE_DIR})

# The resource compiler reports no dependencies: a resource script is
# compiled again when a file it quotes (a form text, an icon) changes.
function(xmlt_rc_depends)
  foreach(_f IN LISTS ARGN)
    if(NOT _f MATCHES "\\.rc$")
      continue()
    endif()
    get_filename_component(_dir ${_f} DIRECTORY)
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${_f})
    file(STRINGS ${_f} _lines REGEX "\"[^\"]+\"")
    set(_deps)
    foreach(_line IN LISTS _lines)
      string(REGEX MATCHALL "\"[^\"]+\"" _quoted "${_line}")
      foreach(_q IN LISTS _quoted)
        string(REGEX REPLACE "^\"(.*)\"$" "\\1" _name "${_q}")
        get_filename_component(_path ${_name} ABSOLUTE BASE_DIR ${_dir})
        if(EXISTS ${_path} AND NOT IS_DIRECTORY ${_path})
          list(APPEND _deps ${_path})
        endif()
      endforeach()
    endforeach()
    if(_deps)
      set_property(SOURCE ${_f} APPEND PROPERTY OBJECT_DEPENDS ${_deps})
    endif()
  endforeach()
endfunction()

# A library's program resources (an object library of one compiled .rc):
# linked into every program that links the library, directly or not, but
# never archived into the static libraries above it, where a program that
# links one of them whole would get every resource a second time.
function(xmlt_program_resources library resources)
  target_sources(${library} INTERFACE
    "$<$<STREQUAL:$<TARGET_PROPERTY:TYPE>,EXECUTABLE>:$<TARGET_OBJECTS:${resources}>>")
endfunction()

# Precompiled headers: each target compiles cmake/Precompiled.h once (test
# programs cmake/PrecompiledTests.h) and every C++ unit starts from it.
# tools/build.sh sets the ccache sloppiness this needs; a build with
# -DXMLT_PCH=OFF checks that every unit includes what it uses.
option(XMLT_PCH "Precompile the standard library and the class library's base types" ON)
function(xmlt_precompile target header)
  if(XMLT_PCH)
    target_precompile_headers(${target} PRIVATE "$<$<COMPILE_LANGUAGE:CXX>:${PROJECT_SOURCE_DIR}/cmake/${header}>")
  endif()
endfunction()

# One static library per source folder; sources are every .cpp/.rc in it.
function(xmlt_add_library name dir)
  file(GLOB _src CONFIGURE_DEPENDS ${dir}/*.cpp ${dir}/*.rc)
  if(NOT _src)
    return() # a library whose sources have not been written yet
  endif()
  xmlt_rc_depends(${_src})
  add_library(${name} STATIC ${_src})
  target_link_libraries(${name} PUBLIC xmlt_options ${ARGN})
  xmlt_precompile(${name} Precompiled.h)
endfunction()

# One test executable per library, registered with CTest under Wine.
# Extra locales: xmlt_add_test_locale(<test> <suffix> <locale> <gtest filter>).
function(xmlt_add_tests name dir)
  file(GLOB _src CONFIGURE_DEPENDS ${dir}/*.cpp ${dir}/*.rc)
  if(NOT _src)
    return() # tests not written yet
  endif()
  # A test program without its library would be dropped and its tests never
  # run: that is a fault of the tree, not a reason to pass.
  if(NOT TARGET ${ARGV2})
    message(FATAL_ERROR "${name}: the library ${ARGV2} it tests is not built (no sources in its folder?)")
  endif()
  xmlt_rc_depends(${_src})
  add_executable(${name} ${_src})
  target_link_libraries(${name} PRIVATE ${ARGN} xmlt_test_main)
  xmlt_precompile(${name} PrecompiledTests.h)
  target_compile_definitions(${name} PRIVATE XMLT_TEST_DATA="${CMAKE_CURRENT_SOURCE_DIR}/${dir}/data")
  add_test(NAME ${name} COMMAND ${name} --gtest_color=no)
  # Room for a machine at load 40, where the longest windowed suite takes
  # five times as long as on a quiet one; a hang is caught sooner by the test
  # driver's own watchdog.
  set_tests_properties(${name} PROPERTIES TIMEOUT 1800)
endfunction()

# Test programs that show windows, take the focus and drive dialogs share one
# desktop: they run one at a time, so that none steals another's focus.
function(xmlt_tests_use_desktop name)
  if(TARGET ${name})
    set_tests_properties(${name} PROPERTIES RESOURCE_LOCK desktop)
  endif()
endfunction()

function(xmlt_add_test_locale name suffix locale filter)
  if(NOT TARGET ${name})
    message(FATAL_ERROR "${name}_${suffix}: there is no test program ${name} to run")
  endif()
  add_test(NAME ${name}_${suffix} COMMAND ${name} --gtest_color=no --gtest_filter=${filter})
  # Wine keeps the user's locale in the prefix's registry, which every process
  # of the shared server reads: a run under another locale must run alone.
  set_tests_properties(${name}_${suffix} PROPERTIES TIMEOUT 900 RUN_SERIAL TRUE ENVIRONMENT "XMLT_LOCALE=${locale}")
endfunction()
