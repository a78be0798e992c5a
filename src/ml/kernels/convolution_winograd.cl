// A Winograd convolution of a 3x3 filter with unit stride and dilation: along x each output row
// is computed in tiles of TILE_OUTPUTS (6, or 2 in the small form) from KCOLSW transformed input
// values and the KCOLSW transformed values of each filter row (made by reorder_weights_winograd);
// the 3 filter rows are summed directly. A work group covers 14 columns, GROUP_ROWS rows and 16
// channel-images; each of its first GROUP_ROWS x items takes one row, each z item two
// channel-images. The fused activation comes from the parameter block that winograd_params wrote.

#ifndef TILE_OUTPUTS
#define TILE_OUTPUTS 6
#define GROUP_ROWS 6
#define WINOGRAD_ENTRY fused_winograd_conv_6x3
#endif

#if TILE_OUTPUTS == 2
__constant float InputTransform[4][4] = {
    {1, 0, -1, 0},
    {0, 1, 1, 0},
    {0, -1, 1, 0},
    {0, 1, 0, -1},
};

__constant float OutputTransform[2][4] = {
    {1, 1, 1, 0},
    {0, 1, -1, -1},
};
#else
__constant float InputTransform[8][8] = {
    {1, 0, -21.0f / 4, 0, 21.0f / 4, 0, -1, 0},
    {0, 1, 1, -17.0f / 4, -17.0f / 4, 1, 1, 0},
    {0, -1, 1, 17.0f / 4, -17.0f / 4, -1, 1, 0},
    {0, 0.5f, 0.25f, -2.5f, -1.25f, 2, 1, 0},
    {0, -0.5f, 0.25f, 2.5f, -1.25f, -2, 1, 0},
    {0, 2, 4, -2.5f, -5, 0.5f, 1, 0},
    {0, -2, 4, 2.5f, -5, -0.5f, 1, 0},
    {0, -1, 0, 21.0f / 4, 0, -21.0f / 4, 0, 1},
};

__constant float OutputTransform[6][8] = {
    {1, 1, 1, 1, 1, 1, 1, 0},
    {0, 1, -1, 2, -2, 0.5f, -0.5f, 0},
    {0, 1, 1, 4, 4, 0.25f, 0.25f, 0},
    {0, 1, -1, 8, -8, 0.125f, -0.125f, 0},
    {0, 1, 1, 16, 16, 0.0625f, 0.0625f, 0},
    {0, 1, -1, 32, -32, 0.03125f, -0.03125f, 1},
};
#endif

#define GROUP_COLUMNS 14

#ifndef INPUT0_X_PITCH
// The kernel library describes a packed padded input and a packed output by their extents, and
// the batch by the parameter block, which holds the activation after its nine words.
#define FILTER_IFM_NUM INPUT0_FEATURE_NUM
#define OUTPUT_SIZE_X INOUT_WIDTH
#define OUTPUT_SIZE_Y INOUT_HEIGHT
#define OUTPUT_FEATURE_NUM FILTER_OFM_NUM
#define INPUT0_OFFSET 0
#define BIAS_PER_OFM 1
#if INPUT0_LAYOUT_BYXF
#define INPUT0_X_PITCH INPUT0_FEATURE_NUM
#define INPUT0_Y_PITCH (INPUT_PADDED_WIDTH * INPUT0_FEATURE_NUM)
#define INPUT0_FEATURE_PITCH 1
#else
#define INPUT0_X_PITCH 1
#define INPUT0_Y_PITCH INPUT_PADDED_WIDTH
#define INPUT0_FEATURE_PITCH (INPUT_PADDED_WIDTH * INPUT_PADDED_HEIGHT)
#endif
#define INPUT0_BATCH_PITCH (INPUT_PADDED_WIDTH * INPUT_PADDED_HEIGHT * INPUT0_FEATURE_NUM)
#if OUTPUT_LAYOUT_BYXF
#define OUTPUT_X_PITCH FILTER_OFM_NUM
#define OUTPUT_Y_PITCH (INOUT_WIDTH * FILTER_OFM_NUM)
#define OUTPUT_FEATURE_PITCH 1
#else
#define OUTPUT_X_PITCH 1
#define OUTPUT_Y_PITCH INOUT_WIDTH
#define OUTPUT_FEATURE_PITCH (INOUT_WIDTH * INOUT_HEIGHT)
#endif
#define OUTPUT_BATCH_PITCH (INOUT_WIDTH * INOUT_HEIGHT * FILTER_OFM_NUM)
#define OUTPUT_BATCH_NUM block[8]
#define ACTIVATION_WORD 9
#else
#define ACTIVATION_WORD 10
#endif

