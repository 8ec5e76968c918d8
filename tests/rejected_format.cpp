// Must not compile: each console operation accepts only its one format.
// Built with -fsyntax-only by CTest, once per call.
#include "console.h"

cell target;

#if defined(REJECT_READ)
void call() { console::scanf("%i", target); }
#elif defined(REJECT_RESULT)
void call() { console::printf("Min = %i", target); }
#endif
