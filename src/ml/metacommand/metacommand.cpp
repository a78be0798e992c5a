/*
 * Turns the runtime's GUID and creation record into one concrete operator object. Create maps the
 * GUID to a kind, has ReadRecord copy the bytes into that kind's record type, converts the legacy
 * layouts to the current ones, and constructs the operator through CreateObject. Each refusal made
 * here comes before construction, so a rejected record leaves no object behind. The base
 * constructor sets up the memory pool and the pipeline commands that each operator inherits.
 */
#include "ml/metacommand/metacommand.h"

#include <cstring>

#include "device/device.h"
#include "ml/metacommand/checks.h"
#include "ml/metacommand/dstorage.h"
#include "ml/metacommand/mvn_plan.h"
#include "ml/metacommand/operators.h"
#include "ml/metacommand/parameters.h"
#include "ml/metacommand/pooling_plan.h"
#include "ml/metacommand/refusal.h"

namespace TORVA {
namespace {

// The record as the kind's creation table lays it out. Shorter or missing records are refused
// before anything is allocated.
template <class Record>
Record ReadRecord(Bytes creationRecord, MetaCommandKind kind) {
  // The record is filled from raw bytes by memcpy, which is defined only for trivially copyable
  // types.
  static_assert(std::is_trivially_copyable_v<Record>);
  const uint64_t size = CreationRecordSize(kind);
  // This must come before the memcpy, which does not look at the source size. A longer record
  // passes, and its surplus bytes are ignored.
  Require(creationRecord.data() && creationRecord.size() >= size);
  Record record{};  // The padding behind the runtime's bytes stays zero.
  std::memcpy(static_cast<void*>(&record), creationRecord.data(), RecordSizeOf<Record>());
  return record;
}

}  // namespace

// m_memory is built from m_hostPool by its default member initialiser, so the pool has to stay
// declared before it.
MetaCommand::MetaCommand(D3D12DDI_HMETACOMMAND handle, Device& device, MetaCommandKind kind)
    : DdiObject(handle),
      Kind(kind),
      m_device(device),
      m_hostPool(device, HostPoolPolicy),
      m_computeSelect(PipelineSelectKind::Gpgpu, device.Info()) {}

// An operator that does not override this records nothing at initialisation; Execute has no such
// default.
void MetaCommand::Initialize(CommandList&, Bytes) const {}

void MetaCommand::Create(D3D12DDI_HMETACOMMAND handle, Device& device, const Guid& id,
                         Bytes creationRecord) {
  using enum MetaCommandKind;
  // An unknown GUID gives an empty optional, which equals neither storage kind and so meets the
  // capability check before it is refused.
  const std::optional<MetaCommandKind> kind = KindFromGuid(id);
  // The storage metacommands do not need the others' capability.
  if (kind == DStorage) {
    const uint64_t streams = ReadRecord<uint64_t>(creationRecord, *kind);
    // This record holds only a stream count, so the supported version and format are filled in
    // here and both storage kinds end in the same class.
    const DStorageDesc desc{DStorageDesc::SupportedVersion, DStorageDesc::SupportedFormat, streams,
                            0};
    CreateObject<MetaCommandDStorageCustom>(handle, device, *kind, desc);
    return;
  }
  if (kind == DStorageStreams) {
    const auto desc = ReadRecord<DStorageDesc>(creationRecord, *kind);
    CreateObject<MetaCommandDStorageCustom>(handle, device, *kind, desc);
    return;
  }

  Require(device.Info().Ddi.HasMetaCommands(), DXGI_ERROR_UNSUPPORTED);
  // An empty kind becomes Refused and lands in the default case, so the other cases may
  // dereference it.
  switch (kind.value_or(Refused)) {
    case LegacyGemm: {
      const auto legacy = ReadRecord<LegacyGemmDesc>(creationRecord, *kind);
      if (legacy.Attributes.Precision == static_cast<uint64_t>(TensorDataType::Float16)) {
        Refuse("The legacy GEMM has no half precision");
      }
      // Its initialisation takes no operands, so none can be kept in the persistent resource.
      const bool managed = legacy.DescA.Flags == 2 || legacy.DescB.Flags == 2 ||
                           (legacy.DescC.Present() && legacy.DescC.Desc.Flags == 2) ||
                           legacy.DescOut.Flags == 2;
      // C is optional, so its flags count only when it is present.
      if (managed) Refuse("A managed operand of the legacy GEMM");
      CreateObject<MetaCommandGemm>(handle, device, *kind, ConvertLegacyGemmDesc(legacy));
      return;
    }
    case Gemm: {
      const auto desc = ReadRecord<GemmDesc>(creationRecord, *kind);
      // The strides are checked as the runtime gave them, before NormalizeGemmDesc; an absent C
      // goes in as null.
      MetaCommandChecks::AlignedStrides({&desc.ADesc, &desc.BDesc,
                                         desc.CDesc.Present() ? &desc.CDesc.Desc : nullptr,
                                         &desc.OutputDesc});
      CreateObject<MetaCommandGemm>(handle, device, *kind, NormalizeGemmDesc(desc));
      return;
    }
    case Mvn: {
      // CopyMvnDesc checks the stride alignments itself, so this case has no check of its own.
      const auto desc = CopyMvnDesc(ReadRecord<MvnDesc>(creationRecord, *kind));
      CreateObject<MetaCommandMvn>(handle, device, desc);
      return;
    }
    case LegacyPooling: {
      const auto legacy = ReadRecord<LegacyPoolingDesc>(creationRecord, *kind);
      CreateObject<MetaCommandPooling>(handle, device, *kind, legacy.ToCurrent());
      return;
    }
    case Pooling: {
      const auto desc = ReadRecord<PoolingDesc>(creationRecord, *kind);
      MetaCommandChecks::AlignedStrides({&desc.InputDesc, &desc.OutputDesc});
      CreateObject<MetaCommandPooling>(handle, device, *kind, CopyPoolingDesc(desc));
      return;
    }
    case Lstm: {
      const auto desc = CopyLstmDesc(ReadRecord<LstmDesc>(creationRecord, *kind));
      CreateObject<MetaCommandLstm>(handle, device, desc);
      return;
    }
    case LegacyConvolution: {
      const auto legacy = ReadRecord<LegacyConvolutionDesc>(creationRecord, *kind);
      // Its initialisation takes no tensors, so none can be kept in the persistent resource.
      const bool managed = legacy.DescIn.Flags == 2 || legacy.DescFilter.Flags == 2 ||
                           (legacy.DescBias.Present() && legacy.DescBias.Desc.Flags == 2) ||
                           legacy.DescOut.Flags == 2;
      if (managed) Refuse("A managed tensor of the legacy convolution");
      CreateObject<MetaCommandConvolution>(handle, device, *kind, legacy.ToCurrent());
      return;
    }
    case Convolution: {
      const auto desc = ReadRecord<ConvolutionDesc>(creationRecord, *kind);
      MetaCommandChecks::AlignedStrides({&desc.InputDesc, &desc.FilterDesc,
                                         desc.BiasDesc.Present() ? &desc.BiasDesc.Desc : nullptr,
                                         &desc.OutputDesc});
      // Unlike GEMM and pooling, the description is handed on just as it was read.
      CreateObject<MetaCommandConvolution>(handle, device, *kind, desc);
      return;
    }
    default: Refuse("No such metacommand");
  }
}

}  // namespace TORVA
