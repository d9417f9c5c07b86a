// The game room control as room programs see it: the bot work modes, the events a game's
// program sets, and the results of a game, which a program may only set while the serving side
// changes the room itself.
#include "client/cross_controls/funcs.h"
#include "client/rooms/Ctrl.gameroom.h"
#include "client/scripter/htscriptparse.h"
#include "client/scripter/htscriptparse.registry.h"
#include "client/services/scriptargs.h"

namespace qev::client {

namespace {

// A program can hand in any integer, so one outside bwmNone to bwmWhenActivated becomes bwmNone
// before the cast. Both ways of setting the mode, the property and the member handler, go through
// here, which keeps a number without an enumerator out of the control.
TBotWorkMode BotWorkModeOf(int64_t value) {
  return value >= bwmNone && value <= bwmWhenActivated ? static_cast<TBotWorkMode>(value) : bwmNone;
}

} // namespace

void RegisterGameRoomCtrlScript(THtScriptParser& engine) {
  RegisterEnum(engine, {u"bwmNone", u"bwmPeriodicallyOne", u"bwmPeriodicallyRandom",
                        u"bwmPeriodicallyAll", u"bwmWhenActivated"});
  TScriptClass* custom = HostClassOf(engine, typeid(TCustomRoomCtrl));
  // The handler is copied out now, so TCustomRoomCtrl has to be registered before this runs.
  // Without it the copy is empty, and members not handled here are reported as unknown.
  const TGenericHandler inherited = custom ? custom->GenericHandler : TGenericHandler();
  using C = TGameRoomCtrl;
  RegisterScriptClass<C, TChatRoomCtrl>(u"TGameRoomCtrl", engine)
      .Constructor(u"Create()", [] { return std::make_unique<C>(crmOffline, u"", 0u, nullptr); })
      .Property(
          u"botWorkMode", u"integer", [](C& c) { return int32_t{c.botWorkMode()}; },
          [](C& c, int32_t mode) { c.setBotWorkMode(BotWorkModeOf(mode)); })
      .Event(u"OnStartQuery", &C::OnStartQuery)
      .Event(u"onStart", &C::onStart)
      .Event(u"onOver", &C::onOver)
      .Event(u"onBot", &C::onBot)
      .Handler([inherited](THtScriptParser& p, TObject* instance, const std::u16string& member,
                           TSlot* slots, int count, Variant& result) {
        auto* control = dynamic_cast<C*>(instance);
        // The name is lowered before it is compared, since the literals below are in lower case.
        std::u16string name = LowerAscii(member);
        const bool assigned = RoomAssignedName(name);
        if (control && name == u"botworkmode") {
          TScriptArgs args(slots, count);
          if (assigned)
            control->setBotWorkMode(BotWorkModeOf(args.Last().AsInt64()));
          else
            result = Variant(int32_t{control->botWorkMode()});
          return true;
        }
        // Reading one of the three lists is not answered here and falls through to the inherited
        // handler; an assignment adds its players to the list that its name picks.
        if (control && assigned) {
          static const std::pair<const char16_t*, C::TResultList> lists[] = {
              {u"winningplayers", C::TResultList::Winning},
              {u"losingplayers", C::TResultList::Losing},
              {u"eliminatedplayers", C::TResultList::Eliminated}};
          for (const auto& [listName, list] : lists)
            if (name == listName) {
              TScriptArgs args(slots, count);
              control->AddResultPlayers(list, args.Last());
              return true;
            }
        }
        // An instance of another class leaves control null and also ends here.
        return inherited && inherited(p, instance, member, slots, count, result);
      });
}

} // namespace qev::client
