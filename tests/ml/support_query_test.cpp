/*
 * Asks SupportQuery which proposed layout combinations it takes for convolution, GEMM, pooling,
 * Mvn and LSTM, and checks the records that come back. A test builds a query with the helpers
 * below, writes rows of layout words into it, and hands it over with an answer buffer and an
 * AdapterInfo. The query then either fills Records and Count or throws. Answer buffers are reused
 * between calls, so a count is right only if the call rewrote it. The last test goes through
 * GetCaps, where a refusal shows as a count of zero and not as an exception.
 */
#include "ml/metacommand/support_query.h"

#include <gmock/gmock.h>

#include <memory>

#include "platform/ddi/caps.h"
#include "platform/ddi/metacommand_ids.h"
#include "tests/ml/descriptions.h"
#include "tests/support/adapter.h"

namespace TORVA::test {
namespace {

constexpr uint64_t Nchw = 0, Nhwc = 2, Any = ~uint64_t{0};

// Strides stay zero, which stands for not given. The convolution and GEMM queries refuse explicit
// strides as broadcast.
ShortTensorDesc Short(TensorExtents size, TensorDataType type = TensorDataType::Float32) {
  return {static_cast<uint64_t>(type), 0, 4, size, {}};
}

// The defaults are accepted by the queries below. Family 1269 gets one pooling combination fewer
// than 1270, and core 14 makes the Mvn query throw.
AdapterInfo Info(int32_t family = 1270, int32_t core = 15) {
  AdapterInfo info = sim::DefaultAdapterInfo();
  info.ProductFamily = family;
  info.CoreFamily = core;
  return info;
}

// An LSTM of input size 3 and hidden size 2 over `steps` steps of `batch`, without optional inputs,
// whose sequence output holds `outputSteps` steps.
std::unique_ptr<LstmQuery> LstmQueryOf(uint64_t steps, uint64_t batch, uint64_t outputSteps) {
  auto query = std::make_unique<LstmQuery>();
  auto& t = query->Tensors;
  t.InputDesc = Short({1, steps, batch, 3});
  // Eight rows are four gates times the hidden size of 2. The weights have a column for each of
  // the 3 input values, the recurrence one for each of the 2 hidden values.
  t.WeightDesc = Short({1, 1, 8, 3});
  t.RecurrenceDesc = Short({1, 1, 8, 2});
  for (auto* optional : {&t.BiasDesc, &t.HiddenInitDesc, &t.CellMemInitDesc, &t.SequenceLengthsDesc,
                         &t.PeepholeDesc, &t.SingleOutputDesc, &t.CellSingleOutputDesc}) {
    optional->IsNull = 1;
  }
  // The steps are the first extent here but the second of the input: 5 steps of batch 2 read {1,
  // 5, 2, 3} and write {5, 1, 2, 2}.
  t.SequenceOutputDesc = {Short({outputSteps, 1, batch, 2}), 0};
  return query;
}

// A forward 3x3 convolution with unit stride and dilation and padding 1.
std::unique_ptr<ConvolutionQuery> Convolution(uint64_t channels, TensorDataType type) {
  // The shapes agree, since 32 + 1 + 1 - 3 + 1 = 32, so a test can break one property at a time.
  auto query = std::make_unique<ConvolutionQuery>();
  query->Input = Short({1, channels, 32, 32}, type);
  query->Filter = Short({channels, channels, 3, 3}, type);
  query->Bias = {Short({1, channels, 1, 1}, type), 1};
  query->Output = Short({1, channels, 32, 32}, type);
  query->Attributes = {.Mode = 1,
                       .Precision = static_cast<uint64_t>(type),
                       .Stride = {1, 1},
                       .Dilation = {1, 1},
                       .StartPadding = {1, 1},
                       .EndPadding = {1, 1},
                       .DimensionCount = 2,
                       .GroupCount = 1,
                       .Activation = NoActivation()};
  return query;
}

// Row i of Layouts takes the i-th combination, and CombinationIndex in the answer refers back to
// that i. Callers must stay within the array bounds, and words past the end of a short row keep
// their old value.
template <class Query>
void Propose(Query& query, std::initializer_list<std::vector<uint64_t>> combinations) {
  query.Combinations.Count = combinations.size();
  uint32_t i = 0;
  for (const auto& layouts : combinations) {
    std::ranges::copy(layouts, query.Combinations.Layouts[i++]);
  }
}

// Both rows are taken, but the answer is ordered by preference and not by proposal: row 1, NHWC in
// and out, comes first with 8192, and row 0 follows with 4096.
TEST(SupportQuery, ConvolutionPrefersWinogradThroughNhwc) {
  auto query = Convolution(64, TensorDataType::Float32);
  Propose(*query, {{Nchw, 0, 0, Nhwc}, {Nhwc, 0, 0, Nhwc}});
  auto answer = std::make_unique<SupportAnswer<4>>();
  SupportQuery::Convolution(*query, *answer, Info());
  ASSERT_EQ(answer->Count, 2u);
  EXPECT_EQ(answer->Records[0].CombinationIndex, 1u);
  EXPECT_EQ(answer->Records[0].Priority, 8192u);
  EXPECT_EQ(answer->Records[0].Tensors[0].StrideAlignment[3], 1u);
  EXPECT_EQ(answer->Records[0].Tensors[3].LayoutMask[0], 0u);
  EXPECT_EQ(answer->Records[1].CombinationIndex, 0u);
  EXPECT_EQ(answer->Records[1].Priority, 4096u);
  EXPECT_EQ(answer->Records[1].Tensors[2].Header, 0u);  // No bias.

  // In half precision Winograd does not serve, and the one record is preferred.
  query = Convolution(64, TensorDataType::Float16);
  // The odd width makes the row padding visible: at a row alignment of 2, 31 becomes 32, so the
  // physical size is 64 * 32 * 32 = 65536 elements and not 64 * 32 * 31 = 63488.
  query->Input.Size[3] = 31;
  Propose(*query, {{Nchw, 0, 0, Nchw}, {Nhwc, 0, 0, Nhwc}});
  SupportQuery::Convolution(*query, *answer, Info());
  ASSERT_EQ(answer->Count, 1u);
  EXPECT_EQ(answer->Records[0].Priority, 8192u);
  const TensorRequirement& input = answer->Records[0].Tensors[0];
  EXPECT_EQ(input.StrideAlignment[2], 2u);
  EXPECT_EQ(input.PhysicalSizeInElements, 64u * 32 * 32);
  EXPECT_EQ(input.BaseAlignmentInBytes, 256u);
  EXPECT_EQ(input.LayoutMask[0], Any);
  EXPECT_EQ(input.LayoutMask[4], 0u);
}

TEST(SupportQuery, ConvolutionRefusalsAndGroups) {
  auto answer = std::make_unique<SupportAnswer<4>>();
  auto query = Convolution(64, TensorDataType::Float32);
  Propose(*query, {{Nchw, 0, 0, Nchw}, {Nhwc, 0, 0, Nhwc}});
  query->Attributes.Direction = 1;
  query->Filter.Flags = 1;
  SupportQuery::Convolution(*query, *answer, Info());
  EXPECT_EQ(answer->Count, 0u);  // Backward passes the checks and takes no layout.

  query->Attributes.Direction = 0;
  // The halved filter fits two groups, 64 / 2 = 32, so nothing throws, yet neither row is taken.
  query->Attributes.GroupCount = 2;
  query->Filter.Size[1] = 32;  // Each group reads half of the channels.
  SupportQuery::Convolution(*query, *answer, Info());
  EXPECT_EQ(answer->Count, 0u);
  // A group count of zero is not refused when the filter has all 64 channels. The NCHW row is
  // still left out, so the one record names row 1.
  query->Attributes.GroupCount = 0;
  query->Filter.Size[1] = 64;
  SupportQuery::Convolution(*query, *answer, Info());
  ASSERT_EQ(answer->Count, 1u);
  EXPECT_EQ(answer->Records[0].CombinationIndex, 1u);

  // No channels and no groups: refused by nothing, and no Winograd ratio to divide by zero.
  query->Input.Size[1] = query->Output.Size[1] = 0;
  EXPECT_FALSE(SupportQuery::IsWinogradApplicable(*query));

  query = Convolution(64, TensorDataType::Float32);
  query->Input.Stride[1] = 1;
  const auto why = [&] {
    return RefusalOf([&] { SupportQuery::Convolution(*query, *answer, Info()); });
  };
  EXPECT_EQ(why().second, "Input Desc:: isBroadcasted = 1");
  query = Convolution(64, TensorDataType::Float32);
  // 63 output channels cannot be split into 2 groups, though the 64 input channels can.
  query->Output.Size[1] = 63;
  query->Attributes.GroupCount = 2;
  EXPECT_EQ(why(),
            std::pair(E_INVALIDARG, std::string("Invalid one or more arguments. "
                                                "Desc.Attr.GroupCount=2, InputDesc.Size[ "
                                                "4D_C ] = 64, OutputDesc.Size[ 4D_C ] = 63")));
  // The last call that succeeded left a count of 1, so zero shows that a throwing query clears the
  // answer as well.
  EXPECT_EQ(answer->Count, 0u);
  query = Convolution(64, TensorDataType::Float32);
  query->Filter.DataType = 1;
  EXPECT_EQ(why().second,
            "Mixed precision is not supported. (Float32=0, Float16=1, UINT32=2). Attr.Precision=0, "
            "InputDataType=0, FilterDataType=1, OutputDataType=0, BiasDataType=0");
}

TEST(SupportQuery, GemmPoolingMvnAndLstm) {
  auto gemm = std::make_unique<GemmQuery>();
  gemm->A = Short({1, 1, 8, 8});
  gemm->B = Short({1, 1, 8, 8});
  gemm->C = {Short({1, 1, 8, 8}), 1};
  gemm->Output = Short({1, 1, 8, 8});
  gemm->Attributes = {.Alpha = 1, .Activation = NoActivation()};
  // Row 0 wants NHWC for A, which is present, and is dropped. Rows 1 and 2 differ only in the word
  // of the null C, so both are taken.
  Propose(*gemm, {{Nhwc, 0, 0, 0}, {0, 0, Nhwc, 0}, {0, 0, 0, 0}});
  auto answer = std::make_unique<SupportAnswer<4>>();
  SupportQuery::Gemm(*gemm, *answer, Info());
  ASSERT_EQ(answer->Count, 2u);  // C's word is not looked at without C.
  EXPECT_EQ(answer->Records[0].Priority, 8192u);
  EXPECT_EQ(answer->Records[1].Priority, 4096u);
  EXPECT_EQ(answer->Records[0].Tensors[1].LayoutMask[0], 0u);
  EXPECT_EQ(answer->Records[0].Tensors[2].Header, 0u);
  // The convolution above answers 65536 for a tensor without strides, but here the zeros are
  // measured as they stand: 1 + 7 * 0 + 7 * 0 = 1, not 64.
  EXPECT_EQ(answer->Records[0].Tensors[0].PhysicalSizeInElements, 1u);  // No strides given.
  gemm->A.Stride = {64, 64, 8, 1};
  EXPECT_THROW(SupportQuery::Gemm(*gemm, *answer, Info()), Exception);  // Explicit is broadcast.

  auto pooling = std::make_unique<PoolingQuery>();
  pooling->Input = Short({1, 3, 8, 8});
  pooling->Output = Short({1, 3, 4, 4});
  Propose(*pooling, {{Nchw, Nhwc}, {Nhwc, Nhwc}, {Nchw, Nchw}});
  auto poolingAnswer = std::make_unique<SupportAnswer<2>>();
  SupportQuery::Pooling(*pooling, *poolingAnswer, Info(1269));
  ASSERT_EQ(poolingAnswer->Count, 2u);
  EXPECT_EQ(poolingAnswer->Records[0].Tensors[1].LayoutMask[0], 0u);
  SupportQuery::Pooling(*pooling, *poolingAnswer, Info(1270));
  ASSERT_EQ(poolingAnswer->Count, 3u);
  EXPECT_EQ(poolingAnswer->Records[0].CombinationIndex, 1u);  // The last preferred, moved first.
  EXPECT_EQ(poolingAnswer->Records[1].CombinationIndex, 0u);
  // Row 0 was preferred before row 1 took the front place, and it keeps its 8192. The order of the
  // records, not the priority alone, tells which is best.
  EXPECT_EQ(poolingAnswer->Records[1].Priority, 8192u);
  pooling->Combinations.Count = 17;
  SupportQuery::Pooling(*pooling, *poolingAnswer, Info(1270));
  EXPECT_EQ(poolingAnswer->Count, 0u);

  auto mvn = std::make_unique<MvnQuery>();
  mvn->Input = mvn->Output = Short({1, 3, 8, 8});
  mvn->Scale = {Short({1, 3, 1, 1}), 0};
  mvn->Bias = {{}, 1};
  mvn->Attributes.Activation = NoActivation();
  // The scale is present and the bias is null, so NHWC rules out row 0 in the scale's word but
  // does no harm in the bias's word of row 1.
  Propose(*mvn, {{Nchw, Nhwc, Nhwc, Nchw}, {Nchw, Nchw, Nhwc, Nchw}});
  SupportQuery::Mvn(*mvn, *answer, Info());
  ASSERT_EQ(answer->Count, 1u);
  EXPECT_EQ(answer->Records[0].CombinationIndex, 1u);
  EXPECT_THROW(SupportQuery::Mvn(*mvn, *answer, Info(1270, 14)), Exception);

  auto lstm = LstmQueryOf(5, 2, 5);
  // The rows differ in word 4 alone, and just one is taken. An absent tensor's word therefore
  // counts here, unlike in the GEMM and Mvn queries.
  std::vector<uint64_t> allNchw(11, Nchw), oneNhwc(11, Nchw);
  oneNhwc[4] = Nhwc;  // That of an absent tensor.
  lstm->Combinations.Count = 2;
  std::ranges::copy(oneNhwc, lstm->Combinations.Layouts[0]);
  std::ranges::copy(allNchw, lstm->Combinations.Layouts[1]);
  auto lstmAnswer = std::make_unique<SupportAnswer<11>>();
  SupportQuery::Lstm(*lstm, *lstmAnswer, Info());
  ASSERT_EQ(lstmAnswer->Count, 1u);
  EXPECT_EQ(lstmAnswer->Records[0].Tensors[9].Header, 4u);
  EXPECT_EQ(lstmAnswer->Records[0].Tensors[3].Header, 0u);
  lstm->Tensors.SequenceOutputDesc.Desc.DimensionCount = 3;
  EXPECT_THROW(SupportQuery::Lstm(*lstm, *lstmAnswer, Info()), Exception);
  EXPECT_EQ(lstmAnswer->Count, 0u);
}

// What creation would refuse for tensors that do not fit together is not offered either: each
// query is refused for its shapes, after its own rules have passed.
TEST(SupportQuery, TensorsThatDoNotFitTogetherAreNotOffered) {
  auto answer = std::make_unique<SupportAnswer<4>>();
  // Takes over the query and returns the HRESULT and text of its refusal. Count starts at 7 so
  // that the zero afterwards must have been written by the query. The auto parameters let it serve
  // answers of 4, 2 and 11 tensors.
  const auto refusal = [&](auto query, auto& queryAnswer, auto ask) {
    queryAnswer.Count = 7;
    const auto why = RefusalOf([&] { ask(*query, queryAnswer, Info()); });
    EXPECT_EQ(queryAnswer.Count, 0u);
    return why;
  };

  auto gemm = std::make_unique<GemmQuery>();
  gemm->A = gemm->B = gemm->Output = Short({1, 1, 8, 8});
  gemm->C.IsNull = 1;
  gemm->Attributes = {.Alpha = 1, .Activation = NoActivation()};
  Propose(*gemm, {{0, 0, 0, 0}});
  gemm->B.Size[AxisH] = 5;
  EXPECT_EQ(refusal(std::move(gemm), *answer, SupportQuery::Gemm),
            std::pair(E_INVALIDARG, std::string("B's rows are not A's columns")));
  auto transformed = std::make_unique<GemmQuery>();
  transformed->A = transformed->B = transformed->Output = Short({1, 1, 8, 8});
  transformed->C.IsNull = 1;
  // The operands are square and would fit with or without a transpose, so the transform value is
  // the one thing wrong.
  transformed->Attributes = {.BTransform = 2, .Alpha = 1, .Activation = NoActivation()};
  Propose(*transformed, {{0, 0, 0, 0}});
  EXPECT_EQ(refusal(std::move(transformed), *answer, SupportQuery::Gemm).second,
            "A transform that is neither none nor a transpose");

  auto convolution = Convolution(64, TensorDataType::Float32);
  Propose(*convolution, {{Nchw, 0, 0, Nchw}});
  // A single group must read all 64 channels. The same 32 passed the shape check above with a
  // group count of 2.
  convolution->Filter.Size[1] = 32;
  EXPECT_EQ(refusal(std::move(convolution), *answer, SupportQuery::Convolution).second,
            "Filter and input channels disagree");

  auto mvn = std::make_unique<MvnQuery>();
  mvn->Input = Short({1, 3, 8, 8});
  mvn->Output = Short({1, 4, 8, 8});
  mvn->Scale.IsNull = mvn->Bias.IsNull = 1;
  mvn->Attributes.Activation = NoActivation();
  Propose(*mvn, {{Nchw, 0, 0, Nchw}});
  EXPECT_EQ(refusal(std::move(mvn), *answer, SupportQuery::Mvn).second,
            "Input and output planes disagree");

  auto pooling = std::make_unique<PoolingQuery>();
  pooling->Input = Short({1, 3, 6, 6});
  // One plane alone has 65537 * 65537 = 4295098369 elements, more than the 4294967296 that 32 bits
  // can index.
  pooling->Output = Short({1, 3, 65537, 65537});
  Propose(*pooling, {{Nchw, Nchw}});
  auto poolingAnswer = std::make_unique<SupportAnswer<2>>();
  EXPECT_EQ(refusal(std::move(pooling), *poolingAnswer, SupportQuery::Pooling).second,
            "A tensor past 32-bit indices");
  auto channelless = std::make_unique<PoolingQuery>();
  // Height and width fit the window, (4 - 2) / 1 + 1 = 3 and (2 - 2) / 1 + 1 = 1, which leaves the
  // planes as the only mismatch.
  channelless->Input = Short({1, 0, 4, 2});
  channelless->Output = Short({1, 1, 3, 1});
  channelless->Attributes.Windows = {.Stride = {1, 1}, .WindowSize = {2, 2}};
  Propose(*channelless, {{Nchw, Nchw}});
  EXPECT_EQ(refusal(std::move(channelless), *poolingAnswer, SupportQuery::Pooling).second,
            "Output planes of no input channels");

  auto lstm = LstmQueryOf(3, 1, 2);
  lstm->Combinations.Count = 1;
  auto lstmAnswer = std::make_unique<SupportAnswer<11>>();
  EXPECT_EQ(refusal(std::move(lstm), *lstmAnswer, SupportQuery::Lstm).second,
            "Sequence output shorter than the input");
}

TEST(SupportQuery, ThroughTheCapabilityQuery) {
  const TestAdapter adapter;
  auto query = std::make_unique<GemmQuery>();
  query->A = query->B = query->Output = Short({1, 1, 8, 8});
  query->C.IsNull = 1;
  query->Attributes = {.Precision = 1, .Alpha = 1, .Activation = NoActivation()};  // Mismatched.
  Propose(*query, {{0, 0, 0, 0}});
  auto answer = std::make_unique<SupportAnswer<4>>();
  answer->Count = 7;
  adapter.GetCaps(CapsType::MetaCommand,
                  MetaCommandCaps{MetaCommandId::Gemm, query.get(), 0, answer.get(), 0});
  EXPECT_EQ(answer->Count, 0u);  // Refused, and answered with S_OK.
  query->Attributes.Precision = 0;
  adapter.GetCaps(CapsType::MetaCommand,
                  MetaCommandCaps{MetaCommandId::Gemm, query.get(), 0, answer.get(), 0});
  EXPECT_EQ(answer->Count, 1u);
}

}  // namespace
}  // namespace TORVA::test
