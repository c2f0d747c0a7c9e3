#include "pc/program.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "pc/pc.h"
#include "pc/terminal.h"

namespace pc {

void start_program(int argc, char** argv, const ProgramInfo& info) {
  if (argc > 1) {
    const std::string_view argument = argv[1];
    if (argc == 2 && argument == "--help") {
      std::printf("Usage: %s\n%s\n\n  --help     show this help and exit\n  --version  show the version and exit\n",
                  info.name, info.summary);
      std::exit(0);
    }
    if (argc == 2 && argument == "--version") {
      std::printf("%s %s\n", info.name, info.version);
      std::exit(0);
    }
    std::fprintf(stderr, "Usage: %s [--help | --version]\n", info.name);
    std::exit(2);
  }
  std::string error;
  if (!terminal::start(error)) {
    std::fprintf(stderr, "%s: %s\n", info.name, error.c_str());
    std::exit(2);
  }
}

void end_program(int status) {
  present();
  terminal::finish();
  std::exit(status);
}

}  // namespace pc
