// Copies the input into a buffer with room for the padding on every side, zeros there. Each work
// item writes one element of the padded buffer, in NCHW order or, for channel-last copies, in
// NHWC order.

__kernel __attribute__((reqd_work_group_size(16, 1, 1))) void padding(
    __global const INPUT0_TYPE* input, __global OUTPUT_TYPE* output, uint inputOffset,
    uint width, uint height, uint inputXPitch, uint inputYPitch, uint inputFeaturePitch,
    uint inputBatchPitch, uint outputOffset, uint outputWidth, uint outputHeight,
    uint outputXPitch, uint outputYPitch, uint outputFeaturePitch, uint padX, uint padY,
    uint channels, uint batches, uint outputBatchPitch, uint channelsLast) {
  const uint i = get_global_id(0);
  if (i >= batches * outputBatchPitch) return;
  const uint n = i / outputBatchPitch, inBatch = i % outputBatchPitch;
  uint c, y, x;
  if (channelsLast) {
    y = inBatch / outputYPitch;
    x = inBatch % outputYPitch / outputXPitch;
    c = inBatch % outputXPitch;
  } else {
    c = inBatch / outputFeaturePitch;
    y = inBatch % outputFeaturePitch / outputYPitch;
    x = inBatch % outputYPitch;
  }
  const bool inside = c < channels && x >= padX && x - padX < width && y >= padY &&
                      y - padY < height && x < outputWidth && y < outputHeight;
  const uint source = inputOffset + n * inputBatchPitch + c * inputFeaturePitch +
                      (y - padY) * inputYPitch + (x - padX) * inputXPitch;
  const uint target = outputOffset + i;
  if (sizeof(INPUT0_TYPE) == 2) {
    ((__global ushort*)output)[target] = inside ? ((__global const ushort*)input)[source] : 0;
  } else {
    ((__global uint*)output)[target] = inside ? ((__global const uint*)input)[source] : 0;
  }
}
