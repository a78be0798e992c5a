// Transforms each 3-wide filter row into the values that the Winograd convolution multiplies with
// its transformed input: 8 for the 6-wide output tiles, 4 for the 2-wide ones. The output offset
// counts 4-byte elements, whatever the type of the transformed weights.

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

__constant float SmallFilterTransform[4][3] = {
    {1, 0, 0},
    {0.5f, 0.5f, 0.5f},
    {0.5f, -0.5f, 0.5f},
    {0, 0, 1},
};

#ifdef SEP_TYPE
// The kernel library hands the filter's placement as defines, and the tile width as SEP_TYPE.
#define WEIGHT_ARGUMENTS
#define tileWidth SEP_TYPE
#define inputFeatures INPUT0_FEATURE_NUM
#define ofmPitch INPUT0_OFM_PITCH
#define ifmPitch INPUT0_IFM_PITCH
#define xPitch INPUT0_X_PITCH
#define yPitch INPUT0_Y_PITCH
#define outputOffset OUTPUT_OFFSET
#define outputFeatures OUTPUT_FEATURE_NUM
#define width INPUT0_SIZE_X
#define height INPUT0_SIZE_Y
#else
#define INPUT0_OFFSET 0
#define WEIGHT_ARGUMENTS                                                                    \
  , uint tileWidth, uint inputFeatures, uint ofmPitch, uint ifmPitch, uint xPitch,         \
      uint yPitch, uint outputOffset, uint outputFeatures, uint width, uint height
#endif

__kernel __attribute__((reqd_work_group_size(32, 1, 1))) void reorder_weights_winograd(
    __global const INPUT0_TYPE* input, __global OUTPUT_TYPE* output WEIGHT_ARGUMENTS) {
  const uint pair = get_global_id(2) * 32 + get_global_id(0);
  if (pair >= outputFeatures * inputFeatures) return;
  const uint ofm = pair / inputFeatures, ifm = pair % inputFeatures, r = get_global_id(1);
  const uint source = INPUT0_OFFSET + ofm * ofmPitch + ifm * ifmPitch + r * yPitch;
  const float g0 = input[source], g1 = input[source + xPitch], g2 = input[source + 2 * xPitch];
  const uint alignedInputs = (inputFeatures + 3) / 4 * 4;
  const uint target = outputOffset * (4 / sizeof(OUTPUT_TYPE)) +
                      ((ofm * alignedInputs + ifm) * height + r) * tileWidth;
  for (uint k = 0; k < tileWidth; ++k) {
    const float value =
        tileWidth == 4
            ? SmallFilterTransform[k][0] * g0 + SmallFilterTransform[k][1] * g1 +
                  SmallFilterTransform[k][2] * g2
            : FilterTransform[k][0] * g0 + FilterTransform[k][1] * g1 + FilterTransform[k][2] * g2;
    if (sizeof(OUTPUT_TYPE) == 2) {
      vstore_half(value, target + k, (__global half*)output);
    } else {
      ((__global float*)output)[target + k] = value;
    }
  }
}
