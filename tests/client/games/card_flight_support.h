// What the card flights' tests share: a plain card back on disk, a set shown in a panel of the
// room at given bounds, what the room does after a change, a tick of the manager after some
// virtual time and where a flight is now.
#pragma once

#include "client/cross_controls/CC.animation.h"
#include "client/cross_controls/CC.container.factories.h"
#include "client/games/exPanel.cards.h"
#include "platform/ui/canvas.h"
#include "tests/client/cross_controls/toolkit_stubs.h"

#include <chrono>
#include <filesystem>
#include <gtest/gtest.h>
#include <initializer_list>

namespace qev::client::testing {

// Writes back.png of the card size into the folder.
inline void WriteCardBack(const std::filesystem::path& folder, int width, int height) {
  platform::ui::Bitmap back(width, height);
  platform::ui::Canvas canvas(back);
  canvas.FillRect({0, 0, width, height}, 0x2040C0);
  EXPECT_TRUE(back.SavePng((folder / "back.png").string()));
}

inline TCardsExPanel& ShowSet(TContainer& room, const TPanelMakers& makers, TCardsExDataItem& set,
                              TCardsExPanelViewMode mode, platform::ui::Rect bounds) {
  auto& panel = dynamic_cast<TCardsExPanel&>(AddCardsExPanel(room, makers, &set, u"p", mode));
  panel.Update(false);
  panel.setBounds(bounds.left, bounds.top, bounds.width, bounds.height);
  return panel;
}

// What the room does after a change: the hands laid out, the flights prepared. Nil while nothing
// flies.
inline TAnimationManager* SettleFlights(TContainer& room,
                                        std::initializer_list<TCardsExPanel*> hands) {
  for (TCardsExPanel* hand : hands)
    hand->LayoutCards();
  auto* manager = dynamic_cast<TAnimationManager*>(room.AnimationManager());
  if (manager != nullptr)
    manager->Prepare();
  return manager;
}

inline void TickAfter(TStubWindow& window, TAnimationManager& manager,
                      std::chrono::milliseconds after) {
  window.Sim.Clock().Advance(after);
  manager.Tick();
}

inline platform::ui::Rect FlightFrame(const TAnimation& flight) {
  return flight.fMover->Obj()->Bounds();
}

} // namespace qev::client::testing
