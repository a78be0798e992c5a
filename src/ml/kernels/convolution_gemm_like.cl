// A direct convolution organised as a tiled matrix product: each work item computes a run of
// output pixels (two for float data, one for half) for 32 output channels, over weights whose
// output channels lie innermost, in rows of an even number of filter columns.

#if defined(FP16_UNIT_USED) && FP16_UNIT_USED
#define PIXELS_PER_ITEM 1
#else
#define PIXELS_PER_ITEM 2
#endif
#define FEATURES_PER_ITEM 32
#define WEIGHT_COLUMNS ((FILTER_SIZE_X + 1) / 2 * 2)

__kernel __attribute__((reqd_work_group_size(1, SUB_GROUP_SIZE, 1))) void GEMM_LIKE_ENTRY(
    __global const UNIT_STORAGE* input, __global UNIT_STORAGE* output,
    __global const UNIT_STORAGE* weights,
#if BIAS_TERM
    __global const UNIT_STORAGE* bias,
#endif
    uint split) {
  const uint pixels = OUTPUT_SIZE_X * OUTPUT_SIZE_Y;
  const uint firstFeature = get_global_id(0) * FEATURES_PER_ITEM;
  const uint firstPixel = get_global_id(1) * PIXELS_PER_ITEM;
  const uint batch = get_global_id(2);
  for (uint p = firstPixel; p < firstPixel + PIXELS_PER_ITEM && p < pixels; ++p) {
    const uint ox = p % OUTPUT_SIZE_X, oy = p / OUTPUT_SIZE_X;
    for (uint f = firstFeature; f < firstFeature + FEATURES_PER_ITEM && f < OUTPUT_FEATURE_NUM;
         ++f) {
      float sum = 0.0f;
      for (uint ifm = 0; ifm < INPUT0_FEATURE_NUM; ++ifm) {
        for (uint ky = 0; ky < FILTER_SIZE_Y; ++ky) {
          const uint y = oy * STRIDE_SIZE_Y + ky * DILATION_SIZE_Y;
          for (uint kx = 0; kx < FILTER_SIZE_X; ++kx) {
            const uint x = ox * STRIDE_SIZE_X + kx * DILATION_SIZE_X;
            const float value =
                LOAD_UNIT(input, INPUT0_OFFSET + batch * INPUT0_BATCH_PITCH +
                                     ifm * INPUT0_FEATURE_PITCH + y * INPUT0_Y_PITCH +
                                     x * INPUT0_X_PITCH);
            const uint w =
                FILTER_OFFSET + ((ifm * FILTER_SIZE_Y + ky) * WEIGHT_COLUMNS + kx) * ALIGNED_OFM + f;
            sum += value * LOAD_UNIT(weights, w);
          }
        }
      }
#if BIAS_TERM
#if BIAS_PER_OFM
      sum += LOAD_UNIT(bias, BIAS_OFFSET + f * BIAS_FEATURE_PITCH);
#else
      // One value for each output element.
      sum += LOAD_UNIT(bias, BIAS_OFFSET + (batch * OUTPUT_FEATURE_NUM + f) * pixels + p);
#endif
#endif
      STORE_UNIT(ACTIVATE(sum), output,
                 OUTPUT_OFFSET + batch * OUTPUT_BATCH_PITCH + f * OUTPUT_FEATURE_PITCH +
                     oy * OUTPUT_Y_PITCH + ox * OUTPUT_X_PITCH);
    }
  }
}
