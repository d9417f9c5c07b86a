// Every routine that reads a date refuses a value that is no day of the years 1 to 9999 (an
// infinity, NaN, a huge number, the day before the first or after the last) with a script error
// naming the value, instead of turning it into a garbage date; the first and last days work.
function Refusal(name: string; value: double): string;
begin
  try
    case name of
      'FormatDateTime': Result := FormatDateTime('yyyy-mm-dd', value);
      'DateToStr': Result := DateToStr(value);
      'TimeToStr': Result := TimeToStr(value);
      'DayOfWeek': Result := DayOfWeek(value);
      'MonthsBetween': Result := MonthsBetween(value, 0);
      'MonthsBetween2': Result := MonthsBetween(0, value);
      'IncMonth': Result := IncMonth(value, 1);
      'YearOf': Result := YearOf(value);
      'MonthOf': Result := MonthOf(value);
      'DayOf': Result := DayOf(value);
      'HourOf': Result := HourOf(value);
      'MinuteOf': Result := MinuteOf(value);
      'SecondOf': Result := SecondOf(value);
      'MillisecondOf': Result := MillisecondOf(value);
      'WeekOf': Result := WeekOf(value);
      'StartOfTheYear': Result := StartOfTheYear(value);
      'EndOfTheYear': Result := EndOfTheYear(value);
      'StartOfTheMonth': Result := StartOfTheMonth(value);
      'EndOfTheMonth': Result := EndOfTheMonth(value);
      'StartOfTheWeek': Result := StartOfTheWeek(value);
      'EndOfTheWeek': Result := EndOfTheWeek(value);
      'DaysInYear': Result := DaysInYear(value);
      'DaysInMonth': Result := DaysInMonth(value);
    end;
  except
    Result := Copy(ExceptionMessage(), 1, ExceptionMessage().IndexOf(' at line'));
  end;
end;

inf := 1e400;
nan := inf - inf;
names := ['FormatDateTime', 'DateToStr', 'TimeToStr', 'DayOfWeek', 'MonthsBetween',
          'MonthsBetween2', 'IncMonth', 'YearOf', 'MonthOf', 'DayOf', 'HourOf', 'MinuteOf',
          'SecondOf', 'MillisecondOf', 'WeekOf', 'StartOfTheYear', 'EndOfTheYear',
          'StartOfTheMonth', 'EndOfTheMonth', 'StartOfTheWeek', 'EndOfTheWeek', 'DaysInYear',
          'DaysInMonth'];
refused := 0;
for v in [inf, -inf, nan, 1e20, -1e20, 9.3e18, -693594, 2958466] do
  for n in names do
    if Refusal(n, v) = '''' + FloatToStr(v) + ''' is not a valid date and time' then
      refused := refused + 1
    else
      console.log(n, v, Refusal(n, v));
console.log(refused = 8 * Length(names));
console.log(Refusal('FormatDateTime', nan), Refusal('DayOfWeek', -693594));
for v in [-693593, -693593.5, 2958465, 2958465.99999, -1.25, 0] do
  console.log(DateToStr(v), TimeToStr(v), DayOfWeek(v), YearOf(v), WeekOf(v), DaysInMonth(v),
              FormatDateTime('yyyy-mm-dd hh:nn', StartOfTheMonth(v)),
              FormatDateTime('yyyy-mm-dd hh:nn:ss', EndOfTheYear(v)));
console.log(MonthsBetween(0, 59.5), MonthsBetween(-693593, 2958465.99999),
            MonthsBetween(EncodeDate(2024, 3, 5) + 0.75, EncodeDate(2023, 1, 1)));
console.log(FormatDateTime('yyyy-mm-dd hh:nn', IncMonth(EncodeDate(1899, 1, 31) - 0.25, 1)),
            FormatDateTime('yyyy-mm-dd hh:nn', StrToDateFmt('29.12.1899 06:00:00')));
// expect: True
// expect: 'NAN' is not a valid date and time '-693594' is not a valid date and time
// expect: 0001-01-01 00:00:00 2 1 1 31 0001-01-01 00:00 0001-12-31 23:59:59
// expect: 0001-01-01 12:00:00 2 1 1 31 0001-01-01 00:00 0001-12-31 23:59:59
// expect: 9999-12-31 00:00:00 6 9999 52 31 9999-12-01 00:00 9999-12-31 23:59:59
// expect: 9999-12-31 23:59:59 6 9999 52 31 9999-12-01 00:00 9999-12-31 23:59:59
// expect: 1899-12-29 06:00:00 6 1899 52 31 1899-12-01 00:00 1899-12-31 23:59:59
// expect: 1899-12-30 00:00:00 7 1899 52 31 1899-12-01 00:00 1899-12-31 23:59:59
// expect: 1 119985 14
// expect: 1899-02-28 06:00 1899-12-29 06:00
