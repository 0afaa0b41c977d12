// How many processors the table fronts compute on by default.
#pragma once

namespace gascalc_table {

// The processors this process may run on: the count of its CPU affinity
// mask (as taskset or a container's cpuset leaves it), or the processors
// online when the mask cannot be read. At least 1.
unsigned processor_count();

}  // namespace gascalc_table
