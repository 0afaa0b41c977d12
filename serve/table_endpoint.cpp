#include "table_endpoint.h"

#include <algorithm>
#include <charconv>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <new>

#include "compute_pool.h"
#include "outcome_json.h"
#include "table/chunk.h"
#include "table/outcome.h"
#include "table/reader.h"
#include "table/summary.h"
#include "table/workbook.h"
#include "table_options.h"

namespace gascalc_serve {

namespace {

using namespace gascalc_table;

// The table's name in the reader's messages.
constexpr const char* file_name = "table";

// The output of one table, unit by unit: the body is fed to the reader a
// unit's worth at a time, a window of units is computed ahead on the pool,
// and their output is sent in order.
class table_source : public body_source {
 public:
  table_source(std::string&& body, const dialect_choice& choice, table_choice start,
               compute_pool& pool)
      : body_(std::move(body)),
        summary_(start.inputs.tolerance),
        reader_(choice, std::move(start)),
        pool_(pool),
        window_size_(size_t{2} * pool.size()) {
    reader_.begin_file(file_name);
  }

  // Waits for the chunks still being computed, which write into this.
  ~table_source() override {
    std::unique_lock<std::mutex> lock(mutex_);
    done_.wait(lock, [this] { return pending_ == 0; });
  }

  // Computes the first output, so that an error before any row is known
  // before the answer's status is. Returns "" or the error.
  std::string start() {
    while (current_ == nullptr || pos_ == current_->out.text.size()) {
      if (!next_slot()) break;
      if (!error_.empty()) return error_;
    }
    return {};
  }

  // The bad rows and warnings of the rows taken so far.
  const run_outcome& outcome() const { return outcome_; }

  // Ready when the current unit has output left, or the next is computed,
  // or the table has ended; else `wake` is kept for the next unit computed.
  bool ready(const std::function<void()>& wake) override {
    for (;;) {
      if (current_ != nullptr && pos_ < current_->out.text.size()) return true;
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

  // What the rows sent so far came to.
  const run_summary& summary() const { return summary_; }

  // Computes the rest of the table, waiting for its chunks, for the summary
  // alone: the output is dropped.
  void compute_all() {
    while (next_slot()) {
    }
    outcome_.end_file();
  }

  // What is computed, in order; stops short at a chunk still being computed
  // (after ready(), at least one byte, or 0 at the end).
  size_t read(char* out, size_t max) override {
    size_t n = 0;
    while (n < max) {
      if (current_ != nullptr && pos_ < current_->out.text.size()) {
        const size_t k = std::min(max - n, current_->out.text.size() - pos_);
        std::memcpy(out + n, current_->out.text.data() + pos_, k);
        pos_ += k, n += k;
        continue;
      }
      if (!next_done()) break;
      if (!next_slot()) break;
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

  // Queues chunks until the window is full or the table ends.
  void fill() {
    while (window_.size() < window_size_) {
      std::unique_ptr<slot> s;
      if (spare_.empty()) {
        s = std::make_unique<slot>();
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

  // True when the next chunk in order is computed, or there is none.
  bool next_done() {
    fill();
    std::lock_guard<std::mutex> lock(mutex_);
    return window_.empty() || window_.front()->done;
  }

  // Makes the next chunk in order the current one, once computed. False at
  // the end of the output.
  bool next_slot() {
    if (current_ != nullptr) spare_.push_back(std::move(current_));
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
    if (current_->failed) throw std::bad_alloc();
    // A table that cannot be read: gascalc-batch's message, for the status
    // when nothing is written yet.
    const chunk_info& info = current_->in.info;
    if (info.kind == chunk_kind::note && info.note_status >= 2 && error_.empty()) {
      error_ = info.note;
    }
    outcome_.add(info, current_->out);
    if (info.kind != chunk_kind::note) {
      static const layout none;
      summary_.add(info.file, lines_.first_line(info), info.lay ? *info.lay : none,
                   current_->out.summary);
      lines_.advance(current_->out);
    }
    pos_ = 0;
    fill();  // keep the pool busy while this one is sent
    return true;
  }

  std::string body_;
  run_summary summary_;
  line_numbers lines_;
  table_reader reader_;
  compute_pool& pool_;
  const size_t window_size_;
  size_t fed_ = 0;
  bool ended_ = false;
  std::deque<std::unique_ptr<slot>> window_;  // queued in order, computed or not
  std::vector<std::unique_ptr<slot>> spare_;
  std::unique_ptr<slot> current_;  // being sent
  size_t pos_ = 0;
  std::mutex mutex_;
  std::condition_variable done_;
  int pending_ = 0;             // chunks on the pool
  std::function<void()> wake_;  // for the next chunk computed
  std::string error_;
  run_outcome outcome_;
};

}  // namespace

response table_answer(request& req, compute_pool& pool) {
  table_options opts;
  if (std::string error = read_table_options(req.query, opts, {"summary"}); !error.empty()) {
    return error_response(bad_request, error);
  }
  // A workbook is read as its sheet's text; a file that is no table, not at all.
  table_file file = read_table_file(req.body, opts.choice, opts.start);
  if (file.refusal) {
    return error_response(bad_request, std::string(file_name) + ": " + refusal_text(*file.refusal));
  }
  if (file.kind != file_kind::text) req.body = std::move(file.text), opts.choice.sep = file.sep;
  // With summary=yes or a comparison the summary goes in a header, so the
  // table is computed once for it before it is computed again as it is sent.
  bool wanted = std::any_of(req.query.begin(), req.query.end(),
                            [](const auto& q) { return q.first == "compare"; });
  for (const auto& [name, value] : req.query) {
    if (name != "summary") continue;
    if (value != "yes" && value != "no") {
      return error_response(bad_request, "parameter 'summary': not 'yes' or 'no'");
    }
    wanted = wanted || value == "yes";
  }
  std::string summary;
  if (wanted) {
    table_source first(std::string(req.body), opts.choice, opts.start, pool);
    if (first.start().empty()) {
      first.compute_all();
      summary = outcome_json(first.summary(), first.outcome());
    }
  }
  auto source =
      std::make_unique<table_source>(std::move(req.body), opts.choice, std::move(opts.start), pool);
  if (std::string error = source->start(); !error.empty()) {
    return error_response(bad_request, error);
  }
  response r;
  r.content_type = "text/csv";
  r.headers.emplace_back("Content-Disposition", "attachment; filename=\"gascalc.csv\"");
  if (!summary.empty()) r.headers.emplace_back("X-Gascalc-Summary", summary);
  r.source = std::move(source);
  return r;
}

}  // namespace gascalc_serve
