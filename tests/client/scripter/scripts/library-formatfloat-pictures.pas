// FormatFloat reads a picture as the platform does: literal and quoted text stay where they
// stand, up to three ";" sections serve positive, negative and zero values (an empty one falls
// back to the first), "E+0" and its kin write an exponent, halves round away from zero, an empty
// pattern writes what FloatToStr writes, and a long picture is written whole.
function Pictured(pattern: string; value: double): string;
begin
  Result := pattern + ' => [' + FormatFloat(pattern, value) + ']';
end;

inf := 1e400;
nan := inf - inf;
for c in [['"$"0.00', 3.14159], ['"$"0.00', -3.14159], ['''$''0.00', 3.14159], ['0.0 kg', 12.34],
          ['0.0 kg', -12.34], ['#,##0 "units"', 1234567], ['00-00', 1234], ['0-0', 12345],
          ['0.0x0', 1.25], ['0%', 0.5], ['"a;b"0', 5]] do
  console.log(Pictured(c[0], c[1]));
for c in [['0.00;(0.00)', -3.14159], ['0.00;(0.00)', 3.14159], ['0.00;(0.00)', 0],
          ['0.00;(0.00);zero', 0], ['0.00;(0.00);zero', -0.001], ['0.00;(0.00);zero', 0.001],
          ['0.00;;zero', -2], ['0.00;', -2], [';(0.00)', -2], [';(0.00)', 2], ['00;00', -5],
          ['00', -5], ['x;y;z', 0]] do
  console.log(Pictured(c[0], c[1]));
for c in [['0.00E+00', 1234.5], ['0.00E-00', 1234.5], ['0.00e+00', 1234.5], ['0.00e-00', 1234.5],
          ['0.00E+00', 0.00012345], ['0.00E-00', 0.00012345], ['0.00E+0', 1234.5],
          ['0.00E+0000', 1234.5], ['0.00E+00', -1234.5], ['0.00E+00', 0], ['00.00E+00', 1234.5],
          ['0.##E+00', 1200], ['0.00E+00', 9.999], ['0.00E+00', 1e300], ['0.00E+00', 1.125],
          ['0.0E', 12.3], ['0.0E+', 12.3]] do
  console.log(Pictured(c[0], c[1]));
for c in [['', 1234], ['', 1234.5678], ['', -0.5], ['', 1e20], ['', 0], ['0.00', 1e20],
          ['0', 1e18], ['0.00', nan], ['0.00', inf], ['0.00', -inf]] do
  console.log(Pictured(c[0], c[1]));
for c in [['0.00', 0.125], ['0.00', -0.005], ['0.00', 2.675], ['0.00', 1.005], ['0.000', 2.0005],
          ['0', 2.5], ['0', -2.5], ['0', 0.5], ['0.00', -0.001], ['#', 0], ['#.##', 0],
          ['.00', 0.5], ['#0#', 5], ['0.0,0', 1234.5], ['#,##0.00', 999.995],
          ['0.0000000000000000000000', 0.1]] do
  console.log(Pictured(c[0], c[1]));
s := '0.';
for i := 1 to 600 do s := s + '0';
t := FormatFloat(s, 1.5);
console.log(Length(t), Copy(t, 1, 4), Copy(t, Length(t) - 2, 3));
s := '';
for i := 1 to 600 do s := s + 'a';
console.log(Length(FormatFloat(s + '0', 1.5)));
// expect: "$"0.00 => [$3.14]
// expect: "$"0.00 => [-$3.14]
// expect: '$'0.00 => [$3.14]
// expect: 0.0 kg => [12.3 kg]
// expect: 0.0 kg => [-12.3 kg]
// expect: #,##0 "units" => [1,234,567 units]
// expect: 00-00 => [12-34]
// expect: 0-0 => [1234-5]
// expect: 0.0x0 => [1.2x5]
// expect: 0% => [1%]
// expect: "a;b"0 => [a;b5]
// expect: 0.00;(0.00) => [(3.14)]
// expect: 0.00;(0.00) => [3.14]
// expect: 0.00;(0.00) => [0.00]
// expect: 0.00;(0.00);zero => [zero]
// expect: 0.00;(0.00);zero => [(0.00)]
// expect: 0.00;(0.00);zero => [0.00]
// expect: 0.00;;zero => [-2.00]
// expect: 0.00; => [-2.00]
// expect: ;(0.00) => [(2.00)]
// expect: ;(0.00) => [2]
// expect: 00;00 => [05]
// expect: 00 => [-05]
// expect: x;y;z => [z]
// expect: 0.00E+00 => [1.23E+03]
// expect: 0.00E-00 => [1.23E03]
// expect: 0.00e+00 => [1.23e+03]
// expect: 0.00e-00 => [1.23e03]
// expect: 0.00E+00 => [1.23E-04]
// expect: 0.00E-00 => [1.23E-04]
// expect: 0.00E+0 => [1.23E+3]
// expect: 0.00E+0000 => [1.23E+0003]
// expect: 0.00E+00 => [-1.23E+03]
// expect: 0.00E+00 => [0.00E+00]
// expect: 00.00E+00 => [12.35E+02]
// expect: 0.##E+00 => [1.2E+03]
// expect: 0.00E+00 => [1.00E+01]
// expect: 0.00E+00 => [1.00E+300]
// expect: 0.00E+00 => [1.13E+00]
// expect: 0.0E => [12.3E]
// expect: 0.0E+ => [12.3E+]
// expect:  => [1234]
// expect:  => [1234.5678]
// expect:  => [-0.5]
// expect:  => [1E20]
// expect:  => [0]
// expect: 0.00 => [1E20]
// expect: 0 => [1E18]
// expect: 0.00 => [NAN]
// expect: 0.00 => [INF]
// expect: 0.00 => [-INF]
// expect: 0.00 => [0.13]
// expect: 0.00 => [-0.01]
// expect: 0.00 => [2.67]
// expect: 0.00 => [1.00]
// expect: 0.000 => [2.001]
// expect: 0 => [3]
// expect: 0 => [-3]
// expect: 0 => [1]
// expect: 0.00 => [0.00]
// expect: # => []
// expect: #.## => []
// expect: .00 => [.50]
// expect: #0# => [05]
// expect: 0.0,0 => [1,234.50]
// expect: #,##0.00 => [1,000.00]
// expect: 0.0000000000000000000000 => [0.1000000000000000100000]
// expect: 602 1.50 000
// expect: 601
