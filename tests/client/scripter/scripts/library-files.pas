// Folders, paths and files through the static helpers, and a damaged ZIP archive refused.
// A folder of its own: runs of this file side by side (two builds' tests) must not meet.
dir := TPath.Combine(TPath.GetTempPath(), 'qev-scripter-files-' + TPath.GetRandomFileName());
TDirectory.CreateDirectory(dir);
f := TPath.Combine(dir, 'notes.txt');
TFile.WriteAllText(f, 'first');
TFile.AppendAllText(f, ' second');
TFile.WriteAllText(TPath.Combine(dir, 'other.dat'), '');
console.log(TFile.ReadAllText(f), TFile.Exists(f), TFile.GetSize(f), TPath.GetExtension(f));
console.log(Length(TDirectory.GetFiles(dir, '*.TXT')), TPath.GetFileName(TDirectory.GetFiles(dir)[1]));
console.log(TPath.GetFileNameWithoutExtension(f), TPath.GetFileName(TPath.ChangeExtension(f, '.md')));
h := FileOpen(f, 0);
console.log(h > 0, FileOpen(f + '.missing', 0), DiskFree(0) > 0);
FileClose(h);
TFile.WriteAllText(TPath.Combine(dir, 'broken.zip'), 'not a zip');
try
  TZipFile.ExtractZipFile(TPath.Combine(dir, 'broken.zip'), TPath.Combine(dir, 'out'));
except
  on E: Exception do console.log(Copy(E.Message, 1, 4));
end;
TDirectory.Delete(dir, true);
console.log(TDirectory.Exists(dir), TFile.ReadAllText(f));
// expect: first second True 12 .txt
// expect: 1 other.dat
// expect: notes notes.md
// expect: True -1 True
// expect: ZIP:
// expect error: Cannot open file
