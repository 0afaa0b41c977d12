# Compiler flags of our own targets, in two separate concerns.
#
# Warnings: every target of ours links gascalc_warnings. They are fatal where
# CMAKE_COMPILE_WARNING_AS_ERROR is on: the dev preset sets it, and so does a
# CI environment (CI=true), never a user's own build.
if(NOT DEFINED CMAKE_COMPILE_WARNING_AS_ERROR AND "$ENV{CI}" STREQUAL "true")
  set(CMAKE_COMPILE_WARNING_AS_ERROR ON)
endif()
add_library(gascalc_warnings INTERFACE)
target_compile_options(gascalc_warnings INTERFACE -Wall -Wextra)
# GCC 12 at -O3 takes std::string's operator+ with a literal on the left for
# a memcpy that may overlap (its bug 105329): a false -Wrestrict in code that
# is right, left as a warning there, not an error.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_GREATER_EQUAL 12
   AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
  target_compile_options(gascalc_warnings INTERFACE -Wno-error=restrict)
endif()

# Arithmetic: results must be bit-reproducible, so no fused multiply-add and
# every pow and exp stays a call of the C library (GCC would otherwise turn
# pow(x, 2.0) into x*x). PRIVATE to each target whose arithmetic they fix;
# dropping the warnings does not drop these.
function(gascalc_reproducible_arithmetic target)
  target_compile_options(${target} PRIVATE -ffp-contract=off -fno-builtin-pow -fno-builtin-exp)
endfunction()
