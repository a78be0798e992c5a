// The gate pre-activations of one sequence element: for gate row y and batch b, the input times
// the weights, the hidden state before it times the recurrence weights, and both biases.

__kernel __attribute__((reqd_work_group_size(LWG_WIDTH, 1, 1))) void lstm_gemm(
    __global const UNIT_STORAGE* input, __global const UNIT_STORAGE* weights,
#if BIAS_TERM
    __global const UNIT_STORAGE* bias,
#endif
#if HIDDEN_TERM
    __global const UNIT_STORAGE* recurrent, __global const UNIT_STORAGE* hidden,
#endif
    __global UNIT_STORAGE* output, uint inputElement, uint hiddenElement, uint direction) {
  const uint y = get_global_id(0);
  if (y >= OUTPUT_SIZE_X) return;
  const uint b = get_global_id(1);
  float sum = 0.0f;
  for (uint x = 0; x < SIZE; ++x) {
    sum += LOAD_UNIT(input, INPUT0_OFFSET + b * INPUT0_BATCH_PITCH +
                                inputElement * INPUT0_FEATURE_PITCH + x * INPUT0_X_PITCH) *
           LOAD_UNIT(weights, WEIGHTS_OFFSET + direction * WEIGHTS_FEATURE_PITCH +
                                  y * WEIGHTS_Y_PITCH + x * WEIGHTS_X_PITCH);
  }
#if HIDDEN_TERM
  for (uint x = 0; x < HIDDEN_SIZE_X; ++x) {
    sum += LOAD_UNIT(hidden, HIDDEN_OFFSET + b * HIDDEN_BATCH_PITCH +
                                 hiddenElement * HIDDEN_FEATURE_PITCH +
                                 direction * HIDDEN_Y_PITCH + x * HIDDEN_X_PITCH) *
           LOAD_UNIT(recurrent, RECURRENT_OFFSET + direction * RECURRENT_FEATURE_PITCH +
                                    y * RECURRENT_Y_PITCH + x * RECURRENT_X_PITCH);
  }
#endif
#if BIAS_TERM
  // The input biases, then the recurrence biases, in the direction's row.
  const uint row = BIAS_OFFSET + direction * BIAS_Y_PITCH;
  sum += LOAD_UNIT(bias, row + y * BIAS_X_PITCH) +
         LOAD_UNIT(bias, row + (4 * BIAS_SIZE_X / 8 + y) * BIAS_X_PITCH);
#endif
  STORE_UNIT(sum, output,
             OUTPUT_OFFSET + b * OUTPUT_BATCH_PITCH + direction * OUTPUT_FEATURE_PITCH +
                 y * OUTPUT_X_PITCH);
}
