/*
 * Packs a room's caption and state text into one file and unpacks it again. The path depends on a
 * hash of the login and on the interface id, so the same pair leads back to the same save. Writing
 * joins the caption, a CR and the packed state; reading splits at the first CR and undoes the
 * packing within two size limits. File trouble is reported through an error text or an outcome in
 * the result.
 */
#include "client/rooms/Interf.customroom.saves.h"

#include "client/cross_controls/funcs.codec.h"
#include "client/cross_controls/funcs.h"
#include "client/cross_controls/funcs.iou.h"
#include "common/base64.h"
#include "common/filebytes.h"
#include "common/utf.h"
#include "common/zstream.h"

#include <system_error>

namespace qev::client {

namespace fs = std::filesystem;

fs::path OfflineFolder(const fs::path& dataRoot, std::u16string_view lastLogin) {
  const std::u16string login = lastLogin.empty() ? u"^unknown" : std::u16string(lastLogin);
  return dataRoot / "offline" / ToFsPath(MD5Hex(login));
}

fs::path GetOfflineFileName(const fs::path& dataRoot, std::u16string_view lastLogin,
                            std::u16string_view interfaceId, bool aCreate) {
  const fs::path folder = OfflineFolder(dataRoot, lastLogin);
  if (aCreate) {
    // The error is dropped here because WriteOfflineSave creates the folder again and reports a
    // failed write.
    std::error_code ignored;
    fs::create_directories(folder, ignored);
  }
  return folder / ToFsPath(std::u16string(interfaceId) + u".dat");
}

std::string OfflineSaveBytes(std::u16string_view caption, std::u16string_view state) {
  std::u16string text(caption);
  // The reader splits at the first CR, so the caption must not hold one itself.
  text += u'\r';
  text += CompressToBase64(state);
  return common::Utf16ToUtf8(text);
}

std::string WriteOfflineSave(const fs::path& file, std::u16string_view caption,
                             std::u16string_view state) {
  try {
    std::error_code error;
    fs::create_directories(file.parent_path(), error);
    return common::WriteFileReplacing(file, OfflineSaveBytes(caption, state)).Error;
  } catch (const std::exception& error) {
    return error.what();
  }
}

TOfflineSave TakeOfflineSave(const fs::path& file, const TOfflineSaveLimits& limits) {
  TOfflineSave save;
  std::error_code error;
  if (!fs::exists(file, error))
    return save;
  common::TReadResult read = common::ReadRegularFile(file, limits.MaxFileBytes);
  // Whatever it holds, a save is used once: one that cannot be read must not come back.
  fs::remove(file, error);
  // Set before the first check, so that the early returns below report damage unless they choose
  // another outcome.
  save.Outcome = TOfflineSaveRead::Damaged;
  if (!read.Bytes) {
    save.Error = read.Error;
    return save;
  }
  try {
    std::string_view bytes = *read.Bytes;
    if (bytes.substr(0, 3) == "\xEF\xBB\xBF")
      bytes.remove_prefix(3);
    const size_t cr = bytes.find('\r');
    if (cr == std::string_view::npos) {
      save.Outcome = TOfflineSaveRead::NoState;
      save.Caption = common::Utf8ToUtf16(bytes);
      return save;
    }
    // The caption is filled before the state is unpacked, so a damaged save can still carry it.
    save.Caption = common::Utf8ToUtf16(bytes.substr(0, cr));
    // Base64 skips what is not of its alphabet ("%" for a line break among it).
    const std::optional<std::string> state =
        common::ZlibDecompress(common::Base64Decode(bytes.substr(cr + 1)), limits.MaxStateBytes);
    if (!state) {
      save.Error = "the saved state does not unpack within " +
                   std::to_string(limits.MaxStateBytes) + " bytes";
      return save;
    }
    std::string_view text = *state;
    if (text.substr(0, 3) == "\xEF\xBB\xBF")
      text.remove_prefix(3);
    save.State = common::Utf8ToUtf16(text);
    save.Outcome = TOfflineSaveRead::Read;
  } catch (const std::exception& failure) {
    save.Outcome = TOfflineSaveRead::Damaged;
    save.State.clear();
    save.Error = failure.what();
  }
  return save;
}

// With 7 and 8 taken, 7 becomes 9; 4294967295 wraps to 0. The 64-bit counter can pass UINT32_MAX
// and so ends the loop.
uint32_t UniqueServerID(uint32_t id, const std::function<bool(uint32_t id)>& taken) {
  // Bounded: ids wrap around rather than run forever when every one is taken.
  for (uint64_t step = 0; taken && taken(id) && step <= UINT32_MAX; ++step)
    ++id;
  return id;
}

} // namespace qev::client
