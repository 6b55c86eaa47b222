# Shared compile settings for every target of ours.

set(KORVANE_PCH_HEADER ${PROJECT_SOURCE_DIR}/src/pch.h)

if(KORVANE_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()

function(korvane_target_defaults target)
  # Designated initialisers may leave defaulted fields out. In optimised builds g++ 12 reports
  # false overflow warnings inside std::string concatenation (GCC bug 105329); the debug and
  # sanitiser builds keep them.
  target_compile_options(${target} PRIVATE -Wall -Wextra -Werror -Wno-missing-field-initializers
    $<$<NOT:$<CONFIG:Debug>>:-Wno-stringop-overflow -Wno-restrict -Wno-array-bounds>)
  target_compile_definitions(${target} PRIVATE QT_NO_KEYWORDS QT_USE_QSTRINGBUILDER
                                                QT_NO_CAST_FROM_BYTEARRAY)
  target_precompile_headers(${target} PRIVATE ${KORVANE_PCH_HEADER})
endfunction()

# Adds the listed sources of a module folder to a target. Modules keep their own source lists
# beside their code so the folders stay self-describing.
macro(korvane_sources target)
  foreach(_src ${ARGN})
    target_sources(${target} PRIVATE ${CMAKE_CURRENT_LIST_DIR}/${_src})
  endforeach()
endmacro()
