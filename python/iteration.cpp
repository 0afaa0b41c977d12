// The array call: one NumPy iterator over the inputs and the results it
// allocates, copied once per thread, each copy walking ranges of the
// iteration (chunks) that the pool hands out.
#include "iteration.h"

#include <pthread.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <mutex>

#include "pool.h"
#include "unwind.h"

namespace py = pybind11;

namespace gascalc_python {

namespace {

// Elements per chunk: at most a few milliseconds of work, so that signals,
// checked between chunks, are seen soon; at least a tenth of one, so that a
// chunk's cost is small beside its work. A call of one chunk stays on the
// calling thread. A call is cut into about four chunks per thread, so that a
// thread the machine slows down holds up little.
constexpr npy_intp largest_chunk = 16384;
constexpr npy_intp smallest_chunk = 1024;
constexpr npy_intp chunks_per_thread = 4;
// The calling thread looks for signals at most this often.
constexpr std::chrono::milliseconds signal_interval{20};
constexpr int result_count = 8;

// The thread Python runs signal handlers on; set at import and in a forked
// child, read by every call.
std::atomic<unsigned long> main_thread_id{0};
// The operands' dtypes: '<U3' (the limit names), uint8 (their codes),
// bool, float64; made at import, never released.
PyArray_Descr* limit_text_type = nullptr;
PyArray_Descr* limit_code_type = nullptr;
PyArray_Descr* bool_type = nullptr;
PyArray_Descr* double_type = nullptr;

// The iterator's operands, by position: the inputs (5, or 6 with patm, then
// v when `volume`), the masks, then the results (vc after the eight when
// `volume`) and, when asked for, the missing rows.
struct operand_positions {
  int inputs;
  int masks;
  bool gauge;  // the sixth input is patm
  bool volume;
  bool missing;
  bool codes;  // limit as codes
  [[nodiscard]] int results() const { return inputs + masks; }
  [[nodiscard]] int result_total() const { return result_count + (volume ? 1 : 0); }
  [[nodiscard]] int total() const { return results() + result_total() + (missing ? 1 : 0); }
};

double load(const char* at) {
  double v = 0;
  std::memcpy(&v, at, sizeof v);
  return v;
}

void store(char* at, double v) { std::memcpy(at, &v, sizeof v); }

// The refusal of the first element refused, by the iteration's index,
// whichever thread finds it.
class first_refusal {
 public:
  void offer(npy_intp index, const gascalc::refusal& why) {
    const std::lock_guard<std::mutex> lock(mutex_);
    if (index_ >= 0 && index_ <= index) return;
    index_ = index;
    why_ = why;
  }
  // Throws element_refused when an element was.
  void raise() const {
    if (index_ >= 0) throw element_refused{why_};
  }

