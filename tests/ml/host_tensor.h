// The values of a tensor on the host: random ones that its element type holds exactly, stored as
// float or half.

#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <random>
#include <span>
#include <vector>

namespace TORVA::test {

// Values of a tensor as floats, stored as float or half.
struct HostTensor {
  HostTensor(size_t count, bool half, uint32_t seed) : Half(half), Values(count) {
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> values(-1, 1);
    for (float& value : Values) value = Round(values(random));
  }

  float Round(float value) const { return Half ? static_cast<float>(_Float16(value)) : value; }

  std::vector<std::byte> Bytes() const {
    std::vector<std::byte> bytes(Values.size() * (Half ? 2 : 4));
    for (size_t i = 0; i < Values.size(); ++i) {
      if (Half) {
        const _Float16 half = static_cast<_Float16>(Values[i]);
        std::memcpy(bytes.data() + 2 * i, &half, 2);
      } else {
        std::memcpy(bytes.data() + 4 * i, &Values[i], 4);
      }
    }
    return bytes;
  }

  static std::vector<float> From(std::span<const std::byte> bytes, bool half) {
    std::vector<float> values(bytes.size() / (half ? 2 : 4));
    for (size_t i = 0; i < values.size(); ++i) {
      if (half) {
        _Float16 value;
        std::memcpy(&value, bytes.data() + 2 * i, 2);
        values[i] = value;
      } else {
        std::memcpy(&values[i], bytes.data() + 4 * i, 4);
      }
    }
    return values;
  }

  bool Half;
  std::vector<float> Values;
};

}  // namespace TORVA::test
