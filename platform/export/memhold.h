// The export's memory, handed back to the system after the program has ended
// rather than before.
#pragma once

// An export holds a few hundred megabytes (the encoders' pictures and their
// worst-case packet buffers), and the kernel frees them before the program's
// end is reported: tens of milliseconds between a stop and the exit. This
// starts a small process that shares the program's memory, does nothing, and
// is killed when the program ends; the memory is then freed by its end, after
// the program's. Once per process; does nothing where it cannot be done.
void memholdStart(void);
