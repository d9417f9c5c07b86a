// A small settings schema with one parameter of every kind that the fuzz targets feed.
#pragma once

#include "client/services/config_manager.h"

namespace qev::client::fuzz {

// A manager whose log goes nowhere, so that fuzzing writes no files.
class QuietManager : public TConfigManager {
public:
  using TConfigManager::TConfigManager;
  void Log(std::u16string_view) override {}
};

inline void RegisterSchema(TConfigManager& m) {
  TConfigSection& s = m.get(u"init");
  s.addGlobalParam(u"b", cpBool, false);
  s.addGlobalParam(u"i", cpInt, int32_t{0});
  s.addGlobalParam(u"u", cpUint, uint32_t{0});
  s.addGlobalParam(u"q", cpUInt64, uint64_t{0});
  s.addGlobalParam(u"f", cpFloat, 0.0);
  s.addGlobalParam(u"s", cpStr, u"");
  s.addGlobalParam(u"t", cpUStr, u"");
  s.addGlobalParam(u"a", cpDynArr, std::vector<Variant>{});
  s.addGlobalParam(u"e", cpEnum, int32_t{0}).addEnums({Variant(u"x"), Variant(u"y")});
  s.addGlobalParam(u"m", cpSet, int32_t{0}).addEnums({Variant(u"x"), Variant(u"y")});
  s.addGlobalParam(u"st", cpInt, int32_t{0}).stepSynch();
  s.addLocalParam(u"li", cpInt, int32_t{0});
  s.addLocalParam(u"lf", cpFloat, 0.0);
  s.addLocalParam(u"lt", cpUStr, u"");
  s.addLocalParam(u"la", cpDynArr, std::vector<Variant>{});
  s.addLocalParam(u"le", cpEnum, int32_t{0}).addEnums({Variant(u"x"), Variant(u"y")});
  s.addLocalParam(u"lm", cpSet, int32_t{0}).addEnums({Variant(u"x"), Variant(u"y")});
  m.get(u"u__1").addGlobalParam(u"score", cpInt, int32_t{0});
}

} // namespace qev::client::fuzz
