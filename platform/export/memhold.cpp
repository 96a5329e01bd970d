// The holder is a clone of the program with CLONE_VM and nothing else shared:
// a process of its own (its own files, its own signal handlers) in the same
// address space. While it lives the address space has a second user, so the
// program's exit only drops its reference and is reported at once; the holder
// is killed by the program's death (PR_SET_PDEATHSIG) and its exit frees the
// memory. It shares the program's thread pointer too, so it makes raw system
// calls only: the C library's wrappers would write the program's errno.
#include "memhold.h"

#include <sched.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>

#if (defined(__x86_64__) || defined(__aarch64__)) && !defined(__SANITIZE_ADDRESS__) && \
    !defined(__SANITIZE_THREAD__) && defined(SYS_close_range)
#define MEMHOLD_WORKS 1
#endif

#ifdef MEMHOLD_WORKS

static long memholdCall(long n, long a = 0, long b = 0, long c = 0, long d = 0) {
#if defined(__x86_64__)
  long r;
  register long r10 __asm__("r10") = d;
  __asm__ volatile("syscall" : "=a"(r) : "a"(n), "D"(a), "S"(b), "d"(c), "r"(r10) : "rcx", "r11", "memory");
  return r;
#else
  register long x8 __asm__("x8") = n;
  register long x0 __asm__("x0") = a;
  register long x1 __asm__("x1") = b;
  register long x2 __asm__("x2") = c;
  register long x3 __asm__("x3") = d;
  __asm__ volatile("svc 0" : "+r"(x0) : "r"(x8), "r"(x1), "r"(x2), "r"(x3) : "memory");
  return x0;
#endif
}

alignas(64) static char gStack[16384];  // the holder's stack; it calls nothing that needs more
static long gProgram;                     // the program's process id, as the holder's parent

static int memholdRun(void*) {
  unsigned long all = ~0ul;  // every signal blocked: a Ctrl+C to the process group is the program's
  memholdCall(SYS_rt_sigprocmask, SIG_SETMASK, (long)&all, 0, 8);
  memholdCall(SYS_prctl, PR_SET_PDEATHSIG, SIGKILL);
  if (memholdCall(SYS_getppid) != gProgram) memholdCall(SYS_exit, 0);  // it ended already
  // No file stays open through the holder (a pipe a caller waits on, say).
  memholdCall(SYS_close_range, 0, ~0u, 0);
  for (;;) {
#if defined(__x86_64__)
    memholdCall(SYS_pause);
#else
    memholdCall(SYS_ppoll, 0, 0, 0, 0);
#endif
  }
  return 0;
}

void memholdStart(void) {
  static bool started;  // one holder serves the whole run
  if (started) return;
  started = true;
  gProgram = getpid();
  // No exit signal: the holder ends after the program, whose parent must not
  // hear of it; whoever reaps orphans reaps it.
  (void)clone(memholdRun, gStack + sizeof gStack, CLONE_VM, nullptr);
}

#else

void memholdStart(void) {}

#endif
