// Format prints each conversion at its full length, and a width beyond any text is an error
// instead of a result cut short.
s := 'abcdefghij';
for i := 1 to 7 do s := s + s;
t := Format('<%s>', [s]);
console.log(Length(s), Length(t), Copy(t, Length(t) - 3, 4));
console.log(Length(Format('%2000s|', ['x'])), Length(Format('%.600f', [1.5])));
console.log(Format('%5d|%-4s|%x|%.3f', [42, 'ab', 255, 2.5]));
try
  console.log(Length(Format('%2000000000s', ['x'])));
except
  console.log(Copy(ExceptionMessage(), 1, 13));
end;
try
  console.log(Length(Format('%.2000000000f', [1.5])));
except
  console.log(Copy(ExceptionMessage(), 1, 13));
end;
// expect: 1280 1282 hij>
// expect: 2001 602
// expect:    42|ab  |FF|2.500
// expect: Text too long
// expect: Text too long
