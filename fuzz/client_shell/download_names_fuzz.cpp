// Names a download in the temporary folder gets from the service or a script: an address's last
// path element and a given file name, cleaned. Whatever the bytes, the name left holds no
// separator, no drive colon, no ".." and no control character, so that joined to the temporary
// folder it names a file directly inside it.
#include "client/cross_controls/funcs.iou.h"
#include "client/shell/Interf.gui.h"
#include "client/shell/glob.h"
#include "common/utf.h"
#include "fuzz/fuzz_target.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace download_names_fuzz {

using namespace qev::client;

QEV_FUZZ_TARGET(fuzz_client_shell_download_names, const uint8_t* data, size_t size) {
  const std::u16string given =
      qev::common::Utf8ToUtf16(std::string(reinterpret_cast<const char*>(data), size));
  for (const std::u16string& name :
       {CleanTempFileName(given), CleanTempFileName(LastPathElement(given))}) {
    if (name.find_first_of(u"/\\:") != std::u16string::npos ||
        name.find(u"..") != std::u16string::npos)
      std::abort();
    if (name.empty())
      continue;
    if (std::any_of(name.begin(), name.end(), [](char16_t c) { return c < u' '; }))
      std::abort();
    const std::u16string folder = u"/tmp/qev";
    const std::u16string joined = JoinPathU(folder, name);
    if (joined.size() <= folder.size() + 1 || joined.compare(0, folder.size(), folder) != 0 ||
        joined.find_first_of(u"/\\", folder.size() + 1) != std::u16string::npos)
      std::abort();
  }
  return 0;
}

} // namespace download_names_fuzz
