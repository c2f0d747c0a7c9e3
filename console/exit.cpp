// The console's end of the program. It stands in a file of its own so that code which
// never ends the program (the unit tests) links without a terminal backend: the program's
// end, which gives the terminal back, is the backend's.

#include "console/console.h"
#include "pc/program.h"

namespace console {

void exit(int status) { pc::end_program(status); }

}  // namespace console
