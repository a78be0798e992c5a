// A plain LSTM layer, for comparison with the metacommand's kernels. Tensors are packed: the input
// [1, elements, batch, input], weights [1, directions, 4 hidden, input], recurrence
// [1, directions, 4 hidden, hidden], biases [1, 1, directions, 8 hidden], states
// [1, directions, batch, hidden]; the gate rows are input, output, forget and candidate.

#pragma once

#include <cmath>
#include <cstdint>
#include <vector>

namespace TORVA::test {

struct LstmShape {
  uint64_t Elements, Batch, Input, Hidden, Directions;
  bool BothWays = false;  // The second direction runs backward with its own activations.
};

struct LstmResult {
  std::vector<float> Sequence;  // [elements, directions, batch, hidden]
  std::vector<float> Hidden;    // The last hidden and cell states, [directions, batch, hidden].
  std::vector<float> Cell;
};

inline float ReferenceActivation(uint64_t function, float x) {
  switch (function) {
    case 9: return x > 0 ? x : 0;
    case 12: return 1 / (1 + std::exp(-x));
    case 16: return std::tanh(x);
    default: return x;
  }
}

// `activations` has three functions for each direction. Empty states and biases are zero.
inline LstmResult ReferenceLstm(const LstmShape& s, const std::vector<float>& x,
                                const std::vector<float>& weights,
                                const std::vector<float>& recurrence,
                                const std::vector<float>& bias, std::vector<float> hidden,
                                std::vector<float> cell, const std::vector<uint64_t>& activations) {
  const uint64_t h = s.Hidden, states = s.Directions * s.Batch * h;
  if (hidden.empty()) hidden.assign(states, 0);
  if (cell.empty()) cell.assign(states, 0);
  LstmResult result{std::vector<float>(s.Elements * states), {}, {}};
  for (uint64_t d = 0; d < s.Directions; ++d) {
    const bool backward = s.BothWays && d == 1;
    const uint64_t* act = &activations[backward ? 3 : 0];
    for (uint64_t step = 0; step < s.Elements; ++step) {
      const uint64_t element = backward ? s.Elements - 1 - step : step;
      std::vector<float> nextHidden(s.Batch * h), nextCell(s.Batch * h);
      for (uint64_t b = 0; b < s.Batch; ++b) {
        for (uint64_t u = 0; u < h; ++u) {
          float gate[4];
          for (uint64_t g = 0; g < 4; ++g) {
            const uint64_t row = g * h + u;
            float sum = bias.empty() ? 0 : bias[d * 8 * h + row] + bias[d * 8 * h + 4 * h + row];
            for (uint64_t i = 0; i < s.Input; ++i) {
              sum += x[(element * s.Batch + b) * s.Input + i] *
                     weights[(d * 4 * h + row) * s.Input + i];
            }
            for (uint64_t j = 0; j < h; ++j) {
              sum += hidden[(d * s.Batch + b) * h + j] * recurrence[(d * 4 * h + row) * h + j];
            }
            gate[g] = sum;
          }
          const float input = ReferenceActivation(act[0], gate[0]);
          const float output = ReferenceActivation(act[0], gate[1]);
          const float forget = ReferenceActivation(act[0], gate[2]);
          const float candidate = ReferenceActivation(act[1], gate[3]);
          const float c = input * candidate + forget * cell[(d * s.Batch + b) * h + u];
          nextCell[b * h + u] = c;
          nextHidden[b * h + u] = ReferenceActivation(act[2], c) * output;
        }
      }
      for (uint64_t i = 0; i < s.Batch * h; ++i) {
        hidden[d * s.Batch * h + i] = nextHidden[i];
        cell[d * s.Batch * h + i] = nextCell[i];
        result.Sequence[(element * s.Directions + d) * s.Batch * h + i] = nextHidden[i];
      }
    }
  }
  result.Hidden = hidden;
  result.Cell = cell;
  return result;
}

}  // namespace TORVA::test
