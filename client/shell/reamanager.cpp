// The REAPER installation list: sections of reamanager.ini keyed by the digest of each folder,
// the default folders from REAPER's uninstall keys, what each folder holds (reaper.exe and its
// bit depth and version, the two plug-ins), and the removals the scripts ask for.
#include "client/shell/reamanager.h"

#include "client/cross_controls/funcs.h"
#include "client/cross_controls/funcs.iou.h"
#include "client/cross_controls/funcs.system.h"
#include "client/scripter/htscriptparse.errors.h"
#include "client/services/lang.h"
#include "client/services/memini.h"
#include "client/shell/glob.h"
#include "client/shell/glob.system.h"
#include "client/shell/lib_qev.h"
#include "common/digest.h"
#include "common/filebytes.h"
#include "common/pefile.h"
#include "common/settingstext.h"
#include "common/utf.h"

#include <algorithm>
#include <charconv>
#include <filesystem>

namespace qev::client {

namespace {

// Above this the list is no list of ours: it is read as empty and left as it is.
constexpr size_t MaxListBytes = 1024 * 1024;

// The list's text in the encoding it was saved in; nothing, so that it is left as it is, when
// it cannot be read as settings text.
std::optional<std::string> ReadListText(const std::u16string& file) {
  std::optional<std::string> bytes = ReadFileBytes(ToFsPath(file), MaxListBytes);
  return bytes ? common::DecodeSettingsText(*bytes).Utf8 : std::nullopt;
}

constexpr std::string_view UninstallKey64 =
    "\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\REAPER";
constexpr std::string_view UninstallKey32 =
    "\\SOFTWARE\\Wow6432Node\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\REAPER";

// A folder as the list compares it: trimmed, without the separators it may end in.
std::u16string FolderText(std::u16string_view path) {
  std::u16string folder = TrimStr(path);
  while (!folder.empty() && (folder.back() == u'\\' || folder.back() == u'/'))
    folder.pop_back();
  return folder;
}

// A folder below the drive's root, which ends in its separator already.
std::u16string OnDrive(const std::u16string& root, std::u16string_view first,
                       std::u16string_view second = {}) {
  const bool separated = !root.empty() && (root.back() == u'\\' || root.back() == u'/');
  std::u16string folder = separated ? root + std::u16string(first) : JoinPathU(root, first);
  return second.empty() ? folder : JoinPathU(folder, second);
}

bool SameFolder(const std::u16string& a, const std::u16string& b) {
  return !a.empty() && !b.empty() &&
         TReaManager::InstallationKey(a) == TReaManager::InstallationKey(b);
}

// A program image or plug-in of an installation, read once for all that is asked of it: the
// scan lists a hundred folders and more, and every look at a file is a system call.
struct TImageFile {
  bool Exists = false;
  // The whole file, when it could be read.
  std::optional<std::string> Bytes;
  // Too large to be read whole: its headers are still read on their own.
  bool TooLarge = false;
};

// As large as a version resource is looked for in.
constexpr size_t MaxImageBytes = size_t{512} << 20;

// Whatever is at the name but a folder counts as there, and so does a name the system will not
// tell of (in a folder that may not be searched), as a file that may not be read is there.
bool TakenAsThere(const std::u16string& file) {
  if (file.empty())
    return false;
  std::error_code ignored;
  const std::filesystem::file_type type = std::filesystem::status(ToFsPath(file), ignored).type();
  return type != std::filesystem::file_type::not_found &&
         type != std::filesystem::file_type::directory;
}

// Only a regular file is opened, so that a pipe or a device under the name never holds the scan
// up.
TImageFile ReadImageFile(const std::u16string& file) {
  if (file.empty())
    return {};
  common::TReadResult read = common::ReadRegularFile(ToFsPath(file), MaxImageBytes);
  switch (read.Failure) {
  case common::TReadFailure::None:
    return {true, std::move(read.Bytes), false};
  case common::TReadFailure::Missing:
    return {};
  case common::TReadFailure::NotAFile:
    return {TakenAsThere(file), std::nullopt, false};
  case common::TReadFailure::TooLarge:
    return {true, std::nullopt, true};
  case common::TReadFailure::NoPermission:
  case common::TReadFailure::Unreadable:
    break;
  }
  return {true, std::nullopt, false};
}

int BitDepthOf(const TImageFile& image, const std::u16string& file) {
  if (image.Bytes)
    return common::PeBitDepth(*image.Bytes);
  return image.TooLarge ? common::ReadPeBitDepth(ToFsPath(file)) : 0;
}

std::u16string FileVersionText(const TImageFile& image) {
  const std::optional<common::TFileVersion> version =
      image.Bytes ? common::PeFileVersion(*image.Bytes) : std::nullopt;
  return version ? common::Utf8ToUtf16(common::FormatFileVersion(*version))
                 : std::u16string(UnreadFileVersion);
}

// The number before the first "." of a version; 0 when there is none.
int MajorOf(const std::u16string& version) {
  const std::string text = common::Utf16ToUtf8(version.substr(0, version.find(u'.')));
  int major = 0;
  std::from_chars(text.data(), text.data() + text.size(), major);
  return major;
}

bool IniBool(const std::optional<std::u16string>& value) {
  if (!value)
    return true;
  const std::u16string text = LowerAscii(TrimStr(*value));
  return !(text == u"0" || text == u"false" || text == u"no");
}

} // namespace

// --- One installation -------------------------------------------------------------------------

TReaDistribution::TReaDistribution(TReaManager& owner, const std::u16string& path,
                                   const std::u16string& key)
    : fOwner(owner), fSection(&owner.get(key)) {
  fSection->addLocalParam(u"path", cpStr, std::u16string());
  fSection->addLocalParam(u"enabled", cpBool, true);
  Init(path, key, true);
}

const std::u16string& TReaDistribution::Key() const {
  return fSection->Name();
}

int TReaDistribution::Index() const {
  return fOwner.IndexOf(*this);
}

std::u16string TReaDistribution::Path() const {
  if (fPortable)
    return fSection->Get(u"path").GetValue().ToText();
  return fIs64bit ? fOwner.Location64() : fOwner.Location32();
}

bool TReaDistribution::enabled() const {
  return fSection->Get(u"enabled").GetValue().AsBoolean();
}

void TReaDistribution::Setenabled(bool value) {
  fSection->Get(u"enabled").SetValue(Variant(value));
}

void TReaDistribution::SetPathParam(const std::u16string& value) {
  fSection->Get(u"path").SetValue(Variant(value));
}

TReaDistribution& TReaDistribution::Reinit() {
  const std::u16string path = Path();
  Init(path, TReaManager::InstallationKey(path), false);
  return *this;
}

void TReaDistribution::Init(const std::u16string& path, const std::u16string& key, bool first) {
  const std::u16string program = path.empty() ? std::u16string() : JoinPathU(path, u"reaper.exe");
  const TImageFile programImage = ReadImageFile(program);
  fExists = programImage.Exists;
  if (first) {
    Setenabled(fExists);
    swsenabled = qevenabled = true;
  }
  fIs32bit = fIs64bit = false;
  const bool default64 = !fOwner.Location64().empty() && key == fOwner.Key64();
  const bool default32 = key == fOwner.Key32();
  fPortable = !FolderExists(JoinPathU(path, u"InstallData")) && !default64 && !default32;
  fVersion = UnreadFileVersion;
  fSws = {};
  fQev = {};

  if (!fExists) {
    // Still to be installed: the folder decides the bit depth it will have.
    SetPathParam(path);
    if (default64) {
      SetPathParam({});
      fIs64bit = true;
    } else if (default32) {
      SetPathParam({});
      fIs32bit = true;
    } else if (fOwner.Windows64()) {
      fIs64bit = true;
    } else {
      fIs32bit = true;
    }
    return;
  }

  const int bits = BitDepthOf(programImage, program);
  fIs32bit = bits == 32;
  fIs64bit = bits == 64;
  fVersion = FileVersionText(programImage);
  if (first)
    fMajor = MajorOf(fVersion);

  const std::u16string suffix = fIs64bit ? u"x64" : u"x86";
  std::u16string plugins;
  if (fPortable) {
    SetPathParam(path);
    plugins = JoinPathU(path, u"UserPlugins");
  } else {
    // An installed REAPER keeps its settings in the user's folder: one that was never started
    // has none yet, and its plug-ins would have nowhere to go.
    const std::u16string home = fOwner.homePath();
    if (fOwner.Windows64() && !FileExistsEx(JoinPathU(home, u"reaper.ini"))) {
      std::error_code ignored;
      std::filesystem::create_directories(ToFsPath(home), ignored);
      WriteFileReplacing(ToFsPath(JoinPathU(home, u"reaper.ini")), "");
    }
    SetPathParam({});
    plugins = JoinPathU(home, u"UserPlugins");
  }
  fSws.Find(JoinPathU(plugins, u"reaper_sws-" + suffix + u".dll"));
  fQev.Find(JoinPathU(plugins, u"reaper_qev-" + suffix + u".dll"));
  if (first) {
    swsenabled = fSws.Exists;
    qevenabled = fQev.Exists;
  }
}

void TReaDistribution::TPlugInFile::Find(std::u16string path) {
  Path = std::move(path);
  Exists = TakenAsThere(Path);
  Version.reset();
}

const std::u16string& TReaDistribution::TPlugInFile::VersionText() const {
  if (!Version)
    Version = Exists ? FileVersionText(ReadImageFile(Path)) : std::u16string(UnreadFileVersion);
  return *Version;
}

void TReaDistribution::Setis32bit(bool value) {
  if ((fExists || !fPortable) && value != fIs32bit)
    RaiseScriptError(u"error_bit_depth");
  fIs32bit = value;
  fIs64bit = !value;
}

void TReaDistribution::Setis64bit(bool value) {
  if ((fExists || !fPortable) && value != fIs64bit)
    RaiseScriptError(u"error_bit_depth");
  fIs64bit = value;
  fIs32bit = !value;
}

void TReaDistribution::SetMajor(int value) {
  if (fExists && value < fMajor) {
    const std::u16string prefix = common::Utf8ToUtf16(std::to_string(value)) + u".";
    if (!fVersion.starts_with(prefix))
      RaiseScriptError(u"error_major_version");
  }
  fMajor = value;
}

bool TReaDistribution::uninstallsws() {
  return fSws.Exists && ShellSystem().DeleteFile(fSws.Path);
}

bool TReaDistribution::uninstallqev() {
  if (!fQev.Exists)
    return false;
  TShellSystem& system = ShellSystem();
  const std::u16string folder = Path();
  const std::u16string ownFolder = JoinPathU(folder, u"Qev");
  const std::u16string uninstaller = JoinPathU(ownFolder, u"unins000.exe");
  if (FileExistsEx(uninstaller))
    return system.StartProcess(uninstaller, {u"/SILENT"}, {});
  if (!FileExistsEx(fQev.Path))
    return true;
  // The user's configurations outlive the extension.
  DeleteFolder(ownFolder, u"configurations");
  for (std::u16string_view name : QevCompanionFiles)
    if (const std::u16string file = JoinPathU(folder, name); FileExistsEx(file))
      system.DeleteFile(file);
  return system.DeleteFile(fQev.Path);
}

bool TReaDistribution::uninstall() {
  uninstallsws();
  uninstallqev();
  const std::u16string folder = Path();
  if (fPortable) {
    // The folder comes from reamanager.ini or a script: only a REAPER folder is ours to delete.
    if (folder.empty() || !FileExistsEx(JoinPathU(folder, u"reaper.exe")))
      return false;
    return DeleteFolder(folder);
  }
  if (!fExists)
    return false;
  std::u16string command = fOwner.UninstallString(fIs32bit);
  // Both bit depths registered the same uninstaller: it would remove the other REAPER.
  if (fIs32bit && !command.empty() && command == fOwner.UninstallString(false))
    return false;
  if (command.empty())
    command = JoinPathU(folder, u"Uninstall.exe");
  if (!FileExistsEx(command))
    return false;
  return ShellSystem().StartProcess(command, {u"/S"}, {});
}

// --- The list ---------------------------------------------------------------------------------

TReaManager::TReaManager(TObject* /*aOwner*/) : TConfigManager(u"reamanager") {
  setFolder(TDirs.Auth);
  FindDefaultLocations();
  FindDefaultKeys();
  Scan();
}

TReaManager::~TReaManager() {
  try {
    Save();
  } catch (const std::exception& error) {
    WriteLogUtf8(std::string("The REAPER installation list was not saved: ") + error.what());
  }
  fDistributions.clear();
}

std::u16string TReaManager::InstallationKey(std::u16string_view path) {
  const std::string digest = common::Md5Hex(common::Utf16ToUtf8(LangLowerCase(FolderText(path))));
  return LowerAscii(common::Utf8ToUtf16(digest));
}

std::u16string TReaManager::UserDataFolder() const {
  return GetParentFolder(TDirs.Auth);
}

std::u16string TReaManager::homePath() const {
  return JoinPathU(UserDataFolder(), u"REAPER");
}

std::u16string TReaManager::UninstallValue(bool is32, std::string_view name) const {
  try {
    platform::UserRegistry* machine =
        ShellSystem().Registry(TRegistryHive::LocalMachine, TRegistryView::Registry64);
    if (machine == nullptr)
      return {};
    const std::string_view key =
        is32 && machine->KeyExists(UninstallKey32) ? UninstallKey32 : UninstallKey64;
    return common::Utf8ToUtf16(machine->ReadString(key, name).value_or(""));
  } catch (...) {
    return {};
  }
}

std::u16string TReaManager::UninstallString(bool is32) const {
  std::u16string command = TrimStr(UninstallValue(is32, "UninstallString"));
  if (command.size() >= 2 && command.front() == u'"' && command.back() == u'"')
    command = command.substr(1, command.size() - 2);
  return command;
}

void TReaManager::FindDefaultLocations() {
  fSysDisk = ShellSystem().SystemDrive();
  fWindows64 = FolderExists(OnDrive(fSysDisk, u"Program Files (x86)"));
  const std::u16string found32 = FolderText(UninstallValue(true, "InstallLocation"));
  if (!fWindows64) {
    f32InstallLocation = found32.empty() ? OnDrive(fSysDisk, u"Program Files", u"REAPER") : found32;
    f64InstallLocation.clear();
    return;
  }
  const std::u16string found64 = FolderText(UninstallValue(false, "InstallLocation"));
  f64InstallLocation =
      found64.empty() ? OnDrive(fSysDisk, u"Program Files", u"REAPER (x64)") : found64;
  f32InstallLocation = found32.empty() || SameFolder(found32, f64InstallLocation)
                           ? OnDrive(fSysDisk, u"Program Files (x86)", u"REAPER")
                           : found32;
}

void TReaManager::FindDefaultKeys() {
  fKey32 = InstallationKey(f32InstallLocation);
  fKey64 = f64InstallLocation.empty() ? std::u16string() : InstallationKey(f64InstallLocation);
}

void TReaManager::Scan() {
  const std::u16string file = IniPath();
  bool taken32 = false;
  bool taken64 = false;
  // A list that cannot be read lists nothing, as a missing one does.
  if (std::optional<std::string> text = ReadListText(file)) {
    TMemIniFile ini;
    ini.SetText(*text);
    std::vector<std::u16string> erased;
    for (const std::u16string& name : ini.SectionNames()) {
      // Sections of any other shape are no installations of ours; they stay as they are.
      if (name.size() != 32)
        continue;
      std::u16string path = TrimStr(ini.ReadString(name, u"path").value_or(u""));
      if (path.empty()) {
        if (!taken64 && !f64InstallLocation.empty() && LowerAscii(name) == fKey64) {
          path = f64InstallLocation;
          taken64 = true;
        } else if (!taken32) {
          path = f32InstallLocation;
          taken32 = true;
        }
      }
      if (path.empty()) {
        erased.push_back(name);
        continue;
      }
      TReaDistribution& distribution = Add(path);
      distribution.Setenabled(IniBool(ini.ReadString(name, u"enabled")));
      if (distribution.Key() != LowerAscii(name))
        erased.push_back(name);
    }
    if (!erased.empty()) {
      for (const std::u16string& name : erased)
        ini.EraseSection(name);
      if (!WriteFileReplacing(ToFsPath(file), ini.Text()))
        WriteLog(u"The REAPER installation list could not be written: " + file);
    }
  }
  if (taken32 && taken64)
    return;
  if (!fWindows64) {
    if (!taken32)
      Add(f32InstallLocation);
    return;
  }
  // The 64-bit default comes first. Made in list order, the sections are saved in it too, so
  // that the next start lists them as this one does.
  int at = 0;
  if (!taken64)
    Insert(at++, f64InstallLocation);
  if (!taken32)
    Insert(at, f32InstallLocation);
}

TReaDistribution* TReaManager::distributions(int index) const {
  if (index < 0 || index >= Count())
    return nullptr;
  return fDistributions[static_cast<size_t>(index)].get();
}

int TReaManager::IndexOf(const TReaDistribution& distribution) const {
  for (size_t i = 0; i < fDistributions.size(); ++i)
    if (fDistributions[i].get() == &distribution)
      return static_cast<int>(i);
  return -1;
}

TReaDistribution& TReaManager::Add(const std::u16string& aPath) {
  return Insert(Count(), aPath);
}

TReaDistribution& TReaManager::Insert(int aIndex, const std::u16string& aPath) {
  const std::u16string key = InstallationKey(aPath);
  for (const auto& distribution : fDistributions)
    if (distribution->Key() == key)
      return *distribution;
  const size_t at = static_cast<size_t>(std::clamp(aIndex, 0, Count()));
  auto made = std::make_unique<TReaDistribution>(*this, FolderText(aPath), key);
  TReaDistribution& result = *made;
  fDistributions.insert(fDistributions.begin() + static_cast<std::ptrdiff_t>(at), std::move(made));
  return result;
}

void TReaManager::Delete(int aIndex) {
  TReaDistribution* distribution = distributions(aIndex);
  if (distribution == nullptr)
    return;
  const std::u16string key = distribution->Key();
  const std::u16string file = IniPath();
  if (FileExistsEx(file)) {
    if (std::optional<std::string> text = ReadListText(file)) {
      TMemIniFile ini;
      ini.SetText(*text);
      ini.EraseSection(key);
      WriteFileReplacing(ToFsPath(file), ini.Text());
    }
  }
  fDistributions.erase(fDistributions.begin() + aIndex);
  DeleteSection(key);
}

bool TReaManager::distributionExists(const std::u16string& aPath) const {
  return SectionExists(InstallationKey(aPath));
}

bool TReaManager::mainCommand(const std::u16string& aCmdId) {
  return CallHost(3, aCmdId);
}

} // namespace qev::client
