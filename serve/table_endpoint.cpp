// The table answer: the body fed to the table reader a chunk at a time, a
// window of chunks computed ahead on the pool, their output sent in order,
// everything that happens counted once by the run's accountant
// (table/outcome.h).
//
// The status, by when a fault is known (answer_fault): a fault found before
// the first byte of the body is the answer, 400 for the table or 503 for the
// memory budget; a fault found after the body has begun ends it without its
// last chunk, so that no client takes a table cut short for a whole one.
// The memory to compute the rest is held before the status goes
// (keep_to_finish), a 503 when it does not fit, so that once begun the
// answer is not cut short by the memory other requests hold.
// To know everything before the first byte, the answer is computed whole
// first when its summary goes in a header (summary=yes, compare) or when the
// client cannot be sent a chunked body (HTTP/1.0, where only the connection's
// close would end the body).
#include "table_endpoint.h"

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <new>
#include <stdexcept>
#include <vector>

#include "compute_pool.h"
#include "table/chunk.h"
#include "table/outcome.h"
#include "table/outcome_json.h"
#include "table/reader.h"
#include "table/workbook.h"
#include "table/workbook_out.h"
#include "table_options.h"

namespace gascalc_serve {

namespace {

using namespace gascalc_table;

// The table's name in the reader's messages.
constexpr const char* file_name = "table";

// What a chunk of the shortest rows may hold while it is computed: its
// input, and an output of up to sixteen times it whose storage grows by
// doubling, the old storage held until the new one is filled.
constexpr size_t chunk_cost = 25 * chunk_bytes;
// What the reader may still allocate as it cuts the rest of the body: a
// chunk being cut, the look-ahead for the decimal mark, one queued.
constexpr size_t reader_cost = 4 * chunk_bytes;

// What stops a table answer.
struct table_fault {
  enum class kind { none, table, memory };
  kind what = kind::none;
  std::string message;  // for a fault of the table: its note, "table:3: ..."
  std::string russian;  // the note in Russian, "строка 3: ...", or "" for none
  const char* id = "";  // the note's name, or ""
};

// The fault of the table that `note` tells.
table_fault note_fault(const table_note& note) {
  table_fault f{table_fault::kind::table, note_text(note), {}, note_name(note.id)};
  if (has_words_in(note.id, gascalc::language::russian)) {
    if (note.line > 0) f.russian = "строка " + std::to_string(note.line) + ": ";
    f.russian += note_words(note, gascalc::language::russian);
  }
  return f;
}

// Thrown to end a body that has begun: the server closes the connection
// without the body's last chunk.
class body_cut : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The one rule of a table answer's status: a fault known before the first
// byte of the body (`begun` false) is the answer, 400 for the table, 503 for
// the memory budget; one found after never ends as a complete answer: it
// throws body_cut, and the body ends without its last chunk.
response answer_fault(const table_fault& fault, bool begun, const memory_claim* memory) {
  if (begun) throw body_cut(fault.message);
  if (fault.what == table_fault::kind::memory) {
    return memory != nullptr ? memory_busy(*memory) : error_response(unavailable, fault.message);
  }
  if (*fault.id == '\0') return error_response(bad_request, fault.message);
  return error_response(bad_request, fault.message, fault.russian, fault.id);
}

// The output of one table, chunk by chunk: the body is fed to the reader a
// chunk's worth at a time, a window of chunks is computed ahead on the pool,
// and their output is sent in order; or, when `whole`, every chunk is
// computed and kept before the first byte is sent. Everything it allocates,
// on any thread, chunks and their output included, is charged to `memory`
// (of the request, which it keeps open while it lasts).
class table_source : public body_source {
 public:
  table_source(std::string&& body, const dialect_choice& choice, table_choice start,
               compute_pool& pool, std::shared_ptr<memory_claim> memory, bool whole,
               std::vector<table_note> notes = {})
      : memory_(std::move(memory)),
        body_(std::move(body)),
        outcome_(start.inputs.tolerance, choice.digits),
        reader_(choice, std::move(start)),
        pool_(pool),
        whole_(whole),
        window_size_(size_t{2} * pool.size()) {
    reader_.begin_file(file_name);
    // How a workbook's sheet was read, for a workbook's summary sheet.
    const auto name = std::make_shared<const std::string>(file_name);
    for (table_note& n : notes) {
      n.file = name;
      reader_.add_note(std::move(n));
    }
  }

