// Reorders the weights of a 1x1 filter from output-major (O x I) to input-major (I x O), so that
// consecutive output channels of one input channel lie side by side. One work item a weight.

__kernel __attribute__((reqd_work_group_size(1, 1, 1))) void Reorder_weights_qk(
    __global const UNIT_TYPE* input, __global UNIT_TYPE* output, uint outputFeatures,
    uint inputFeatures, uint inputOffset, uint outputOffset) {
  const uint ofm = get_global_id(0), ifm = get_global_id(1);
  if (ofm >= outputFeatures || ifm >= inputFeatures) return;
  output[outputOffset + ifm * outputFeatures + ofm] =
      input[inputOffset + ofm * inputFeatures + ifm];
}
