// SIGINT and SIGTERM as a request to stop: the run stops reading, writes the
// lines it has read, and then ends by the same signal, so that the shell
// sees the usual status (130, 143).
#pragma once

namespace gascalc_batch {

// Catches SIGINT and SIGTERM, unless the program was started with them
// ignored; the first one only: a second ends the process at once. Can fail
// only to catch them (they then end the run at once).
void catch_stop_signals();

// The stop signal caught, or 0. Async-signal-safe; any thread.
int stop_signal();

// A descriptor that becomes readable once a stop signal is caught (poll it
// beside a slow input), or -1.
int stop_signal_fd();

// If a stop signal was caught, ends the process by it; else returns.
void end_by_stop_signal();

}  // namespace gascalc_batch
