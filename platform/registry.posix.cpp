// The registry where the system has none: the layer's file in the user's application-data
// folder, and no machine hive at all.
#include "platform/registry.h"

#include "platform/files.h"
#include "platform/userfolders.h"

namespace qev::platform {

UserRegistry& DefaultUserRegistry() {
  static FileRegistry registry = [] {
    const std::string folder = UserFolder(TUserFolder::ApplicationData);
    return FileRegistry(folder.empty() ? std::string()
                                       : JoinPath(JoinPath(folder, "qev"), "registry.ini"));
  }();
  return registry;
}

UserRegistry* MachineRegistry(MachineRegistryView /*view*/) {
  return nullptr;
}

} // namespace qev::platform
