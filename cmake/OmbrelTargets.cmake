# Shared settings for every target of ours: warnings are errors, sources see src/ as the include root.
function(ombrel_defaults target)
  target_compile_options(${target} PRIVATE
    -Wall -Wextra -Wshadow -Wnon-virtual-dtor -Woverloaded-virtual -Wpedantic -Werror)
  # One section a function, so that the program's link can place the functions a session runs together.
  target_compile_options(${target} PRIVATE -ffunction-sections)
  # g++ 12 reports false -Wrestrict and -Wmaybe-uninitialized inside libstdc++'s string code once it
  # inlines at -O2/-O3 (GCC bugs 105329, 105651); the debug builds keep both checks.
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
    target_compile_options(${target} PRIVATE
      $<$<NOT:$<CONFIG:Debug>>:-Wno-restrict -Wno-maybe-uninitialized>)
  endif()
  target_compile_features(${target} PUBLIC cxx_std_20)
endfunction()

# ombrel_library(name [CORE] SOURCES ... DEPS ...): one library per folder, linked by what it depends on.
# CORE marks the Qt-free folders, which also keep implicit narrowing conversions out (g++'s -Wconversion;
# clang's also covers sign conversions, which the fuzz build does not take on).
function(ombrel_library name)
  cmake_parse_arguments(ARG "CORE" "" "SOURCES;DEPS" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES})
  ombrel_defaults(${name})
  if(ARG_CORE AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    target_compile_options(${name} PRIVATE -Wconversion)
  endif()
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(${name} PUBLIC ${ARG_DEPS})
endfunction()
