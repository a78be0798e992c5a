// Reduces windows of the height and width: the largest value, the average of the positions read,
// or the square root of the sum of their squares. With CHECK_BOUNDRY the positions outside the
// input are skipped and left out of the average.

#ifndef MAX_POOLING
#define MAX_POOLING 0
#endif
#ifndef AVG_POOLING
#define AVG_POOLING 0
#endif
#ifndef L2_POOLING
#define L2_POOLING 0
#endif

__kernel __attribute__((reqd_work_group_size(LWG_WIDTH, LWG_HEIGHT, LWG_DEPTH))) void
pooling_gpu(__global const UNIT_STORAGE* input, __global UNIT_STORAGE* output) {
  const uint x = get_global_id(0);
  if (x >= OUTPUT_SIZE_X) return;
  const uint y = get_global_id(1);
  const uint planes = get_global_id(2);
  const uint feature = planes % INPUT0_FEATURE_NUM, batch = planes / INPUT0_FEATURE_NUM;
  const int left = (int)(x * STRIDE_SIZE_X) - PADDING_SIZE_X;
  const int top = (int)(y * STRIDE_SIZE_Y) - PADDING_SIZE_Y;
#ifdef CHECK_BOUNDRY
  if (left >= INPUT0_SIZE_X || top >= INPUT0_SIZE_Y || left + POOL_SIZE_X <= 0 ||
      top + POOL_SIZE_Y <= 0) {
    return;
  }
#endif
  const uint plane = INPUT0_OFFSET + batch * INPUT0_BATCH_PITCH + feature * INPUT0_FEATURE_PITCH;
  float result = MAX_POOLING ? -INFINITY : 0.0f;
  uint count = 0;
  for (int j = top; j < top + POOL_SIZE_Y; ++j) {
    for (int i = left; i < left + POOL_SIZE_X; ++i) {
#ifdef CHECK_BOUNDRY
      if (i < 0 || j < 0 || i >= INPUT0_SIZE_X || j >= INPUT0_SIZE_Y) continue;
#endif
      const float value = LOAD_UNIT(input, plane + j * INPUT0_Y_PITCH + i * INPUT0_X_PITCH);
      if (MAX_POOLING) result = fmax(result, value);
      if (AVG_POOLING) result += value;
      if (L2_POOLING) result += value * value;
      ++count;
    }
  }
#ifdef DYNAMIC_KERNEL_DIVIDER
  const uint divider = max(count, 1u);
#else
  const uint divider = POOL_SIZE_X * POOL_SIZE_Y;
#endif
  if (AVG_POOLING) result /= divider;
  if (L2_POOLING) result = sqrt(result);
  STORE_UNIT(result, output,
             OUTPUT_OFFSET + batch * OUTPUT_BATCH_PITCH + feature * OUTPUT_FEATURE_PITCH +
                 y * OUTPUT_Y_PITCH + x * OUTPUT_X_PITCH);
}
