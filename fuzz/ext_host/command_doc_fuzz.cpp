// Feeds arbitrary documentation texts to the keymap documentation's marker expansion: nothing may
// crash or run away, a text without markers must come back unchanged, and (for texts of a few
// kilobytes) the result must be what two plain passes over whole strings make.
#include "extension/host/funcs.shortcuts.h"
#include "fuzz/fuzz_target.h"
#include "platform/win_sim.h"
#include "sim/reaper/sim_actions.h"
#include "sim/reaper/sim_reaper.h"
#include "tests/extension/host/command_doc_reference.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace command_doc_fuzz {

using namespace qev;
using namespace qev::ext;

namespace {

// The fixture's constructor fills Id after registering the actions. The variants are Id and Id +
// 1, and the key chain in TFuzzSection carries the second of them.
struct TFuzzCommand final : TCommandView {
  std::int32_t Id = 0;
  std::int32_t id() const override { return Id; }
  std::string shortCut() const override { return "F5"; }
  std::vector<std::int32_t> variants() const override { return {Id, Id + 1}; }
  bool isToggled() const override { return false; }
  bool Toggle() const override { return false; }
  std::string ShortDesc() const override { return {}; }
  std::string ToggleDesc() const override { return {}; }
};

// Holds one command and one key chain. The index is ignored, so asking for item 5 gives the same
// answer as item 0.
struct TFuzzSection final : TSectionView {
  TFuzzCommand Command;
  std::string prefix() const override { return {}; }
  KbdSectionInfo* keySection() const override { return nullptr; }
  int Count() const override { return 1; }
  const TCommandView& Commands(int) const override { return Command; }
  int countKeyChains() const override { return 1; }
  TKeyChainView KeyChains(int) const override { return {"_QEV_A+_QEV_B^", Command.Id + 1, this}; }
};

// Resolves each reference, even an unknown name, to Main, which is null until the target sets it.
struct TFuzzSet final : TSectionSetView {
  const TSectionView* Main = nullptr;
  const TSectionView* FindByReference(std::string_view) const override { return Main; }
};

// Members are built in declaration order before the constructor body, so the body can already use
// Reaper and Main.
struct TFuzzReaper {
  TFuzzReaper() {
    ImportReaperApi(Reaper.PluginInfo());
    const int a = sim::RegisterNamedCommand("QEV_A");
    const int b = sim::RegisterNamedCommand("QEV_B");
    // The inserted text itself holds a marker naming its own action, plus characters special to
    // HTML, so expanding inserted text again would show up or recurse.
    sim::SetActionText(0, a, "Say {$a=_QEV_A} <now> & \"then\"");
    sim::AddActionShortcut(0, a, "Ctrl+A");
    // A shortcut that looks like a marker puts the same question to inserted shortcut texts.
    sim::AddActionShortcut(0, a, "{$l=x}");
    sim::AddActionShortcut(0, b, "Ctrl+B");
    Main.Command.Id = a;
  }
  platform::ScopedSimWindowSystem Windows;
  sim::SimReaper Reaper{{"/opt/reaper", "/res", {}}};
  TFuzzSection Main;
};

} // namespace

QEV_FUZZ_TARGET(fuzz_ext_command_doc, const std::uint8_t* data, std::size_t size) {
  // Built on the first input and kept, so later inputs meet the same action list.
  static TFuzzReaper reaper;
  TFuzzSet set;
  set.Main = &reaper.Main;
  const std::string text(reinterpret_cast<const char*>(data), size);
  const std::string html = CommandDocHtml(text, "advanced", &set);
  // For example, "a < b" holds no "{$" and must come back with its "<" unescaped.
  if (text.find("{$") == std::string::npos && html != text) {
    std::abort();
  }
  // A text of 4097 bytes is still expanded and checked above; only this comparison is skipped.
  if (text.size() <= 4096 && html != testing::TwoPassDocReference(text, "advanced", set)) {
    std::abort();
  }
  return 0;
}

} // namespace command_doc_fuzz
