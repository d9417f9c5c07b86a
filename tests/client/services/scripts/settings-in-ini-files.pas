// Settings through ini files that scripts open: conf is the application settings; iniFile names
// a fresh file, latinFile a file that is no UTF-8 text and folderFile a folder. Only values that
// differ from their defaults are stored, and what the settings do not claim stays in the file.
var ini, again, other, s, t, failed;
ini := TIniFile.Create(iniFile);
ini.WriteString('notes', 'kept', 'yes');
conf.init.volume := 7;
conf.init._colour.addenums(['red', 'green', 'blue']);
conf.init.colour := 2;
conf.get('more').addlocalparam('title', cpUStr, '');
conf.more.title := 'Zoë "quoted"; a=b';
conf.init.SaveToIni('init', ini);
conf.more._title.SaveToIni('more', 'title', ini);
console.log(ini.ReadString('init', 'volume', '-'), ini.ReadString('init', 'colour', '-'));
// expect: 7 blue
conf.init.volume := 3;
conf.init.SaveToIni('init', ini);
console.log(ini.ValueExists('init', 'volume'), ini.UpdateFile);
// expect: False True

// Another store reads the file back: a key that is not there gives the store's own default, and
// an enumeration is stored by name, not by position.
other := TConfigManager.Create('other');
s := other.get('init');
s.addlocalparam('volume', cpInt, 5);
s.addlocalparam('colour', cpEnum, 0).addenums(['blue', 'red', 'green']);
t := other.get('more').addlocalparam('title', cpUStr, '');
again := TIniFile.Create(iniFile);
s.LoadFromIni(again, 'init', false);
t.LoadFromIni(again, 'more', 'title', false);
console.log(s.volume, s.colour, t.val, again.ReadString('notes', 'kept', '-'));
// expect: 5 0 Zoë "quoted"; a=b yes

// A parameter is read once; a reload reads again only what changed since.
s.volume := 9;
s.colour := 2;
s.LoadFromIni(again, 'init', false);
console.log(s.volume, s.colour);
// expect: 9 2
s._colour.changed := false;
s.LoadFromIni(again, 'init', true);
console.log(s.volume, s.colour);
// expect: 5 2

// Files that an ini object could not write back whole are refused; the settings stay as they are.
failed := 0;
try
  ini := TIniFile.Create(latinFile);
except
  if ExceptionMessage().Contains('not UTF-8 text') then failed := failed + 1;
end;
try
  ini := TIniFile.Create(folderFile);
except
  if ExceptionMessage().Contains('not a regular file') then failed := failed + 1;
end;
try
  conf.init.SaveToIni('init', nil);
except
  if ExceptionMessage().Contains('No ini file given') then failed := failed + 1;
end;
try
  conf.init.LoadFromIni(conf, 'init', false);
except
  failed := failed + 1;
end;
console.log(failed, conf.init.volume, conf.init.colour, ini.FileName = iniFile);
// expect: 4 3 2 True
