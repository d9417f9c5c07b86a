// A fresh application configuration with the client settings card panels read, all off.
#pragma once

#include "client/games/exPanel.custom.h"
#include "client/services/config_manager.h"
#include "client/shell/glob.h"

#include <memory>

namespace qev::client::testing {

inline void UseCardPanelSettings() {
  RepeatCounter = 1;
  Globals().App = std::make_unique<TConfigManager>(u"app");
  TConfigSection& games = Globals().App->get(u"games");
  games.addLocalParam(u"autofocus_after_dropping_card", cpBool, false);
  games.addLocalParam(u"limit_focused_areas", cpBool, false);
}

} // namespace qev::client::testing
