// Key sections: the ones of REAPER the extension wraps and the ones it creates, their commands
// and the patterns (key chains, long presses, multi-press and cyclic lists) they hold.
#include "extension/commands/reacommands.press.h"
#include "extension/commands/reacommands.reaper.h"
#include "extension/commands/reacommands.sections.h"
#include "extension/commands/reacommands.startup.h"
#include "extension/host/configuration.h"
#include "extension/host/funcs.commands.h"
#include "extension/host/funcs.h"
#include "extension/host/language.h"
#include "extension/host/reaper_qev.h"

#include <algorithm>
#include <deque>
#include <string>
#include <utility>

namespace qev::ext {

// Creates key sections, fills them with commands and patterns, and answers lookups by id or chain
// text. A TSection wraps a record REAPER already has or registers one of its own. The methods that
// add patterns resolve names to ids first, then store each pattern in a list and in maps for quick
// lookup by the press code. Sections made with a building list join that list alone; the others
// join the current list and report the change through MarkSectionsChanged. On destruction a
// section deletes its commands, gives up its own record and leaves the lists and the press state.
std::int32_t SectionUniqueId(const KbdSectionInfo* info) {
  return info != nullptr ? *reinterpret_cast<const std::int32_t*>(info) : 0;
}

const TSectionView* sections::TByReference::FindByReference(std::string_view referenceName) const {
  for (const TSectionName& entry : SectionNames) {
    if (entry.ReferenceName == referenceName) {
      return ByName(entry.ObjectName, fPublished);
    }
  }
  return nullptr;
}

namespace {

// Gives null when the view is absent or is no TSection. newKeychain stores the result untested, so
// users of a chain's TargetSection have to check it.
TSection* AsSection(const TSectionView* view) {
  return const_cast<TSection*>(dynamic_cast<const TSection*>(view));
}

bool ActionCallback(int, int, int, int, platform::Hwnd) {
  if (CommandState.Dialogs != nullptr) {
    CommandState.Dialogs->SetLinkedAction(false);
  }
  return false;
}

void RecordSectionId(std::string_view name, std::int32_t id) {
  TConfigManager* settings = CommandState.KeymapSettings;
  if (settings == nullptr) {
    return;
  }
  TConfigSection& section = settings->Sections("sections");
  // The virtual dialogs section keeps its id under "VirtualDialogs" and sets the entry under its
  // own name to 0; other sections keep the id under their name.
  if (name == "SectionVirtualDialogs") {
    section.RegisterParam("SectionVirtualDialogs", cpInt, 0).SetValue(0);
    section.RegisterParam("VirtualDialogs", cpInt, 0).SetValue(id);
  } else {
    section.RegisterParam(name, cpInt, 0).SetValue(id);
  }
  (void)settings->Save();
}

// Press outlives the sections, so its pointers to a dying one are cleared here. A pending press
// loses its id too, while the key-chain timer's target loses only its section.
void ForgetSection(const TSection* section) {
  for (TPendingPress* pending : {&Press.ShortPress, &Press.LongPress, &Press.KeychainAlternative}) {
    if (pending->Section == section) {
      *pending = TPendingPress{};
    }
  }
  if (Press.KeychainSection == section) {
    Press.KeychainSection = nullptr;
  }
}

} // namespace

TSection::TSection(std::string objectName, KbdSectionInfo* info, std::string prefix)
    : fObjectName(std::move(objectName)), fPrefix(std::move(prefix)), fInfo(info) {}

// The record is borrowed: fOwnedInfo stays empty, so the destructor will not unregister it.
// Without a current list, the returned pointer is all that leads to the section.
TSection* TSection::CreateWithInfo(std::string_view objectName, KbdSectionInfo* info,
                                   std::string_view prefix) {
  auto* section = new TSection(std::string(objectName), info, std::string(prefix));
  section->fName = reaper_calls::SectionName(info);
  section->LastHwnd = MainHwnd;
  if (TSectionList* list = TSectionLists::Current()) {
    list->push_back(section);
    MarkSectionsChanged(nullptr);
  }
  return section;
}

TSection* TSection::CreateWithInfo(std::string_view objectName, KbdSectionInfo* info,
                                   std::string_view prefix, TSectionList& building) {
  auto* section = new TSection(std::string(objectName), info, std::string(prefix));
  section->fName = reaper_calls::SectionName(info);
  section->LastHwnd = MainHwnd;
  // The destructor finds the list again through this pointer, so the list has to live as long as
  // the pointer is kept.
  section->fBuilding = &building;
  building.push_back(section);
  return section;
}

// Wraps the record REAPER has for the id, or registers a new one and stores its id in the
// settings. Id 0 takes the next counter value: a counter at 500 gives 501. fCustom is set either
// way; only fOwnedInfo tells that the record belongs to the section.
TSection* TSection::Create(std::string_view aName, std::uint32_t aID, std::string_view aGloFix) {
  std::int32_t id = static_cast<std::int32_t>(aID);
  if (id == 0) {
    id = ++CommandState.SectionIdCounter;
  }
  TSection* section = nullptr;
  if (KbdSectionInfo* existing = reaper_calls::SectionFromUniqueID(id)) {
    section = new TSection(std::string(aName), existing, std::string(aGloFix));
    section->fName = reaper_calls::SectionName(existing);
  } else {
    section = new TSection(std::string(aName), nullptr, std::string(aGloFix));
    section->fName = lang ? lang->get("_app_" + std::string(aName), g_male) : std::string();
    // The record holds a bare pointer into fOwnedName, so that string must not change while the
    // record is registered. The fields are filled before PluginRegister hands over the address.
    section->fOwnedName = section->fName;
    section->fOwnedInfo = std::make_unique<TKbdSectionRecord>();
    section->fOwnedInfo->uniqueID = id;
    section->fOwnedInfo->name = section->fOwnedName.c_str();
    section->fOwnedInfo->onAction = &ActionCallback;
    section->fInfo = reinterpret_cast<KbdSectionInfo*>(section->fOwnedInfo.get());
    reaper_calls::PluginRegister("accel_section", section->fOwnedInfo.get());
    RecordSectionId(aName, id);
  }
  section->fCustom = true;
  if (TSectionList* list = TSectionLists::Current()) {
    list->push_back(section);
    MarkSectionsChanged(nullptr);
  }
  return section;
}

// Registers nothing: REAPER must already know the id, or the answer is null. Id 0 is looked up as
// it stands and draws no counter value.
TSection* TSection::Create(std::string_view aName, std::uint32_t aID, std::string_view aGloFix,
                           TSectionList& building) {
  KbdSectionInfo* existing = reaper_calls::SectionFromUniqueID(static_cast<std::int32_t>(aID));
  if (existing == nullptr) {
    return nullptr;
  }
  TSection* section = CreateWithInfo(aName, existing, aGloFix, building);
  section->fCustom = true;
  return section;
}

void RegisterVirtualDialogsSection() {
  if (reaper_calls::SectionFromUniqueID(VirtualDialogsSectionId) != nullptr) {
    return;
  }
  // Kept for the rest of the process, like the sections registered at load. Owned by the section
  // of one compiled set, it would leave REAPER with that set, while the next set's section still
  // pointed at it.
  static auto* const kept = new std::deque<std::pair<TKbdSectionRecord, std::string>>();
  // A deque leaves its elements in place when it grows, so the record's address and its pointer
  // into name stay valid. The pair is filled in place because moving the string later could change
  // where its text lies.
  auto& [record, name] = kept->emplace_back();
  name = lang ? lang->get("_app_SectionVirtualDialogs", g_male) : std::string();
  record.uniqueID = VirtualDialogsSectionId;
  record.name = name.c_str();
  record.onAction = &ActionCallback;
  reaper_calls::PluginRegister("accel_section", &record);
  RecordSectionId("SectionVirtualDialogs", VirtualDialogsSectionId);
}

TSection::~TSection() {
  // The loop relies on each deletion taking the command out of fCommands, which is what Remove
  // does; otherwise it would never end.
  while (!fCommands.empty()) {
    delete fCommands.back();
  }
  // REAPER has to drop the record before fOwnedInfo frees it, which happens after this body.
  if (fOwnedInfo) {
    reaper_calls::PluginRegister("-accel_section", fOwnedInfo.get());
  }
  if (fBuilding != nullptr) {
    // Never published: no key state or index of the UI thread refers to it.
    const auto found = std::find(fBuilding->begin(), fBuilding->end(), this);
    if (found != fBuilding->end()) {
      fBuilding->erase(found);
    }
    return;
  }
  ForgetSection(this);
  MarkSectionsChanged(nullptr);
  // The section may be in either list, in both or in neither. If both pointers name the same list,
  // the second search simply finds nothing.
  for (TSectionList* list :
       {TSectionLists::Current(), const_cast<TSectionList*>(TSectionLists::Published())}) {
    if (list != nullptr) {
      const auto found = std::find(list->begin(), list->end(), this);
      if (found != list->end()) {
        list->erase(found);
      }
    }
  }
}

// Several commands may share an id; they keep their order of arrival, and FindCommand gives the
// first. The id must not change before Remove, which finds the map entry by it.
void TSection::Append(TCommand* command) {
  fCommands.push_back(command);
  fById[command->ID].push_back(command);
  MarkSectionsChanged(this);
}

void TSection::Remove(TCommand* command) {
  const auto found = std::find(fCommands.rbegin(), fCommands.rend(), command);
  if (found != fCommands.rend()) {
    // The base of a reverse iterator lies one past its element, so std::next is needed to erase
    // the command itself.
    fCommands.erase(std::next(found).base());
  }
  const auto byId = fById.find(command->ID);
  if (byId != fById.end()) {
    std::erase(byId->second, command);
    // Dropping an emptied entry lets FindCommand call front() without a check.
    if (byId->second.empty()) {
      fById.erase(byId);
    }
  }
  MarkSectionsChanged(this);
}

TCommand* TSection::FindCommand(std::int32_t id) const {
  const auto found = fById.find(id);
  return found != fById.end() ? found->second.front() : nullptr;
}

const std::vector<TCommand*>* TSection::CommandsWithId(std::int32_t id) const {
  const auto found = fById.find(id);
  return found != fById.end() ? &found->second : nullptr;
}

// The index is not checked, so the -1 of FindKeychain must be ruled out before the call.
TKeyChainView TSection::KeyChains(int index) const {
  const TKeychainEntry& entry = fKeychains[static_cast<std::size_t>(index)];
  return {entry.Text, entry.Chain->Target, entry.Chain->TargetSection};
}

// Adds only a command REAPER has a text for in this section; null means that the name or the text
// was not found.
TCommand* TSection::addCmd(std::string_view commandName, TCommandExecuteEvent handler) {
  const std::int32_t id = CommandNameToId(commandName, nullptr);
  if (id == 0 || reaper_calls::ActionText(id, fInfo).empty()) {
    return nullptr;
  }
  return TCommand::CreateFromIDs(*this, std::move(handler), id);
}

// Adds a command linked to an existing action. The search starts from the main section and not
// from this one, and the caption is REAPER's own text; without a text no command is made. Parsing
// works on a copy, so fActionReference can keep the reference as it was given.
TCommand* TSection::addActions(std::string_view reference) {
  std::string text(reference);
  const TSectionView* view = sections::Main(false);
  const sections::TByReference building(false);
  const std::int32_t id = ParseSectionCommand(text, view, &building);
  if (id == 0) {
    return nullptr;
  }
  TSection* source = AsSection(view);
  const std::string caption =
      Trim(reaper_calls::ActionText(id, source != nullptr ? source->info() : nullptr));
  if (caption.empty()) {
    return nullptr;
  }
  TCommand* command = TCommand::CreateAction(*this, text, caption, -1, &ExecuteLinkedAction);
  command->fActionReference = std::string(reference);
  return command;
}

// Unlike addActions, this takes name and caption as given and does not ask REAPER whether the
// action exists.
TCommand* TSection::addCommands(std::string_view name, std::string_view caption, int toggleState) {
  TCommand* command = TCommand::CreateAction(*this, name, caption, toggleState, {});
  command->OnExecute = &ExecuteLinkedAction;
  return command;
}

TCommand* TSection::newCmd(std::string_view name, std::string_view caption,
                           TCommandExecuteEvent handler, std::string_view data, int toggleState) {
  TCommand* command = TCommand::Create(*this, name, caption, {}, toggleState, std::move(handler));
  command->Data = std::string(data);
  return command;
}

TCommand* TSection::AddBuiltinCommand(std::string_view name, TCommandExecuteEvent handler,
                                      int toggleState) {
  return TCommand::Create(*this, name, {}, {}, toggleState, std::move(handler));
}

// Null passes straight through, so the result of addCmd can be handed over unchecked.
TCommand* TSection::ShareCommand(TCommand* command) {
  return command != nullptr ? TCommand::CreateCopy(*this, *command) : nullptr;
}

namespace {

// Turns texts into steps and leaves out those that do not resolve or have no action text, so the
// result can be shorter than the input, even empty. The view starts again at self for each
// element, so a section named in one does not carry over to the next.
std::vector<TPatternStep> PatternSteps(TSection& self, const std::vector<std::string>& aIDS) {
  std::vector<TPatternStep> steps;
  const sections::TByReference building(false);
  for (const std::string& element : aIDS) {
    std::string text = element;
    const TSectionView* view = &self;
    std::string argument;
    const std::int32_t id = ParseCommandRef(text, view, argument, &building);
    TSection* section = AsSection(view);
    if (id == 0 || section == nullptr || reaper_calls::ActionText(id, section->info()).empty()) {
      continue;
    }
    steps.push_back({id, section, argument});
  }
  return steps;
}

} // namespace

TCommand* TSection::newCycle(std::string_view aCmdName, const std::vector<std::string>& aIDS) {
  TCommand* command = TCommand::CreateCycle(*this, aCmdName, "cyclicswitchings", &CycleExecute);
  command->CyclicList = PatternSteps(*this, aIDS);
  if (conf) {
    // The cycle gets a parameter under its command's name, with 0 as the default; without conf
    // only the command is made.
    conf->Sections("CyclicSwitchings").RegisterParam(command->Name(), cpInt, 0);
  }
  return command;
}

// A filled MultipressList is what HoldsMultipressCommand looks for. If every step was left out,
// the command does not count there.
TCommand* TSection::newMultipress(std::string_view aCmdName, const std::vector<std::string>& aIDS) {
  TCommand* command = TCommand::CreateCycle(*this, aCmdName, "multipressing", &MultipressExecute);
  command->MultipressList = PatternSteps(*this, aIDS);
  return command;
}

// The "^" marks a held key and is not part of the lookup text: "^5+7+^9" is held at both ends and
// found as "5+7+9". The maps and KeychainIndex refer to entries by position, so entries must not
// be removed or reordered.
void TSection::AddKeychain(std::string text, std::unique_ptr<TKeychain> chain) {
  TKeychainEntry entry;
  entry.Text = std::move(text);
  entry.Stripped = entry.Text;
  ReplaceAll(entry.Stripped, "^", "");
  const std::size_t lastPlus = entry.Text.rfind('+');
  entry.HeldAtStart = entry.Text.starts_with("^");
  // Tests the character where the last name begins. In a chain of one name that is position 0, so
  // "^5" counts as held at both ends.
  entry.HeldAtEnd =
      entry.Text.compare(lastPlus == std::string::npos ? 0 : lastPlus + 1, 1, "^") == 0;
  entry.Chain = std::move(chain);
  const auto index = static_cast<std::int32_t>(fKeychains.size());
  // An entry already there is left alone, so of two chains with the same stripped text the first
  // is found.
  fKeychainByText.emplace(entry.Stripped, index);
  // Indexes each shorter beginning but not the full text: "5+7+9" goes under "5" and "5+7".
  // Indexes only rise, so the first one stored is the lowest, and HandleKeychain compares it with
  // the exact match.
  for (std::size_t plus = entry.Stripped.find('+'); plus != std::string::npos;
       plus = entry.Stripped.find('+', plus + 1)) {
    TChainPrefix& prefix = fChainPrefixes[entry.Stripped.substr(0, plus)];
    prefix.Extending.push_back(index);
    if (entry.HeldAtEnd && prefix.FirstHeldAtEnd < 0) {
      prefix.FirstHeldAtEnd = index;
    }
    if (entry.HeldAtStart && prefix.FirstHeldAtStart < 0) {
      prefix.FirstHeldAtStart = index;
    }
  }
  fKeychains.push_back(std::move(entry));
}

int TSection::FindKeychain(std::string_view text) const {
  const auto found = fKeychainByText.find(std::string(text));
  return found != fKeychainByText.end() ? found->second : -1;
}

const TSection::TChainPrefix* TSection::ChainsExtending(std::string_view text) const {
  const auto found = fChainPrefixes.find(std::string(text));
  return found != fChainPrefixes.end() ? &found->second : nullptr;
}

namespace {

// The handler of a chain's own command (the file form): the chain's target runs with the chain's
// argument in its section's Data.
void RunKeychainCommand(TCommand& sender, bool&) {
  const int index = sender.KeychainIndex;
  const auto& entries = sender.Owner().Keychains();
  if (index < 0 || index >= static_cast<int>(entries.size())) {
    return;
  }
  const TKeychain& chain = *entries[static_cast<std::size_t>(index)].Chain;
  if (chain.TargetSection == nullptr) {
    return;
  }
  TSection& target = *chain.TargetSection;
  const bool topLevel = CommandState.TopLevel;
  // With TopLevel off, HandleKeychain would not add the target to the typed chain. It would not
  // set LastChainCommand either, so that is done by hand below.
  CommandState.TopLevel = false;
  struct TRestore {
    TSection& Target;
    bool TopLevel;
    // Runs on an exception as well. Data is emptied and not set back to an earlier text.
    ~TRestore() {
      Target.Data.clear();
      CommandState.TopLevel = TopLevel;
    }
  } restore{target, topLevel};
  target.Data = chain.Argument;
  Press.LastChainCommand = chain.Target;
  target.CommandExecute(chain.Target, false, nullptr, -1, -1, -1, true);
}

} // namespace

// Text before the first "@" names a command of the chain's own: "Jump@_X" adds the chain to "_X"
// and a command "Jump" that runs it. Without that part the chain answers only to keys. An invalid
// file name brings up a message and is dropped, but the chain is still added if its target
// resolves.
void TSection::newKeychain(std::string_view aCmdID, const std::vector<std::string>& aIDS) {
  std::string reference(aCmdID);
  std::string fileName;
  if (const std::size_t at = reference.find('@'); at != std::string::npos) {
    fileName = Trim(std::string_view(reference).substr(0, at));
    reference = reference.substr(at + 1);
    if (!IsValidScriptFileName(fileName)) {
      reaper_calls::ShowMessageBox(fileName + ": Invalid name for file of the script!",
                                   "Load Keychains", 1);
      fileName.clear();
    }
  }
  reference = Trim(reference);
  const TSectionView* view = this;
  std::string argument;
  const sections::TByReference building(false);
  const std::int32_t id = ParseCommandRef(reference, view, argument, &building);
  if (id == 0) {
    return;
  }
  auto chain = std::make_unique<TKeychain>();
  chain->Target = id;
  chain->TargetSection = AsSection(view);
  chain->Argument = argument;
  // Taken before ownership moves into the entry. The chain stays at the same address, so its
  // Command can still be set below.
  TKeychain* added = chain.get();
  AddKeychain(implode("+", aIDS), std::move(chain));
  if (!fileName.empty()) {
    TCommand* command = TCommand::Create(*this, fileName, {}, "keychain", -1, &RunKeychainCommand);
    // The chain just added is the last entry, so its position is the count less one.
    command->KeychainIndex = static_cast<std::int32_t>(fKeychains.size()) - 1;
    added->Command = command;
  }
}

// Stores the pair twice: as text such as "100=200" for the search by target, and in a map for the
// search by source. If a source comes again, the map keeps its first target while the text list
// holds both.
void TSection::newLongpress(std::string_view aSrcCmd, std::string_view aDstCmd) {
  const std::int32_t source = CommandNameToId(aSrcCmd, nullptr);
  std::string text(aDstCmd);
  const TSectionView* view = this;
  const sections::TByReference building(false);
  const std::int32_t target = ParseSectionCommand(text, view, &building);
  if (source == 0 || target == 0) {
    return;
  }
  TSection* section = AsSection(view);
  fLongpresses.emplace_back(std::to_string(source) + "=" + std::to_string(target), section);
  fLongpressBySource.emplace(source, std::make_pair(target, section));
}

// Id 0 with a null section means there is no long press; callers test the id.
std::pair<std::int32_t, TSection*> TSection::LongPressTarget(std::int32_t source) const {
  const auto found = fLongpressBySource.find(source);
  return found != fLongpressBySource.end() ? found->second : std::make_pair(0, nullptr);
}

// The "=" in the search text keeps target 200 from matching "100=1200". The first source found
// wins, and the target's section is not compared, so equal ids in two sections count as one here.
std::int32_t TSection::LongPressSource(std::int32_t target) const {
  const std::string wanted = "=" + std::to_string(target);
  for (const auto& [text, section] : fLongpresses) {
    if (text.ends_with(wanted)) {
      return std::stoi(text.substr(0, text.size() - wanted.size()));
    }
  }
  return 0;
}

// Only the section's own commands count here, while the overload by number also accepts an id that
// REAPER has a text for.
bool TSection::CommandExists(std::string_view aID) const {
  const std::int32_t id = CommandNameToId(aID, this);
  return id != 0 && FindCommand(id) != nullptr;
}

bool TSection::CommandExists(std::int32_t aID) const {
  // Every number has a name (its decimal form), so the name cannot tell whether REAPER knows the
  // command: the section's own commands and REAPER's action texts can.
  return FindCommand(aID) != nullptr || !reaper_calls::ActionText(aID, fInfo).empty();
}

int TSection::getToggleState(std::int32_t cmdID) const {
  return reaper_calls::GetToggleCommandStateEx(UniqueId(), cmdID);
}

void TSection::showActionList() const {
  // The list belongs to the window around the control that has the focus, not to the control.
  platform::WindowSystem& windows = platform::Windows();
  const platform::Hwnd focus = windows.GetFocus();
  reaper_calls::ShowActionList(fInfo, focus != nullptr ? windows.GetParentWindow(focus) : nullptr);
}

} // namespace qev::ext
