// A routine the host runs (a list's change events) is placed on the call stack at the line of the
// script's statement that set the host going, also after another routine ran before it, whether
// routines run compiled or as statement trees.
procedure Before(Sender: TObject);
begin
  count := count + 1;
end;
procedure After(Sender: TObject);
begin
  try
    x := 1 div zero;
  except
    m := ExceptionMessage();
  end;
end;
count := 0;
zero := 0;
l := TStringList.Create();
l.OnChanging := @Before;
l.OnChange := @After;
l.Add('a');
console.log(count, m.Replace(#13#10, '|'));
// expect: 1 Division by zero at line 10 |Add [20]|After [20]|