  // Waits for the chunks still being computed, which write into this.
  ~table_source() override {
    std::unique_lock<std::mutex> lock(mutex_);
    done_.wait(lock, [this] { return pending_ == 0; });
  }

  // Runs the chunks still queued, on the pool's thread that calls it, until
  // none is left: before the source goes on a thread of the pool, which may
  // be the only one.
  void settle() {
    std::unique_lock<std::mutex> lock(mutex_);
    while (pending_ > 0) {
      lock.unlock();
      const bool ran = pool_.run_one();
      lock.lock();
      if (!ran && pending_ > 0) done_.wait(lock);
    }
  }

  // Computes up to the first output (or, when whole, all of the table), so
  // that a fault found before any byte is known before the answer's status.
  // Returns the fault, if any.
  const table_fault& start() {
    if (whole_) {
      // Into a workbook, the output is not kept: next_slot() reuses its slot.
      while (next_slot()) {
        if (workbook_ == nullptr) held_.push_back(std::move(current_));
      }
      outcome_.end_file();
      return fault_;
    }
    while (current_ == nullptr || pos_ == current_->out.text.size()) {
      if (!next_slot()) break;
    }
    // A fault the reader has already found, queued behind the first output,
    // is known before the first byte too.
    std::lock_guard<std::mutex> lock(mutex_);
    for (const std::unique_ptr<slot>& s : window_) {
      const chunk_info& info = s->in.info;
      if (info.kind == chunk_kind::note && info.note.status >= 2) {
        fault_ = note_fault(info.note);
        break;
      }
    }
    return fault_;
  }

  // What the table came to: complete when whole, else so far.
  const run_outcome& outcome() const { return outcome_; }

  // Each slot made may grow to the size of the largest chunk computed yet
  // (one being computed is counted whole), and the reader may take more:
  // held from now on. Past them, another slot is made only with memory kept
  // for it too (fill()); a chunk that fails for memory all the same is
  // computed again, alone, when its turn comes (next_slot()).
  bool keep_to_finish(memory_claim& memory) override {
    if (whole_) return true;  // computed and held already
    const size_t cost = kept_slot_cost();
    size_t more = reader_cost;
    const auto add = [&](const slot& s, bool computed) {
      more += computed ? cost - std::min(cost, footprint(s)) : cost;
    };
    if (current_ != nullptr) add(*current_, true);
    for (const std::unique_ptr<slot>& s : spare_) add(*s, true);
    {
      std::lock_guard<std::mutex> lock(mutex_);
      for (const std::unique_ptr<slot>& s : window_) add(*s, s->done);
    }
    if (!memory.keep(more)) return false;
    kept_ = true;
    slots_kept_ = slots_made_;
    return true;
  }

  // Ready when the current chunk has output left, the next is computed, a
  // fault is to be told, or the table has ended; else `wake` is kept for the
  // next chunk computed.
  bool ready(const std::function<void()>& wake) override {
    for (;;) {
      if (current_ != nullptr && pos_ < current_->out.text.size()) return true;
      if (fault_.what != table_fault::kind::none || whole_) return true;
      fill();
      {
        std::lock_guard<std::mutex> lock(mutex_);
        if (window_.empty()) return true;
        if (!window_.front()->done) {
          wake_ = wake;
          return false;
        }
      }
      next_slot();  // computed: waits for nothing
    }
  }

  // Each chunk taken from now on is added to `workbook` too, and its output
  // is not kept: the workbook holds it.
  void write_into(workbook_writer* workbook) { workbook_ = workbook; }
  // Why the workbook cannot hold the table, or "".
  const std::string& workbook_error() const { return workbook_error_; }

