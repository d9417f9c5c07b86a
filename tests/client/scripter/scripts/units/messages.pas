unit Messages;
interface
function Msg(): string;
implementation
// The message of the exception being handled, without the line and call stack the engine adds.
function Msg(): string;
var m: string;
begin
  m := ExceptionMessage();
  result := Copy(m, 1, m.IndexOf(' at line'));
end;
end.
