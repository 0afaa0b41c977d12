// The array call: one NumPy iterator over the inputs and the results it
// allocates, copied once per thread, each copy walking ranges of the
// iteration (chunks) that the pool hands out.
#include "iteration.h"

#include <atomic>
#include <chrono>
#include <cstring>
#include <limits>

#include "pool.h"

namespace py = pybind11;

namespace gascalc_python {

namespace {

// Elements per chunk: a few milliseconds of work. Signals are checked between
// chunks. No operand holds objects, so walking the iterator (its buffers
// included) needs no GIL.
constexpr npy_intp chunk_size = 16384;
// The calling thread looks for signals at most this often.
constexpr std::chrono::milliseconds signal_interval{20};
constexpr int result_count = 8;

// The iterator's operands: the inputs (5, or 6 with patm, then v), the
// masks, then the results (vc after the eight when `volume`) and, with
// masks, their union.
struct layout {
  int inputs;
  int masks;
  bool volume;
  [[nodiscard]] int results() const { return inputs + masks; }
  [[nodiscard]] int result_total() const { return result_count + (volume ? 1 : 0); }
  [[nodiscard]] int total() const { return results() + result_total() + (masks > 0 ? 1 : 0); }
};

double load(const char* at) {
  double v = 0;
  std::memcpy(&v, at, sizeof v);
  return v;
}

void store(char* at, double v) { std::memcpy(at, &v, sizeof v); }

// One inner loop of the iterator: `n` elements at `data`, `stride` bytes
// apart per operand.
template <reading Mode, bool Masked>
void inner_loop(const conversion& c, const layout& l, char** data, const npy_intp* stride,
                npy_intp n) {
  constexpr double nan = std::numeric_limits<double>::quiet_NaN();
  const int o = l.results();
  for (npy_intp i = 0; i < n; ++i) {
    const auto at = [&](int op) { return data[op] + i * stride[op]; };
    bool skip = false;
    if constexpr (Masked) {
      for (int m = 0; m < l.masks; ++m) skip = skip || *at(l.inputs + m) != 0;
      *at(o + l.result_total()) = skip ? 1 : 0;
    }
    gascalc::gas_evaluation e{gascalc::gas_limit::none, {nan, nan, nan, nan, nan, nan}};
    double vc = nan;
    if (!skip) {
      const gascalc::gas_record rec{load(at(0)), load(at(1)), load(at(2)), load(at(3)),
                                    load(at(4))};
      const double patm = Mode == reading::gauge ? load(at(5)) : 0.0;
      e = evaluate_one<Mode>(c, rec, patm);
      if (l.volume && e.limit == gascalc::gas_limit::none) {
        const gascalc::gas_input in = convert_one<Mode>(c, rec, patm);
        vc = gascalc::compute_vc(load(at(l.inputs - 1)), in.p, in.t, e.results.k);
      }
    }
    *at(o) = !skip && e.limit == gascalc::gas_limit::none ? 1 : 0;
    std::uint32_t text[3];
    write_limit(e.limit, text);
    std::memcpy(at(o + 1), text, sizeof text);
    const gascalc::gas_results& r = e.results;
    store(at(o + 2), r.z);
    store(at(o + 3), r.zc);
    store(at(o + 4), r.k);
    store(at(o + 5), r.r);
    store(at(o + 6), r.u);
    store(at(o + 7), r.w);
    if (l.volume) store(at(o + 8), vc);
  }
}

using inner_fn = void (*)(const conversion&, const layout&, char**, const npy_intp*, npy_intp);

template <bool Masked>
inner_fn pick(reading mode) {
  switch (mode) {
    case reading::as_typed:
      return inner_loop<reading::as_typed, Masked>;
    case reading::in_units:
      return inner_loop<reading::in_units, Masked>;
    case reading::gauge:
      break;
  }
  return inner_loop<reading::gauge, Masked>;
}

// One thread's view of the iteration: its own copy of the iterator.
struct slot {
  NpyIter* iter = nullptr;
  NpyIter_IterNextFunc* next = nullptr;
  char** data = nullptr;
  npy_intp* stride = nullptr;
  npy_intp* size = nullptr;
};

class evaluation final : public chunked_work {
 public:
  evaluation(const conversion& c, const layout& l, std::vector<slot>& slots, npy_intp total)
      : c_(c),
        l_(l),
        slots_(slots),
        total_(total),
        inner_(l.masks > 0 ? pick<true>(c.mode) : pick<false>(c.mode)) {}