  // What is computed, in order; stops short at a chunk still being computed
  // (after ready(), at least one byte, or 0 at the end). After a fault it
  // ends the body (answer_fault) once what came before it is sent.
  size_t read(char* out, size_t max) override {
    size_t n = 0;
    while (n < max) {
      if (current_ != nullptr && pos_ < current_->out.text.size()) {
        const size_t k = std::min(max - n, current_->out.text.size() - pos_);
        std::memcpy(out + n, current_->out.text.data() + pos_, k);
        pos_ += k, n += k;
        continue;
      }
      if (!advance()) break;
    }
    if (n > 0) {
      begun_ = true;
    } else if (fault_.what != table_fault::kind::none) {
      answer_fault(fault_, true, nullptr);
    }
    return n;
  }

 private:
  struct slot {
    chunk in;
    row_output out;
    bool done = false;
    bool failed = false;  // no memory to compute it
  };

  // The next chunk to send: the next one kept, or the next one computed
  // (false at the end, or at a fault, or at one still being computed).
  bool advance() {
    if (!whole_) return next_done() && next_slot();
    current_.reset();
    pos_ = 0;
    if (held_.empty()) return false;
    current_ = std::move(held_.front());
    held_.pop_front();
    return true;
  }

  // The next chunk of the reader, feeding it the body as it needs. False at
  // the end of the table.
  bool take_chunk(chunk& chunk) {
    while (!reader_.ready()) {
      if (reader_.stopped() || ended_) return false;
      if (fed_ < body_.size()) {
        const size_t n = std::min(chunk_bytes, body_.size() - fed_);
        reader_.feed(std::string_view(body_).substr(fed_, n));
        fed_ += n;
      } else {
        reader_.end_file();
        ended_ = true;
      }
    }
    return reader_.next(chunk);
  }

  // Queues chunks until the window is full or the table ends; past the
  // first, only while the memory budget has room for them
  // (room_for_another), so that a small budget computes fewer ahead rather
  // than failing the table.
  void fill() {
    while (fault_.what == table_fault::kind::none && window_.size() < window_size_) {
      if (!window_.empty() && !room_for_another()) return;
      std::unique_ptr<slot> s;
      if (spare_.empty()) {
        // Once the answer has begun, a slot to compute ahead only with
        // memory kept for it.
        if (kept_ && slots_made_ >= slots_kept_ && !window_.empty()) {
          if (memory_ != nullptr && !memory_->keep(kept_slot_cost())) return;
          ++slots_kept_;
        }
        s = std::make_unique<slot>();
        ++slots_made_;
      } else {
        s = std::move(spare_.back());
        spare_.pop_back();
      }
      if (!take_chunk(s->in)) {
        spare_.push_back(std::move(s));
        return;
      }
      slot* job = s.get();
      job->done = job->in.info.kind == chunk_kind::note;
      job->failed = false;
      if (job->done) job->out.clear();
      window_.push_back(std::move(s));
      if (job->done) continue;
      {
        std::lock_guard<std::mutex> lock(mutex_);
        ++pending_;
      }
      pool_.run([this, job] {
        bool failed = false;
        try {
          // The request's work, whichever thread does it.
          const charging scope(memory_.get());
          compute_chunk(job->in, job->out);
        } catch (const std::bad_alloc&) {
          failed = true;
        }
        std::function<void()> wake;
        {
          std::lock_guard<std::mutex> lock(mutex_);
          job->done = true;
          job->failed = failed;
          --pending_;
          wake.swap(wake_);
          done_.notify_all();
        }
        // Outside the lock: the answer's connection comes back to read.
        if (wake) wake();
      });
    }
  }

  // Half the memory the budget has left, the rest left to other requests,
  // would hold the chunks in the window and one more, each as large as the
  // largest computed yet, and at least as a chunk of the shortest rows.
  // Those computed are held already: counted again, to be safe.
  bool room_for_another() const {
    if (memory_ == nullptr) return true;
    return memory_->room() / 2 / slot_cost() > window_.size();
  }