// The transformed weights, as half unless the options keep them as float. Their offset counts
// elements of the filter's type, 4 bytes.
#if defined(FP32_WEIGHTS) && FP32_WEIGHTS
#define WEIGHT_STORAGE float
#define WEIGHT_BASE FILTER_OFFSET
#define LOAD_WEIGHT(i) weights[i]
#else
#define WEIGHT_STORAGE half
#define WEIGHT_BASE (FILTER_OFFSET * 2)
#define LOAD_WEIGHT(i) vload_half((i), weights)
#endif

// The activation codes of the parameter block, as the shared activations number them.
int activation_of(uint code) {
  switch (code) {
    case 1: return ACTIVATION_RELU;
    case 2: return ACTIVATION_PARAMETERIZED_RELU;
    case 4: return ACTIVATION_LINEAR;
    case 5: return ACTIVATION_LOGISTIC;
    case 6: return ACTIVATION_HARD_SIGMOID;
    case 7: return ACTIVATION_SCALED_TANH;
    case 10: return ACTIVATION_SOFTSIGN;
    case 11: return ACTIVATION_ELU;
    default: return ACTIVATION_NONE;
  }
}

__kernel __attribute__((reqd_work_group_size(8, 1, 8))) void WINOGRAD_ENTRY(
    __global const float* input, __global float* output, __global const WEIGHT_STORAGE* weights,
#if BIAS_TERM
    __global const float* bias,
#endif
    __global const float* parameters, uint split) {
  const uint row = get_local_id(0);
  const uint oy = get_group_id(1) * GROUP_ROWS + row;
  if (row >= GROUP_ROWS || oy >= OUTPUT_SIZE_Y) return;
  __global const uint* block = (__global const uint*)(parameters + WINO_PARAMS_OFFSET);
  const int activation = activation_of(block[ACTIVATION_WORD]);
  const float alpha = as_float(block[ACTIVATION_WORD + 1]);
  const float beta = as_float(block[ACTIVATION_WORD + 2]);
  const uint alignedInputs = (FILTER_IFM_NUM + 3) / 4 * 4;
  const uint firstX = get_group_id(0) * GROUP_COLUMNS;

  for (uint pair = 0; pair < 2; ++pair) {
    const uint q = get_group_id(2) * 16 + get_local_id(2) * 2 + pair;
    const uint feature = q % FILTER_OFM_NUM, batch = q / FILTER_OFM_NUM;
    if (batch >= OUTPUT_BATCH_NUM) continue;
    for (uint tile = 0; tile < GROUP_COLUMNS && firstX + tile < OUTPUT_SIZE_X;
         tile += TILE_OUTPUTS) {
      const uint x0 = firstX + tile;
      float products[KCOLSW] = {0};
      for (uint ifm = 0; ifm < FILTER_IFM_NUM; ++ifm) {
        for (uint r = 0; r < KROWSW; ++r) {
          const uint y = oy + r;
          float values[KCOLSW];
          for (uint k = 0; k < KCOLSW; ++k) {
            const uint x = x0 + k;
            values[k] = x < INPUT_PADDED_WIDTH && y < INPUT_PADDED_HEIGHT
                            ? input[INPUT0_OFFSET + batch * INPUT0_BATCH_PITCH +
                                    ifm * INPUT0_FEATURE_PITCH + y * INPUT0_Y_PITCH +
                                    x * INPUT0_X_PITCH]
                            : 0.0f;
          }
          const uint u = WEIGHT_BASE + ((feature * alignedInputs + ifm) * KROWSW + r) * KCOLSW;
          for (uint k = 0; k < KCOLSW; ++k) {
            float transformed = 0.0f;
            for (uint j = 0; j < KCOLSW; ++j) transformed += InputTransform[k][j] * values[j];
            products[k] += transformed * LOAD_WEIGHT(u + k);
          }
        }
      }
      for (uint i = 0; i < TILE_OUTPUTS && tile + i < GROUP_COLUMNS && x0 + i < OUTPUT_SIZE_X;
           ++i) {
        float sum = 0.0f;
        for (uint k = 0; k < KCOLSW; ++k) sum += OutputTransform[i][k] * products[k];
#if BIAS_TERM
#if BIAS_PER_OFM
        sum += bias[BIAS_OFFSET + feature * BIAS_FEATURE_PITCH];
#else
        sum += bias[BIAS_OFFSET + (batch * OUTPUT_FEATURE_NUM + feature) * OUTPUT_SIZE_X *
                                      OUTPUT_SIZE_Y +
                    oy * OUTPUT_SIZE_X + x0 + i];
#endif
#endif
        output[OUTPUT_OFFSET + batch * OUTPUT_BATCH_PITCH + feature * OUTPUT_FEATURE_PITCH +
               oy * OUTPUT_Y_PITCH + (x0 + i) * OUTPUT_X_PITCH] =
            activate(sum, activation, alpha, beta);
      }
    }
  }
}
