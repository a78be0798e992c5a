// Copies `count` elements from `input` to `output`, each at its own element offset. The elements
// are moved as bits, so half data needs no arithmetic.

__kernel __attribute__((reqd_work_group_size(16, 1, 1))) void copy(
    __global const INPUT0_TYPE* input, __global OUTPUT_TYPE* output, uint count,
    uint inputOffset, uint outputOffset) {
  const uint i = get_global_id(0);
  if (i >= count) return;
  if (sizeof(INPUT0_TYPE) == 1) {
    ((__global uchar*)output)[outputOffset + i] = ((__global const uchar*)input)[inputOffset + i];
  } else if (sizeof(INPUT0_TYPE) == 2) {
    ((__global ushort*)output)[outputOffset + i] =
        ((__global const ushort*)input)[inputOffset + i];
  } else {
    ((__global uint*)output)[outputOffset + i] = ((__global const uint*)input)[inputOffset + i];
  }
}
