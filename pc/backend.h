// SPDX-License-Identifier: MIT
#pragma once
// What shows the software PC and feeds it keys: the terminal backend for the programs, the
// scripted backend for tests. Only pc/ code sees this interface.

#include <cstdint>
#include <deque>
#include <string_view>

#include "pc/frame.h"
#include "pc/pc.h"

namespace pc {

class Backend {
 public:
  virtual ~Backend() = default;
  // Brings the device up to date with the frame; only what changed need be sent.
  virtual void show(const Frame& frame) = 0;
  // Appends the keystrokes that have arrived to `queue`. Waits at most `timeout_ms` for the
  // first one (a negative value waits until one comes; 0 only looks).
  virtual void collect_keys(std::deque<Keystroke>& queue, int timeout_ms) = 0;
  virtual bool scroll_lock() = 0;
  // The backend's Scroll Lock key (pc::kScrollLockKey, which the backend queued among the
  // keys) has had its turn.
  virtual void toggle_scroll_lock() = 0;
  virtual bool has_colour() = 0;
  virtual void bell() = 0;
  // Ctrl+C was read where it interrupts: ends the program as the terminal's interrupt key
  // does. A device that cannot end the program returns, and the key is dropped.
  virtual void interrupt() = 0;
  // While `on`, the interrupt key ends the program the moment it is typed, without a key
  // read (pc::InterruptibleWork).
  virtual void interrupt_key_acts_at_once(bool on) = 0;
  // Waits `milliseconds`, keeping the device up to date meanwhile (a resize, say).
  virtual void pause(int milliseconds) = 0;
  // Waits as pause does, but only until a keystroke arrives: it is appended to `queue`,
  // with those that came with it.
  virtual void pause_until_key(std::deque<Keystroke>& queue, int milliseconds) = 0;
  // Takes text for standard output; the default holds it until the program ends.
  virtual void standard_output(std::string_view text) = 0;
  // The program ends: gives the device back as it was found and sends on what was held
  // for standard output. The backend may be gone when this returns.
  virtual void finish() = 0;
};

// Makes `backend` the device of the PC (not owned). Passing null removes it.
void install_backend(Backend* backend);

// Puts the PC in its power-on state: blank screen in attribute 7, cursor at the top left
// with the underline shape, empty keyboard queue. The backend stays.
void reset();

// The current picture, for a backend that must redraw on its own (after a resize, say).
Frame current_frame();

}  // namespace pc