  // Runs every chunk with the GIL released; false when a signal handler
  // raised (its exception is set) or the iterator failed (error()).
  bool run_all(std::size_t chunks, unsigned helpers) {
    main_thread_ = PyGILState_Check() != 0 && is_main_thread();
    last_check_ = std::chrono::steady_clock::now();
    saved_ = PyEval_SaveThread();
    const bool done = run_chunks(*this, chunks, helpers);
    PyEval_RestoreThread(saved_);
    return done && error_.load() == nullptr;
  }

  [[nodiscard]] const char* error() const { return error_.load(); }

  void run(std::size_t chunk, unsigned index) override {
    slot& s = slots_[index];
    const auto start = static_cast<npy_intp>(chunk) * chunk_size;
    const npy_intp end = std::min(total_, start + chunk_size);
    char* message = nullptr;
    if (NpyIter_ResetToIterIndexRange(s.iter, start, end, &message) != NPY_SUCCEED) {
      error_.store(message);
      return;
    }
    do {
      inner_(c_, l_, s.data, s.stride, *s.size);
    } while (s.next(s.iter) != 0);
  }

  bool keep_going() override {
    if (error_.load() != nullptr) return false;
    if (!main_thread_) return true;
    const auto now = std::chrono::steady_clock::now();
    if (now - last_check_ < signal_interval) return true;
    last_check_ = now;
    PyEval_RestoreThread(saved_);
    const bool quiet = PyErr_CheckSignals() == 0;
    saved_ = PyEval_SaveThread();
    return quiet;
  }

 private:
  // Signals reach Python's handlers on the main thread only.
  static bool is_main_thread() {
    static const unsigned long main_id = [] {
      const py::object main = py::module_::import("threading").attr("main_thread")();
      return main.attr("ident").cast<unsigned long>();
    }();
    return PyThread_get_thread_ident() == main_id;
  }

