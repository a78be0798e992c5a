// Normalises each batch and channel plane of DATA_SET_SIZE elements. A work group of LWS workers
// serves one plane: each adds up its items, worker 0 forms the mean (and the inverse standard
// deviation), and every worker then writes its items.

#ifndef BIAS_USED
#define BIAS_USED 0
#endif
#ifndef SCALE_USED
#define SCALE_USED 0
#endif

uint mvn_item(uint worker, uint j) { return j < ITEMS_NUM ? worker + j * LWS : LWS * ITEMS_NUM + worker; }

uint mvn_items(uint worker) { return ITEMS_NUM + (worker < LEFTOVERS ? 1 : 0); }

uint mvn_offset(uint batch, uint feature, uint index, uint sizeX, uint offset, uint pitchX,
                uint pitchY, uint featurePitch, uint batchPitch) {
  return offset + batch * batchPitch + feature * featurePitch + (index / sizeX) * pitchY +
         (index % sizeX) * pitchX;
}

#define INPUT_AT(b, f, i)                                                                    \
  mvn_offset(b, f, i, INPUT_SIZE_X, INPUT_OFFSET, INPUT_X_PITCH, INPUT_Y_PITCH,              \
             INPUT_FEATURE_PITCH, INPUT_BATCH_PITCH)
#define OUTPUT_AT(b, f, i)                                                                   \
  mvn_offset(b, f, i, OUTPUT_SIZE_X, OUTPUT_OFFSET, OUTPUT_X_PITCH, OUTPUT_Y_PITCH,          \
             OUTPUT_FEATURE_PITCH, OUTPUT_BATCH_PITCH)

// The sum over the workers, which worker 0 leaves in sums[0].
float mvn_sum(__local float* sums, uint worker, float own) {
  sums[worker] = own;
  barrier(CLK_LOCAL_MEM_FENCE);
  if (worker == 0) {
    float total = 0.0f;
    for (uint w = 0; w < LWS; ++w) total += sums[w];
    sums[0] = total;
  }
  barrier(CLK_LOCAL_MEM_FENCE);
  const float total = sums[0];
  barrier(CLK_LOCAL_MEM_FENCE);
  return total;
}

__kernel __attribute__((reqd_work_group_size(LWS, 1, 1))) void mvn_gpu_bfyx_opt(
    __global const UNIT_STORAGE* input, __global UNIT_STORAGE* output
#if BIAS_USED
    , __global const UNIT_STORAGE* bias
#endif
#if SCALE_USED
    , __global const UNIT_STORAGE* scale
#endif
) {
  __local float sums[LWS];
  const uint worker = get_local_id(0);
  const uint set = get_global_id(1);
  const uint batch = set / INPUT_FEATURE_NUM, feature = set % INPUT_FEATURE_NUM;

  float own = 0.0f;
  for (uint j = 0; j < mvn_items(worker); ++j) {
    own += LOAD_UNIT(input, INPUT_AT(batch, feature, mvn_item(worker, j)));
  }
  const float mean = mvn_sum(sums, worker, own) / DATA_SET_SIZE;
  float factor = 1.0f;
#if NORMALIZE_VARIANCE
  own = 0.0f;
  for (uint j = 0; j < mvn_items(worker); ++j) {
    const float d = LOAD_UNIT(input, INPUT_AT(batch, feature, mvn_item(worker, j))) - mean;
    own += d * d;
  }
  factor = pow(mvn_sum(sums, worker, own) / DATA_SET_SIZE + (float)(EPSILON), -0.5f);
#endif

  for (uint j = 0; j < mvn_items(worker); ++j) {
    const uint i = mvn_item(worker, j);
    float value = (LOAD_UNIT(input, INPUT_AT(batch, feature, i)) - mean) * factor;
#if SCALE_USED
    const uint scaleIndex = SCALE_PER_ELEM ? i : 0;
    value *= LOAD_UNIT(scale, mvn_offset(batch, feature, scaleIndex, SCALE_SIZE_X, SCALE_OFFSET,
                                         SCALE_X_PITCH, SCALE_Y_PITCH, SCALE_FEATURE_PITCH,
                                         SCALE_BATCH_PITCH));
#endif
#if BIAS_USED
    const uint biasIndex = BIAS_PER_ELEM ? i : 0;
    value += LOAD_UNIT(bias, mvn_offset(batch, feature, biasIndex, BIAS_SIZE_X, BIAS_OFFSET,
                                        BIAS_X_PITCH, BIAS_Y_PITCH, BIAS_FEATURE_PITCH,
                                        BIAS_BATCH_PITCH));
#endif
    STORE_UNIT(ACTIVATE(value), output, OUTPUT_AT(batch, feature, i));
  }
}
