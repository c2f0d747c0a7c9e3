#include "pc/program.h"

#include <cstdio>
#include <cstdlib>
#include <string>

#include "pc/pc.h"
#include "pc/terminal.h"

namespace pc {

namespace {

[[noreturn]] void refuse(const char* name, const std::string& error) {
  std::fprintf(stderr, "%s: %s\n", name, error.c_str());
  std::exit(2);
}

}  // namespace

void start_program(const char* name) {
  std::string error;
  terminal::Refusal refusal = terminal::Refusal::other;
  if (!terminal::start(error, refusal)) refuse(name, error);
}

bool start_program_or_fall_back(const char* name) {
  std::string error;
  terminal::Refusal refusal = terminal::Refusal::other;
  if (terminal::start(error, refusal)) return true;
  if (refusal != terminal::Refusal::no_cursor_addressing) refuse(name, error);
  return false;
}

void end_program(int status) {
  present();
  terminal::finish();
  std::exit(status);
}

}  // namespace pc
