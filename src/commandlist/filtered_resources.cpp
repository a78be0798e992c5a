/*
 * Gathers, without duplicates, the resources that an enabled filter serves, and on Notify passes
 * each to the filters that serve it.
 */
#include "commandlist/filtered_resources.h"

namespace TORVA {
namespace {

bool Serves(const ImageFilter* filter, const Resource& resource) {
  return filter && filter->Serves(resource);
}

}  // namespace

void FilteredResources::TrackHelperResource(const SubObjects& filters, Resource& resource) {
  if (m_walking) return;
  if ((filters.AEnabled && Serves(filters.FilterA, resource)) ||
      (filters.BEnabled && Serves(filters.FilterB, resource))) {
    m_resources.insert(&resource);
  }
}

void FilteredResources::Notify(const SubObjects& filters, D3D12DDI_HCOMMANDLIST hList) {
  if (m_walking) return;
  // A callback that tracks a resource would otherwise insert into the set under iteration, which
  // can invalidate the loop's iterator. The flag drops even if a filter throws.
  m_walking = true;
  const ScopeExit endWalk([this] { m_walking = false; });
  for (Resource* resource : m_resources) {
    for (ImageFilter* filter : {filters.FilterA, filters.FilterB}) {
      if (Serves(filter, *resource)) filter->OnCommandListSubmit(*resource, hList);
    }
  }
  m_resources.clear();
}

}  // namespace TORVA
