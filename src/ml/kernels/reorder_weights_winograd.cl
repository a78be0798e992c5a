// Transforms each 3-wide filter row into the 8 values that the Winograd convolution multiplies
// with its transformed input, stored as half. The output offset counts 4-byte elements.

__constant float FilterTransform[8][3] = {
    {1, 0, 0},
    {-2.0f / 9, -2.0f / 9, -2.0f / 9},
    {-2.0f / 9, 2.0f / 9, -2.0f / 9},
    {1.0f / 90, 1.0f / 45, 2.0f / 45},
    {1.0f / 90, -1.0f / 45, 2.0f / 45},
    {32.0f / 45, 16.0f / 45, 8.0f / 45},
    {32.0f / 45, -16.0f / 45, 8.0f / 45},
    {0, 0, 1},
};

__kernel __attribute__((reqd_work_group_size(32, 1, 1))) void reorder_weights_winograd(
    __global const INPUT0_TYPE* input, __global OUTPUT_TYPE* output, uint tileWidth,
    uint inputFeatures, uint ofmPitch, uint ifmPitch, uint xPitch, uint yPitch,
    uint outputOffset, uint outputFeatures, uint width, uint height) {
  const uint pair = get_global_id(2) * 32 + get_global_id(0);
  if (pair >= outputFeatures * inputFeatures) return;
  const uint ofm = pair / inputFeatures, ifm = pair % inputFeatures, r = get_global_id(1);
  const uint source = ofm * ofmPitch + ifm * ifmPitch + r * yPitch;
  const float g0 = input[source], g1 = input[source + xPitch], g2 = input[source + 2 * xPitch];
  const uint alignedInputs = (inputFeatures + 3) / 4 * 4;
  const uint target = outputOffset * 2 + ((ofm * alignedInputs + ifm) * height + r) * tileWidth;
  for (uint k = 0; k < tileWidth; ++k) {
    const float value =
        FilterTransform[k][0] * g0 + FilterTransform[k][1] * g1 + FilterTransform[k][2] * g2;
    vstore_half(value, target + k, output);
  }
}
