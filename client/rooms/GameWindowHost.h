// What the game layers ask of the window that shows a game: whether the game is active (the game
// data animates only then) and what a game data panel needs of the window beyond the toolkit's
// interface. The game room window implements both; the game layers find them with a
// dynamic_cast, so they depend on this header and never on the window itself.
#pragma once

namespace qev::client {

class TControl;
class THtScriptParser;

// A game room's window answers whether its game is active (shown, done, started or over); the
// game data plays animations only then.
class TGameActivity {
public:
  virtual ~TGameActivity() = default;
  virtual bool isGameActive() const = 0;
};

// What a panel asks of the window that shows it beyond the toolkit's interface. The game room
// window answers it; in another script-driven window the panel takes the window's own parser and
// animations, the system beep and no action button.
class TExPanelHost {
public:
  virtual ~TExPanelHost() = default;
  virtual void Beep() = 0;
  // The action button while it shows a text; nil otherwise.
  virtual TControl* ShownActionButton() = 0;
  virtual void StartInterfaceAnimations() = 0;
  // The interface's parser, which runs the items' caption functions; nil without one.
  virtual THtScriptParser* InterfScript() = 0;
};

} // namespace qev::client
