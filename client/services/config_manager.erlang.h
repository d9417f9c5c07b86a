// Cutting the Erlang-term text of settings into terms: "{name,value}" tuples, lists in
// brackets, values in double quotes whose braces do not count.
#pragma once

#include <string>
#include <string_view>

namespace qev::client {

// Cuts the next term off the front of a list text and returns it; an empty result (the list
// left as it was) when the list holds no complete term at its front.
std::u16string TakeNextTerm(std::u16string& list);
std::u16string TakeNextTerm(std::u16string_view& list);

// Splits "{name,rest}" at its first comma; the rest loses one pair of enclosing brackets.
bool SplitTerm(std::u16string_view term, std::u16string& name, std::u16string& rest);

std::u16string StripListBrackets(std::u16string_view text);

} // namespace qev::client
