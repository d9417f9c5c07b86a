// The device numbers the client holds: those of the machine's own identity, so that every machine
// has its own (its cache folders and saved sign-in keys are named by them) and keeps them from
// one start to the next.
#include "client/shell/glob.h"

#include "client/shell/glob.system.h"
#include "common/random.h"
#include "common/utf.h"

#include <array>

namespace qev::client {

namespace {

constexpr std::string_view KeptIdentityName = "DeviceIdentity";

std::string Hex(const uint8_t* bytes, size_t size) {
  static constexpr char Digits[] = "0123456789abcdef";
  std::string text;
  for (size_t at = 0; at < size; ++at) {
    text += Digits[bytes[at] >> 4];
    text += Digits[bytes[at] & 15];
  }
  return text;
}

// Where the system names no machine: an identity made at random at the first start and kept in
// the user's registry for the next ones. One that cannot be kept still tells this start's numbers
// from another machine's.
std::string KeptIdentity() {
  platform::UserRegistry* user =
      ShellSystem().Registry(TRegistryHive::CurrentUser, TRegistryView::Default);
  const std::string key = "Software\\" + common::Utf16ToUtf8(ServiceFolderName);
  if (user != nullptr) {
    const std::optional<std::string> kept = user->ReadString(key, KeptIdentityName);
    if (kept && !kept->empty())
      return *kept;
  }
  std::array<uint8_t, 16> bytes{};
  if (!common::SecureRandomBytes(bytes.data(), bytes.size()))
    return {};
  const std::string made = Hex(bytes.data(), bytes.size());
  if (user != nullptr && user->OpenOrCreateKey(key))
    user->WriteString(key, KeptIdentityName, made);
  return made;
}

} // namespace

TDeviceNumbers ReadThisDevice() {
  std::string identity = ShellSystem().MachineIdentity();
  if (identity.empty())
    identity = KeptIdentity();
  return DeviceNumbersOf(identity);
}

const TDeviceNumbers& ThisDevice() {
  std::optional<TDeviceNumbers>& device = Library().Device;
  if (!device)
    device = ReadThisDevice();
  return *device;
}

} // namespace qev::client
