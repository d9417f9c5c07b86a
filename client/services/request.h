// What the session with the service says besides plain XMPP: the text of a request, the session
// lines the server puts in front of every reply, the sign-in password, the saved login keys and
// the device numbers they are made with.
// The session thread and the reply callbacks use these; none of them keeps state of its own.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace qev::client {

enum TRequestStatus { rsWait, rsSuccess, rsFail };

// The built-in guest account of keyless sign-ins, and the fixed parts of the password.
inline constexpr std::string_view GuestAccount = "70001112233";
inline constexpr std::string_view OsTag = "wind";
inline constexpr std::string_view PasswordSalt = "Qr7TwXm2HnVc84yDpLg0ZsKe6uRb1NfJa3WtYhE";
inline constexpr std::string_view ClientVersionTag = "1.1.0.2.win32R";

// Values the server hands over in session lines.
struct TSessionValues {
  std::string UpdateVersion;
  std::string UpdateAddress;
  bool UpdateSilent = false;
  int64_t UpdateSize = 0;
  bool UpdateAvailable = false;
  std::string RoomsToOpen;
  std::vector<std::string> ExtraList;
  int UnreadNotifications = 0;
  int FriendStatus = 0;
  bool Frozen = false;
  bool FlagWl = false;
  uint16_t ValueOu = 0;
  int Gender = 0;
  bool GenderSet = false;
  std::vector<std::string> SharedFriends;
  bool FlagAa = false;
  std::string ClientAddress;
  bool BetsAllowed = false;
  int64_t GameFee = 0;
  std::string UserRecord; // "$ud$", for the user model to read
  bool UserRecordSet = false;
};

// The parts of a reply field between `separator`s; a field without one is a single part.
std::vector<std::string> SplitAt(std::string_view text, char separator);
// A number of a session line; text that is not one reads as 0 (the reply must still arrive).
int64_t SessionNumber(std::string_view text);

// Removes the session lines from the reply text and applies them; what remains, joined with
// CR LF and trimmed, is returned. `saveKey` receives a "$sc$" value when saving is allowed.
std::string ParseSessionFields(std::string_view text, TSessionValues& values,
                               const std::function<void(const std::string&)>& saveKey);

// The body of a request: path, client version, request name, for "get" the validator line,
// then the parameters, joined with CR.
std::string BuildRequestBody(std::string_view path, std::string_view request,
                             std::string_view validator, std::string_view validatorExtra,
                             const std::vector<std::string>& params);
// The validator of a "get" request: the trimmed text of the ".hsh" file that the package of
// `path` keeps in the cache (`dataFolder`/content/<path with "/" made "_">); empty when there is
// none, it cannot be read, or the path does not name a folder of the cache.
std::string ReadPackageValidator(const std::filesystem::path& dataFolder, std::string_view path);
// The text of the request IQ: language code, kind, body; LF made CR, doubled CRs made one.
std::string BuildPayload(std::string_view languageCode, std::string_view body);

// The sign-in password (without the stream id that SASL adds).
std::string BuildPassword(std::string_view login, std::string_view resource, uint32_t deviceNumber,
                          uint32_t keyNumber);
// The digits of a login.
std::string LoginDigits(std::string_view login);
// "<SHA-1 of login/deviceFileNumber>.key".
std::string KeyFileName(std::string_view login, int32_t deviceFileNumber);
// Writes the key file atomically, readable by the owner only, in a folder only the owner can
// enter; false (with the reason logged) when that failed.
bool SaveAuthKey(const std::filesystem::path& folder, std::string_view login,
                 int32_t deviceFileNumber, std::string_view keyText);
// The saved key number; 0 when there is none or its text is not a number.
uint32_t ReadAuthKey(const std::filesystem::path& folder, std::string_view login,
                     int32_t deviceFileNumber);

// A device's numbers: the device number that the sign-in, the first request and the user cache
// folder carry, and the device file number that names the saved sign-in keys.
struct TDeviceNumbers {
  uint32_t Number = 0;
  int32_t FileNumber = 0;
  bool operator==(const TDeviceNumbers&) const = default;
};
// The numbers of a machine identity, from a digest of it: every machine its own, the same at
// every start.
TDeviceNumbers DeviceNumbersOf(std::string_view identity);
// What the system names this machine by, the same from one start to the next: the machine's GUID
// in the registry on Windows, the system's machine id elsewhere; empty where it keeps none.
std::string SystemMachineIdentity();

} // namespace qev::client
