// The end of a thread by pthread_exit: a forced unwind (abi::__forced_unwind)
// through its stack. Python ends so a daemon thread that takes the GIL back
// while the interpreter exits, inside a call of the module when the call
// released the GIL or ran Python code. The unwind must go on: every catch of
// everything in the module rethrows it first (swallowed, it aborts the
// process), and what holds Python objects across the GIL's release leaves
// them alone then, for the thread has no GIL any more.
#pragma once

#include <cxxabi.h>

// Marks a function with a handler of abi::__forced_unwind: the unwind carries
// no object for the handler's reference, which UBSan's null check reports.
#define GASCALC_HANDLES_THREAD_END __attribute__((no_sanitize("null")))
