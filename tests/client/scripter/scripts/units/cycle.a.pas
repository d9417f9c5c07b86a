unit CycleA;
interface
uses Cycle.B;
function CycleValue(): integer;
implementation
function CycleValue(): integer;
begin
  result := CycleB();
end;
end.
