// A floating literal is the double nearest its decimal text: the same number as the text
// converted at run time and as the ratio of two exact integers (one correctly rounded division).
// A declared variable converts its text the same way.
function Declared(text: string): double;
begin
  result := text;
end;
texts := ['0.1', '0.15', '0.29', '0.3', '0.57', '1.005', '4.35', '123.456', '2.5e-3', '7E+2', '.5', '5.', '1e22'];
values := [0.1, 0.15, 0.29, 0.3, 0.57, 1.005, 4.35, 123.456, 2.5e-3, 7E+2, .5, 5., 1e22];
ratios := [1 / 10, 15 / 100, 29 / 100, 3 / 10, 57 / 100, 1005 / 1000, 435 / 100, 123456 / 1000,
  25 / 10000, 700 / 1, 1 / 2, 5 / 1, 100000000000 * 100000000000.0];
wrong := '';
for i := 0 to High(texts) do
begin
  x := StrToFloat(texts[i]);
  if (values[i] <> x) or (values[i] <> ratios[i]) then wrong := wrong + ' ' + texts[i];
end;
console.log('wrong:' + wrong);
console.log(0.1 + 0.2 = 0.3, 0.3 = StrToFloat('0.3'), Trunc(0.29 * 100), Trunc(4.35 * 100), Trunc(0.15 * 100));
// The same text through the value model's conversions: a declared result and an operator.
console.log(Declared('0.29') = 0.29, Trunc(Declared('0.29') * 100), '0.29' * 100 = 0.29 * 100);
// The ends of the range: the smallest subnormals, the largest double, past it.
console.log(FloatToStr(1e-320), 1e-320 = StrToFloat('1e-320'), 1e-320 > 0);
big := 1.7976931348623157e308;
console.log(FloatToStr(big), big = StrToFloat('1.7976931348623157e308'), big > 1.7976931348623155e308, FloatToStr(big * 2));
console.log(FloatToStr(1e400), 1e-400 = 0, 0.123456789 = 123456789 / 1000000000);
// expect: wrong:
// expect: False True 28 434 15
// expect: True 28 True
// expect: 9.99988867182683E-321 True True
// expect: 1.79769313486232E308 True True INF
// expect: INF True True
