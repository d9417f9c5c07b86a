// Registration of the picture, painter, text and sound classes with a script engine (before the
// first window exists). `painter`: the client's one painter, lent to every picture a script
// draws on.
#pragma once

namespace qev::client {

class THtScriptParser;
class TPainter;

void RegisterImageScript(THtScriptParser& engine, TPainter& painter);
void RegisterTextScript(THtScriptParser& engine);
void RegisterAudioScript(THtScriptParser& engine);
// TAnimationManager (its constructor gives the container's own manager).
void RegisterAnimationScript(THtScriptParser& engine);

} // namespace qev::client
