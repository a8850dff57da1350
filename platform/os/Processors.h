#pragma once
// How many processors the process may run on.

namespace orvix::os {

// The processors the calling thread may run on: its affinity, which a render farm's taskset or
// cpuset and a host's own thread budget narrow, rather than the machine's count. At least 1.
int usableProcessorCount();

}  // namespace orvix::os
