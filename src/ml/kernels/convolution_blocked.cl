// A direct convolution over weights reordered into blocks of 16 output channels. Each work item
// computes a block of OUTPUT_BLOCK_WIDTH x OUTPUT_BLOCK_HEIGHT outputs of one channel, and the 16
// items of a work group take 16 neighbouring channels. The input is read in the coordinates of
// its padded plane: from the padded copy, or, with MASK_TERM, from the unpadded input where the
// mask says that the padded plane holds data.

#ifdef INPUT0_Y_PITCH
// The kernel library hands every pitch as a define, and the split index alone.
#define PLANE_ARGUMENTS
#define outputFeaturePitch OUTPUT_FEATURE_PITCH
#define inputRowPitch INPUT0_Y_PITCH
#define inputFeaturePitch INPUT0_FEATURE_PITCH
#define inputBatchPitch INPUT0_BATCH_PITCH
#define originalRowPitch INPUT_ORIG_Y_PITCH
#define originalFeaturePitch INPUT_ORIG_FEATURE_PITCH
#define originalBatchPitch INPUT_ORIG_BATCH_PITCH
#define paddedWidth INPUT_PADDED_WIDTH
#define paddedHeight INPUT_PADDED_HEIGHT
#define outputWidth OUTPUT_SIZE_X
#define outputHeight OUTPUT_SIZE_Y
#define outputRowPitch OUTPUT_Y_PITCH
#define outputBatchPitch OUTPUT_BATCH_PITCH
#define outputFeatures OUTPUT_FEATURE_NUM
#define filterOffset FILTER_OFFSET
#else
#define INPUT0_OFFSET 0
#define PLANE_ARGUMENTS                                                                         \
  , uint outputFeaturePitch, uint inputRowPitch, uint inputFeaturePitch, uint inputBatchPitch, \
      uint originalRowPitch, uint originalFeaturePitch, uint originalBatchPitch,               \
      uint paddedWidth, uint paddedHeight, uint outputWidth, uint outputHeight,               \
      uint outputRowPitch, uint outputBatchPitch, uint outputFeatures, uint filterOffset
#endif

__kernel __attribute__((reqd_work_group_size(1, 1, SUB_GROUP_SIZE))) void
convolution_gpu_bfyx_os_iyx_osv16(__global const UNIT_STORAGE* input,
                                  __global UNIT_STORAGE* output,
                                  __global const UNIT_STORAGE* weights,
#if BIAS_TERM
                                  __global const UNIT_STORAGE* bias,
#endif
#if MASK_TERM
                                  __global const MASK_TYPE* mask,
#endif
                                  uint split PLANE_ARGUMENTS) {
  const uint alignedFeatures = (outputFeatures + 15) / 16 * 16;
  const uint feature = get_global_id(2) % alignedFeatures;
  const uint batch = get_global_id(2) / alignedFeatures;
  if (feature >= outputFeatures) return;
  const uint window = FILTER_IFM_NUM * FILTER_SIZE_Y * FILTER_SIZE_X;
  const uint block = filterOffset + feature / 16 * window * 16 + feature % 16;
  const uint firstX = get_global_id(0) * OUTPUT_BLOCK_WIDTH;
  const uint firstY = get_global_id(1) * OUTPUT_BLOCK_HEIGHT;
  for (uint oy = firstY; oy < firstY + OUTPUT_BLOCK_HEIGHT && oy < outputHeight; ++oy) {
    for (uint ox = firstX; ox < firstX + OUTPUT_BLOCK_WIDTH && ox < outputWidth; ++ox) {
      float sum = 0.0f;
      for (uint ifm = 0; ifm < FILTER_IFM_NUM; ++ifm) {
        for (uint ky = 0; ky < FILTER_SIZE_Y; ++ky) {
          const uint y = oy * STRIDE_SIZE_Y + ky * DILATION_SIZE_Y;
          for (uint kx = 0; kx < FILTER_SIZE_X; ++kx) {
            const uint x = ox * STRIDE_SIZE_X + kx * DILATION_SIZE_X;
#if MASK_TERM
            if (x >= paddedWidth || y >= paddedHeight || !mask[x] || !mask[paddedWidth + y]) {
              continue;
            }
            const float value =
                LOAD_UNIT(input, INPUT0_OFFSET + batch * originalBatchPitch +
                                     ifm * originalFeaturePitch +
                                     (y - PADDING_SIZE_Y) * originalRowPitch +
                                     (x - PADDING_SIZE_X) * INPUT_ORIG_X_PITCH);
#else
            const float value = LOAD_UNIT(input, INPUT0_OFFSET + batch * inputBatchPitch +
                                                     ifm * inputFeaturePitch + y * inputRowPitch +
                                                     x * INPUT0_X_PITCH);
#endif
            const uint w = block + ((ifm * FILTER_SIZE_Y + ky) * FILTER_SIZE_X + kx) * 16;
            sum += value * LOAD_UNIT(weights, w);
          }
        }
      }
#if BIAS_TERM
      sum += LOAD_UNIT(bias, BIAS_OFFSET + feature * BIAS_FEATURE_PITCH);
#endif
      STORE_UNIT(ACTIVATE(sum), output,
                 OUTPUT_OFFSET + batch * outputBatchPitch + feature * outputFeaturePitch +
                     oy * outputRowPitch + ox * OUTPUT_X_PITCH);
    }
  }
}
