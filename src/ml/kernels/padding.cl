// Copies the input into a buffer with room for the padding on every side, zeros there. Each work
// item writes one element of the padded buffer, in NCHW order or, for channel-last copies, in
// NHWC order.

#ifdef INPUT0_WIDTH
// The kernel library hands the geometry as defines, and the two offsets alone.
#define PLACEMENT_ARGUMENTS , uint inputOffset, uint outputOffset
#define width INPUT0_WIDTH
#define height INPUT0_HEIGHT
#define inputXPitch INPUT0_PITCH_X
#define inputYPitch INPUT0_PITCH_Y
#define inputFeaturePitch INPUT0_FEATURE_PITCH
#define inputBatchPitch INPUT0_BATCH_PITCH
#define outputWidth OUTPUT_WIDTH
#define outputHeight OUTPUT_HEIGHT
#define outputXPitch OUTPUT_PITCH_X
#define outputYPitch OUTPUT_PITCH_Y
#define outputFeaturePitch OUTPUT_FEATURE_PITCH
#define padX OUTPUT_OFFSET_X
#define padY OUTPUT_OFFSET_Y
#define channels INPUT0_FEATURE
#define batches OUTPUT_BATCH
#define outputBatchPitch OUTPUT_BATCH_PITCH
#define channelsLast LAYOUT_BYXF
#else
#define PLACEMENT_ARGUMENTS                                                                  \
  , uint inputOffset, uint width, uint height, uint inputXPitch, uint inputYPitch,          \
      uint inputFeaturePitch, uint inputBatchPitch, uint outputOffset, uint outputWidth,    \
      uint outputHeight, uint outputXPitch, uint outputYPitch, uint outputFeaturePitch,     \
      uint padX, uint padY, uint channels, uint batches, uint outputBatchPitch,             \
      uint channelsLast
#endif

__kernel __attribute__((reqd_work_group_size(16, 1, 1))) void padding(
    __global const INPUT0_TYPE* input, __global OUTPUT_TYPE* output PLACEMENT_ARGUMENTS) {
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
