// A screen-reader user's view of one room window, for the room tests that press keys on it.
#pragma once

#include "client/cross_controls/msa.h"
#include "client/cross_controls/speech_manager.h"
#include "client/rooms/Interf.customroom.h"
#include "client/rooms/customroom.h"
#include "common/utf.h"
#include "platform/ui/driver.h"

#include <string>

namespace qev::client::testing {

// What the user hears and sees of one room window, whose form has the screen reader's attention
// (its live regions speak) while the keys go to it.
class RoomTranscript {
public:
  RoomTranscript(TCustomRoomInterf& window, TCustomRoomForm& form) : fWindow(window), fForm(form) {}
  void Press(int key, int modifiers = 0) {
    SetLiveRegions(&fForm.accessibilityPolite(), &fForm.accessibilityAssertive());
    platform::ui::TestDriver(fForm).Press(key, modifiers);
  }
  // The text spoken last: still waiting for its delay, or released to a live region (the
  // assertive one for an interrupting text).
  std::u16string Spoken() {
    TSpeech* speech = ClientSpeech();
    if (speech != nullptr && !speech->Pending().empty())
      return speech->Pending();
    const std::string assertive = fForm.accessibilityAssertive().Text();
    return common::Utf8ToUtf16(!assertive.empty() ? assertive : fForm.accessibilityPolite().Text());
  }
  void Hush() {
    if (TSpeech* speech = ClientSpeech())
      speech->Cancel();
    fForm.accessibilityPolite().SetText("");
    fForm.accessibilityAssertive().SetText("");
  }
  std::u16string Status() const { return fWindow.GetstatusBar(); }
  std::u16string Lang(const std::u16string& key) { return fWindow.Translate(key); }

private:
  TCustomRoomInterf& fWindow;
  TCustomRoomForm& fForm;
};

} // namespace qev::client::testing
