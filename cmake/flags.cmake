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

# Arithmetic: results must be bit-reproducible, so no fused multiply-add and
# every pow and exp stays a call of the C library (GCC would otherwise turn
# pow(x, 2.0) into x*x). PRIVATE to each target whose arithmetic they fix;
# dropping the warnings does not drop these.
function(gascalc_reproducible_arithmetic target)
  target_compile_options(${target} PRIVATE -ffp-contract=off -fno-builtin-pow -fno-builtin-exp)
endfunction()
