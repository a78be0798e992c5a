// The resources of a list that the device's image filters must hear of when the list is closed.

#pragma once

#include <unordered_set>

#include "device/sub_objects.h"

namespace TORVA {

class FilteredResources {
 public:
  // Does nothing unless an enabled filter serves the resource.
  void TrackHelperResource(const SubObjects& filters, Resource& resource);

  // Tells the filters of each resource, and forgets them all.
  void Notify(const SubObjects& filters, D3D12DDI_HCOMMANDLIST hList);

 private:
  std::unordered_set<Resource*> m_resources;
  bool m_walking = false;  // The filters' own barriers must not add to the set.
};

}  // namespace TORVA