  // What a slot may come to: as the largest computed yet, and at least as a
  // chunk of the shortest rows.
  size_t slot_cost() const { return std::max(largest_, chunk_cost); }
  // What is kept for a slot once the answer has begun: as the largest
  // computed yet, and at least a few chunks' bytes. Less than slot_cost(),
  // which is the most any chunk may need, so that a small budget still
  // answers.
  size_t kept_slot_cost() const { return std::max(largest_, 4 * chunk_bytes); }

  // The memory a slot holds (what it was given, not only what it uses).
  static size_t footprint(const slot& s) {
    return s.in.text.capacity() + s.out.text.capacity() + s.out.errors.capacity() +
           s.out.bad.capacity() * sizeof(bad_row);
  }

  // True when the next chunk in order is computed, or there is none.
  bool next_done() {
    fill();
    std::lock_guard<std::mutex> lock(mutex_);
    return window_.empty() || window_.front()->done;
  }

  // Makes the next chunk in order the current one, once computed, and
  // counts it. False at the end of the output or at a fault (set in fault_).
  bool next_slot() {
    if (current_ != nullptr) spare_.push_back(std::move(current_));
    pos_ = 0;
    if (fault_.what != table_fault::kind::none) return false;
    fill();
    if (window_.empty()) return false;
    current_ = std::move(window_.front());
    window_.pop_front();
    {
      // Not on a connection's thread (read() waits for nothing), but on the
      // pool's perhaps: the chunks queued are helped along meanwhile.
      std::unique_lock<std::mutex> lock(mutex_);
      while (!current_->done) {
        lock.unlock();
        const bool ran = pool_.run_one();
        lock.lock();
        if (!ran && !current_->done) done_.wait(lock);
      }
    }
    if (current_->failed && kept_) {
      // Computed ahead before the memory to finish the answer was kept (or
      // past it): computed again here, in what is kept now.
      try {
        const charging scope(memory_.get());
        compute_chunk(current_->in, current_->out);
        current_->failed = false;
      } catch (const std::bad_alloc&) {
      }
    }
    if (current_->failed) {
      fault_ = {table_fault::kind::memory, "no memory for the rest of the table", {}, ""};
      current_.reset();
      return false;
    }
    largest_ = std::max(largest_, footprint(*current_));
    const chunk_info& info = current_->in.info;
    outcome_.add(info, current_->out);
    if (info.kind == chunk_kind::note && info.note.status >= 2) {
      fault_ = note_fault(info.note);
      current_.reset();
      return false;
    }
    if (workbook_ != nullptr && workbook_error_.empty()) {
      if (std::optional<std::string> refused = workbook_->add(info, current_->out)) {
        workbook_error_ = std::move(*refused);
      }
    }
    fill();  // keep the pool busy while this one is sent
    return true;
  }

  // First, so that the claim is let go of last, once all the rest is freed.
  const std::shared_ptr<memory_claim> memory_;
  std::string body_;
  run_outcome outcome_;
  table_reader reader_;
  compute_pool& pool_;
  const bool whole_;
  const size_t window_size_;
  size_t fed_ = 0;
  bool ended_ = false;
  size_t largest_ = 0;                        // the footprint of the largest chunk computed yet
  size_t slots_made_ = 0;                     // slot objects made, in any list
  bool kept_ = false;                         // keep_to_finish() has kept memory_
  size_t slots_kept_ = 0;                     // slots whose growth memory_ keeps
  std::deque<std::unique_ptr<slot>> window_;  // queued in order, computed or not
  std::vector<std::unique_ptr<slot>> spare_;
  std::deque<std::unique_ptr<slot>> held_;  // computed whole, to send
  std::unique_ptr<slot> current_;           // being sent
  size_t pos_ = 0;
  bool begun_ = false;  // a byte of the body has gone
  table_fault fault_;
  std::mutex mutex_;
  std::condition_variable done_;
  int pending_ = 0;             // chunks on the pool
  std::function<void()> wake_;  // for the next chunk computed
  workbook_writer* workbook_ = nullptr;
  std::string workbook_error_;
};

// A written workbook, sent from its file in memory.
class workbook_source : public body_source {
 public:
  explicit workbook_source(std::unique_ptr<workbook_bytes> bytes) : bytes_(std::move(bytes)) {}
  size_t read(char* out, size_t max) override {
    const size_t n = bytes_->read(pos_, out, max);
    pos_ += n;
    return n;
  }

