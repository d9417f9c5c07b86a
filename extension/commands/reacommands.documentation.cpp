// The documentation writer and the developer hook.
#include "extension/commands/reacommands.documentation.h"

#include "extension/commands/reacommands.reaper.h"
#include "extension/host/funcs.commands.h"
#include "extension/host/funcs.desktop.h"
#include "extension/host/funcs.files.h"
#include "extension/host/funcs.h"
#include "extension/host/funcs.shortcuts.h"
#include "extension/host/funcs.streams.h"
#include "extension/host/funcs.timing.h"
#include "extension/host/language.h"
#include "extension/host/speaker.h"
#include "platform/files.h"

#include <algorithm>
#include <filesystem>
#include <vector>

namespace qev::ext {

using platform::FileExists;
using platform::FolderExists;
using platform::JoinPath;

namespace {

// Empty text passes too. WalkFolder therefore tests for an empty number itself, while Page accepts
// a page without one.
bool AllDigits(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// A name that may stand as one folder below a root that is deleted and rebuilt: never empty, no
// parent step, no separator, no drive.
bool PlainFolderName(std::string_view name) {
  return !name.empty() && name != "." && name != ".." &&
         name.find_first_of("/\\:") == std::string_view::npos;
}

// "N#T" or a plain name: the order number and the title; an invalid title gives the whole name.
std::pair<std::string, std::string> NumberAndTitle(const std::string& name) {
  // "10#intro" gives "10" and "intro"; a plain "20" gives "20" for both, so it serves as number
  // and title at once. "10#" gives an empty title, which is not replaced by the whole name.
  const size_t hash = name.find('#');
  std::string number = hash == std::string::npos ? name : Trim(name.substr(0, hash));
  std::string title = hash == std::string::npos ? name : Trim(name.substr(hash + 1));
  if (!title.empty() && !IsValidScriptFileName(title)) {
    title = name;
  }
  return {number, title};
}

// The keymap's description keeps its file time in the copy.
void CopyKeepingTime(const std::string& source, const std::string& target) {
  // Error codes are used throughout, so a copy or a time that fails is passed over and the rest of
  // the documentation is still written.
  std::error_code error;
  std::filesystem::copy_file(ToFsPath(source), ToFsPath(target),
                             std::filesystem::copy_options::overwrite_existing, error);
  if (!error) {
    const auto time = std::filesystem::last_write_time(ToFsPath(source), error);
    if (!error) {
      std::filesystem::last_write_time(ToFsPath(target), time, error);
    }
  }
}

void WriteWhole(const std::string& file, const std::string& text) {
  (void)WriteStringToFile(file, text);
}

// Walk and WalkFolder recurse through the source tree, carrying the path of titles so far and the
// current folder's order number. Page filters one source page and splits it into small files, in a
// folder that OutputFolder builds. The options are held by reference and must outlive the writer.
class TDocumentationWriter {
public:
  explicit TDocumentationWriter(const TDocumentationOptions& options) : fOptions(options) {}

  void Walk(const std::string& folder, bool shared, const std::string& keymapFolder,
            const std::string& order, const std::string& relative, const std::string& base) {
    const std::string path = JoinPath(base, folder);
    for (const auto& entry : ListFolderNoCase(path)) {
      const std::string raw = FromFsPath(entry.path().filename());
      if (raw == "." || raw == "..") {
        continue;
      }
      std::error_code error;
      // An entry that cannot be examined counts as a file and goes to Page, which drops names it
      // does not recognise.
      if (entry.is_directory(error)) {
        WalkFolder(raw, path, shared, keymapFolder, relative);
      } else {
        Page(JoinPath(path, raw), LowerCaseAscii(Trim(raw)), shared, order, relative);
      }
    }
  }

private:
  void WalkFolder(const std::string& raw, const std::string& path, bool shared,
                  const std::string& keymapFolder, const std::string& relative) {
    std::string name = LowerCaseAscii(Trim(raw));
    // The keymap's own dot folder adds nothing to the output path: its contents land where its
    // parent's do, with the order back at 0. It is entered only once on a path. Other dot folders
    // fail the digit test below and are skipped.
    if (keymapFolder.empty() && name == "." + LowerCaseAscii(fOptions.Keymap)) {
      Walk(raw, shared, fOptions.Keymap, "0", relative, path);
      return;
    }
    // A "^" folder is shared with what lies below it, not with the folders beside it.
    bool folderShared = shared;
    if (!name.empty() && name.front() == '^') {
      name.erase(0, 1);
      folderShared = true;
    }
    const auto [number, title] = NumberAndTitle(name);
    // The title becomes a folder name in the output, so it has to be plain; a folder without a
    // number is left out with all it holds.
    if (number.empty() || !AllDigits(number) || !PlainFolderName(title)) {
      return;
    }
    // Below the top, "^10#midi" becomes order "10", path "\midi" and shared. The raw name is still
    // needed to find the folder on disk.
    Walk(raw, folderShared, keymapFolder, number, relative + "\\" + title, path);
  }

  void Page(const std::string& file, const std::string& name, bool shared, const std::string& order,
            const std::string& relative) {
    const size_t dot = name.rfind('.');
    if (dot == std::string::npos || name.substr(dot) != ".qev") {
      return;
    }
    // "en.10#intro.qev" has the stem "en.10#intro", which gives code "en" and rest "10#intro".
    // "en.qev" gives the code alone; with no title, it is the text of the folder itself. The
    // caller has lower-cased the name, so the language option must be lower case to match.
    const std::string stem = name.substr(0, dot);
    std::string code, rest;
    if (stem.size() > 3 && stem[2] == '.') {
      code = stem.substr(0, 2);
      rest = stem.substr(3);
    } else if (stem.size() == 2) {
      code = stem;
    }
    if (code.empty() || code != fOptions.Language) {
      return;
    }
    const auto [number, title] = NumberAndTitle(rest);
    if (!AllDigits(number) || (!title.empty() && !PlainFolderName(title))) {
      return;
    }
    const std::string text = Trim(CommandDocHtml(Trim(ReadFileToString(file).value_or("")),
                                                 fOptions.Keymap, fOptions.Sections));
    // Tested before OutputFolder is called, so a page with nothing for this keymap creates no
    // folder and causes no root to be rebuilt.
    if (text.empty()) {
      return;
    }
    const std::string folder = OutputFolder(shared, order, relative);
    if (folder.empty()) {
      return;
    }
    if (title.empty()) {
      WriteWhole(JoinPath(folder, ".qev"), text);
      return;
    }
    // The first line is the caption and the rest is the body. A text of one line has no caption
    // file and becomes the body as a whole.
    size_t lineBreak = text.find('\r');
    if (lineBreak == std::string::npos) {
      lineBreak = text.find('\n');
    }
    std::string body = text;
    if (lineBreak != std::string::npos) {
      const std::string caption = Trim(text.substr(0, lineBreak));
      body = Trim(text.substr(lineBreak + 1));
      if (!caption.empty()) {
        WriteWhole(JoinPath(folder, title + ".qev"), caption);
      }
    }
    WriteWhole(JoinPath(folder, title + ".dat"), body);
    WriteWhole(JoinPath(folder, title + ".ord"), number);
  }

  // Unshared pages go below the keymap's name, shared ones below their first title. With language
  // "en", the shared path "\midi\notes" ends in documentations, midi, en, notes. Empty when a
  // shared page has no title above it, and Page then writes nothing.
  std::string OutputFolder(bool shared, const std::string& order, const std::string& relative) {
    const std::string documentations = JoinPath(fOptions.Base, "documentations");
    std::string folder;
    if (!shared) {
      const std::string root =
          JoinPath(JoinPath(documentations, fOptions.Keymap), fOptions.Language);
      Prepare(root);
      const std::string description =
          JoinPath(JoinPath(fOptions.Base, "keymaps"),
                   "_" + fOptions.Keymap + "." + fOptions.Language + ".txt");
      if (!FileExists(JoinPath(root, ".qev")) && FileExists(description)) {
        CopyKeepingTime(description, JoinPath(root, ".qev"));
      }
      // Written before the general order file further down, so when the page belongs to the root
      // itself the keymap's index stays and the folder order does not replace it.
      if (!FileExists(JoinPath(root, ".ord"))) {
        WriteWhole(JoinPath(root, ".ord"), std::to_string(fOptions.KeymapIndex));
      }
      folder = root;
      for (const std::string& title : Explode("\\", relative)) {
        if (!title.empty()) {
          folder = JoinPath(folder, title);
        }
      }
    } else {
      TStringList titles = Explode("\\", relative);
      // The path starts with a backslash, so splitting it yields an empty first piece; without
      // this the front would not be the first title.
      titles.erase(std::remove(titles.begin(), titles.end(), std::string()), titles.end());
      if (titles.empty()) {
        return {};
      }
      const std::string root =
          JoinPath(JoinPath(documentations, titles.front()), fOptions.Language);
      Prepare(root);
      folder = root;
      for (size_t i = 1; i < titles.size(); ++i) {
        folder = JoinPath(folder, titles[i]);
      }
    }
    ForceFolders(folder);
    // The first page to reach a folder sets its order; later ones leave it alone.
    if (!FileExists(JoinPath(folder, ".ord"))) {
      WriteWhole(JoinPath(folder, ".ord"), order);
    }
    return folder;
  }

  // Each root is rebuilt from nothing once per run.
  void Prepare(const std::string& root) {
    // Without this record the second page for a root would delete what the first one wrote.
    if (std::find(fPrepared.begin(), fPrepared.end(), root) != fPrepared.end()) {
      return;
    }
    fPrepared.push_back(root);
    // This removes a whole tree. The names in the root must have passed PlainFolderName: the
    // keymap and language do so in WriteDocumentation, a shared title in WalkFolder.
    if (FolderExists(root)) {
      (void)DeleteFolder(root);
    }
    ForceFolders(root);
  }

  const TDocumentationOptions& fOptions;
  std::vector<std::string> fPrepared;
};

// A command name as part of a file name: only what a script file name may hold.
std::string FileNamePart(std::string_view name) {
  std::string cleaned;
  for (const char c : name) {
    const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                       c == '_' || c == '-' || c == '+' || c == '&';
    // Replaces byte by byte, so the length stays the same: "a b/c" becomes "a_b_c".
    cleaned += plain ? c : '_';
  }
  return cleaned;
}

// A folder below the actions folder that a setting names: relative, without parent steps.
std::string RelativeFolder(const std::string& setting, const std::string& fallback) {
  if (setting.empty()) {
    return fallback;
  }
  std::string normalized = setting;
  std::replace(normalized.begin(), normalized.end(), '/', '\\');
  // Slashes are already backslashes here, so "x/../y" is split into three pieces and the middle
  // one brings the fallback. A colon or a leading backslash does the same, as either could lead
  // out of the actions folder.
  for (const std::string& piece : Explode("\\", normalized)) {
    if (piece == ".." || piece.find(':') != std::string::npos) {
      return fallback;
    }
  }
  if (!normalized.empty() && normalized.front() == '\\') {
    return fallback;
  }
  return normalized;
}

} // namespace

bool WriteDocumentation(const TDocumentationOptions& options) {
  // Refuses before anything is touched, since the keymap and language become part of folders that
  // get deleted. True means that the walk was made, not that a page was written.
  if (!options.DeveloperMode || options.Keymap == "local" || !PlainFolderName(options.Keymap) ||
      !PlainFolderName(options.Language)) {
    return false;
  }
  TDocumentationWriter writer(options);
  writer.Walk("documentations", false, {}, "0", {}, options.Algorithms);
  return true;
}

// Searches depth first in listing order and returns the first match, or an empty string.
std::string FindAlgorithmSource(const TSectionView* section, std::int32_t sectionId,
                                const std::string& folder, const std::string& extension,
                                const std::string& commandName, const TSourceLookup& lookup) {
  const std::string stripped = StripSectionCommandPrefix(commandName, section);
  for (const auto& entry : ListFolderNoCase(folder)) {
    const std::string name = FromFsPath(entry.path().filename());
    if (name == "." || name == "..") {
      continue;
    }
    std::error_code error;
    if (entry.is_directory(error)) {
      // A dot folder belongs to one keymap, so those of other keymaps are not searched.
      if (!name.empty() && name.front() == '.' && !SameTextAscii(name, "." + lookup.Keymap)) {
        continue;
      }
      std::string found = FindAlgorithmSource(section, sectionId, JoinPath(folder, name), extension,
                                              commandName, lookup);
      if (!found.empty()) {
        return found;
      }
      continue;
    }
    const size_t dot = name.rfind('.');
    const std::string fileExtension =
        dot == std::string::npos ? "" : LowerCaseAscii(name.substr(dot));
    const std::string baseName = Trim(dot == std::string::npos ? name : name.substr(0, dot));
    // A definition file stands for commands listed elsewhere: its name is looked up in the
    // definitions, and a hit in this section leads to the source of the same name in "#def". That
    // path may not exist on disk, so the caller checks it.
    if (fileExtension == ".def" && extension == ".qev") {
      const std::string definition = LowerCaseAscii(baseName);
      const TDefCommand* found =
          lookup.Definitions != nullptr ? lookup.Definitions->Find(definition) : nullptr;
      if (found == nullptr) {
        continue;
      }
      for (const auto& ids : found->SectionIds) {
        if (ids->SectionId != sectionId) {
          continue;
        }
        for (const std::string& id : ids->Ids) {
          if (SameTextAscii(id, commandName) || SameTextAscii(id, stripped)) {
            return JoinPath(JoinPath(JoinPath(lookup.Algorithms, "actions"), "#def"),
                            definition + ".qev");
          }
        }
      }
      continue;
    }
    if (fileExtension != extension || baseName.empty()) {
      continue;
    }
    std::string b = baseName;
    // "@play#start" becomes "_QEV_PLAY#START", and cutting at the hash leaves "_QEV_PLAY". Without
    // a hash the whole name is kept.
    if (b.front() == '@') {
      b = UpperCaseAscii("_qev_" + Trim(b.substr(1)));
    }
    b = Trim(b.substr(0, b.find('#')));
    for (const std::string& id : ParseCommandList(b, section)) {
      if (SameTextAscii(id, stripped)) {
        return JoinPath(folder, name);
      }
    }
  }
  return {};
}

bool OpenAlgorithmSource(KbdSectionInfo* info, std::int32_t id, const TSourceLookup& lookup) {
  if (info == nullptr) {
    return false;
  }
  const std::int32_t sectionId = SectionUniqueId(info);
  const std::string folder =
      JoinPath(JoinPath(lookup.Algorithms, "actions"), SectionIdToFolder(sectionId));
  const std::string commandName = CommandIdToName(id, nullptr);
  const bool named = !commandName.empty() && commandName.front() == '_';
  const TSection* section = sections::ByInfo(info, true);
  std::string path = FindAlgorithmSource(section, sectionId, folder, ".qev", commandName, lookup);
  // Mode and toggle are reset together so that the switch shows the real state. Interception thus
  // lasts for one command and has to be turned on again for the next.
  const auto hookOff = [] {
    CommandState.HookAlgorithmMode = false;
    if (CommandState.HookAlgorithmCommand != nullptr) {
      CommandState.HookAlgorithmCommand->SetToggle(false);
    }
  };
  // The extension's own command without a source gets a spoken message rather than a new script.
  if (path.empty() && commandName.starts_with("_QEV_")) {
    Beep();
    say::text(lang ? lang->get("_app_command_cannot_be_intercepted", g_male) : std::string());
    hookOff();
    return true;
  }
  // Also covers a definition's source that was found by name but is not on disk. A new script is
  // then started, holding just the action's text as a comment.
  if (path.empty() || !FileExists(path)) {
    const std::string subfolder =
        RelativeFolder(lookup.NewScriptsFolder, "." + lookup.Keymap + "\\new\\");
    std::string target = folder;
    for (const std::string& piece : Explode("\\", subfolder)) {
      if (!piece.empty()) {
        target = JoinPath(target, piece);
      }
    }
    ForceFolders(target);
    const std::string actionText(reaper_calls::ActionText(id, info));
    // Id 500 with the identifier "insert_note" gives "500#insert_note.qev". FindAlgorithmSource
    // ignores what follows the hash, so that part only helps the reader.
    std::string fileName = FileNamePart(named ? commandName : std::to_string(id));
    if (!named) {
      const std::string ident = NameToIdent(StripActionPrefix(actionText));
      if (!ident.empty()) {
        fileName += "#" + FileNamePart(ident);
      }
    }
    path = JoinPath(target, fileName + ".qev");
    (void)WriteStringToFile(path, "/* " + actionText + " */");
  }
  hookOff();
  return OpenFileByDefaultEditor(path);
}

} // namespace qev::ext
