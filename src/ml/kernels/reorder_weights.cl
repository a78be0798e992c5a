// Copies a filter into the layout that a convolution family reads: blocks of 16 output channels,
// or the pitches of the options, with output channels innermost.

__kernel __attribute__((reqd_work_group_size(SUB_GROUP_SIZE, 1, 1))) void reorder_weights(
    __global const INPUT0_TYPE* input, __global OUTPUT_TYPE* output) {
  const uint ofm = get_global_id(0), ifm = get_global_id(1);
  const uint x = get_global_id(2) % INPUT0_SIZE_X, y = get_global_id(2) / INPUT0_SIZE_X;
  if (ofm >= OUTPUT_FEATURE_NUM) return;
  const uint source = INPUT0_OFFSET + ofm * INPUT0_OFM_PITCH + ifm * INPUT0_IFM_PITCH +
                      y * INPUT0_Y_PITCH + x * INPUT0_X_PITCH;
#ifdef OUTPUT_LAYOUT_OS_IYX_OSV16
  const uint window = INPUT0_FEATURE_NUM * OUTPUT_SIZE_Y * OUTPUT_SIZE_X;
  const uint target =
      OUTPUT_OFFSET + (ofm / 16 * window + (ifm * OUTPUT_SIZE_Y + y) * OUTPUT_SIZE_X + x) * 16 +
      ofm % 16;
#else
  const uint target = OUTPUT_OFFSET + ofm * OUTPUT_OFM_PITCH + ifm * OUTPUT_IFM_PITCH +
                      y * OUTPUT_Y_PITCH + x * OUTPUT_X_PITCH;
#endif
  // Moved as bits, so half weights need no arithmetic.
  if (sizeof(INPUT0_TYPE) == 2) {
    ((__global ushort*)output)[target] = ((__global const ushort*)input)[source];
  } else {
    ((__global uint*)output)[target] = ((__global const uint*)input)[source];
  }
}
