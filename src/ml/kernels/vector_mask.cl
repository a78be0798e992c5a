// The mask over the columns and then the rows of a virtually padded input: 1 where the padded
// plane holds input data, 0 in the padding.

__kernel __attribute__((reqd_work_group_size(16, 1, 1))) void vector_mask(
    __global MASK_TYPE* mask, uint length, uint firstX, uint endX, uint firstY, uint endY,
    uint offset) {
  const uint i = get_global_id(0);
  if (i >= length) return;
  mask[offset + i] = (i >= firstX && i < endX) || (i >= firstY && i < endY) ? 1 : 0;
}
