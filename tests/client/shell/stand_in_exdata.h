// A recording stand-in of the rooms' game data: what the interface asks of it goes into a log as
// "<name> <what>".
#pragma once

#include "client/shell/Interf.custom.h"
#include "common/utf.h"

#include <string>
#include <vector>

namespace qev::client::testing {

// A recording stand-in of the rooms' game data.
class TStandInExData : public TInterfaceExData {
public:
  TStandInExData(std::u16string name, std::vector<std::string>& log, bool autoReset)
      : fName(std::move(name)), fLog(log), fAutoReset(autoReset) {}
  ~TStandInExData() override { Note(u"freed"); }
  TObject* Add(TConfigParam&, bool) override { return nullptr; }
  void RemoveItem(TObject*) override {}
  std::u16string Name() const override { return fName; }
  bool Changed() const override { return fChanged; }
  void MarkChanged() override { fChanged = true; }
  void UpdateData() override {
    Note(u"update");
    fChanged = false;
  }
  void Over() override { Note(u"over"); }
  void registerParams() override { Note(u"register"); }
  void Done() override { Note(u"done"); }
  void Clear() override { Note(u"clear"); }
  bool StatusResetsAutomatically() const override { return fAutoReset; }
  void SetStatus(const Variant& value) override { Note(u"status " + value.ToText()); }
  bool fChanged = false;

private:
  void Note(const std::u16string& what) {
    fLog.push_back(common::Utf16ToUtf8(fName + u" " + what));
  }
  std::u16string fName;
  std::vector<std::string>& fLog;
  bool fAutoReset;
};

} // namespace qev::client::testing
