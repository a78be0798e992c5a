// A command signature's construction: the classification of its arguments, and the order in which
// its programs are built. The templates are in command_templates.cpp, the programs in
// patch_programs.cpp.

#include "draw/indirect/command_signature.h"

#include "descriptor/root_signature.h"
#include "device/device.h"

namespace TORVA {

// An empty signature stops after the member initialisers: it has no programs and Simple stays
// true. The pools are declared before the members allocated from them, and the initialisation
// relies on that order.
CommandSignature::CommandSignature(D3D12DDI_HCOMMANDSIGNATURE handle, Device& device,
                                   const CreateCommandSignatureArgs& args)
    : DdiObject(handle),
      ArgumentCount(args.NumArgumentDescs),
      ByteStride(args.ByteStride),
      FirstArgumentIsDraw(args.NumArgumentDescs != 0 &&
                          args.ArgumentDescs[0].Type == IndirectArgumentType::Draw),
      PipelineSelect(PipelineSelectKind::Gpgpu, device.Info()),
      m_device(device),
      m_descriptorPool(device, DynamicStatePoolPolicy),
      m_descriptors(m_descriptorPool, DescriptorBufferSize),
      m_hostPool(device, HostPoolPolicy),
      m_templatePage(m_hostPool.Allocate(TemplatePageSize)) {
  if (ArgumentCount == 0) return;
  // What was built goes as the destructor would release it.
  try {
    Build(args);
  } catch (...) {
    // C++ does not run the destructor of an object whose constructor throws, so the release has to
    // happen here.
    Release();
    throw;
  }
}

CommandSignature::~CommandSignature() { Release(); }

void CommandSignature::Build(const CreateCommandSignatureArgs& args) {
  // The flags come first, since they decide which programs are built and what goes into their
  // templates.
  Classify({args.ArgumentDescs, ArgumentCount});
  if (const RootSignature* const root = args.RootSignature.ObjectOrNull())
    RootArgumentStride = Low32(AlignUp(root->RootArgumentSize(), 32));
  CreateBindingLayout();

  if (Dispatch) {
    BuildDispatchProgram(args, 0);
    BuildDispatchProgram(args, 1);
  } else if (!MeshDispatch && !RayDispatch) {
    BuildDrawProgram(args, 0, AllStages);
    // The stage selection affects nothing but the constant commands, and those exist only with
    // root arguments. Without them this program would have the same template as program 0.
    if (RootArguments) BuildDrawProgram(args, 2, VertexAndPixel);
  }
  UploadPatchKernels();
}

void CommandSignature::Classify(std::span<const IndirectArgumentDesc> descs) {
  using enum IndirectArgumentType;
  for (const IndirectArgumentDesc& desc : descs) {
    switch (desc.Type) {
      case Draw: break;
      case DrawIndexed: Indexed = true; break;
      // The using-declaration hides the member of the same name, hence the explicit this.
      case IndirectArgumentType::Dispatch: this->Dispatch = true; break;
      case VertexBufferView:
        VertexBuffers = true;
        ++VertexBufferCount;
        break;
      case IndexBufferView: IndexBuffer = true; break;
      case Constant: RootArguments = true; break;
      case ConstantBufferView:
      case ShaderResourceView:
      case UnorderedAccessView: RootArguments = RootViews = true; break;
      case DispatchRays: RayDispatch = true; break;
      case DispatchMesh: MeshDispatch = true; break;
    }
  }
  Simple = !(RootArguments || VertexBuffers || IndexBuffer || MeshDispatch || RayDispatch);
}

// Also runs after a Build that failed halfway, so the layout may not exist yet. The descriptor
// chunk and the pools are left to their own destructors, which run later.
void CommandSignature::Release() noexcept {
  for (PatchProgram& program : m_programs) ReleaseProgram(program);
  if (m_bindingLayout) {
    Guard([&] { m_device.Compiler().ReleaseRootLayout(m_bindingLayout.get()); });
    m_bindingLayout.reset();
  }
  m_device.GeneralPool.Release(m_kernelBuffer);
  m_hostPool.Release(m_templatePage);
}

Bytes CommandSignature::PatchProgram::StaticConstants() const {
  const CompileRecord& record = *Compiled;
  return BytesAt(Code().StaticConstants.Data,
                 Code().StaticConstants.Data ? record.StaticConstantsSize : 0);
}

// The index found is that of the patch for the address's low dword; the high dword's patch follows
// it. NoPatchIndex is negative, so it cannot be taken for an index.
int32_t CommandSignature::PatchProgram::PatchIndexOf(uint32_t rootOffset) const {
  const auto found = RootViewPatches.find(rootOffset);
  return found == RootViewPatches.end() ? NoPatchIndex : static_cast<int32_t>(found->second);
}

// The blocks refer to the signature's own records, so the result must not outlive the signature.
std::array<CommandSignature::Block, 3> CommandSignature::Allocations() const {
  return {Block{m_descriptors.Record, m_descriptorPool.Base() + m_descriptors.Record.GpuVa},
          Block{m_templatePage, m_hostPool.Base() + m_templatePage.GpuVa},
          Block{m_kernelBuffer, m_device.GeneralPool.Base() + m_kernelBuffer.GpuVa}};
}

}  // namespace TORVA
