unit Helpers;
interface
const HelperLimit = 10;
function Greet(name: string): string;
implementation
function Greet(name: string): string;
begin
  result := 'hello ' + name;
end;
end.
