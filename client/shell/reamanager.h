// The REAPER installations of the machine as the client's scripts show, install, repair and
// remove them, with the SWS extension and our own extension in each: one settings section per
// installation in reamanager.ini, the standard installations found through REAPER's uninstall
// keys, and REAPER actions run in the host through its callback.
#pragma once

#include "client/services/config_manager.h"

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qev::client {

class THtScriptParser;
class TReaManager;

// The version an installation reports until one is read from its files.
inline constexpr std::u16string_view UnreadFileVersion = u"0.0.0.0.0";
// Files our extension's installer puts beside reaper.exe; its removal takes them along.
inline constexpr std::u16string_view QevCompanionFiles[] = {u"dolapi32.dll",
                                                            u"nvdaControllerClient64.dll",
                                                            u"nvdaControllerClient32.dll",
                                                            u"libeay32.dll",
                                                            u"SAAPI64.dll",
                                                            u"SAAPI32.dll",
                                                            u"ssleay32.dll",
                                                            u"Tolk.dll"};

// One installation: what its folder holds and the script's choices for it.
class TReaDistribution : public TObject {
public:
  // Gets or makes the section `key` of the owner and reads the folder.
  TReaDistribution(TReaManager& owner, const std::u16string& path, const std::u16string& key);
  std::u16string ClassName() const override { return u"TReaDistribution"; }

  // Reads the folder again; the script's choices (enabled, the plug-ins', Major) stay.
  TReaDistribution& Reinit();

  int Index() const;
  // The portable folder, else the default location of its bit depth.
  std::u16string Path() const;
  TConfigSection& Section() const { return *fSection; }
  const std::u16string& Key() const;

  bool enabled() const;
  void Setenabled(bool value);
  bool exists() const { return fExists; }
  bool portable() const { return fPortable; }
  bool is32bit() const { return fIs32bit; }
  bool is64bit() const { return fIs64bit; }
  // A bit depth can change only where REAPER is still to be installed, portable: else
  // "error_bit_depth" is raised (an EScriptError).
  void Setis32bit(bool value);
  void Setis64bit(bool value);
  int Major() const { return fMajor; }
  // Lower than now only as the installed version's own major number: else "error_major_version".
  void SetMajor(int value);
  bool swsexists() const { return fSws.Exists; }
  bool qevexists() const { return fQev.Exists; }
  const std::u16string& Version() const { return fVersion; }
  // Read from the plug-in at the first ask after a scan: a list of installations shows whether
  // each plug-in is there, and only a script that asks for a version costs the file's read.
  const std::u16string& swsVersion() const { return fSws.VersionText(); }
  const std::u16string& qevVersion() const { return fQev.VersionText(); }
  const std::u16string& swsPath() const { return fSws.Path; }
  const std::u16string& qevPath() const { return fQev.Path; }

  bool swsenabled = true;
  bool qevenabled = true;
  bool uninstallrequest = false;

  // Removals; each tells whether it did what it set out to. Uninstallers are started, not
  // waited for.
  bool uninstallsws();
  bool uninstallqev();
  bool uninstall();

private:
  // A plug-in's file as the last scan found it.
  struct TPlugInFile {
    std::u16string Path;
    bool Exists = false;
    // Until read, its version is not known.
    mutable std::optional<std::u16string> Version;
    void Find(std::u16string path);
    const std::u16string& VersionText() const;
  };

  // `key` is the folder's installation key, which the caller has at hand.
  void Init(const std::u16string& path, const std::u16string& key, bool first);
  void SetPathParam(const std::u16string& value);

  TReaManager& fOwner;
  TConfigSection* fSection;
  bool fExists = false;
  bool fPortable = false;
  bool fIs32bit = false;
  bool fIs64bit = false;
  int fMajor = 7;
  std::u16string fVersion{UnreadFileVersion};
  TPlugInFile fSws;
  TPlugInFile fQev;
};

class TReaManager : public TConfigManager {
public:
  // Reads reamanager.ini in the user's folder and finds the installations.
  explicit TReaManager(TObject* aOwner = nullptr);
  // Saves the list.
  ~TReaManager() override;
  std::u16string ClassName() const override { return u"TReaManager"; }

  // Trimmed, without trailing separators, lower-cased, as the lower-case MD5 of its UTF-8.
  static std::u16string InstallationKey(std::u16string_view path);

  int Count() const { return static_cast<int>(fDistributions.size()); }
  // Nil out of range.
  TReaDistribution* distributions(int index) const;
  int IndexOf(const TReaDistribution& distribution) const;
  TReaDistribution& Add(const std::u16string& aPath);
  // The installation already listed under the folder's key, else a new one at aIndex (clamped
  // to the list).
  TReaDistribution& Insert(int aIndex, const std::u16string& aPath);
  void Delete(int aIndex);
  bool distributionExists(const std::u16string& aPath) const;
  // Runs a REAPER action (its name or number) in the host; false without a host to ask.
  bool mainCommand(const std::u16string& aCmdId);

  std::u16string homePath() const;
  // The user's application-data folder.
  std::u16string UserDataFolder() const;
  bool Windows64() const { return fWindows64; }
  const std::u16string& Location32() const { return f32InstallLocation; }
  const std::u16string& Location64() const { return f64InstallLocation; }
  // Their installation keys (the 64-bit one empty on a 32-bit system).
  const std::u16string& Key32() const { return fKey32; }
  const std::u16string& Key64() const { return fKey64; }
  // REAPER's uninstall command as its installer of that bit depth registered it.
  std::u16string UninstallString(bool is32) const;

private:
  void FindDefaultLocations();
  void FindDefaultKeys();
  void Scan();
  std::u16string UninstallValue(bool is32, std::string_view name) const;

  std::vector<std::unique_ptr<TReaDistribution>> fDistributions;
  std::u16string fSysDisk;
  std::u16string f32InstallLocation;
  std::u16string f64InstallLocation;
  std::u16string fKey32;
  std::u16string fKey64;
  bool fWindows64 = false;
};

// The script classes TReaManager and TReaDistribution.
void RegisterReaManagerScript(THtScriptParser& engine);

} // namespace qev::client
