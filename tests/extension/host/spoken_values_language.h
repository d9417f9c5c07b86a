// The English texts of spoken positions, lengths and values that the tests of spoken values
// load as their language, so each test reads the words it expects.
#pragma once

namespace qev::ext::testing {

// Holds one language section as a single string, a heading followed by one name=text entry on each
// line. The compiler joins the adjacent literals, so each needs its own line break or two entries
// would run together. The ~d and ~s marks stand where a value goes. Bracketed words offer three
// forms, of which English needs two, so the plural is written twice. Tests compare whole phrases,
// so a change of wording here also changes what they have to expect.
inline constexpr const char* SpokenValuesLanguage = "[English]\n"
                                                    "_app_pos_measures=measure ~d\n"
                                                    "_app_pos_beats=beat ~d\n"
                                                    "_app_pos_percents=~s percent\n"
                                                    "_app_pos_ticks=~d ticks\n"
                                                    "_app_pos_hours=~d [hour|hours|hours]\n"
                                                    "_app_pos_minutes=~d min\n"
                                                    "_app_pos_seconds=~d sec\n"
                                                    "_app_pos_mlseconds=~d ms\n"
                                                    "_app_pos_frames=frame ~d\n"
                                                    "_app_pos_samples=~d samples\n"
                                                    "_app_selected=selected\n"
                                                    "_app_nothing_selected=nothing selected\n"
                                                    "_app_db=~s [decibel|decibels|decibels]\n"
                                                    "_app_center=center\n"
                                                    "_app_left=left\n"
                                                    "_app_right=right\n"
                                                    "_app_slight_s_curve=slight S curve\n";

} // namespace qev::ext::testing
