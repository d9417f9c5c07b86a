// Interface packages: how a window's script package is named, asked for, recognised in a reply,
// kept in the per-user cache and completed by its archive of sounds and pictures. The GUI
// interface calls these from its creation-state handling through TPackageHost, a narrow view of
// itself, so the rules here can be tested without a window. UI thread only; nothing here throws.
#pragma once

#include "client/services/downloader.h"
#include "client/shell/glob.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qev::client {

class TTextManager;
class TStringList;

// A digest or content hash that stands for "nothing usable cached".
inline constexpr std::u16string_view NoDigest = u"*";

// --- Names and the request ------------------------------------------------------------------

// "_" and the upper-case MD5 of the first `count` parameter texts (all when negative), each
// preceded by "_"; empty when they join to nothing. `texts` receives every parameter as text.
std::u16string BuildParamsKey(const TVariantDynArray& params, int count,
                              std::vector<std::u16string>* texts = nullptr);
// The interface id with every "_" made "/".
std::u16string InterfaceRequestPath(std::u16string_view interfaceId);
// Upper-case SHA-1 of the trimmed text without its CR and LF characters.
std::u16string PackageDigest(std::u16string_view packageText);
// The session builds the "get" request's validator from the content folder's .hsh and the
// digest (client/services/request.h).

// --- The reply of "get" ---------------------------------------------------------------------

struct TGetReply {
  std::u16string Data;                      // what is left, trimmed
  bool HasPackage = false;                  // an "[INTERF_BEGIN]" was seen
  std::vector<std::u16string> PackageLines; // untrimmed, from the last "[INTERF_BEGIN]" on
  // The same lines as they stand in the reply (a view into it), and whether every break between
  // them is CR LF, so that the span is their text joined.
  std::u16string_view PackageSpan;
  bool PackageSpanJoined = true;
  THSH Record;                              // cleared, then filled from the update section
  std::optional<std::u16string> H;          // the "h" line's value when one came
};

// Splits a reply into data, package and update record. Never fails: what it cannot read as a
// record value reads as 0.
TGetReply ParseGetReply(std::u16string_view reply);
// An archive is due when the record names one completely.
bool ArchiveDue(const THSH& record);
// A text that only the side serving a room runs ("server.pas", "<part>.server.pas"; a bot's
// routine is not one: every window compiles it to know that the room has a bot).
bool IsServingText(std::u16string_view name);
// Whether a package text holds a serving text: a participant's copy of a room's package does not.
bool HasServingTexts(std::u16string_view packageText);
// Lower-case MD5 of "size/crc32/md5", crc32 as a signed number: what .hsh keeps.
std::u16string ContentHash(const THSH& record);
// The value of the data's first "name=value" line of that name (the name trimmed and compared
// with case), as it stands; nothing when no line has that name.
std::optional<std::u16string_view> DataValue(std::u16string_view data, std::u16string_view name);
// Removes the "$sn$" line(s) from the data and gives the last one's value, trimmed.
std::optional<std::u16string> TakeScriptNameLine(std::u16string& data);

// --- The package text -----------------------------------------------------------------------

// Places the files of a package text in the store under their plain names. A name seen for the
// first time in this text empties its file first; a name seen again appends. The lines move into
// the store: a package runs to megabytes.
void UnpackPackageText(std::vector<std::u16string> lines, TTextManager& store);
// The unit's trimmed text from the store: the unit's own name, then "glob_" as ".glob/" or "_"
// as "/", each with ".pas".
bool GetScriptUnit(TTextManager& store, std::u16string_view unitName, std::u16string& text);
// The "name=value" language constants of the store's "lng" file ("//" starts a comment).
std::vector<std::u16string> LoadLanguageConstants(TTextManager& store);

// --- Cache files ----------------------------------------------------------------------------

// A cache file may be written for this login: a real user, still the one last signed in.
bool MayWriteUserCache(std::u16string_view sessionLogin, std::u16string_view lastLogin);
// The trimmed UTF-8 text as one zlib stream, written beside the file and renamed into place.
// An empty string on success, else why not.
std::string WriteCacheFile(const std::filesystem::path& file, std::u16string_view text);
// The trimmed text of a cache file; empty when it is missing, damaged or too large.
std::u16string ReadCacheFile(const std::filesystem::path& file);

// --- Content archives -----------------------------------------------------------------------

struct TArchiveLimits {
  uint64_t MaxArchiveBytes = uint64_t{1} << 30;
  uint64_t MaxEntries = 20000;
  uint64_t MaxUnpackedSize = uint64_t{2} << 30;
};

// Checks the downloaded archive's size, CRC-32 and MD5 against the record; empty when all agree.
std::string VerifyArchive(const std::filesystem::path& archive, const THSH& record,
                          const TArchiveLimits& limits = {});
