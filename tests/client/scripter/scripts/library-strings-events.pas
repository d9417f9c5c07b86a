// A string list announces each change to OnChanging before and OnChange after it; a change made
// of many (a new text, a copy, an update bracket) is announced once, and a refused change not
// at all.
var changing, changed: integer;
    log: string;

procedure Before(Sender: TObject);
begin
  changing := changing + 1;
end;

procedure After(Sender: TObject);
begin
  changed := changed + 1;
  log := log + '/' + IntToStr(TStringList(Sender).Count);
end;

begin
  l := TStringList.Create();
  l.OnChanging := @Before;
  l.OnChange := @After;
  l.Add('a');
  l.Text := 'x' + sLineBreak + 'y' + sLineBreak + 'z';
  l.BeginUpdate();
  l.Add('w');
  l.Delete(0);
  l.BeginUpdate();
  l[0] := 'v';
  l.EndUpdate();
  l.EndUpdate();
  l.Move(0, 2);
  l.Exchange(0, 1);
  console.log(changing, changed, log);
  l.Clear();
  l.Clear();
  l.Sorted := true;
  l.Duplicates := dupError;
  l.Add('b');
  try
    l.Add('b');
  except
  end;
  l.CommaText := 'q,p';
  console.log(changing, changed, log, l.CommaText);
  l.OnChange := nil;
  l.Add('r');
  console.log(changing, changed, Assigned(l.OnChanging), Assigned(l.OnChange));
end;
// expect: 5 5 /1/3/3/3/3
// expect: 8 8 /1/3/3/3/3/0/1/2 p,q
// expect: 9 8 True False
