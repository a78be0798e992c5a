// Matrix times vector, one sub-group of 16 lanes for each work row. The third global index picks
// the plane, channel and batch, through the plane strides. Without TRANSPOSED each work row is one
// output, the matrix row times the vector; with it each work row gives two outputs, two columns of
// the matrix times the vector.

#define LANES 16

__kernel __attribute__((reqd_work_group_size(LANES, 1, 1))) void GEMV_ENTRY(
    __global const UNIT_STORAGE* matrix, __global const UNIT_STORAGE* vector,
#if C_TERM
    __global const UNIT_STORAGE* c,
#endif
    __global UNIT_STORAGE* output, uint h, uint k, uint w, float alpha, float beta, uint offA,
    uint offB, uint offC, uint offOutput, uint ldA, uint ldB, uint ldC, uint ldOutput,
    uint channels, uint csA, uint csB, uint csC, uint csOutput, uint bsA, uint bsB, uint bsC,
    uint bsOutput, uint startIndex, uint stride) {
  __local float partial[LANES][2];
  const uint lane = get_local_id(0);
  const uint row = get_global_id(1);
  const uint plane = get_global_id(2);
  const uint channel = channels ? plane % channels : 0;
  const uint batch = channels ? plane / channels : plane;
  const uint matrixBase = offA + channel * csA + batch * bsA;
  const uint vectorBase = offB + channel * csB + batch * bsB;

#if TRANSPOSED
  const uint outputs = 2;
  float sums[2] = {0.0f, 0.0f};
  for (uint r = lane; r < h; r += LANES) {
    const float v = LOAD_UNIT(vector, vectorBase + r * ldB);
    for (uint j = 0; j < 2; ++j) {
      const uint column = 2 * row + j;
      if (column < w) sums[j] += LOAD_UNIT(matrix, matrixBase + r * ldA + column) * v;
    }
  }
#else
  const uint outputs = 1;
  float sums[2] = {0.0f, 0.0f};
  const uint end = min(startIndex + stride, w);
  // Each lane takes chunks of four along the row.
  for (uint chunk = startIndex + lane * 4; chunk < end; chunk += LANES * 4) {
    for (uint x = chunk; x < chunk + 4 && x < end; ++x) {
      sums[0] += LOAD_UNIT(matrix, matrixBase + row * ldA + x) *
                 LOAD_UNIT(vector, vectorBase + x * ldB);
    }
  }
#endif
  partial[lane][0] = sums[0];
  partial[lane][1] = sums[1];
  barrier(CLK_LOCAL_MEM_FENCE);
  if (lane != 0) return;

  for (uint j = 0; j < outputs; ++j) {
    const uint index = TRANSPOSED ? 2 * row + j : row;
    if (index >= (TRANSPOSED ? w : h)) continue;
    float sum = 0.0f;
    for (uint l = 0; l < LANES; ++l) sum += partial[l][j];
#if !ALPHA
    sum *= alpha;
#endif
#if C_TERM && BETA
    sum += beta * LOAD_UNIT(c, offC + channel * csC + batch * bsC + index * ldC);
#endif
    STORE_UNIT(ACTIVATE(sum), output, offOutput + channel * csOutput + batch * bsOutput +
                                          index * ldOutput);
  }
}
