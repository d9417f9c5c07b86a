// The client's own update and a script's downloads: the update the service announces in its
// session lines, the updater screen forced on a newer first or second version part, the
// installer fetched into the temporary folder and started, and files a script asks for.
#include "client/cross_controls/funcs.h"
#include "client/cross_controls/funcs.iou.h"
#include "client/cross_controls/funcs.system.h"
#include "client/scripter/htscriptparse.h"
#include "client/services/config_manager.h"
#include "client/shell/Interf.main.h"
#include "client/shell/glob.h"
#include "client/shell/glob.system.h"
#include "client/shell/mirel_form.h"
#include "common/utf.h"

#include <filesystem>

namespace qev::client {

namespace {

// A version text as a number; anything but four numbers counts as 0, so that a garbled version
// never forces an update.
uint32_t VersionNumber(const std::u16string& version) {
  try {
    return static_cast<uint32_t>(VersionToInt(version));
  } catch (...) {
    return 0;
  }
}

// The file in the temporary folder a download goes to; empty when the name leaves nothing.
std::u16string TempTarget(const std::u16string& name) {
  const std::u16string clean = CleanTempFileName(name);
  if (clean.empty() || TDirs.Temp.empty())
    return {};
  std::error_code ignored;
  std::filesystem::create_directories(ToFsPath(TDirs.Temp), ignored);
  return JoinPathU(TDirs.Temp, clean);
}

} // namespace

// --- The update record ------------------------------------------------------------------------

void TMainInterf::ReadApplicationUpdate(const TSessionValues& values) {
  if (!values.UpdateAvailable)
    return;
  fUpdater.Exists = true;
  fUpdater.NoSilent = values.UpdateSilent;
  fUpdater.version = common::Utf8ToUtf16(values.UpdateVersion);
  fUpdater.url = common::Utf8ToUtf16(values.UpdateAddress);
  fUpdater.size = static_cast<uint32_t>(values.UpdateSize);
}

std::u16string TMainInterf::Version() const {
  std::u16string announced = TrimStr(fUpdater.version);
  if (fUpdater.Exists && !announced.empty())
    return announced;
  return std::u16string(ClientVersionText);
}

bool TMainInterf::applicationUpdateExists() {
  return IWM() == iwmOnline && fUpdater.Exists &&
         ClientVersionNumber < VersionNumber(fUpdater.version);
}

// --- The forced update ------------------------------------------------------------------------

bool TMainInterf::StartApplicationUpdate() {
  if (!fUpdater.Exists)
    return false;
  // Only a new first or second part is a change the running client cannot go on with.
  constexpr uint32_t MajorParts = 0xFFFF0000u;
  if ((ClientVersionNumber & MajorParts) >= (VersionNumber(fUpdater.version) & MajorParts))
    return false;
  StartUpdater();
  return true;
}

void TMainInterf::StartUpdater() {
  SetIWM(iwmOffline);
  SavePackageCache();
  if (DataReceived())
    SaveDataCache(LastData());
  Start(u"updater", TVariantDynArray{});
}

// --- The installer ----------------------------------------------------------------------------

void TMainInterf::applicationUpdate() {
  if (!fUpdater.Exists)
    return;
  fUpdater.Exists = false;
  // The address comes from the service: its last element must not lead out of the folder.
  const std::u16string target = TempTarget(LastPathElement(fUpdater.url));
  if (target.empty()) {
    WriteLog(u"The update's address names no file: " + fUpdater.url);
    Close(false);
    return;
  }
  Hide();
  if (!RunDownload(*this, fUpdater.url, target, u"downloader", fUpdater.size)) {
    Close(false);
    return;
  }
  RunInstaller(target);
}

void TMainInterf::RunInstaller(const std::u16string& file) {
  if (TConfigParam* setting = FindAppParam(u"init", u"deletefile")) {
    setting->SetValue(Variant(file));
    try {
      Globals().App->Save();
    } catch (const std::exception& error) {
      // The installer still runs; only its file stays behind.
      WriteLogUtf8(std::string("The installer's name could not be saved: ") + error.what());
    }
  }
  const std::u16string folder = u"\"" + GetParentFolder(TDirs.App) + u"\"";
  // As the service words it, the flag it sets asks for the silent installer.
  const std::u16string params = fUpdater.NoSilent ? u"/SILENT /DIR=" + folder : u"/DIR=" + folder;
  if (!ShellSystem().ShellOpen(file, params))
    WriteLog(u"The installer could not be started: " + file);
  Close(false);
}

// --- A script's download ----------------------------------------------------------------------

void TGuiInterf::downloadFile(TScriptFunc* handler, const std::u16string& address,
                              const std::u16string& fileName) {
  if (handler == nullptr)
    return;
  const std::u16string target = TempTarget(fileName.empty() ? LastPathElement(address) : fileName);
  if (target.empty()) {
    WriteLog(u"downloadFile: no file name is left of '" + fileName + u"' and " + address);
    return;
  }
  if (FileExistsEx(target))
    DeleteFileSafe(target);
  TMirelForm* form = Form();
  if (form != nullptr && !isMWND())
    form->Hide();
  if (TShellMainInterface* main = LiveMainInterface())
    main->HideInterface();
  if (!RunDownload(*this, address, target, u"downloader", 0))
    return;
  TScriptEvent event;
  event.Set(handler, handler->Owner);
  event.Call({Variant(target)});
  if (!Destroyed() && Form() != nullptr)
    Form()->Show();
}

} // namespace qev::client
