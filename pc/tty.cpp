// SPDX-License-Identifier: MIT
// The terminal device: the one the program runs on, found at the start; its raw modes, set
// when it is taken and put back when it is given back; and the signal handlers that give it
// back on every way out (a fatal signal, a stop) and take it again on continuing. The
// handlers are async-signal-safe: they only write() and tcsetattr() data prepared before any
// of them is installed.

#include "pc/tty.h"

#include <fcntl.h>
#include <linux/kd.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <string>

#include "files/files.h"

namespace pc::tty {
namespace {

constexpr cc_t kCtrlCByte = 3;

// What the signal handlers need: plain data, set up before any handler is installed.
struct Device {
  int fd = -1;
  termios found_modes{};
  volatile std::sig_atomic_t taken = 0;  // 1 while the terminal is in our modes
  // 1 during long work that reads no key: the terminal's interrupt key is on (Ctrl+C only).
  volatile std::sig_atomic_t interrupt_key_on = 0;
  std::array<char, 256> take_bytes{};
  std::size_t take_length = 0;
  std::array<char, 256> give_bytes{};
  std::size_t give_length = 0;
  std::array<int, 2> wake_pipe = {-1, -1};  // written by the handlers that need a redraw
};

// The one terminal of the process; at file scope, so that the handlers reach it without
// a guard.
constinit Device device;

// Every signal with a name whose default action ends the process (SIGKILL cannot be caught);
// the real-time signals, which end it too, are added where the handlers are installed.
// SIGXFSZ is not among them: it is ignored, so that a write past the file-size limit fails
// with EFBIG and is reported like any other failed save instead of ending the program.
constexpr std::array kEndingSignals = {SIGINT,  SIGTERM, SIGHUP,    SIGQUIT, SIGSEGV, SIGABRT, SIGBUS,
                                       SIGFPE,  SIGILL,  SIGTRAP,   SIGSYS,  SIGXCPU, SIGPIPE, SIGUSR1,
                                       SIGUSR2, SIGALRM, SIGVTALRM, SIGPROF, SIGIO,   SIGPWR,  SIGSTKFLT};

// The signals that stop the process and can be caught.
constexpr std::array kStoppingSignals = {SIGTSTP, SIGTTIN, SIGTTOU};

// The terminal's own signal keys are off (ISIG): Ctrl+C and Ctrl+Z arrive as keys, and the
// program sends their signals itself, Ctrl+Z at once and Ctrl+C when a read that
// interrupts takes it, so that in the editor, whose key table ignores it, it does nothing.
// During long work that reads no key, the terminal's interrupt key alone is on (Ctrl+C),
// so that it ends the program at once.
termios raw_modes(termios t) {
  t.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON | IXOFF);
  t.c_oflag &= ~static_cast<tcflag_t>(OPOST);
  t.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
  t.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB);
  t.c_cflag |= CS8;
  t.c_cc[VMIN] = 1;
  t.c_cc[VTIME] = 0;
  if (device.interrupt_key_on != 0) {
    t.c_lflag |= ISIG;
    t.c_cc[VINTR] = kCtrlCByte;
    t.c_cc[VQUIT] = _POSIX_VDISABLE;
    t.c_cc[VSUSP] = _POSIX_VDISABLE;
  }
  return t;
}

// Both are async-signal-safe: only write() and tcsetattr() on data prepared in advance.
void take_terminal() {
  const termios raw = raw_modes(device.found_modes);
  tcsetattr(device.fd, TCSADRAIN, &raw);
  files::write_all(device.fd, {device.take_bytes.data(), device.take_length});
  device.taken = 1;
}

// The modes go back once the bytes that reset the terminal's own modes (keypad, paste marks)
// have gone out, and with them every byte typed that the program has not read is dropped
// (TCSAFLUSH): no key, paste mark or keypad sequence typed for the program, the exit banner
// included, reaches the shell or the program that reads the terminal next.
void give_terminal() {
  if (device.taken == 0) return;
  device.taken = 0;
  files::write_all(device.fd, {device.give_bytes.data(), device.give_length});
  tcsetattr(device.fd, TCSAFLUSH, &device.found_modes);
}

void wake() {
  const int saved = errno;
  files::write_all(device.wake_pipe[1], "w");
  errno = saved;
}

void on_ending_signal(int signal_number) {
  give_terminal();
  std::signal(signal_number, SIG_DFL);
  std::raise(signal_number);
}

void on_resize(int) { wake(); }

// A stop (Ctrl+Z, read as a key and sent on as the signal; one sent from outside; the
// terminal's stop of a program that uses it from the background) gives the terminal back
// while stopped and takes it again, redrawn, on continuing.
void on_stop(int signal_number) {
  const int saved = errno;
  const bool held = device.taken != 0;
  give_terminal();
  std::signal(signal_number, SIG_DFL);
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, signal_number);
  sigprocmask(SIG_UNBLOCK, &set, nullptr);
  std::raise(signal_number);
  std::signal(signal_number, on_stop);
  if (held) {
    take_terminal();
    wake();
  }
  errno = saved;
}

// A stop that could not be caught (SIGSTOP) left the terminal to whoever had it meanwhile:
// take our modes again and redraw.
void on_continue(int) {
  if (device.taken == 0) return;
  const int saved = errno;
  const termios raw = raw_modes(device.found_modes);
  tcsetattr(device.fd, TCSADRAIN, &raw);
  wake();
  errno = saved;
}

