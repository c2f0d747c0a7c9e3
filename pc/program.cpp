#include "pc/program.h"

#include <cstdio>
#include <cstdlib>
#include <string>

#include "pc/pc.h"
#include "pc/terminal.h"

namespace pc {

void start_program(const char* name) {
  std::string error;
  if (!terminal::start(error)) {
    std::fprintf(stderr, "%s: %s\n", name, error.c_str());
    std::exit(2);
  }
}

void end_program(int status) {
  present();
  terminal::finish();
  std::exit(status);
}

}  // namespace pc
