// ZIP archives written and read by scripts: the open modes, entries added from files and bytes,
// replaced and deleted, extraction that stays inside its folder, and a failed write or a bad
// name that leaves the archive on disk as it was.
program LibraryTest;
uses Messages;
var dir: string;

// Bytes as text, through a file written with them.
function Text(b: TBytes): string;
var f: string;
begin
  f := TPath.Combine(dir, 'bytes.bin');
  TFile.WriteAllBytes(f, b);
  result := TFile.ReadAllText(f);
end;

begin
  // A folder of this run's own: the two runs of the file may go side by side.
  marker := TPath.GetTempFileName();
  dir := marker + '.d';
  TDirectory.CreateDirectory(dir);
  name := TPath.Combine(dir, 'pack.zip');
  TFile.WriteAllText(TPath.Combine(dir, 'notes.txt'), 'hello zip');

  // Written anew: nothing reaches the disk before Close.
  z := TZipFile.Create();
  console.log(z.Mode = zmClosed);
  z.Open(name, zmWrite);
  z.Add(TPath.Combine(dir, 'notes.txt'));
  z.Add(StringtoBytes('stored bytes'), 'sub/raw.bin', zcStored);
  z.Add(StringtoBytes('first'), 'sub\again.txt');
  console.log(z.Mode = zmWrite, z.FileCount, TFile.Exists(name));
  try
    z.Add(StringtoBytes('x'), '../escape.txt');
  except
    console.log(Msg());
  end;
  try
    z.Add(StringtoBytes('x'), 'bad.txt', 5);
  except
    console.log(Msg());
  end;
  z.Close();
  console.log(z.Mode = zmClosed, TFile.Exists(name), TZipFile.IsValid(name), TZipFile.IsValid(TPath.Combine(dir, 'notes.txt')));

  // Read: names, indexes, bytes; writing is refused.
  z.Open(name, zmRead);
  names := z.FileNames;
  console.log(z.FileCount, names[0], names[1], names[2], z.IndexOf('sub/raw.bin'), z.IndexOf('missing'));
  z.Read('sub/raw.bin', b);
  console.log(Text(b));
  z.Read(0, b);
  console.log(Text(b));
  try
    z.Add(StringtoBytes('x'), 'more.txt');
  except
    console.log(Msg());
  end;
  try
    z.Read('missing', b);
  except
    console.log(Msg());
  end;
  z.Extract('sub/raw.bin', TPath.Combine(dir, 'one'));
  z.Extract(2, TPath.Combine(dir, 'flat'), false);
  console.log(TFile.ReadAllText(TPath.Combine(TPath.Combine(dir, 'one'), TPath.Combine('sub', 'raw.bin'))),
    TFile.ReadAllText(TPath.Combine(TPath.Combine(dir, 'flat'), 'again.txt')));
  z.Close();

  // Read and write: an entry replaced, one deleted, one added, the comment kept.
  z.Open(name, zmReadWrite);
  z.Add(StringtoBytes('second'), 'sub/again.txt');
  z.Delete('notes.txt');
  z.Add(StringtoBytes('new'), 'new.txt', zcDeflate);
  z.Comment := 'made by a script';
  z.Close();
  z.Open(name, zmRead);
  z.Read('sub/again.txt', b);
  console.log(z.FileCount, Text(b), z.IndexOf('notes.txt'), z.Comment);
  z.ExtractAll(TPath.Combine(dir, 'all'));
  z.Close();
  console.log(TFile.ReadAllText(TPath.Combine(TPath.Combine(dir, 'all'), 'new.txt')));

  // A whole folder in one call, and an archive emptied stays an archive.
  TZipFile.ZipDirectoryContents(TPath.Combine(dir, 'packed.zip'), TPath.Combine(dir, 'all'));
  z.Open(TPath.Combine(dir, 'packed.zip'), zmReadWrite);
  names := z.FileNames;
  console.log(z.FileCount, names[0], names[2]);
  z.Delete(0);
  z.Delete(0);
  z.Delete(0);
  z.Close();
  console.log(TZipFile.IsValid(TPath.Combine(dir, 'packed.zip')));

  // Bad input: a mode that is no mode, a missing archive to add to, a damaged archive.
  try
    z.Open(name, zmClosed);
  except
    console.log(Msg());
  end;
  try
    z.Open(TPath.Combine(dir, 'missing.zip'), zmReadWrite);
  except
    console.log(Copy(Msg(), 1, 4));
  end;
  TFile.WriteAllText(TPath.Combine(dir, 'broken.zip'), 'not a zip');
  try
    z.Open(TPath.Combine(dir, 'broken.zip'), zmReadWrite);
  except
    console.log(Copy(Msg(), 1, 4));
  end;
  console.log(TFile.ReadAllText(TPath.Combine(dir, 'broken.zip')));
  TDirectory.Delete(dir, true);
  TFile.Delete(marker);
  console.log(TDirectory.Exists(dir), TFile.Exists(marker));
  z.FileCount;
end;
// expect: True
// expect: True 3 False
// expect: ZIP: "../escape.txt": not a name of a file inside the archive
// expect: ZIP: compression method not supported (5)
// expect: True True True False
// expect: 3 notes.txt sub/raw.bin sub/again.txt 1 -1
// expect: stored bytes
// expect: hello zip
// expect: ZIP: the file is open for reading only
// expect: ZIP: "missing" is not in the archive
// expect: stored bytes first
// expect: 3 second -1 made by a script
// expect: new
// expect: 3 new.txt sub/raw.bin
// expect: True
// expect: ZIP: invalid open mode (0)
// expect: ZIP:
// expect: ZIP:
// expect: not a zip
// expect: False False
// expect error: ZIP: the file is not open
