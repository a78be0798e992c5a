// A driver's speed is its CPU cost per call. Every benchmark reports that cost as `x_floor`: its
// time over the time of a bare function, called through a pointer in the same run, that writes or
// copies as many bytes.

#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstddef>

namespace TORVA::bench {

template <class Work>
double Seconds(Work&& work) {
  const auto start = std::chrono::steady_clock::now();
  work();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Hides from the compiler which function a pointer names, so that calls through it stay calls.
template <class Function>
Function* Opaque(Function* function) {
  Function* volatile hidden = function;
  return hidden;
}

// The time of `calls` bare calls that each write or copy `bytesPerCall` bytes into warm memory.
double WriteFloor(size_t bytesPerCall, size_t calls);
double CopyFloor(size_t bytesPerCall, size_t calls);

// Alternates the two, each of which answers the seconds that `calls` calls took. The ratio is that
// of their best rounds, which other work on the machine disturbs least.
template <class Subject, class Floor>
void CompareWithFloor(benchmark::State& state, size_t calls, Subject&& subject, Floor&& floor) {
  double best = subject();
  double bestFloor = floor();
  for (auto _ : state) {
    best = std::min(best, subject());
    bestFloor = std::min(bestFloor, floor());
  }
  state.counters["ns_per_call"] = best * 1e9 / calls;
  state.counters["x_floor"] = best / bestFloor;
}

}  // namespace TORVA::bench