 private:
  std::unique_ptr<workbook_bytes> bytes_;
  size_t pos_ = 0;
};

constexpr const char* xlsx_type =
    "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet";

// The table as a workbook: computed whole, since a workbook is made at its
// end, with its summary from the same pass; a fault anywhere in the table
// is the answer (answer_fault), as nothing is sent before the end.
response workbook_answer(request& req, table_options& opts, compute_pool& pool, bool summary,
                         std::vector<table_note> notes) {
  workbook_writer writer;
  table_source source(std::move(req.body), opts.choice, std::move(opts.start), pool, req.memory,
                      true, std::move(notes));
  source.write_into(&writer);
  table_fault fault;
  try {
    fault = source.start();
  } catch (...) {
    source.settle();
    throw;
  }
  source.settle();
  if (fault.what != table_fault::kind::none) return answer_fault(fault, false, req.memory.get());
  if (!source.workbook_error().empty()) {
    return error_response(bad_request, "the workbook cannot be written: " +
                                           source.workbook_error() + " (format=csv)");
  }
  std::string error;
  std::unique_ptr<workbook_bytes> bytes = writer.finish(source.outcome().summary(), error);
  if (!bytes) return error_response(server_error, error);
  // The file is in memory, beside what the request holds.
  if (req.memory != nullptr && !req.memory->grow(bytes->size())) {
    return memory_busy(*req.memory);
  }
  response r;
  r.content_type = xlsx_type;
  r.headers.emplace_back("Content-Disposition", "attachment; filename=\"gascalc.xlsx\"");
  if (summary) r.headers.emplace_back("X-Gascalc-Summary", outcome_json(source.outcome()));
  r.source = std::make_unique<workbook_source>(std::move(bytes));
  return r;
}

}  // namespace

response table_answer(request& req, compute_pool& pool) {
  table_options opts;
  if (std::optional<response> refusal = read_table_options(req.query, opts, {"summary"})) {
    return std::move(*refusal);
  }
  // A workbook is read as its sheet's text; a file that is no table, not at all.
  table_file file = read_table_file(req.body, opts.choice, opts.start);
  if (file.refusal) {
    const table_note n = refusal_note(*file.refusal);
    return error_response(bad_request, std::string(file_name) + ": " + note_words(n),
                          note_words(n, gascalc::language::russian), note_name(n.id));
  }
  if (file.kind != file_kind::text) req.body = std::move(file.text), opts.choice.sep = file.sep;
  // With summary=yes or a comparison the summary goes in a header.
  bool summary = std::any_of(req.query.begin(), req.query.end(),
                             [](const auto& q) { return q.first == "compare"; });
  for (const auto& [name, value] : req.query) {
    if (name != "summary") continue;
    if (value != "yes" && value != "no") {
      return error_response(bad_request, "parameter 'summary': not 'yes' or 'no'");
    }
    summary = summary || value == "yes";
  }
  if (opts.choice.workbook) return workbook_answer(req, opts, pool, summary, std::move(file.notes));
  const bool whole = summary || req.version == "HTTP/1.0";
  auto source = std::make_unique<table_source>(std::move(req.body), opts.choice,
                                               std::move(opts.start), pool, req.memory, whole);
  table_fault fault;
  try {
    fault = source->start();
  } catch (...) {
    source->settle();
    throw;
  }
  if (fault.what != table_fault::kind::none) {
    source->settle();
    return answer_fault(fault, false, req.memory.get());
  }
  response r;
  r.content_type = "text/csv";
  r.headers.emplace_back("Content-Disposition", "attachment; filename=\"gascalc.csv\"");
  if (summary) r.headers.emplace_back("X-Gascalc-Summary", outcome_json(source->outcome()));
  r.source = std::move(source);
  return r;
}

}  // namespace gascalc_serve
