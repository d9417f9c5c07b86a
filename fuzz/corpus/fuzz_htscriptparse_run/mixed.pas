function f(n: integer): integer;
begin
  if n < 2 then result := n else result := f(n - 1) + f(n - 2);
end;
s := '';
for i := 1 to 10 do begin s := s + IntToStr(f(i)); a := [a, i..i+1]; end;
try x := s div 0 except on e: Exception do console.log(e.Message) end;
case Length(s) of 1..5: ; else s := Copy(s, 2, 3) end;
