// Moving through a list of items by key, as the platform's list controls do: the arrows step,
// Home and End jump to the ends, Page Up and Page Down move by a page, and a typed character
// goes to the next item that starts with it; and the keys of a drop-down part.
#pragma once

#include <string>
#include <vector>

namespace qev::platform::ui {

// The index `key` moves the current item `current` (-1 for none) to, among `count` items with
// `page` items to a page; -1 when the key is not a navigation key or the list is empty.
int NavigateList(int key, int current, int count, int page);

// The first item after `current`, wrapping round, whose text starts with the typed character
// `ch` without regard to case (any letter Unicode has cases for); -1 when none does. The space
// finds nothing: the lists take it as their key.
int FindByFirstCharacter(const std::vector<std::string>& texts, int current, char32_t ch);

// F4, or Alt with Down or Up, opens a closed drop-down part and closes an open one.
bool TogglesDropDown(int key, int modifiers);
// An open drop-down part takes Enter and Escape before the form's default and cancel buttons.
bool DropDownTakes(bool droppedDown, int key);

} // namespace qev::platform::ui
