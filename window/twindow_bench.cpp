// SPDX-License-Identifier: MIT
// What the window library costs per operation on the software PC (scripted backend):
// scrolling the editor's window in both forms, a cell written under a stack of windows,
// and showing and hiding a whole-screen window.

#include <benchmark/benchmark.h>

#include "pc/scripted.h"
#include "window/twindow.h"

namespace {

// The verse window of the programs, displayed; with `above` windows listed after it the
// cell form of scroll is taken instead of the BIOS one.
void scroll_verse_window(benchmark::State& state, int above) {
  pc::scripted::install();
  WINDOW* w = establish_record_window();
  display_window(w);
  for (int i = 0; i < above; ++i) establish_window(0, 20, 3, 10);
  for (auto _ : state) scroll(w, key::UP);
  close_all();
}

void BM_ScrollTopWindow(benchmark::State& state) { scroll_verse_window(state, 0); }
void BM_ScrollCoveredWindow(benchmark::State& state) { scroll_verse_window(state, 1); }

// One cell of the bottom window under range(0) displayed windows that do not cover it.
void BM_DisplUnderWindows(benchmark::State& state) {
  pc::scripted::install();
  WINDOW* bottom = establish_window(0, 0, 5, 20);
  display_window(bottom);
  for (int i = 0; i < state.range(0); ++i) display_window(establish_window(30, 5 + i * 3, 3, 40));
  for (auto _ : state) displ(bottom, 5, 2, 'x', 0x1F);
  close_all();
}

void BM_ShowAndHideFullScreen(benchmark::State& state) {
  pc::scripted::install();
  WINDOW* w = establish_window(0, 0, 25, 80);
  for (auto _ : state) {
    display_window(w);
    hide_window(w);
  }
  close_all();
}

}  // namespace

BENCHMARK(BM_ScrollTopWindow);
BENCHMARK(BM_ScrollCoveredWindow);
BENCHMARK(BM_DisplUnderWindows)->Arg(0)->Arg(1)->Arg(5);
BENCHMARK(BM_ShowAndHideFullScreen);