 private:
  std::mutex mutex_;
  npy_intp index_ = -1;
  gascalc::refusal why_;
};

// What a missing (or refused) element gives.
const gascalc::gas_evaluation no_verdict = no_data_evaluation();

// One inner loop of the iterator: `n` elements at `data`, `stride` bytes
// apart per operand, the first of them the iteration's element `first`.
// A refused element is computed as a missing one and offered to `refused`.
template <bool Missing>
void inner_loop(const gascalc::record_rules& rules, const operand_positions& l, char** data,
                const npy_intp* stride, npy_intp n, npy_intp first, first_refusal& refused) {
  constexpr double none = std::numeric_limits<double>::quiet_NaN();
  const int o = l.results();
  gascalc::record_result r;
  for (npy_intp i = 0; i < n; ++i) {
    const auto at = [&](int op) { return data[op] + i * stride[op]; };
    bool masked = false;
    for (int m = 0; m < l.masks; ++m) masked = masked || *at(l.inputs + m) != 0;
    bool missing = masked;
    const gascalc::gas_evaluation* e = nullptr;
    double vc = none;
    if (!masked) {
      const gascalc::input_values x = {load(at(0)),
                                       load(at(1)),
                                       load(at(2)),
                                       load(at(3)),
                                       load(at(4)),
                                       l.gauge ? load(at(5)) : none,
                                       l.volume ? load(at(l.inputs - 1)) : none};
      rules.evaluate(x, r);
      if (r.status == gascalc::record_status::computed) {
        e = &r.evaluation;
        vc = r.vc;
      } else {
        missing = true;
        if (r.status == gascalc::record_status::refused) refused.offer(first + i, r.why);
      }
    }
    if (e == nullptr) e = &no_verdict;
    if constexpr (Missing) *at(o + l.result_total()) = missing ? 1 : 0;
    *at(o) = !missing && e->limit == gascalc::gas_limit::none ? 1 : 0;
    if (l.codes) {
      *at(o + 1) = static_cast<char>(missing ? no_data_code : static_cast<unsigned char>(e->limit));
    } else {
      std::uint32_t text[3];
      write_limit(e->limit, text);
      std::memcpy(at(o + 1), text, sizeof text);
    }
    const gascalc::gas_results& res = e->results;
    store(at(o + 2), res.z);
    store(at(o + 3), res.zc);
    store(at(o + 4), res.k);
    store(at(o + 5), res.r);
    store(at(o + 6), res.u);
    store(at(o + 7), res.w);
    if (l.volume) store(at(o + 8), vc);
  }
}

using inner_fn = void (*)(const gascalc::record_rules&, const operand_positions&, char**,
                          const npy_intp*, npy_intp, npy_intp, first_refusal&);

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
  evaluation(const gascalc::record_rules& rules, const operand_positions& l,
             std::vector<slot>& slots, npy_intp total, npy_intp chunk)
      : rules_(rules),
        l_(l),
        slots_(slots),
        total_(total),
        chunk_(chunk),
        inner_(l.missing ? inner_loop<true> : inner_loop<false>) {}

  // Runs every chunk with the GIL released; false when a signal handler
  // raised (its exception is set) or the iterator failed (error()).
  GASCALC_HANDLES_THREAD_END bool run_all(std::size_t chunks, unsigned helpers) {
    // Signals reach Python's handlers on the main thread only.
    main_thread_ = PyThread_get_thread_ident() == main_thread_id.load(std::memory_order_relaxed);
    last_check_ = std::chrono::steady_clock::now();
    saved_ = PyEval_SaveThread();
    bool done = false;
    try {
      done = run_chunks(*this, chunks, helpers);
    } catch (const abi::__forced_unwind&) {
      throw;  // the thread ended taking the GIL back (keep_going): it has none
    } catch (...) {
      PyEval_RestoreThread(saved_);
      throw;
    }
    // At interpreter exit Python ends a daemon thread here, or in
    // keep_going: pthread_exit, a forced unwind through this call.
    PyEval_RestoreThread(saved_);
    return done && error_.load() == nullptr;
  }

  [[nodiscard]] const char* error() const { return error_.load(); }
  [[nodiscard]] const first_refusal& refused() const { return refused_; }

