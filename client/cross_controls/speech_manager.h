// The speech queue: the one road from announcements to the speech output (msa). It holds at most
// one pending text, joins texts that arrive close together where the output would cut one off
// with the next, and releases the pending text after its delay. It speaks only while the setting
// accessibility/blind_mode is on. While animations run in live-region mode it holds its text back
// until the last animation manager has ended.
#pragma once

#include "client/cross_controls/CC.control.timer.h"
#include "client/scripter/htscriptparse.values.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace qev::platform::ui {
class UiRuntime;
}

namespace qev::client {

class THtScriptParser;

class TSpeech : public TObject {
public:
  explicit TSpeech(platform::ui::UiRuntime& ui);
  // Stops the timer and, for the queue that ran Init, unloads the screen-reader libraries.
  ~TSpeech() override;
  std::u16string ClassName() const override { return u"TSpeech"; }

  // SpeechInit.
  void Init();
  // Queues or replaces the pending text; a delay of 0 releases it at once, inside the call.
  void Text(const std::u16string& str, bool flag, int32_t delay);
  void Integer(int32_t num, bool flag, int32_t delay);
  // The number with `nchars` decimals and "." as the decimal separator.
  void Float(double num, uint8_t nchars, bool flag, int32_t delay);
  // With blind_mode on: no release until the next Text, and the output is silenced; the pending
  // text stays stored.
  void Stop();
  // Drops the pending text (its flag stays).
  void Cancel();

  // A text is pending: the timer runs, or the text is held for the animations.
  bool isTimerEnabled() const;
  const std::u16string& Pending() const { return fStr; }
  bool PendingFlag() const { return fFlag; }
  // The timer's interval now, in milliseconds.
  int32_t Interval() const { return fInterval; }

private:
  void Release();
  void StopTimer();
  bool HoldsForAnimations() const;

  platform::ui::UiRuntime& fUi;
  std::u16string fStr;
  bool fFlag = false;
  int32_t fInterval = 1;
  std::unique_ptr<TControlTimer> fTimer;
  bool fHeld = false; // waiting for the last animation manager to end
  bool fInitialised = false;
};

// The client's one queue, which announcements of interfaces and labels use; the shell sets it at
// start-up and clears it at shutdown.
TSpeech* ClientSpeech();
void SetClientSpeech(TSpeech* speech);

// The decimal text of a float for speech: "%0.<nchars>f" with "." as the separator.
std::u16string FloatSpeechText(double num, uint8_t nchars);

// Registers the class TSpeech; script-made queues run on `ui`.
void RegisterSpeechManagerScript(THtScriptParser& engine, platform::ui::UiRuntime& ui);
// The same before any runtime exists (the library's initialisation): a queue a script makes
// runs on the runtime `ui` gives at that moment; making one without a runtime is a script error.
void RegisterSpeechManagerScript(THtScriptParser& engine,
                                 std::function<platform::ui::UiRuntime*()> ui);

} // namespace qev::client
