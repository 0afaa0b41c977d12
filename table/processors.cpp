#include "table/processors.h"

#include <sched.h>
#include <unistd.h>

#include <cerrno>

namespace gascalc_table {

unsigned processor_count() {
  // The mask may be larger than cpu_set_t on a machine of many processors:
  // grown until the system takes it.
  for (int cpus = CPU_SETSIZE; cpus <= (1 << 20); cpus *= 4) {
    cpu_set_t* set = CPU_ALLOC(cpus);
    if (set == nullptr) break;
    const size_t size = CPU_ALLOC_SIZE(cpus);
    const int got = sched_getaffinity(0, size, set);
    const int count = got == 0 ? CPU_COUNT_S(size, set) : 0;
    CPU_FREE(set);
    if (got == 0 && count > 0) return static_cast<unsigned>(count);
    if (got == 0 || errno != EINVAL) break;
  }
  const long online = sysconf(_SC_NPROCESSORS_ONLN);
  return online > 0 ? static_cast<unsigned>(online) : 1u;
}

}  // namespace gascalc_table
