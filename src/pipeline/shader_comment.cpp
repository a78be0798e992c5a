/*
 * Disassembles the kernels of a pipeline state into one XML text and hands it out as UTF-16.
 * BuildShaderComment opens an assembler context, appends a record for the compute kernel or for
 * the classic graphics stages in turn, and converts the finished UTF-8 text once at the end.
 * DeliverShaderComment then copies that text into the caller's buffer or reports the size it
 * needs.
 */
#include "pipeline/shader_comment.h"

#include <bit>
#include <cstring>
#include <string_view>

#include "adapter/assembler_library.h"
#include "device/device.h"
#include "pipeline/compute/compute_pipeline_state.h"
#include "pipeline/graphics/graphics_pipeline_state.h"

namespace TORVA {
namespace {

constexpr std::string_view CommentHeaderLine =
    "// This is a driver generated header comment and consequently has no source opcode "
    "information\n";

constexpr char32_t ReplacementCharacter = 0xFFFD;
constexpr char32_t FirstSupplementary = 0x10000;
constexpr char32_t LastCodePoint = 0x10FFFF;
constexpr char32_t HighSurrogate = 0xD800;
constexpr char32_t LowSurrogate = 0xDC00;
constexpr unsigned SurrogateBits = 10;

// Takes one character off the front. What is malformed becomes the replacement character.
char32_t TakeCodePoint(std::string_view& text) {
  const auto take = [&] {
    const uint8_t byte = text.front();
    text.remove_prefix(1);
    return byte;
  };
  const uint8_t lead = take();
  // The leading one bits give the sequence length: none for ASCII, two to four for a longer
  // character. A single one marks a continuation byte, which cannot come first.
  const int length = std::countl_one(lead);
  if (length == 0) return lead;
  if (length == 1 || length > 4) return ReplacementCharacter;

  // Keeps the lead byte's payload bits. For E2 82 AC the length is 3, the mask 0x0F leaves 2, and
  // the two following bytes make it 0x82 and then 0x20AC.
  char32_t code = lead & (0x7F >> length);
  for (int i = 1; i < length; ++i) {
    // The byte that breaks the sequence is not taken, so it is read again as the start of the next
    // character.
    if (text.empty() || std::countl_one(uint8_t(text.front())) != 1) return ReplacementCharacter;
    code = code << 6 | (take() & 0x3F);
  }
  return code <= LastCodePoint ? code : ReplacementCharacter;
}

std::wstring ToUtf16Units(std::string_view text) {
  std::wstring units;
  // No character yields more units than it has bytes, so the byte count is enough.
  units.reserve(text.size());
  while (!text.empty()) {
    const char32_t code = TakeCodePoint(text);
    if (code < FirstSupplementary) {
      units += wchar_t(code);
    } else {
      // For 0x1F600 the difference is 0xF600, whose upper bits 0x3D give 0xD83D. The low half is
      // 0x200 and gives 0xDE00; it needs no subtraction, since 0x10000 is a multiple of 0x400.
      units += wchar_t(HighSurrogate + ((code - FirstSupplementary) >> SurrogateBits));
      units += wchar_t(LowSurrogate + code % (1u << SurrogateBits));
    }
  }
  return units;
}

// Of a pixel stage with several widths, the widest kernel is shown.
const KernelCode& ShownKernel(ConstStageRecord record) {
  if (record.Stage().Stage != ShaderStage::Pixel) return record.Kernels()[0];
  const uint32_t widths = record.As<PixelRecord>().VariantMask &
                          (PixelWidth::Simd8 | PixelWidth::Simd16 | PixelWidth::Simd32);
  // With a single width the kernel is in slot 0. With several, the 32-wide one is in slot 1 and
  // the 16-wide one in slot 2, so 8 and 16 together select slot 2.
  return record.Kernels()[std::popcount(widths) < 2 ? 0 : widths & PixelWidth::Simd32 ? 1 : 2];
}

// A stage without a kernel is left out, except the pixel stage.
void BuildShaderDumpRecord(const AssemblerFuncs& assembler, GsaContext* context,
                           ConstStageRecord record, std::string& text) {
  const KernelCode& kernel = ShownKernel(record);
  if (!kernel.Data && record.Stage().Stage != ShaderStage::Pixel) return;

  text.append("<shader ilsource=\"DXBC\" stage=\"").append(record.Stage().Name).append("\">\n");
  text.append("<comment>\n<![CDATA[").append(CommentHeaderLine);
  if (kernel.Data) {
    const GsaDisassembleOptions options;
    const char* listing = nullptr;
    const GsaStatus status = assembler.gsa_disassemble(context, &options, kernel.Data, kernel.Count,
                                                       nullptr, nullptr, &listing);
    Require(status == GsaStatus::Success && listing, E_FAIL);
    text.append(listing);
  }
  text.append("]]>\n</comment>\n</shader>\n");
}

}  // namespace

std::wstring BuildShaderComment(const AssemblerFuncs& assembler, PipelineState& pipeline) {
  const GsaContextOptions options{.Platform = AssemblerPlatformCode(pipeline.GetDevice().Info())};
  GsaContext* context = nullptr;
  Require(assembler.gsa_create_context(&options, &context) == GsaStatus::Success, E_FAIL);
  ScopeExit releaseOnFailure([&] { assembler.gsa_release_context(context); });

  std::string text = "<comments>\n";
  if (pipeline.IsCompute()) {
    BuildShaderDumpRecord(assembler, context, pipeline.AsCompute().CompileState.Record(), text);
  } else {
    const GraphicsRecords& records = pipeline.AsGraphics().Context.Records();
    for (const StageInfo& stage : ClassicStages) {
      BuildShaderDumpRecord(assembler, context, {stage, records}, text);
    }
  }
  text += "</comments>\n";

  // Dismissed before the explicit release, so that a failing release throws without the guard
  // releasing the context a second time.
  releaseOnFailure.Dismiss();
  Require(assembler.gsa_release_context(context) == GsaStatus::Success, E_FAIL);
  return ToUtf16Units(text);
}

HRESULT DeliverShaderComment(const std::wstring& text, wchar_t* buffer, uint64_t& size) {
  const uint64_t needed = (text.size() + 1) * sizeof(wchar_t);
  // A null buffer is how a caller asks for the size. Ten units need 22 bytes where wchar_t has
  // two, terminator included.
  if (!buffer || size < needed) {
    size = needed;
    return DXGI_ERROR_MORE_DATA;
  }
  std::memcpy(buffer, text.c_str(), needed);
  return S_OK;
}

}  // namespace TORVA
