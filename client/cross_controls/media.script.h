// Registration of the picture, painter, text and sound classes with a script engine (before the
// first window exists). `painter`: the client's one painter, lent to every picture a script
// draws on.
#pragma once

#include <functional>

namespace qev::client {

class THtScriptParser;
class TPainter;

// The painter that a picture's "modify" binds: the one `painter` gives when the script calls it
// (the client's, which exists only while the client runs); a "modify" without one is a script
// error. The registration itself needs no painter.
void RegisterImageScript(THtScriptParser& engine, std::function<TPainter*()> painter);
void RegisterImageScript(THtScriptParser& engine, TPainter& painter);
void RegisterTextScript(THtScriptParser& engine);
void RegisterAudioScript(THtScriptParser& engine);
// TAnimationManager (its constructor gives the container's own manager).
void RegisterAnimationScript(THtScriptParser& engine);

} // namespace qev::client
