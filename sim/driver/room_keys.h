// The keys a user presses in the community client's windows to reach a room and to move on a
// game's board, as a blind player presses them: shared by the rooms' end-to-end tests, whose users
// are driven clients, and the first run's game (sim/run), whose first user's client runs in the
// simulated REAPER. Key scripts are qev-sim's (blanks between keys).
#pragma once

#include <cctype>
#include <string>

namespace qev::sim {

// In the main window once it is online: `tabs` Tabs to the room list (three headless, where no
// control has the focus before the first Tab; two on a display, where the friend list has it as
// the window shows), its row `row` (Down that many times from the first), then its number (none:
// a new room, which the user then manages), and Enter in the number opens it.
inline std::string OpenRoomKeys(int row, const std::string& number, int tabs = 3) {
  std::string keys = "Tab";
  for (int i = 1; i < tabs; ++i) {
    keys += " Tab";
  }
  for (int i = 0; i < row; ++i) {
    keys += " Down";
  }
  keys += " Tab";
  for (char c : number) {
    keys += std::string(" ") + static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  }
  return keys + " Enter";
}

// On a board that has the focus: the square ("e2") walked to from the bottom-left corner (Home
// and PgDn go to the edges, the arrows step) and chosen with Enter.
inline std::string ChooseSquareKeys(const std::string& square) {
  std::string keys = "Home 0x22";
  for (char file = 'a'; file < square[0]; ++file) {
    keys += " Right";
  }
  for (char rank = '1'; rank < square[1]; ++rank) {
    keys += " Up";
  }
  return keys + " Enter";
}

// A move ("e2e4"): its two squares chosen.
inline std::string MoveKeys(const std::string& move) {
  return ChooseSquareKeys(move.substr(0, 2)) + " " + ChooseSquareKeys(move.substr(2, 2));
}

} // namespace qev::sim
