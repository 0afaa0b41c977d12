// gascalc-xls: the .xls reader that the table fronts run in a process of its
// own (see workbook_xls.cpp); internal, not a program for users.
#include "table/workbook.h"

int main(int argc, char** argv) { return gascalc_table::xls_reader_main(argc, argv); }
