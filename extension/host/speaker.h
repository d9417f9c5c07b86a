// `say`: the one way the extension and its scripts speak. Every operation ends in the delayed
// speaker of the screen-reader output, so muffling joins it with its neighbours; the flag of each
// operation asks to interrupt what is being spoken.
#pragma once

#include "extension/host/colors.h"
#include "extension/host/glob.h"
#include "extension/host/speaker.format.h"

#include <cstdint>
#include <optional>
#include <string>

namespace qev::ext {

class say {
public:
  say() = delete;

  // While the user has the screen reader enabled (main/screenreader_enabled), unmute and mute.
  static void On();
  static void Off();
  static void Stop();
  static void Muffle();
  static void text(const std::string& str, bool flag = false);
  static void lang(const std::string& ident, TGender gender = g_male, bool flag = false);
  static void langNum(const std::string& ident, TGender gender, std::int32_t numdecl,
                      bool flag = false);
  // A beep (when beeps are on and speech is not muted), then as lang.
  static void error(const std::string& ident, TGender gender = g_male, bool flag = false);
  static void errorNum(const std::string& ident, TGender gender, std::int32_t numdecl,
                       bool flag = false);
  // The short description of a command; no command (an object of another kind) says nothing.
  static void command(const std::optional<std::string>& shortDesc, bool flag = false);

  // Formatted values.
  static void integer(std::int64_t num, bool flag = false);
  static void color(TColor clr, bool flag = false);
  static void extended(double num, std::uint8_t nchars = 2, bool flag = false);
  static void position(double pos, TTimeUnit timeunit = tuDefault, bool reset = false,
                       bool flag = false);
  static void length(double len, double offset = 0, TTimeUnit timeunit = tuDefault,
                     bool reset = false, bool selinfo = false, bool flag = false);
  static void volume(double vol, bool flag = false);
  static void pan(double pan, bool flag = false);
  static void width(double width, bool flag = false);
};

} // namespace qev::ext
