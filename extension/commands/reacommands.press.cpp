// The press side of the patterns: a press of a command reaching a section is held back as a long
// press, advances a key chain, or is let through.
#include "extension/commands/reacommands.press.h"

#include "extension/commands/reacommands.reaper.h"
#include "extension/host/funcs.commands.h"
#include "extension/host/funcs.h"
#include "extension/host/funcs.timing.h"
#include "extension/host/speaker.format.h"
#include "extension/host/speaker.h"

#include <algorithm>
#include <charconv>

namespace qev::ext {

// Decides whether a press is held back, extends a key chain or goes on. HandleLongPress records a
// command and its long-press target in Press; HandleKeychain adds the command's name to
// Press.KeychainText, looks that text up among the section's chains and sets the key-chain timer.
// Both go through PressSection first, so the main section and its alternatives share one set of
// patterns. A press held for later sets PressKeys.PressArmed, and while that is set neither method
// starts anything new. The timers and TPressRelease take over from there through the shared Press
// and PressKeys.
TPressState Press;

namespace {

using std::chrono::milliseconds;

using TReverseNamedCommandLookupProc = const char* (*)(int command);

// Counts names by their plus signs: "5+7" gives 2, a lone "5" gives 1 and empty text gives 0.
int NameCount(std::string_view text) {
  return text.empty() ? 0 : static_cast<int>(std::count(text.begin(), text.end(), '+')) + 1;
}

std::string FirstName(std::string_view text) {
  return std::string(text.substr(0, text.find('+')));
}

std::string NameOf(std::int32_t id) {
  std::string name;
  AppendCommandName(name, id);
  return name;
}

bool HoldsMultipressCommand(const TSection& section, std::int32_t id) {
  if (const std::vector<TCommand*>* commands = section.CommandsWithId(id)) {
    for (const TCommand* command : *commands) {
      if (!command->MultipressList.empty()) {
        return true;
      }
    }
  }
  return false;
}

milliseconds MultipressSpan() {
  return milliseconds(MultipressInterval());
}

} // namespace

// A named command is written as "_" and its trimmed name, any other as decimal digits, so an
// unnamed id 1007 gives "1007". Chain texts are compared as whole strings, so the names given to
// AddKeychain need the same spelling.
void AppendCommandName(std::string& out, std::int32_t id) {
  const auto lookup =
      reinterpret_cast<TReverseNamedCommandLookupProc>(ReaperApi.ReverseNamedCommandLookup);
  if (const char* name = lookup != nullptr ? lookup(id) : nullptr) {
    std::string_view text(name);
    // Without the cast, bytes above 127 in a UTF-8 name could be negative, compare below a space
    // and be cut off.
    while (!text.empty() && static_cast<unsigned char>(text.front()) <= ' ') {
      text.remove_prefix(1);
    }
    while (!text.empty() && static_cast<unsigned char>(text.back()) <= ' ') {
      text.remove_suffix(1);
    }
    out += '_';
    out += text;
    return;
  }
  // The longest 32-bit value, "-2147483648", takes 11 characters, so the conversion fits and its
  // error result can go unused.
  char digits[16];
  const auto [end, error] = std::to_chars(digits, digits + sizeof digits, id);
  out.append(digits, end);
}

// A press that starts a new chain overwrites KeychainText in HandleKeychain, which first saves the
// old text in CopiedKeychainText; this puts it back.
void ApplyCopyKeychain(std::int32_t id) {
  const auto lookup =
      reinterpret_cast<TReverseNamedCommandLookupProc>(ReaperApi.ReverseNamedCommandLookup);
  const char* name = lookup != nullptr ? lookup(id) : nullptr;
  if (name != nullptr && std::string_view(name).find("COPY_KEYCHAIN") != std::string_view::npos) {
    Press.KeychainText = Press.CopiedKeychainText;
  }
}

// Sections 1 to 100 (the alternative main sections and recording) press as the main section.
TSection* PressSection(TSection* section) {
  const std::int32_t unique = section->UniqueId();
  if (unique >= 1 && unique <= 100) {
    if (TSection* main = sections::Main(true)) {
      return main;
    }
    if (TSection* main = sections::Main(false)) {
      return main;
    }
  }
  return section;
}

// If this press completes a chain whose target has a long press, id and section are swapped for
// the target's. With "5" typed and a chain "5+7" running 300, a press of 7 becomes 300. The result
// is true in every case; the answer lies in the two reference parameters, which otherwise keep
// their values.
bool TSection::ResolveCompletedChain(std::int32_t& id, TSection*& section) {
  if (!WithinMultipressInterval(platform::Now())) {
    return true;
  }
  std::string text = Press.KeychainText;
  if (!text.empty()) {
    text += '+';
  }
  AppendCommandName(text, id);
  const int found = section->FindKeychain(text);
  if (found < 0) {
    return true;
  }
  const TKeychain& chain = *section->fKeychains[static_cast<std::size_t>(found)].Chain;
  if (chain.TargetSection != nullptr) {
    chain.TargetSection->Data = chain.Argument;
    if (chain.TargetSection->HasLongPress(chain.Target)) {
      id = chain.Target;
      section = chain.TargetSection;
    }
  }
  return true;
}

bool TSection::HasLongPress(std::int32_t id) {
  TSection* self = PressSection(this);
  TSection* section = self;
  self->ResolveCompletedChain(id, section);
  return section->LongPressTarget(id).first != 0;
}

// Holds a press back when the command has a long press: the command waits as ShortPress, its
// target as LongPress. With force, the checks on the chord and the held keys are skipped, and so
// is the chain lookup.
bool TSection::HandleLongPress(std::int32_t id, bool force) {
  TSection* self = PressSection(this);
  if (self != this) {
    return self->HandleLongPress(id, force);
  }
  const auto notTaken = [] {
    if (PressKeys.KeysReleased) {
      TPressRelease::Instance().KeysReleased();
    }
    return false;
  };
  if (PressKeys.PressArmed) {
    return false;
  }
  if (!force && (!Press.ChordKey.empty() || PressKeys.HeldKeyCount <= 0)) {
    return notTaken();
  }
  if (!PressKeys.KeysReleased) {
    return notTaken();
  }
  // Another command is refused while a short press is recorded, so the waiting pair is not
  // overwritten.
  if (Press.ShortPress.Id != 0 && Press.ShortPress.Id != id) {
    return notTaken();
  }
  std::int32_t c = id;
  TSection* s = this;
  if (CommandState.TopLevel && !force && !TPressTimers::Multipress().Enabled()) {
    // The press is kept as it came before a chain can replace it: if 7 completes a chain to 300,
    // the alternative holds 7 while c becomes 300.
    Press.KeychainAlternative = {id, this};
    ResolveCompletedChain(c, s);
  }
  const auto [target, targetSection] = s->LongPressTarget(c);
  if (target == 0) {
    return false;
  }
  // A repeat of the recorded command leaves KeyDownTime at the first press.
  if (Press.ShortPress.Id == 0) {
    KeyDownTime = platform::Now();
  }
  Press.ShortPress = {c, s};
  Press.LongPress = {target, targetSection};
  PressKeys.PressArmed = true;
  Press.LastLongPressCommand = c;
  PressKeys.ArmedKeyCount = PressKeys.HeldKeyCount;
  return true;
}

// Tries the command typed before this one as its own long press. If 5 has the long press 300 and 7
// follows, the text "5" becomes "300" and HandleKeychain looks up "300+7". It needs exactly one
// typed name, and the old text returns if HandleKeychain answers false.
bool TSection::ChordRule(std::int32_t id) {
  if (Press.KeychainText.empty() || Press.KeychainText.find('+') != std::string::npos) {
    return false;
  }
  const std::int32_t first = CommandNameToId(Press.KeychainText, nullptr);
  if (first == 0 || first == id) {
    return false;
  }
  const std::int32_t target = LongPressTarget(first).first;
  if (target == 0) {
    return false;
  }
  std::string saved = Press.KeychainText;
  Press.KeychainText = NameOf(target);
  // Force keeps the nested call from entering ChordRule again.
  if (HandleKeychain(id, true)) {
    return true;
  }
  Press.KeychainText = std::move(saved);
  return false;
}

// Adds one command to the typed chain and tells whether the press is taken. Outside the interval a
// new text starts; inside it, or during a chord, the text grows. When TopLevel is off, the chain
// text is left alone and only the closing steps run.
bool TSection::HandleKeychain(std::int32_t id, bool force) {
  TSection* self = PressSection(this);
  if (self != this) {
    return self->HandleKeychain(id, force);
  }
  const platform::TimePoint now = platform::Now();
  if (PressKeys.PressArmed) {
    return true;
  }
  const bool within = WithinMultipressInterval(now);
  const bool together = IsKeyBounce(now);
  TPressTimer& multipress = TPressTimers::Multipress();
  TPressTimer& keychain = TPressTimers::Keychain();
  bool answer = false;
  if (CommandState.TopLevel) {
    Press.LastChainCommand = id;
    if (!within && Press.ChordKey.empty()) {
      // The first key of a chain.
      Press.CopiedKeychainText = Press.KeychainText;
      Press.KeychainText.clear();
      AppendCommandName(Press.KeychainText, id);
      bool heldAtStart = !PressKeys.KeysReleased && !HoldsMultipressCommand(*this, id);
      if (const TChainPrefix* prefix = ChainsExtending(Press.KeychainText)) {
        heldAtStart = heldAtStart || prefix->FirstHeldAtStart >= 0;
      }
      if (heldAtStart) {
        answer = true;
        keychain.Stop();
        multipress.Tag = NoPressCount;
        multipress.Restart();
        keychain.Tag = id;
        Press.KeychainSection = this;
        Press.KeychainCommand = nullptr;
        keychain.SetInterval(!PressKeys.KeysReleased ? milliseconds(1) : MultipressSpan());
        keychain.Start();
      }
    } else {
      // A chord outlasts the interval: a late press starts again from the chord key, so after
      // "300+7" a press of 9 tries "300+9".
      if (!Press.ChordKey.empty() && !within) {
        Press.CopiedKeychainText = Press.KeychainText;
        Press.KeychainText = Press.ChordKey;
      } else if (!force && together && ChordRule(id)) {
        return true;
      }
      bool held = false;
      if (multipress.Enabled()) {
        keychain.Stop();
        multipress.Restart();
      }
      if (!Press.KeychainText.empty()) {
        Press.KeychainText += '+';
      } else {
        held = (PressKeys.ArmedKeyCount > 0 && PressKeys.ArmedKeyCount < PressKeys.HeldKeyCount) ||
               HasLongPress(id);
      }
      AppendCommandName(Press.KeychainText, id);
      const int found = FindKeychain(Press.KeychainText);
      bool heldAtEnd = found >= 0 && fKeychains[static_cast<std::size_t>(found)].HeldAtEnd;
      // A longer chain held at its end overrules the exact match only if it was added earlier:
      // index 3 does so against a match at 5, but not against one at 2.
      if (const TChainPrefix* prefix = ChainsExtending(Press.KeychainText)) {
        heldAtEnd = heldAtEnd ||
                    (prefix->FirstHeldAtEnd >= 0 && (found < 0 || prefix->FirstHeldAtEnd < found));
      }
      if (!Press.ChordKey.empty()) {
        multipress.Tag = NoPressCount;
        multipress.Restart();
      } else if (heldAtEnd || held) {
        // A running timer stops and an idle one starts; whether it then runs is the first answer
        // for a match below.
        if (multipress.Enabled()) {
          multipress.Stop();
        } else {
          multipress.Tag = NoPressCount;
          multipress.Start();
        }
      }
      if (found >= 0) {
        const TKeychain& chain = *fKeychains[static_cast<std::size_t>(found)].Chain;
        LastPressTime = now;
        answer = multipress.Enabled();
        say::Stop();
        keychain.Stop();
        // The extra 10 ms put the key-chain timer behind the multipress timer: 310 ms against 300
        // for an interval of 300.
        const milliseconds after = MultipressSpan() + milliseconds(10);
        if (multipress.Enabled()) {
          multipress.Tag = NoPressCount;
          const int names = NameCount(Press.KeychainText);
          if (!Press.ChordKey.empty() && names == 2) {
            keychain.SetInterval(heldAtEnd ? milliseconds(1) : after);
          } else if (!Press.ChordKey.empty()) {
            // From the third name on, a held chord flips between 1 ms and the full wait with each
            // match; if not held, the last interval stays.
            if (heldAtEnd) {
              keychain.SetInterval(keychain.Interval() > milliseconds(1) ? milliseconds(1) : after);
            }
          } else {
            keychain.SetInterval(after);
          }
        } else {
          keychain.SetInterval(milliseconds(1));
        }
        // The tag and the fields below are the timer's target, so they are filled before Start and
        // replace those of the last chain.
        keychain.Tag = chain.Target;
        Press.KeychainSection = chain.TargetSection;
        Press.KeychainCommand = chain.Command;
        if (chain.TargetSection != nullptr) {
          chain.TargetSection->Data = chain.Argument;
        }
        keychain.Start();
        // A chord begins when two names come together and the first is some command's long press.
        // After ChordRule made "300+7" out of 5 and 7, "300" becomes the chord key because 5 leads
        // to it.
        if (Press.ChordKey.empty() && together && NameCount(Press.KeychainText) == 2) {
          Press.ChordKey = FirstName(Press.KeychainText);
          const std::int32_t first = CommandNameToId(Press.ChordKey, nullptr);
          if (first != 0 && first != id && LongPressSource(first) != 0) {
            answer = true;
            PressKeys.HeldKeyCount = 1;
          } else {
            Press.ChordKey.clear();
          }
        }
      } else if (!Press.ChordKey.empty()) {
        if (!force) {
          const std::int32_t chord = CommandNameToId(Press.ChordKey, nullptr);
          // Pressing the command whose long press is the chord key ends the chord: 5 cancels the
          // chord on 300.
          if (LongPressTarget(id).first == chord) {
            TPressRelease::Instance().CancelKeychain();
            return true;
          }
          // The last two names are dropped and the new one is tried again: "300+7+9" falls back to
          // "300" and then becomes "300+9". Force allows this only once.
          if (NameCount(Press.KeychainText) > 2) {
            for (int drop = 0; drop < 2; ++drop) {
              Press.KeychainText.erase(Press.KeychainText.rfind('+'));
            }
            return HandleKeychain(id, true);
          }
        }
        Beep();
        return true;
      }
    }
  }
  LastPressTime = now;
  // With fewer keys held than when the press was armed, it is taken only if the key-chain timer
  // runs at 1 ms or less.
  if (!answer && PressKeys.ArmedKeyCount > 0 && PressKeys.ArmedKeyCount > PressKeys.HeldKeyCount) {
    answer = keychain.Enabled() && keychain.Interval() <= milliseconds(1);
  }
  if (answer) {
    PressKeys.PressArmed = true;
  }
  return answer;
}

std::vector<std::string> TSection::GetKeychainTexts() const {
  const bool shift = keyshiftPressed();
  const bool alt = keyaltPressed();
  const bool ctrl = keycontrolPressed();
  const bool win = KeyWinPressed();
  std::vector<std::string> texts;
  const TChainPrefix* prefix = ChainsExtending(Press.KeychainText);
  if (prefix == nullptr) {
    return texts;
  }
  const std::size_t typed = Press.KeychainText.size() + 1;
  for (const std::int32_t index : prefix->Extending) {
    const std::string& stripped = fKeychains[static_cast<std::size_t>(index)].Stripped;
    // For the text "5" and the chain "5+7+9", typed is 2 and the next plus is at 3, which cuts out
    // "7". For a chain's last name find gives npos, and the huge length takes the rest.
    const std::string next =
        Trim(std::string_view(stripped).substr(typed, stripped.find('+', typed) - typed));
    const std::int32_t id = CommandNameToId(next, nullptr);
    if (id == 0) {
      continue;
    }
    const int count = reaper_calls::CountActionShortcuts(fInfo, id);
    for (int i = 0; i < count; ++i) {
      const std::string desc = reaper_calls::ActionShortcutDesc(fInfo, id, i);
      if (desc.empty() || std::find(texts.begin(), texts.end(), desc) != texts.end()) {
        continue;
      }
      const std::string lower = LowerCaseAscii(desc);
      const auto has = [&lower](std::string_view word) {
        return lower.find(word) != std::string::npos;
      };
      // Each modifier has to agree both ways: with only Shift down, "Ctrl+Shift+A" is dropped just
      // like plain "A".
      if (has("shift") == shift && has("alt") == alt && has("ctrl") == ctrl && has("win") == win) {
        texts.push_back(desc);
      }
    }
  }
  return texts;
}

} // namespace qev::ext