  void run(std::size_t chunk, unsigned index) override {
    slot& s = slots_[index];
    const auto start = static_cast<npy_intp>(chunk) * chunk_;
    const npy_intp end = std::min(total_, start + chunk_);
    char* message = nullptr;
    if (NpyIter_ResetToIterIndexRange(s.iter, start, end, &message) != NPY_SUCCEED) {
      error_.store(message);
      return;
    }
    npy_intp first = start;
    do {
      inner_(rules_, l_, s.data, s.stride, *s.size, first, refused_);
      first += *s.size;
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
  const gascalc::record_rules& rules_;
  const operand_positions& l_;
  std::vector<slot>& slots_;
  npy_intp total_;
  npy_intp chunk_;
  inner_fn inner_;
  std::atomic<const char*> error_{nullptr};
  first_refusal refused_;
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
  // Leaves the iterators as they are, for a thread without the GIL.
  void abandon() { slots.clear(); }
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

void init_iteration() {
  const py::object main = py::module_::import("threading").attr("main_thread")();
  main_thread_id.store(main.attr("ident").cast<unsigned long>());
  // Python makes the thread that forks the child's main thread.
  static_cast<void>(pthread_atfork(nullptr, nullptr, [] {
    main_thread_id.store(PyThread_get_thread_ident(), std::memory_order_relaxed);
  }));
  limit_text_type = PyArray_DescrNewFromType(NPY_UNICODE);
  if (limit_text_type == nullptr) throw py::error_already_set();
  limit_text_type->elsize = 3 * 4;
  limit_code_type = PyArray_DescrFromType(NPY_UINT8);
  bool_type = PyArray_DescrFromType(NPY_BOOL);
  double_type = PyArray_DescrFromType(NPY_DOUBLE);
}

namespace {

// The operands' positions in the iterator of the call.
operand_positions positions_of(const array_operands& in) {
  const bool gauge = in.rules->form().pressure == gascalc::pressure_kind::gauge;
  return {(gauge ? 6 : 5) + (in.volume ? 1 : 0),
          static_cast<int>(in.masks.size()),
          gauge,
          in.volume,
          in.want_missing,
          in.limit_codes};
}

}  // namespace

// Without NumPy's iterator, whose set-up costs far more than a few elements.
// The eight results are new arrays, each owning its data.
bool evaluate_small(const array_operands& in, array_results& out) {
  const operand_positions l = positions_of(in);
  if (l.masks > 0 || l.missing || l.codes || l.volume) return false;
  PyArrayObject* shaped = nullptr;
  for (int k = 0; k < l.inputs; ++k) {
    PyArrayObject* a = in.inputs[k];
    if (a == nullptr || PyArray_NDIM(a) == 0) continue;
    if (!PyArray_IS_C_CONTIGUOUS(a) || (shaped != nullptr && !PyArray_SAMESHAPE(a, shaped))) {
      return false;
    }
    shaped = a;
  }
  const int ndim = shaped != nullptr ? PyArray_NDIM(shaped) : 0;
  npy_intp* dims = shaped != nullptr ? PyArray_DIMS(shaped) : nullptr;
  const npy_intp n = shaped != nullptr ? PyArray_SIZE(shaped) : 1;
  if (n > smallest_chunk) return false;

  // Set for the inputs and the results alone, the entries the loop reads:
  // zeroing them all would cost about 1 % of a call of one element.
  std::array<char*, 6 + result_count> data;
  std::array<npy_intp, 6 + result_count> stride;
  std::array<double, 7> numbers = in.numbers;
  for (int k = 0; k < l.inputs; ++k) {
    PyArrayObject* a = in.inputs[k];
    data[k] = a == nullptr ? reinterpret_cast<char*>(&numbers[k]) : PyArray_BYTES(a);
    stride[k] = a == nullptr || PyArray_NDIM(a) == 0 ? 0 : static_cast<npy_intp>(sizeof(double));
  }
  const int o = l.results();
  for (int r = 0; r < result_count; ++r) {
    PyArray_Descr* type = r == 0 ? bool_type : r == 1 ? limit_text_type : double_type;
    Py_INCREF(type);  // the array's, which steals it
    out.values[r] =
        steal(PyArray_NewFromDescr(&PyArray_Type, type, ndim, dims, nullptr, nullptr, 0, nullptr));
    data[o + r] = PyArray_BYTES(reinterpret_cast<PyArrayObject*>(out.values[r].ptr()));
    stride[o + r] = type->elsize;
  }
  first_refusal refused;
  if (n > 0) inner_loop<false>(*in.rules, l, data.data(), stride.data(), n, 0, refused);
  refused.raise();
  return true;
}

GASCALC_HANDLES_THREAD_END array_results evaluate_arrays(const array_operands& in,
                                                         unsigned threads) {
  if (array_results small; evaluate_small(in, small)) return small;
  const operand_positions l = positions_of(in);

  std::vector<PyArrayObject*> ops(static_cast<std::size_t>(l.total()), nullptr);
  std::vector<npy_uint32> flags(ops.size());
  std::vector<PyArray_Descr*> dtypes(ops.size(), nullptr);
  const auto input_flags = NPY_ITER_READONLY | NPY_ITER_ALIGNED | NPY_ITER_NBO;
  const auto output_flags = NPY_ITER_WRITEONLY | NPY_ITER_ALLOCATE | NPY_ITER_NO_BROADCAST;
  for (int k = 0; k < l.inputs; ++k) {
    ops[k] = in.inputs[k];
    flags[k] = input_flags;
    dtypes[k] = double_type;
  }
  for (int m = 0; m < l.masks; ++m) {
    ops[l.inputs + m] = in.masks[m];
    flags[l.inputs + m] = input_flags;
    dtypes[l.inputs + m] = bool_type;
  }
  const int o = l.results();
  for (int r = 0; r < l.result_total() + (l.missing ? 1 : 0); ++r) {
    flags[o + r] = output_flags;
    dtypes[o + r] = r == 0 || r == l.result_total() ? bool_type : double_type;
  }
  dtypes[o + 1] = l.codes ? limit_code_type : limit_text_type;

  // Buffered and ranged, so that any stretch of the iteration can be walked
  // alone; no buffer is used where the operands' own strides serve.
  NpyIter* iter = NpyIter_MultiNew(l.total(), ops.data(),
                                   NPY_ITER_EXTERNAL_LOOP | NPY_ITER_BUFFERED | NPY_ITER_GROWINNER |
                                       NPY_ITER_RANGED | NPY_ITER_ZEROSIZE_OK,
                                   NPY_KEEPORDER, NPY_SAFE_CASTING, flags.data(), dtypes.data());
  if (iter == nullptr) {
    if (PyErr_ExceptionMatches(PyExc_ValueError) == 0) throw py::error_already_set();
    const py::error_already_set refused;
    throw shapes_do_not_broadcast{py::str(refused.value()).cast<std::string>()};
  }
  slots_guard guard;
  guard.slots.push_back(slot_of(iter));

  const npy_intp total = NpyIter_GetIterSize(iter);
  unsigned helpers = 0;
  npy_intp chunk = std::max<npy_intp>(total, 1);
  if (total > smallest_chunk && threads != 1) {
    const unsigned processors = affinity_count();
    const unsigned wanted = threads == 0 ? processors : std::min(threads, processors);
    const npy_intp pieces = chunks_per_thread * static_cast<npy_intp>(wanted);
    chunk = std::clamp((total + pieces - 1) / pieces, smallest_chunk, largest_chunk);
    const npy_intp chunks = (total + chunk - 1) / chunk;
    helpers = static_cast<unsigned>(std::min<npy_intp>(wanted, chunks) - 1);
  } else if (total > largest_chunk) {
    chunk = largest_chunk;
  }
  const auto chunks = static_cast<std::size_t>((total + chunk - 1) / chunk);
  for (unsigned h = 0; h < helpers; ++h) {
    NpyIter* copy = NpyIter_Copy(iter);
    if (copy == nullptr) throw py::error_already_set();
    guard.slots.push_back(slot_of(copy));
  }

  if (total > 0) {
    // rules_for's may change once the GIL is released: the call's own copy.
    const gascalc::record_rules rules = *in.rules;
    evaluation work(rules, l, guard.slots, total, chunk);
    bool done = false;
    try {
      done = work.run_all(chunks, helpers);
    } catch (const abi::__forced_unwind&) {
      // The thread ends without the GIL (run_all), so without touching a
      // Python object: the iterators are left as they are.
      guard.abandon();
      throw;
    }
    if (!done) {
      if (work.error() != nullptr) throw py::value_error(work.error());
      throw py::error_already_set();
    }
    work.refused().raise();
  }

  array_results out;
  PyArrayObject** arrays = NpyIter_GetOperandArray(iter);
  out.count = l.result_total();
  for (int r = 0; r < out.count; ++r) {
    out.values[r] = py::reinterpret_borrow<py::object>(reinterpret_cast<PyObject*>(arrays[o + r]));
  }
  if (l.missing) {
    out.missing = py::reinterpret_borrow<py::object>(
        reinterpret_cast<PyObject*>(arrays[o + l.result_total()]));
  }
  return out;
}

}  // namespace gascalc_python