void install_handler(int signal_number, void (*handler)(int)) {
  struct sigaction action {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  sigaction(signal_number, &action, nullptr);
}

void store(std::array<char, 256>& buffer, std::size_t& length, const std::string& bytes) {
  length = std::min(bytes.size(), buffer.size());
  std::memcpy(buffer.data(), bytes.data(), length);
}

// A descriptor of its own for the terminal `fd` is, open for reading and writing: a copy
// where `fd` is open both ways (the usual case, and the only one for a program whose user
// changed, such as under su, who may not open the terminal again), else the terminal opened
// anew by its name. -1 when `fd` is no terminal.
int own_descriptor_for(int fd) {
  if (!isatty(fd)) return -1;
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags >= 0 && (flags & O_ACCMODE) == O_RDWR) return ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
  const char* name = ::ttyname(fd);
  return name != nullptr ? ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC) : -1;
}

// The terminal to run in: the controlling terminal; without one (a program started in a
// session of its own: su -c, setsid, some service managers) the terminal of standard input,
// else that of standard output.
int open_terminal() {
  const int controlling = ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (controlling >= 0 && isatty(controlling)) return controlling;
  if (controlling >= 0) ::close(controlling);
  for (const int standard : {STDIN_FILENO, STDOUT_FILENO}) {
    const int fd = own_descriptor_for(standard);
    if (fd >= 0 && isatty(fd)) return fd;
    if (fd >= 0) ::close(fd);
  }
  return -1;
}

}  // namespace

bool open() {
  device.fd = open_terminal();
  if (device.fd >= 0 && tcgetattr(device.fd, &device.found_modes) == 0) return true;
  close();
  return false;
}

int fd() { return device.fd; }

void close() {
  if (device.fd >= 0) ::close(device.fd);
  device.fd = -1;
}

bool open_wake_pipe() {
  if (::pipe2(device.wake_pipe.data(), O_CLOEXEC | O_NONBLOCK) == 0) return true;
  device.wake_pipe = {-1, -1};
  return false;
}

int wake_fd() { return device.wake_pipe[0]; }

void drain_wakes() {
  std::array<char, 64> drained{};
  while (::read(device.wake_pipe[0], drained.data(), drained.size()) > 0) {}
}

void set_take_and_give_bytes(const std::string& take, const std::string& give) {
  store(device.take_bytes, device.take_length, take);
  store(device.give_bytes, device.give_length, give);
}

void take() { take_terminal(); }

void give() { give_terminal(); }

void set_interrupt_key(bool on) {
  device.interrupt_key_on = on ? 1 : 0;
  const termios modes = raw_modes(device.found_modes);
  tcsetattr(device.fd, TCSANOW, &modes);
}

void install_handlers() {
  for (const int s : kEndingSignals) install_handler(s, on_ending_signal);
  for (int s = SIGRTMIN; s <= SIGRTMAX; ++s) install_handler(s, on_ending_signal);
  for (const int s : kStoppingSignals) install_handler(s, on_stop);
  install_handler(SIGWINCH, on_resize);
  install_handler(SIGCONT, on_continue);
  std::signal(SIGXFSZ, SIG_IGN);
}

void remove_handlers() {
  for (const int s : kEndingSignals) std::signal(s, SIG_DFL);
  for (int s = SIGRTMIN; s <= SIGRTMAX; ++s) std::signal(s, SIG_DFL);
  for (const int s : kStoppingSignals) std::signal(s, SIG_DFL);
  std::signal(SIGWINCH, SIG_DFL);
  std::signal(SIGCONT, SIG_DFL);
  std::signal(SIGXFSZ, SIG_DFL);
}

// What the terminal's interrupt and suspend keys do, done by the program because the keys
// arrive as keys: the signal goes to the whole process group, a script that started the
// program too. The terminal is given back first, since those other processes may end or stop
// at once and their shell must find the terminal as it was. After a stop the terminal is
// device.taken again, redrawn, once the job is continued (kill returns only then).
void signal_process_group(int signal_number) {
  give_terminal();
  ::kill(0, signal_number);
  take_terminal();
  wake();
}

// In the session leader's process group no shell can continue a stopped job, and the
// kernel does not stop it: there Ctrl+Z does nothing, as it would with the terminal's own key.
bool can_be_suspended() { return ::getpgrp() != ::getsid(0); }

bool on_linux_console() {
  char leds = 0;
  return ioctl(device.fd, KDGETLED, &leds) == 0;
}

// The output speed of a line slower than 38400 baud (a serial console), else 0.
int slow_line_baud() {
  termios t{};
  if (tcgetattr(device.fd, &t) != 0) return 0;
  struct Speed {
    speed_t code;
    int baud;
  };
  constexpr std::array<Speed, 8> kSlow = {{{B300, 300},
                                           {B600, 600},
                                           {B1200, 1200},
                                           {B2400, 2400},
                                           {B4800, 4800},
                                           {B9600, 9600},
                                           {B19200, 19200},
                                           {B1800, 1800}}};
  const speed_t speed = cfgetospeed(&t);
  for (const Speed& s : kSlow) {
    if (s.code == speed) return s.baud;
  }
  return 0;
}

}  // namespace pc::tty
