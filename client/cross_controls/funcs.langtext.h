// Language templates: placeholders, references to other texts, a leading gender mark and
// bracketed alternatives chosen by gender or by the number form of a count under the language's
// declension.
#pragma once

#include <string>
#include <string_view>

namespace qev::client {

// Form codes: 0 male, 1 female, 2 neuter, 3 plural, plus 4 for "yourself".
constexpr int g_male = 0;
constexpr int g_female = 1;
constexpr int g_neuter = 2;
constexpr int g_plural = 3;
constexpr int g_yourself = 4;

enum class TDeclension { russian = 0, english = 1, arabic = 2 };

// What templates may refer to: the language object answers these (a per-window view of it
// passes its window on to Lookup by itself).
class TLangTextSource {
public:
  virtual ~TLangTextSource() = default;
  virtual std::u16string ID() const = 0;
  // The native name of the language with that code, as the language list names it.
  virtual std::u16string LanguageName(std::u16string_view code) const = 0;
  virtual std::u16string Get(std::u16string_view name, int form, bool yourself) = 0;
  virtual std::u16string GetNum(std::u16string_view name, int gender, int number) = 0;
  virtual std::u16string Lookup(std::u16string_view name, int gender) = 0;
};

std::u16string FormatLangText(std::u16string_view text, int gender, TLangTextSource* language);
int ExtractGenderPrefix(std::u16string& text, int gender);
std::u16string ApplyGenderForms(std::u16string_view text, int code, bool numberMode,
                                TDeclension declension);
int ApplyNumberForms(std::u16string& text, bool withGender, int number, TDeclension declension);
std::u16string GenderStr(std::u16string_view text, int gender, TLangTextSource* language,
                         TDeclension declension);
std::u16string GenderNum(std::u16string_view text, int gender, int number,
                         TLangTextSource* language, TDeclension declension);

} // namespace qev::client
