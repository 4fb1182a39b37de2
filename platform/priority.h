// priority.h - the scheduling priority of the whole process.
#pragma once

namespace velmora {

/// Gives every thread of the process (each task in /proc/self/task) the nice value nice.
/// Linux keeps the value per thread, so setting it for the caller alone would leave the
/// timer thread behind; threads started later inherit it from the thread that starts
/// them. Results are not checked: a thread may end meanwhile, the right may be missing.
void raiseallthreads(int nice);

} // namespace velmora
