// Writes the Winograd convolution's 64-byte parameter block, at `offset` elements: the channel
// and size words, the activation code and the bits of its two parameters, then zeros. The kernel
// library names the offset and the activation by defines instead, and its block holds the
// activation right after the nine words: 48 bytes, which one work group of 16 writes.

#ifdef ACTIVATION_FUNCTION
__kernel __attribute__((reqd_work_group_size(16, 1, 1))) void winograd_params(
    __global OUTPUT_TYPE* parameters, uint alignedInputs, uint outputs, uint outputWidth,
    uint reserved0, uint reserved1, uint inputs, uint reserved2, uint reserved3, uint batches) {
  __global uint* block = (__global uint*)(parameters + OUTPUT_OFFSET);
  const uint words[12] = {alignedInputs, outputs,   outputWidth,         reserved0,
                          reserved1,     inputs,    reserved2,           reserved3,
                          batches,       ACTIVATION_FUNCTION, as_uint((float)(ACTIVATION_PARAM_A)),
                          as_uint((float)(ACTIVATION_PARAM_B))};
  const uint i = get_local_id(0);
  if (i < 12) block[i] = words[i];
}
#else
__kernel __attribute__((reqd_work_group_size(1, 1, 1))) void winograd_params(
    __global OUTPUT_TYPE* parameters, uint alignedInputs, uint outputs, uint outputWidth,
    uint reserved0, uint reserved1, uint inputs, uint reserved2, uint reserved3, uint batches,
    uint offset, uint activation, uint alpha, uint beta) {
  __global uint* block = (__global uint*)(parameters + offset);
  const uint words[13] = {alignedInputs, outputs,   outputWidth, reserved0,  reserved1,
                          inputs,        reserved2, reserved3,   batches,    offset,
                          activation,    alpha,     beta};
  for (uint i = 0; i < 16; ++i) block[i] = i < 13 ? words[i] : 0;
}
#endif
