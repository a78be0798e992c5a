// Expands the input to columns for a matrix product: row (c, ky, kx) of the result holds, for
// every output pixel, the input element that the filter tap (ky, kx) of channel c reads there,
// and zero where it falls into the padding. Each work item fills the taps of one channel and one
// pixel.

__kernel __attribute__((reqd_work_group_size(SUB_GROUP_SIZE, 1, 1))) void expand2col(
    __global const UNIT_TYPE* input, __global UNIT_TYPE* output, uint channels, uint height,
    uint width, uint filterHeight, uint filterWidth, uint padY, uint padX, uint strideY,
    uint strideX, uint dilationY, uint dilationX, uint outputChannels, uint outputHeight,
    uint outputWidth, uint inputOffset, uint outputOffset) {
  const uint pixels = outputHeight * outputWidth;
  const uint i = get_global_id(0);
  if (i >= pixels * channels) return;
  const uint c = i / pixels, p = i % pixels;
  const uint oy = p / outputWidth, ox = p % outputWidth;
  for (uint ky = 0; ky < filterHeight; ++ky) {
    for (uint kx = 0; kx < filterWidth; ++kx) {
      const int y = (int)(oy * strideY + ky * dilationY) - (int)padY;
      const int x = (int)(ox * strideX + kx * dilationX) - (int)padX;
      const bool inside = y >= 0 && y < (int)height && x >= 0 && x < (int)width;
      const uint source = inputOffset + (c * height + y) * width + x;
      const uint target = outputOffset + ((c * filterHeight + ky) * filterWidth + kx) * pixels + p;
      if (sizeof(UNIT_TYPE) == 2) {
        ((__global ushort*)output)[target] = inside ? ((__global const ushort*)input)[source] : 0;
      } else {
        ((__global uint*)output)[target] = inside ? ((__global const uint*)input)[source] : 0;
      }
    }
  }
}
