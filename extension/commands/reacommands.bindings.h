// The frame of the script bindings that a generated program needs: the section methods the
// loaders generate, TCommand.execute and name, the function `sections`, the sections as global
// objects, `reaper.onInitialized` and `say.text`.
#pragma once

#include "extension/commands/reacommands.sections.h"
#include "extension/script/engine.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace qev::ext {

// What the bindings of one engine reach: the sections its program fills, what it speaks, and the
// initialized handlers it appended.
struct TFrameHost {
  TSectionList* Sections = nullptr;
  std::function<void(const std::string& text, bool interrupt)> Say;
  std::vector<std::string> Initialized;
};

// The shared part: classes and functions, built once.
std::shared_ptr<const script::Library> FrameLibrary();
// Adds the frame to an engine: the shared library, the host, and every section of the list as a
// global named by its objectName.
void RegisterFrameBindings(script::Engine& engine, TFrameHost& host);
// The object model's first members: reaper.activeProject and activeTrack, the project's tracks
// and positions, a track's name and index, say.track and say.position.
void RegisterReaperBindings(script::Engine& engine);
// Runs every initialized handler the program appended, in order.
bool RunInitialized(script::Engine& engine, TFrameHost& host);

} // namespace qev::ext
