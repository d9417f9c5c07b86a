// A recording stand-in of the script-driven interfaces, until the interface base exists: it
// enters the open-interface list as an interface does, records what the shell's windows and
// globals ask of it into a shared log, and closes as an interface does (its close frees its
// window through the window's own close).
#pragma once

#include "client/shell/glob.h"
#include "client/shell/main.h"
#include "client/shell/mirel_form.h"
#include "common/utf.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace qev::client::testing {

class TStandInInterface : public TShellMainInterface {
public:
  // `log` collects "<name> <what>" lines; the interface enters the open-interface list.
  TStandInInterface(std::string name, std::vector<std::string>& log, TMirelForm* form = nullptr)
      : fName(std::move(name)), fLog(log), fNumber(NextInterfaceNumber()) {
    if (form != nullptr) {
      Bind(*form);
    }
    AddOpenInterface(*this);
  }
  ~TStandInInterface() override {
    RemoveOpenInterface(*this);
    if (fForm != nullptr) {
      fForm->setInterf(nullptr);
    }
    Record("freed");
  }

  void Bind(TMirelForm& form) {
    fForm = &form;
    form.setInterf(this);
  }

  // --- What the test sets ---
  bool TakesShortCuts = false;
  bool HasStatusBarClick = true;
  bool Initialised = true;
  bool FailsToFree = false;
  bool Bets = false;
  // Run when the shell asks for something, to look at the state at that moment.
  std::function<void(const std::string& what)> OnRecord;

  // --- TOpenInterface ---
  std::u16string IDText() const override { return common::Utf8ToUtf16(fName); }
  bool Destroying() const override { return fDestroying; }
  std::optional<int64_t> RoomID() const override { return std::nullopt; }

  // --- TShellInterface ---
  std::u16string FullID() const override {
    return IDText() + u"_" + common::Utf8ToUtf16(std::to_string(fNumber));
  }
  TMirelForm* Form() const override { return fForm; }
  void SetForm(TMirelForm* form) override {
    fForm = form;
    Record(form != nullptr ? "bound" : "detached");
  }
  // As an interface's close: its window closes, then it frees itself.
  void Close(bool force) override {
    Record(force ? "close forced" : "close");
    if (fDestroying) {
      return;
    }
    fDestroying = true;
    if (TMirelForm* form = fForm) {
      form->Close();
    }
    delete this;
  }
  bool Initialized() const override { return Initialised; }
  void Relayout() override { Record("relayout"); }
  bool ShortCut(int code, const std::u16string& text) override {
    Record("shortcut " + std::to_string(code) + " " + common::Utf16ToUtf8(text));
    return TakesShortCuts;
  }
  void RunPendingReady() override { Record("ready"); }
  void TitleUpdate() override { Record("title"); }
  bool StatusBarClick(int panel) override {
    Record("status bar " + std::to_string(panel));
    return HasStatusBarClick;
  }
  void Free() override {
    if (FailsToFree) {
      Record("failed to free");
      throw std::runtime_error("the stand-in refuses to go");
    }
    delete this;
  }

  // --- TShellMainInterface ---
  void ShowInterface() override { Record("show"); }
  void HideInterface() override { Record("hide"); }
  void StartScreen(const std::u16string& name) override {
    Record("start " + common::Utf16ToUtf8(name));
  }
  bool BetsAllowed() const override { return Bets; }
  void ApplyAudio() override { Record("audio"); }
  void Push(const std::string& from, const std::string& payload) override {
    Record("push " + from + " " + payload);
  }

private:
  void Record(const std::string& what) {
    fLog.push_back(fName + " " + what);
    if (OnRecord) {
      OnRecord(what);
    }
  }
  std::string fName;
  std::vector<std::string>& fLog;
  uint32_t fNumber;
  TMirelForm* fForm = nullptr;
  bool fDestroying = false;
};

} // namespace qev::client::testing
