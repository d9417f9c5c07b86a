unit CycleB;
interface
uses Cycle.A;
function CycleB(): integer;
implementation
function CycleB(): integer;
begin
  result := 7;
end;
end.