// Verifies the archive and unpacks it in place of the interface's content folder, then writes
// its .hsh. The old folder is replaced only once the new one is complete, so a refused archive
// leaves the user's files as they were. The archive is deleted either way. `wait` is called
// between attempts to move the unpacked folder into place (another program may hold a file).
std::string InstallContentArchive(const std::filesystem::path& archive,
                                  const std::filesystem::path& contentRoot,
                                  std::u16string_view interfaceId, const THSH& record,
                                  const std::function<void(int ms)>& wait,
                                  const TArchiveLimits& limits = {});

// --- The operations of the GUI interface ----------------------------------------------------

// What the package operations read and change of the interface that runs them.
class TPackageHost {
public:
  virtual ~TPackageHost() = default;
  virtual std::u16string InterfaceID() const = 0;
  virtual std::u16string UniqueID() const = 0;
  virtual std::u16string ScriptName() const = 0;
  virtual void SetScriptName(const std::u16string& name) = 0;
  virtual TTextManager& Texts() = 0;
  virtual bool IsMainWindow() const = 0;
  virtual bool IsDevelopment() const = 0; // a local package: never cached
  // The window serves its room itself (a game against the computer): its package is the copy
  // with the serving texts, cached apart from the participants' copy of the same interface.
  virtual bool ServesItself() const { return false; }
  virtual bool Initialized() const = 0;
  virtual bool Online() const = 0;
  virtual bool Live() const = 0;
  virtual bool GlobalsUp() const = 0;
  virtual bool HasSession() const = 0;
  virtual std::u16string SessionLogin() const = 0;
  virtual std::u16string LastLogin() const = 0;
  virtual std::filesystem::path UserCacheFolder() const = 0;
  virtual std::filesystem::path ContentRoot() const = 0; // <data>/content
  // The session applies and strips its lines, then the interface's user becomes Me.
  virtual void ApplySessionLines(std::u16string& data, bool fromCache) = 0;
  virtual void RequestReply(const std::u16string& method, const std::u16string& data) = 0;
  virtual void SetCreationState(TInterfaceCreationState state, bool queueStep) = 0;
  virtual void PackageReceived() = 0;
  virtual void ClearApplicationUpdate() = 0;
  // The script's onSaveCacheData handler on the lines; false when the script set none.
  virtual bool SaveCacheDataHandler(TStringList& lines) = 0;
  virtual void ClearMediaCaches() = 0;
  virtual void RestartScript() = 0;
  // Loads the current script's source from the store, keeping the script's state, and compiles
  // and runs it.
  virtual void RunScriptKeepingState() = 0;
  virtual void Log(const std::u16string& text) = 0;
  virtual void Close() = 0;
  virtual void Wait(int ms) = 0;
};

// The interface's package state: the GUI interface keeps it as its own flags and fields, the
// operations below read and change it.
struct TPackageState {
  std::vector<std::u16string> Source;
  std::u16string KeptText;
  std::u16string Digest;
  std::optional<std::filesystem::path> LoadedCacheFolder;
  std::u16string Data;
  std::u16string LastData;
  THSH Record;
  std::u16string H = u"*";
  bool InterfCacheEnabled = true;
  bool DataCacheEnabled = true;
  bool FromCache = false;
  bool NewData = false;
  bool PackagePending = false;
  bool DataReceived = false;
  bool CacheSaveNeeded = false;
  bool Prepared = false;
};

class TPackages {
public:
  TPackages(TPackageHost& host, TPackageState& state) : fHost(host), fState(state) {}

  std::u16string LoadCachedPackage(const std::u16string& scriptName);
  void ParsePackage(std::u16string& reply);
  void UnpackPackageFiles();
  // The same, with the source's text joined by CR LF already at hand.
  void UnpackPackageFiles(std::u16string keptText);
  void SavePackageCache();
  std::u16string LoadDataCache();
  void SaveDataCache(const std::u16string& data);
  void DeleteCacheFiles();
  // False when the archive was refused; the host was then closed.
  bool InstallPackage(const std::filesystem::path& archive);
  void RestartFromCache();

  std::filesystem::path CacheFile(std::u16string_view name, std::u16string_view ext) const;
  // Whether a package this window may run is cached.
  bool HasCachedPackage() const;
  // The cached package of the interface `interfaceId` for a window that serves (`serving`) or
  // joins its room; nothing when none is. A serving window's copy has a name of its own; one
  // cached under the interface's name before that counts only when it holds serving texts, whose
  // text `bytes` then receives.
  std::optional<std::filesystem::path>
  CachedPackageFile(std::u16string_view interfaceId, bool serving,
                    std::optional<std::string>* bytes = nullptr) const;

private:
  bool MayWrite() const;
  std::filesystem::path PackageCacheFile() const;
  TPackageHost& fHost;
  TPackageState& fState;
};

} // namespace qev::client
