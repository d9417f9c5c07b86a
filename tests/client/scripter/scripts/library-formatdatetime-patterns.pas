// FormatDateTime's specifiers as the platform has them, with the system's settings (short date
// yyyy-mm-dd, long date "dddd, d mmmm yyyy", short time hh:nn, long time hh:nn:ss, AM and PM):
// the half-day forms put the hours before them on the 12-hour clock and keep their own case, "c"
// (and an empty pattern) leaves out the time at midnight, and a date before 1899-12-30 keeps its
// time of day as the fraction after its day, whatever the sign.
function Shown(pattern: string; value: TDateTime): string;
begin
  Result := pattern + ' => [' + FormatDateTime(pattern, value) + ']';
end;

evening := EncodeDate(2024, 3, 5) + EncodeTime(19, 8, 9, 45);
for f in ['hh:nn am/pm', 'h:nn AM/PM', 'h:nn Am/Pm', 'h:nn a/p', 'h:nn A/P', 'h:nn ampm',
          'am/pm h', 'h "am/pm"', 'h:nn ax'] do
  console.log(Shown(f, evening));
for t in [EncodeTime(0, 5, 0, 0), EncodeTime(11, 59, 0, 0), EncodeTime(12, 5, 0, 0)] do
  console.log(Shown('hh:nn am/pm', EncodeDate(2024, 3, 5) + t), Shown('h a/p', t));
for f in ['c', '', 't', 'tt', 'ddddd', 'dddddd', 'ddddddd', 'dddd ddd dd d', 'ddddd t'] do
  console.log(Shown(f, evening));
console.log(Shown('c', EncodeDate(2024, 3, 5)), Shown('', 0.5), Shown('c', 0));
for f in ['yyyy-mm-dd hh:nn:ss.zzz', 'yy y mmmm mmm mm m', 'hh:mm', 'h:n:s z',
          '"quoted" ''single'' box'] do
  console.log(Shown(f, evening));
for v in [-1.25, -0.25, -1.5, 0.75, -693593, 2958465.99999] do
  console.log(Shown('yyyy-mm-dd hh:nn', v), DayOfWeek(v), DateToStr(v), TimeToStr(v));
// expect: hh:nn am/pm => [07:08 pm]
// expect: h:nn AM/PM => [7:08 PM]
// expect: h:nn Am/Pm => [7:08 Pm]
// expect: h:nn a/p => [7:08 p]
// expect: h:nn A/P => [7:08 P]
// expect: h:nn ampm => [7:08 PM]
// expect: am/pm h => [pm 19]
// expect: h "am/pm" => [19 am/pm]
// expect: h:nn ax => [19:08 ax]
// expect: hh:nn am/pm => [12:05 am] h a/p => [12 a]
// expect: hh:nn am/pm => [11:59 am] h a/p => [11 a]
// expect: hh:nn am/pm => [12:05 pm] h a/p => [12 p]
// expect: c => [2024-03-05 19:08:09]
// expect:  => [2024-03-05 19:08:09]
// expect: t => [19:08]
// expect: tt => [19:08:09]
// expect: ddddd => [2024-03-05]
// expect: dddddd => [Tuesday, 5 March 2024]
// expect: ddddddd => [Tuesday, 5 March 2024]
// expect: dddd ddd dd d => [Tuesday Tue 05 5]
// expect: ddddd t => [2024-03-05 19:08]
// expect: c => [2024-03-05]  => [1899-12-30 12:00:00] c => [1899-12-30]
// expect: yyyy-mm-dd hh:nn:ss.zzz => [2024-03-05 19:08:09.045]
// expect: yy y mmmm mmm mm m => [24 24 March Mar 03 3]
// expect: hh:mm => [19:08]
// expect: h:n:s z => [19:8:9 45]
// expect: "quoted" 'single' box => [quoted single box]
// expect: yyyy-mm-dd hh:nn => [1899-12-29 06:00] 6 1899-12-29 06:00:00
// expect: yyyy-mm-dd hh:nn => [1899-12-30 06:00] 7 1899-12-30 06:00:00
// expect: yyyy-mm-dd hh:nn => [1899-12-29 12:00] 6 1899-12-29 12:00:00
// expect: yyyy-mm-dd hh:nn => [1899-12-30 18:00] 7 1899-12-30 18:00:00
// expect: yyyy-mm-dd hh:nn => [0001-01-01 00:00] 2 0001-01-01 00:00:00
// expect: yyyy-mm-dd hh:nn => [9999-12-31 23:59] 6 9999-12-31 23:59:59
