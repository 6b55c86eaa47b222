# Shared compile settings for every target of ours.

set(KORVANE_PCH_HEADER ${PROJECT_SOURCE_DIR}/src/pch.h)
# The first target of ours compiles the precompiled header; every other target reuses it, so it is
# compiled once per tree instead of once per target.
set(KORVANE_PCH_OWNER korvane_platform)

# A unity build compiles a target's sources in batches, one translation unit each, so the headers
# are parsed once per batch instead of once per file. README.md says what to do when two files of
# one batch clash.
option(KORVANE_UNITY_BUILD "Compile each target's sources in batches" ON)
set(KORVANE_UNITY_BATCH_SIZE 8 CACHE STRING "Source files per unity batch")

# lld links the large sanitised test programs in a fraction of the time the default linker takes.
include(CheckLinkerFlag)
check_linker_flag(CXX -fuse-ld=lld KORVANE_HAVE_LLD)
if(KORVANE_HAVE_LLD)
  add_link_options(-fuse-ld=lld)
endif()

# The sanitised test tree links its programs against shared libraries of ours: linked statically,
# each of its hundred-odd programs carried its own copy of every layer and the tree outgrew the
# disk. Everything is compiled position-independent there, so the one precompiled header serves
# libraries and programs alike.
option(KORVANE_SHARED_LIBS "Build the program's layers as shared libraries" ${KORVANE_SANITIZE})
if(KORVANE_SHARED_LIBS)
  set(KORVANE_LIB_KIND SHARED)
  add_compile_options(-fPIC)
  # A program finds a shared library's symbols when it starts, so a rebuilt library does not
  # relink the hundred-odd programs above it: touching one source rebuilds one library.
  set(CMAKE_LINK_DEPENDS_NO_SHARED ON)
else()
  set(KORVANE_LIB_KIND STATIC)
endif()

if(KORVANE_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
  if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    # clang 14 cannot emit the function-type check's prologue for an inline function kept in its
    # own section ("Cannot represent a difference across sections"); every other check stays.
    add_compile_options(-fno-sanitize=function)
  endif()
  # Line tables only: sanitiser reports keep their functions and lines, while full debug info made
  # the test tree (over a hundred programs) larger than this machine's disk.
  add_compile_options(-g1)
endif()

function(korvane_target_defaults target)
  # Designated initialisers may leave defaulted fields out. In optimised builds g++ 12 reports
  # false overflow warnings inside std::string concatenation (GCC bug 105329); the debug and
  # sanitiser builds keep them.
  target_compile_options(${target} PRIVATE -Wall -Wextra -Werror -Wno-missing-field-initializers
    $<$<NOT:$<CONFIG:Debug>>:-Wno-stringop-overflow -Wno-restrict -Wno-array-bounds>)
  target_compile_definitions(${target} PRIVATE QT_NO_KEYWORDS QT_USE_QSTRINGBUILDER
                                                QT_NO_CAST_FROM_BYTEARRAY)
  if(target STREQUAL KORVANE_PCH_OWNER)
    target_precompile_headers(${target} PRIVATE ${KORVANE_PCH_HEADER})
  else()
    target_precompile_headers(${target} REUSE_FROM ${KORVANE_PCH_OWNER})
  endif()
  if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    # clang stamps a precompiled header with its inputs' modification times and refuses it when a
    # new checkout or configure run gives them others, even though the compiler cache handed it
    # back for the same contents; unstamped, one header serves every tree with those contents.
    target_compile_options(${target} PRIVATE "SHELL:-Xclang -fno-pch-timestamp")
  endif()
  # No <target>_EXPORTS macro for a shared library: the precompiled header compiled for the first
  # target must match every target that reuses it.
  set_target_properties(${target} PROPERTIES DEFINE_SYMBOL "")
  set_target_properties(${target} PROPERTIES UNITY_BUILD ${KORVANE_UNITY_BUILD}
                                             UNITY_BUILD_BATCH_SIZE ${KORVANE_UNITY_BATCH_SIZE})
  if(KORVANE_UNITY_BUILD AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    # In a batch every source file is an included file, so g++ takes a coroutine frame that holds
    # a type of the file's anonymous namespace for a header's fault.
    target_compile_options(${target} PRIVATE -Wno-subobject-linkage)
  endif()
endfunction()

# Adds the listed sources of a module folder to a target. Modules keep their own source lists
# beside their code so the folders stay self-describing.
macro(korvane_sources target)
  foreach(_src ${ARGN})
    target_sources(${target} PRIVATE ${CMAKE_CURRENT_LIST_DIR}/${_src})
  endforeach()
endmacro()
