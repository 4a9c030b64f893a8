// Compiled by the layout tests with the core's own flags and include root:
// as it is, it builds; with MERIVAND_PROBE_PLATFORM, as if a file of the core
// included a platform header, it must not.
#include "console/runtime.h"
#include "print/print_form.h"
#include "shell/program.h"
#ifdef MERIVAND_PROBE_PLATFORM
#include "platform/this_machine.h"
#endif
