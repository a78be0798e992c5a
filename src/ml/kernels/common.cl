// Shared by every metacommand kernel: the storage of the unit type and the activations that the
// build options name. Half data is stored as half and computed as float, so no kernel needs half
// arithmetic.

#if defined(FP16_UNIT_USED) && FP16_UNIT_USED
#define UNIT_STORAGE half
#define LOAD_UNIT(p, i) vload_half((i), (p))
#define STORE_UNIT(v, p, i) vstore_half((v), (i), (p))
#else
#define UNIT_STORAGE float
#define LOAD_UNIT(p, i) ((p)[i])
#define STORE_UNIT(v, p, i) ((p)[i] = (v))
#endif

#define ACTIVATION_ELU 0
#define ACTIVATION_HARD_SIGMOID 2
#define ACTIVATION_LEAKY_RELU 4
#define ACTIVATION_LINEAR 5
#define ACTIVATION_PARAMETERIZED_RELU 7
#define ACTIVATION_PARAMETRIC_SOFTPLUS 8
#define ACTIVATION_RELU 9
#define ACTIVATION_SCALED_ELU 10
#define ACTIVATION_SCALED_TANH 11
#define ACTIVATION_LOGISTIC 12
#define ACTIVATION_SOFTPLUS 14
#define ACTIVATION_SOFTSIGN 15
#define ACTIVATION_HYPERBOLIC_TAN 16
#define ACTIVATION_THRESHOLDED_RELU 17
#define ACTIVATION_NONE 18

// The function of an activation code, with its two parameters.
float activate(float x, int code, float alpha, float beta) {
  switch (code) {
    case ACTIVATION_ELU: return x >= 0.0f ? x : alpha * (exp(x) - 1.0f);
    case ACTIVATION_HARD_SIGMOID: return clamp(alpha * x + beta, 0.0f, 1.0f);
    case ACTIVATION_LEAKY_RELU:
    case ACTIVATION_PARAMETERIZED_RELU: return x >= 0.0f ? x : alpha * x;
    case ACTIVATION_LINEAR: return alpha * x + beta;
    case ACTIVATION_PARAMETRIC_SOFTPLUS: return alpha * log(1.0f + exp(beta * x));
    case ACTIVATION_RELU: return fmax(x, 0.0f);
    case ACTIVATION_SCALED_ELU: return beta * (x > 0.0f ? x : alpha * (exp(x) - 1.0f));
    case ACTIVATION_SCALED_TANH: return alpha * tanh(beta * x);
    case ACTIVATION_LOGISTIC: return 1.0f / (1.0f + exp(-x));
    case ACTIVATION_SOFTPLUS: return log(1.0f + exp(alpha * x)) / alpha;
    case ACTIVATION_SOFTSIGN: return x / (1.0f + fabs(x));
    case ACTIVATION_HYPERBOLIC_TAN: return tanh(x);
    case ACTIVATION_THRESHOLDED_RELU: return x > alpha ? x : 0.0f;
    default: return x;
  }
}

// The activation that the options name with "-DACTIVATION_FUNCTION_<NAME>".
#if defined(ACTIVATION_FUNCTION_ELU)
#define ACTIVATION_CODE ACTIVATION_ELU
#elif defined(ACTIVATION_FUNCTION_HARD_SIGMOID)
#define ACTIVATION_CODE ACTIVATION_HARD_SIGMOID
#elif defined(ACTIVATION_FUNCTION_LEAKY_RELU)
#define ACTIVATION_CODE ACTIVATION_LEAKY_RELU
#elif defined(ACTIVATION_FUNCTION_LINEAR)
#define ACTIVATION_CODE ACTIVATION_LINEAR
#elif defined(ACTIVATION_FUNCTION_PARAMETERIZED_RELU)
#define ACTIVATION_CODE ACTIVATION_PARAMETERIZED_RELU
#elif defined(ACTIVATION_FUNCTION_PARAMETRIC_SOFTPLUS)
#define ACTIVATION_CODE ACTIVATION_PARAMETRIC_SOFTPLUS
#elif defined(ACTIVATION_FUNCTION_RELU)
#define ACTIVATION_CODE ACTIVATION_RELU
#elif defined(ACTIVATION_FUNCTION_SCALED_ELU)
#define ACTIVATION_CODE ACTIVATION_SCALED_ELU
#elif defined(ACTIVATION_FUNCTION_SCALED_TANH)
#define ACTIVATION_CODE ACTIVATION_SCALED_TANH
#elif defined(ACTIVATION_FUNCTION_LOGISTIC)
#define ACTIVATION_CODE ACTIVATION_LOGISTIC
#elif defined(ACTIVATION_FUNCTION_SOFTPLUS)
#define ACTIVATION_CODE ACTIVATION_SOFTPLUS
#elif defined(ACTIVATION_FUNCTION_SOFTSIGN)
#define ACTIVATION_CODE ACTIVATION_SOFTSIGN
#elif defined(ACTIVATION_FUNCTION_HYPERBOLIC_TAN)
#define ACTIVATION_CODE ACTIVATION_HYPERBOLIC_TAN
#elif defined(ACTIVATION_FUNCTION_THRESHOLDED_RELU)
#define ACTIVATION_CODE ACTIVATION_THRESHOLDED_RELU
#else
#define ACTIVATION_CODE ACTIVATION_NONE
#endif

#ifndef NL_M
#define NL_M 0.0f
#endif
#ifndef NL_N
#define NL_N 0.0f
#endif

#define ACTIVATE(x) activate((x), ACTIVATION_CODE, (float)(NL_M), (float)(NL_N))
