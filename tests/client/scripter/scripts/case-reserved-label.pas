// A reserved word where a label belongs is a parse error, not an endless parse.
case x of
  1: ;
  while: ;
end;
// expect error: Unexpected token while at line 4
