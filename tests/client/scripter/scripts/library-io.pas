// Folders, paths and files: the platform's members beyond reading and writing, and the rules
// that keep data: a copy or move never replaces what is there, a file call never removes a
// folder nor a folder call a file, a root folder is never deleted, and a missing file is an
// error that names it.
program LibraryTest;
uses Messages;
var dir: string;

// The message with the run's own folder as <dir>, the same on every system.
function Said(): string;
begin
  result := Msg().Replace(dir, '<dir>').Replace('\', '/');
end;

function P(name: string): string;
begin
  result := TPath.Combine(dir, name);
end;

begin
  marker := TPath.GetTempFileName();
  dir := marker + '.d';
  TDirectory.CreateDirectory(dir);
  console.log(TDirectory.IsEmpty(dir), TFile.Exists(marker), TFile.GetSize(marker));

  // Lines, bytes and texts with a byte order mark.
  TFile.WriteAllLines(P('a.txt'), ['one', 'two', '']);
  lines := TFile.ReadAllLines(P('a.txt'));
  console.log(Length(lines), lines[1], lines[2] = '', TFile.GetSize(P('a.txt')));
  TFile.WriteAllBytes(P('u16.txt'), [255, 254, 104, 0, 105, 0, 26, 4]);
  TFile.WriteAllBytes(P('u16be.txt'), [254, 255, 0, 104, 0, 105]);
  console.log(TFile.ReadAllText(P('u16.txt')), TFile.ReadAllText(P('u16be.txt')), Length(TFile.ReadAllBytes(P('u16.txt'))));

  // Copies and moves keep what is there.
  TFile.WriteAllText(P('b.txt'), 'bee');
  try
    TFile.Copy(P('a.txt'), P('b.txt'));
  except
    console.log(Said());
  end;
  console.log(TFile.ReadAllText(P('b.txt')));
  TFile.Copy(P('a.txt'), P('b.txt'), true);
  console.log(TFile.GetSize(P('b.txt')));
  try
    TFile.Move(P('a.txt'), P('b.txt'));
  except
    console.log(Said());
  end;
  TFile.Move(P('a.txt'), P('c.txt'));
  console.log(TFile.Exists(P('a.txt')), TFile.Exists(P('c.txt')));
  try
    TFile.Copy(P('missing.txt'), P('d.txt'));
  except
    console.log(Said());
  end;
  try
    TFile.GetSize(P('missing.txt'));
  except
    console.log(Said());
  end;

  // Folders: listings by pattern, recursive or not; copies and moves of whole folders.
  TDirectory.CreateDirectory(P(TPath.Combine('sub', 'deep')));
  TFile.WriteAllText(P(TPath.Combine(TPath.Combine('sub', 'deep'), 'z.TXT')), 'zed');
  console.log(Length(TDirectory.GetFiles(dir, '*.txt')), Length(TDirectory.GetFiles(dir, '*.txt', soAllDirectories)),
    Length(TDirectory.GetDirectories(dir, '*', soAllDirectories)), Length(TDirectory.GetFileSystemEntries(dir)));
  TDirectory.Copy(P('sub'), P('copy'));
  try
    TDirectory.Copy(P('sub'), P('copy'));
  except
    console.log(Said());
  end;
  TDirectory.Move(P('copy'), P('moved'));
  console.log(TFile.ReadAllText(P(TPath.Combine(TPath.Combine('moved', 'deep'), 'z.TXT'))), TDirectory.Exists(P('copy')));

  // A call for files leaves folders alone and the other way round.
  try
    TFile.Delete(P('sub'));
  except
    console.log(Said());
  end;
  try
    TDirectory.Delete(P('b.txt'));
  except
    console.log(Said());
  end;
  try
    TDirectory.Delete(P('sub'));
  except
    console.log(Copy(Said(), 1, 32));
  end;
  try
    TDirectory.Delete(TPath.GetPathRoot(dir), true);
  except
    console.log(Copy(Said(), 1, 20), Said().EndsWith('a root folder is never deleted'));
  end;
  TFile.Delete(P('missing.txt'));
  TDirectory.Delete(P('missing'));
  console.log(TDirectory.Exists(P('sub')), TFile.Exists(P('b.txt')), TDirectory.GetLastWriteTime(dir) > 40000,
    TFile.GetLastWriteTime(P('b.txt')) > 40000);

  // Paths.
  console.log(TPath.IsPathRooted(dir), TPath.IsPathRooted('a/b'), TPath.HasExtension('x.pas'), TPath.HasExtension('x'),
    TDirectory.IsRelativePath('a'), TPath.GetFileName(TDirectory.GetParent(P('sub'))) = TPath.GetFileName(dir));
  console.log(TPath.MatchesPattern('Notes.TXT', '*.txt', false), TPath.MatchesPattern('Notes.TXT', '*.txt', true),
    TPath.MatchesPattern('ab', 'a?', false), TPath.MatchesPattern('abc', 'a*b*c*', true), TPath.MatchesPattern('abd', '*c', true));
  console.log(TPath.HasValidFileNameChars('a:b', false), TPath.HasValidFileNameChars('a*.txt', true),
    TPath.HasValidPathChars('a/b', false), TPath.IsValidFileNameChar('|'), TPath.IsValidPathChar('x'),
    Length(TPath.GetInvalidFileNameChars()) > Length(TPath.GetInvalidPathChars()));
  r := TPath.GetRandomFileName();
  console.log(Length(r), r[9], TPath.ExtensionSeparatorChar(), TPath.AltDirectorySeparatorChar(),
    TPath.GetFullPath(P(TPath.Combine('sub', '..'))) = TPath.GetFullPath(dir));
  // The user's own folders, as the system names them: settings (the home path), documents,
  // music, pictures, videos, downloads and caches.
  home := TPath.GetHomePath();
  console.log(TPath.IsPathRooted(home), TPath.IsPathRooted(TPath.GetDocumentsPath()),
    TPath.IsPathRooted(TPath.GetMusicPath()), TPath.IsPathRooted(TPath.GetPicturesPath()),
    TPath.IsPathRooted(TPath.GetMoviesPath()), TPath.IsPathRooted(TPath.GetDownloadsPath()),
    TPath.IsPathRooted(TPath.GetCachePath()), TPath.GetDocumentsPath() <> home, home.EndsWith(TPath.DirectorySeparatorChar()));

  TDirectory.Delete(dir, true);
  TFile.Delete(marker);
  console.log(TDirectory.Exists(dir), TFile.Exists(marker));
  TDirectory.CreateDirectory('');
end;
// expect: True True 0
// expect: 3 two True 12
// expect: hiК hi 8
// expect: Cannot copy file "<dir>/b.txt": the target exists
// expect: bee
// expect: 12
// expect: Cannot move file "<dir>/b.txt": the target exists
// expect: False True
// expect: Cannot open file "<dir>/missing.txt": no such file
// expect: Cannot open file "<dir>/missing.txt": no such file
// expect: 4 5 2 5
// expect: Cannot copy folder "<dir>/copy": the target exists
// expect: zed False
// expect: Cannot delete file "<dir>/sub": a folder
// expect: Cannot delete folder "<dir>/b.txt": not a folder
// expect: Cannot delete folder "<dir>/sub"
// expect: Cannot delete folder True
// expect: True True True True
// expect: True False True False True True
// expect: True False True True False
// expect: False True True False True True
// expect: 12 . . / True
// expect: True True True True True True True True False
// expect: False False
// expect error: Path is empty
