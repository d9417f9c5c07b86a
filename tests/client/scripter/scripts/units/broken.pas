unit Broken;
interface
function Half(x: integer): integer;
implementation
function Half(x: integer): integer;
begin
  result := x div 2
  oops;
end;
end.