  const conversion& c_;
  const layout& l_;
  std::vector<slot>& slots_;
  npy_intp total_;
  inner_fn inner_;
  std::atomic<const char*> error_{nullptr};
  bool main_thread_ = false;
  std::chrono::steady_clock::time_point last_check_;
  PyThreadState* saved_ = nullptr;
};

// The iterators of the slots, deallocated (with the GIL) when it ends.
struct slots_guard {
  std::vector<slot> slots;
  ~slots_guard() {
    for (const slot& s : slots) {
      if (s.iter != nullptr) NpyIter_Deallocate(s.iter);
    }
  }
};

slot slot_of(NpyIter* iter) {
  slot s;
  s.iter = iter;
  s.next = NpyIter_GetIterNext(iter, nullptr);
  if (s.next == nullptr) throw py::error_already_set();
  s.data = NpyIter_GetDataPtrArray(iter);
  s.stride = NpyIter_GetInnerStrideArray(iter);
  s.size = NpyIter_GetInnerLoopSizePtr(iter);
  return s;
}

py::object steal(PyObject* o) {
  if (o == nullptr) throw py::error_already_set();
  return py::reinterpret_steal<py::object>(o);
}

}  // namespace

array_results evaluate_arrays(const array_operands& in, unsigned threads) {
  const layout l{(in.c.mode == reading::gauge ? 6 : 5) + (in.volume ? 1 : 0),
                 static_cast<int>(in.masks.size()), in.volume};
  std::vector<PyArrayObject*> ops(static_cast<std::size_t>(l.total()), nullptr);
  std::vector<npy_uint32> flags(ops.size());
  std::vector<PyArray_Descr*> dtypes(ops.size(), nullptr);
  const auto input_flags = NPY_ITER_READONLY | NPY_ITER_ALIGNED | NPY_ITER_NBO;
  const auto output_flags = NPY_ITER_WRITEONLY | NPY_ITER_ALLOCATE | NPY_ITER_NO_BROADCAST;
  // The descriptors are borrowed by the iterator; these own them.
  const py::object bool_type = steal(reinterpret_cast<PyObject*>(PyArray_DescrFromType(NPY_BOOL)));
  const py::object double_type =
      steal(reinterpret_cast<PyObject*>(PyArray_DescrFromType(NPY_DOUBLE)));
  PyArray_Descr* text = PyArray_DescrNewFromType(NPY_UNICODE);
  if (text == nullptr) throw py::error_already_set();
  text->elsize = 3 * 4;
  const py::object text_type = steal(reinterpret_cast<PyObject*>(text));
  const auto* boolean = reinterpret_cast<PyArray_Descr*>(bool_type.ptr());
  const auto* real = reinterpret_cast<PyArray_Descr*>(double_type.ptr());

  for (int k = 0; k < l.inputs; ++k) {
    ops[k] = in.inputs[k];
    flags[k] = input_flags;
    dtypes[k] = const_cast<PyArray_Descr*>(real);
  }
  for (int m = 0; m < l.masks; ++m) {
    ops[l.inputs + m] = in.masks[m];
    flags[l.inputs + m] = input_flags;
    dtypes[l.inputs + m] = const_cast<PyArray_Descr*>(boolean);
  }
  const int o = l.results();
  for (int r = 0; r < l.result_total() + (l.masks > 0 ? 1 : 0); ++r) {
    flags[o + r] = output_flags;
    dtypes[o + r] = const_cast<PyArray_Descr*>(r == 0 || r == l.result_total() ? boolean : real);
  }
  dtypes[o + 1] = text;

  // Buffered and ranged, so that any stretch of the iteration can be walked
  // alone; no buffer is used where the operands' own strides serve.
  NpyIter* iter = NpyIter_MultiNew(l.total(), ops.data(),
                                   NPY_ITER_EXTERNAL_LOOP | NPY_ITER_BUFFERED | NPY_ITER_GROWINNER |
                                       NPY_ITER_RANGED | NPY_ITER_ZEROSIZE_OK,
                                   NPY_KEEPORDER, NPY_SAFE_CASTING, flags.data(), dtypes.data());
  if (iter == nullptr) {
    if (PyErr_ExceptionMatches(PyExc_ValueError) == 0) throw py::error_already_set();
    PyErr_Clear();
    throw shapes_do_not_broadcast{};
  }
  slots_guard guard;
  guard.slots.push_back(slot_of(iter));

  const npy_intp total = NpyIter_GetIterSize(iter);
  const auto chunks = static_cast<std::size_t>((total + chunk_size - 1) / chunk_size);
  const unsigned helpers =
      static_cast<unsigned>(std::min<std::size_t>(threads, std::max<std::size_t>(chunks, 1)) - 1);
  for (unsigned h = 0; h < helpers; ++h) {
    NpyIter* copy = NpyIter_Copy(iter);
    if (copy == nullptr) throw py::error_already_set();
    guard.slots.push_back(slot_of(copy));
  }

  if (total > 0) {
    evaluation work(in.c, l, guard.slots, total);
    if (!work.run_all(chunks, helpers)) {
      if (work.error() != nullptr) throw py::value_error(work.error());
      throw py::error_already_set();
    }
  }

  array_results out;
  PyArrayObject** arrays = NpyIter_GetOperandArray(iter);
  out.count = l.result_total();
  for (int r = 0; r < out.count; ++r) {
    out.values[r] = py::reinterpret_borrow<py::object>(reinterpret_cast<PyObject*>(arrays[o + r]));
  }
  if (l.masks > 0) {
    out.mask = py::reinterpret_borrow<py::object>(
        reinterpret_cast<PyObject*>(arrays[o + l.result_total()]));
  }
  return out;
}

}  // namespace gascalc_python
