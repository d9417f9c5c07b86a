// Fixed facts about this build of the client that its scripts ask for: which kind of device and
// system it runs on and which application store it came from. Service scripts branch on them, so
// this build answers as the Windows desktop library it stands in for.
#pragma once

#include "client/scripter/htscriptparse.values.h"

#include <optional>
#include <string>
#include <string_view>

namespace qev::client {

class THtScriptParser;

inline constexpr std::u16string_view MARKET_GOOGLE_PLAY = u"googleplay";
inline constexpr std::u16string_view MARKET_RUSTORE = u"rustore";

// The platform part of a new user's platform text and of request bodies.
inline constexpr std::u16string_view PlatformTag = u"win32";

class TPlatform : public TObject {
public:
  std::u16string ClassName() const override { return u"TPlatform"; }
  bool isMobile() const { return false; }
  bool isAndroid() const { return false; }
  bool isIOs() const { return false; }
  bool isLibrary() const { return fLibrary; }
  bool isDeskTop() const { return true; }
  bool isWindows() const { return true; }
  bool isMacOs() const { return false; }
  bool isMultiWin() const { return true; }
  bool isPaymentsProhibited() const { return false; }
  std::u16string market() const { return {}; }

  // The script handler's answer for a member read, the name compared without regard to case;
  // nothing for members it does not handle (the engine then goes on with `market`).
  std::optional<bool> Member(std::u16string_view name) const;

  // Tests of what a stand-alone build would show (the language choice of the sign-in screen)
  // answer as one.
  void SetLibraryForTesting(bool library) { fLibrary = library; }

private:
  bool fLibrary = true;
};

// Registers the store constants and the class TPlatform (constructor "Create()") with a script
// engine.
void RegisterPlatformScript(THtScriptParser& engine);

} // namespace qev::client
