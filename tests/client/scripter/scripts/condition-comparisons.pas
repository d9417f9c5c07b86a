// A comparison of doubles, or with a literal, whose truth only the "and" or "or" of a condition
// reads goes straight into the condition's jump while the other operand is a Boolean; any other
// operand takes the general operators, with their errors, at the condition's line.
function Either(v: variant; d, e: double): string;
begin
  result := 'no';
  if v or (d > e) then
    result := 'yes';
end;

function Small(v: variant; n: integer): string;
begin
  result := 'no';
  if v and (n < 5) then
    result := 'yes';
end;

// Every comparison operator joined by each of "and" and "or": the truth of each pair.
function Joined(f: boolean; d, e: double): string;
begin
  result := '';
  if f and (d = e) then result := result + '1' else result := result + '0';
  if f and (d <> e) then result := result + '1' else result := result + '0';
  if f and (d < e) then result := result + '1' else result := result + '0';
  if f and (d <= e) then result := result + '1' else result := result + '0';
  if f and (d > e) then result := result + '1' else result := result + '0';
  if f and (d >= e) then result := result + '1' else result := result + '0';
  if f or (d = e) then result := result + '1' else result := result + '0';
  if f or (d <> e) then result := result + '1' else result := result + '0';
  if f or (d < e) then result := result + '1' else result := result + '0';
  if f or (d <= e) then result := result + '1' else result := result + '0';
  if f or (d > e) then result := result + '1' else result := result + '0';
  if f or (d >= e) then result := result + '1' else result := result + '0';
end;

console.log(Either(false, 1.5, 2.5), Either(true, 1.5, 2.5), Either(false, 3.5, 2.5));
console.log(Small(true, 3), Small(true, 7), Small(false, 3), Small(6, 3));
try
  console.log(Small('x', 3));
except
  console.log(Copy(ExceptionMessage(), 1, 61));
end;
console.log(Either(2, 1.5, 2.5));
try
  console.log(Either('x', 1.5, 2.5));
except
  console.log(Copy(ExceptionMessage(), 1, 61));
end;
console.log(Joined(true, 1.5, 2.5), Joined(true, 2.5, 2.5), Joined(true, 3.5, 2.5));
console.log(Joined(false, 1.5, 2.5), Joined(false, 2.5, 2.5), Joined(false, 3.5, 2.5));
console.log(Either('x', 3.5, 2.5));
// expect: no yes yes
// expect: yes no no yes
// expect: Could not convert variant of type (String) into type (Double)
// expect: yes
// expect: Could not convert variant of type (String) into type (Double)
// expect: 011100111111 100101111111 010011111111
// expect: 000000011100 000000100101 000000010011
// expect error: Could not convert variant of type (String) into type (Double)
// expect error line:   if v or (d > e) then
