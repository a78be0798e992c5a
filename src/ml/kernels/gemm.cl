// The tiled GEMM: output = activation(alpha op(A) op(B) + beta C). Each work item computes a
// block of ROWS_PER_ITEM rows by COLUMNS_PER_ITEM columns of the output. The entry point, the
// transposes and the tile are defined ahead of this text.

__kernel __attribute__((reqd_work_group_size(GROUP_WIDTH, GROUP_HEIGHT, 1))) void GEMM_ENTRY(
    __global const UNIT_STORAGE* a, __global const UNIT_STORAGE* b,
#if C_TERM
    __global const UNIT_STORAGE* c,
#endif
    __global UNIT_STORAGE* output, uint m, uint n, uint k, float alpha, float beta, uint offA,
    uint offB, uint offC, uint offOutput, uint ldA, uint ldB, uint ldC, uint ldOutput,
    uint startIndex, uint stride) {
  const uint firstColumn = get_global_id(0) * COLUMNS_PER_ITEM;
  const uint firstRow = get_global_id(1) * ROWS_PER_ITEM;
  const uint end = min(startIndex + stride, k);
  for (uint row = firstRow; row < firstRow + ROWS_PER_ITEM && row < m; ++row) {
    for (uint column = firstColumn; column < firstColumn + COLUMNS_PER_ITEM && column < n;
         ++column) {
      float sum = 0.0f;
      for (uint i = startIndex; i < end; ++i) {
        const uint aIndex = TRANSPOSE_A ? i * ldA + row : row * ldA + i;
        const uint bIndex = TRANSPOSE_B ? column * ldB + i : i * ldB + column;
        sum += LOAD_UNIT(a, offA + aIndex) * LOAD_UNIT(b, offB + bIndex);
      }
#if !ALPHA
      sum *= alpha;
#endif
#if C_TERM && BETA
#if C_TERM_X_VALUE_BROADCASTED
      const uint cColumn = 0;
#else
      const uint cColumn = column;
#endif
      sum += beta * LOAD_UNIT(c, offC + row * ldC + cColumn);
#endif
      STORE_UNIT(ACTIVATE(sum), output, offOutput + row * ldOutput + column);
    }
  }
}
