// The block type: a variable-size object holding bytes, no more. A NumPy
// array of its own costs twice as much to make and to free, and a small
// call's results are mostly such costs.
#include "block.h"

#include <pybind11/pybind11.h>

#include <cstddef>

namespace py = pybind11;

namespace gascalc_python {

namespace {

struct block {
  PyVarObject head;          // ob_size: the number of bytes
  alignas(16) char data[1];  // the bytes
};

// Made at import, never released.
PyTypeObject* block_type = nullptr;

void free_block(PyObject* self) {
  PyTypeObject* type = Py_TYPE(self);
  type->tp_free(self);
  Py_DECREF(type);  // a heap type: each instance holds a reference to it
}

}  // namespace

void init_block() {
  static PyType_Slot slots[] = {{Py_tp_dealloc, reinterpret_cast<void*>(&free_block)},
                                {0, nullptr}};
  static PyType_Spec spec = {"gascalc._block", static_cast<int>(offsetof(block, data)), 1,
                             Py_TPFLAGS_DEFAULT | Py_TPFLAGS_DISALLOW_INSTANTIATION, slots};
  block_type = reinterpret_cast<PyTypeObject*>(PyType_FromSpec(&spec));
  if (block_type == nullptr) throw py::error_already_set();
}

PyObject* new_block(Py_ssize_t bytes, char*& data) {
  block* b = PyObject_NewVar(block, block_type, bytes);
  if (b == nullptr) return nullptr;
  data = b->data;
  return reinterpret_cast<PyObject*>(b);
}

}  // namespace gascalc_python
