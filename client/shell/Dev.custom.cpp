/*
 * Reads a package from a folder on disk into the interface it was made for. The constructor fixes
 * the paths, and leaves them empty for a name that fails NameIsSafe; Load then points the
 * interface at the package's content and puts each source file into the text store under its file
 * name, with the store's name prefix switched off by TDevPlainNames. Packages also link to each
 * other as server and client: addClient sets both directions, and CloseClients and the destructor
 * undo them.
 */
#include "client/shell/Dev.custom.h"

#include "client/cross_controls/audio_manager.h"
#include "client/cross_controls/funcs.h"
#include "client/cross_controls/funcs.iou.h"
#include "client/cross_controls/funcs.system.h"
#include "client/cross_controls/image_manager.h"
#include "client/cross_controls/text_manager.h"
#include "client/shell/Interf.gui.h"
#include "client/shell/glob.h"
#include "common/utf.h"

#include <algorithm>
#include <filesystem>

namespace qev::client {

namespace {

// A title or description is a line or two; a file far larger is no package text.
constexpr size_t DevInfoFileLimit = size_t{1} << 20;

// The trimmed UTF-8 text of a package file; nothing when it is missing or unreadable.
std::optional<std::u16string> DevInfoText(const std::u16string& root, std::u16string_view file) {
  if (root.empty())
    return std::nullopt;
  std::optional<std::string> bytes =
      ReadFileBytes(ToFsPath(JoinPathU(root, file)), DevInfoFileLimit);
  if (!bytes)
    return std::nullopt;
  std::string_view text = *bytes;
  // The mark is cut before the trim, as it would otherwise stand in front of the leading blanks.
  if (text.starts_with("\xEF\xBB\xBF"))
    text.remove_prefix(3);
  return TrimStr(common::Utf8ToUtf16(text));
}

} // namespace

std::vector<std::u16string> DevFileNames(const std::u16string& folder) {
  std::vector<std::u16string> names;
  std::error_code ec;
  // A missing folder gives the end iterator at once; an error while stepping ends the walk with
  // the names gathered so far.
  for (std::filesystem::directory_iterator it(ToFsPath(folder), ec), end; !ec && it != end;
       it.increment(ec)) {
    // A separate code, so that an entry whose kind cannot be read is skipped without ending the
    // loop through ec.
    std::error_code kind;
    if (it->is_regular_file(kind))
      names.push_back(FromFsPath(it->path().filename()));
  }
  // Directory order is unspecified; sorting makes the files load in the same order each time.
  std::sort(names.begin(), names.end());
  return names;
}

TDevPlainNames::TDevPlainNames(TTextManager& store) : fStore(store) {
  store.fDataPrefix = false;
}

TDevPlainNames::~TDevPlainNames() {
  // Switches the prefix on instead of restoring a remembered value, so guards on one store must
  // not be nested: the end of the inner one would switch it on for the outer one too.
  fStore.fDataPrefix = true;
}

bool LoadDevText(TGuiInterf& interf, const std::u16string& textName, const std::u16string& file) {
  TTextManager& store = interf.Text();
  TDevPlainNames plain(store);
  try {
    store.items(store.NormalName(textName)).LoadFromFile(file);
    return true;
  } catch (const std::exception& error) {
    // The author sees in the log which file stopped the package.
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
  // A name that would lead out of the development folder gets no folder at all.
  if (!NameIsSafe())
    return;
  fRootPath = JoinPathU(JoinPathU(TDirs.Dev, aKind), fName);
  fSourcePath = JoinPathU(fRootPath, u"source");
  fLanguagePath = JoinPathU(fRootPath, u"language");
  fContentPath = JoinPathU(fRootPath, u"content");
}

TCustomDev::~TCustomDev() {
  try {
    // Clears the clients' fServer, so that none of them calls deleteClient on this object once it
    // is gone.
    CloseClients();
    if (fServer != nullptr)
      fServer->deleteClient(this);
  } catch (...) {
    // A window that cannot be closed now closes with the program.
  }
}

bool TCustomDev::NameIsSafe() const {
  if (fName.empty() || fName.find(u"..") != std::u16string::npos)
    return false;
  // The count of 4 takes in the null character, at which a view built from the plain literal would
  // stop.
  return fName.find_first_of(std::u16string_view(u"/\\:\0", 4)) == std::u16string::npos;
}

bool TCustomDev::Load() {
  if (fInterf == nullptr)
    return false;
  if (!NameIsSafe()) {
    WriteLog(u"development package: the name " + fName + u" leads out of the development folder.");
    return false;
  }
  TGuiInterf& interf = *fInterf;
  interf.Text().Clear();
  interf.SetdataCacheEnabled(false);
  // Nothing of a local package goes into the package cache.
  interf.SetCacheSaveNeeded(false);
  interf.SetContentFolder(fContentPath);
  interf.Audio().SetSndFolder(JoinPathU(fContentPath, u"snd"));
  const std::u16string img = JoinPathU(fContentPath, u"img");
  std::error_code ec;
  // Without an "img" folder the interface keeps the picture folder it has.
  if (std::filesystem::is_directory(ToFsPath(img), ec))
    interf.Image().SetFolder(img);
  bool loaded = true;
  // LoadDevText stands left of the &&, so one failed file does not keep the later ones from being
  // read: with the first of three unreadable, the other two are still tried and the result is
  // false.
  for (const std::u16string& name : DevFileNames(fSourcePath))
    loaded = LoadDevText(interf, name, JoinPathU(fSourcePath, name)) && loaded;
  return loaded;
}

bool TCustomDev::LoadLanguage() {
  if (fInterf == nullptr)
    return false;
  const std::u16string language = JoinPathU(fLanguagePath, fInterf->LanguageId() + u".lng");
  std::error_code ec;
  if (!std::filesystem::is_regular_file(ToFsPath(language), ec))
    return true;
  return LoadDevText(*fInterf, u"lng", language);
}

void TCustomDev::SetMenu(TMenuItemList* Value) {
  fMenu = Value;
  if (fMenu != nullptr)
    FillMenu();
}

void TCustomDev::addClient(TCustomDev* aDev) {
  if (aDev == nullptr || aDev == this)
    return;
  fClients.push_back(aDev);
  aDev->fServer = this;
  if (aDev->fInterf != nullptr)
    aDev->fInterf->ClientDevelopmentStart();
}

void TCustomDev::deleteClient(TCustomDev* aValue) {
  // Takes out every entry of the client, so a package added twice is gone after one call.
  std::erase(fClients, aValue);
  fClients.shrink_to_fit();
}

void TCustomDev::CloseClients() {
  while (!fClients.empty()) {
    // The front is read anew each turn, so no iterator is held across Close. The client itself
    // must outlive Close, because its fServer is written afterwards.
    TCustomDev* client = fClients.front();
    if (TGuiInterf* window = client->fInterf) {
      window->SetOnCloseQuery(nullptr);
      window->Close(false);
    }
    client->fServer = nullptr;
    std::erase(fClients, client);
  }
  fClients.shrink_to_fit();
}

std::u16string TCustomDev::GetTitle() const {
  std::optional<std::u16string> title = DevInfoText(fRootPath, u"title.dev");
  return title ? *title : fName;
}

std::u16string TCustomDev::GetDescription() const {
  return DevInfoText(fRootPath, u"description.dev").value_or(std::u16string());
}

} // namespace qev::client
