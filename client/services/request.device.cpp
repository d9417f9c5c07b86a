// The device numbers of the sign-in and the saved keys: a digest of what the system names the
// machine by, read through the platform layer's registry and files.
#include "client/services/request.h"

#include "client/services/xmpp.types.h"
#include "common/digest.h"
#include "common/filebytes.h"
#include "platform/registry.h"

namespace qev::client {

namespace {

constexpr std::string_view MachineGuidKey = "SOFTWARE\\Microsoft\\Cryptography";
// A machine id is 32 hexadecimal digits and a line break; anything much longer is no id.
constexpr size_t MaxMachineIdBytes = 4096;

} // namespace

TDeviceNumbers DeviceNumbersOf(std::string_view identity) {
  const common::Sha256Digest digest = common::Sha256("qevAr device\n" + std::string(identity));
  const auto word = [&digest](size_t at) {
    return static_cast<uint32_t>(digest[at]) << 24 | static_cast<uint32_t>(digest[at + 1]) << 16 |
           static_cast<uint32_t>(digest[at + 2]) << 8 | static_cast<uint32_t>(digest[at + 3]);
  };
  return {word(0), static_cast<int32_t>(word(4))};
}

std::string SystemMachineIdentity() {
  // The GUID lives in the 64-bit view, which a 32-bit program does not see by default.
  for (const auto view :
       {platform::MachineRegistryView::Registry64, platform::MachineRegistryView::Registry32}) {
    platform::UserRegistry* machine = platform::MachineRegistry(view);
    const std::optional<std::string> guid =
        machine != nullptr ? machine->ReadString(MachineGuidKey, "MachineGuid") : std::nullopt;
    if (guid && !TrimText(*guid).empty())
      return std::string(TrimText(*guid));
  }
  for (const char* file : {"/etc/machine-id", "/var/lib/dbus/machine-id"}) {
    const std::optional<std::string> id = common::ReadFileBytes(file, MaxMachineIdBytes);
    if (id && !TrimText(*id).empty())
      return std::string(TrimText(*id));
  }
  return {};
}

} // namespace qev::client
