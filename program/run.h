// The main routine of the program.
#pragma once

// One complete run: reads the five quantities from standard input, writes the
// verdict and, inside the limits, the report to standard output, and ends the
// process through the end-of-run stop. Does not return.
[[noreturn]] void MAIN__();
