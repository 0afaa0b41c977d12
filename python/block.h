// Memory for the arrays of a small call: one Python object, the arrays'
// base, with its bytes after its header.
#pragma once

#include <Python.h>

namespace gascalc_python {

// Makes the block type; call once, at import, with the GIL.
void init_block();

// A new block of `bytes` bytes (16-byte aligned, not cleared), a new
// reference, and its bytes in `data`: one allocation of Python's, freed
// with the block, which a NumPy array viewing it keeps alive as its base.
// Null with MemoryError set when memory runs out.
PyObject* new_block(Py_ssize_t bytes, char*& data);

}  // namespace gascalc_python
