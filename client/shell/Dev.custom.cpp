#include "client/shell/Dev.custom.h"

#include "client/cross_controls/audio_manager.h"
#include "client/cross_controls/funcs.iou.h"
#include "client/cross_controls/funcs.system.h"
#include "client/cross_controls/image_manager.h"
#include "client/cross_controls/text_manager.h"
#include "client/shell/Interf.gui.h"
#include "client/shell/glob.h"

#include <algorithm>
#include <filesystem>

namespace qev::client {

namespace {

// The names of the files directly in the folder, in a fixed order; none when it is missing.
std::vector<std::u16string> DevSourceFileNames(const std::u16string& folder) {
  std::vector<std::u16string> names;
  std::error_code ec;
  for (std::filesystem::directory_iterator it(ToFsPath(folder), ec), end; !ec && it != end;
       it.increment(ec)) {
    std::error_code kind;
    if (it->is_regular_file(kind))
      names.push_back(FromFsPath(it->path().filename()));
  }
  std::sort(names.begin(), names.end());
  return names;
}

} // namespace

TDevPlainNames::TDevPlainNames(TTextManager& store) : fStore(store), fWas(store.fDataPrefix) {
  store.fDataPrefix = false;
}

TDevPlainNames::~TDevPlainNames() {
  fStore.fDataPrefix = fWas;
}

bool LoadDevText(TGuiInterf& interf, const std::u16string& textName, const std::u16string& file) {
  TTextManager& store = interf.Text();
  TDevPlainNames plain(store);
  try {
    store.items(store.NormalName(textName)).LoadFromFile(file);
    return true;
  } catch (const std::exception& error) {
    // A file that cannot be read leaves the text as it was; the author sees why in the log.
    WriteLogUtf8("development package: " + std::string(error.what()));
  } catch (...) {
    WriteLog(u"development package: the file " + file + u" could not be read.");
  }
  return false;
}

TCustomDev::TCustomDev(TGuiInterf* aInterf, std::u16string aName)
    : TCustomDev(aInterf, std::move(aName), u"") {}

TCustomDev::TCustomDev(TGuiInterf* aInterf, std::u16string aName, std::u16string_view aKind)
    : fName(std::move(aName)), fInterf(aInterf) {
  fRootPath = JoinPathU(JoinPathU(TDirs.Dev, aKind), fName);
  fSourcePath = JoinPathU(fRootPath, u"source");
  fLanguagePath = JoinPathU(fRootPath, u"language");
  fContentPath = JoinPathU(fRootPath, u"content");
}

void TCustomDev::Load() {
  if (fInterf == nullptr)
    return;
  TGuiInterf& interf = *fInterf;
  interf.Text().Clear();
  interf.SetdataCacheEnabled(false);
  // Nothing of a local package goes into the package cache.
  interf.SetCacheSaveNeeded(false);
  interf.SetContentFolder(fContentPath);
  interf.Audio().SetSndFolder(JoinPathU(fContentPath, u"snd"));
  const std::u16string img = JoinPathU(fContentPath, u"img");
  std::error_code ec;
  if (std::filesystem::is_directory(ToFsPath(img), ec))
    interf.Image().SetFolder(img);
  for (const std::u16string& name : DevSourceFileNames(fSourcePath))
    LoadDevText(interf, name, JoinPathU(fSourcePath, name));
}

} // namespace qev::client
