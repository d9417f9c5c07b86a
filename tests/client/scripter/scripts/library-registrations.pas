// The shift-state constants, Pi as a function beside the constant, the week routines (ISO 8601
// weeks: Monday first, week 1 holds the year's first Thursday) and the host's command line.
console.log(ssShift, ssAlt, ssCtrl, ssLeft, ssRight, ssMiddle, ssDouble, ssTouch, ssPen, ssCommand);
console.log(Pi(), Pi() = Pi, Round(Pi() * 1000));
d := EncodeDate(2024, 2, 29) + EncodeTime(13, 5, 0, 0);
console.log(WeekOf(d), FormatDateTime('yyyy-mm-dd hh:nn:ss dddd', StartOfTheWeek(d)), FormatDateTime('yyyy-mm-dd hh:nn:ss dddd', EndOfTheWeek(d)));
console.log(WeekOf(EncodeDate(2021, 1, 1)), WeekOf(EncodeDate(2024, 12, 30)), WeekOf(EncodeDate(2026, 1, 4)), WeekOf(EncodeDate(2026, 1, 5)));
console.log(FormatDateTime('yyyy-mm-dd', StartOfTheWeek(EncodeDate(2024, 3, 3))), FormatDateTime('yyyy-mm-dd', StartOfTheWeek(EncodeDate(2024, 3, 4))));
console.log(EndsWith(ChangeFileExt(ParamStr(0), ''), 'client_scripter_tests'), ParamCount() >= 0, ParamStr(ParamCount() + 1) = '', ParamStr(-1) = '');
// expect: 0 1 2 3 4 5 6 7 8 9
// expect: 3.14159265358979 True 3142
// expect: 9 2024-02-26 00:00:00 Monday 2024-03-03 23:59:59 Sunday
// expect: 53 1 1 2
// expect: 2024-02-26 2024-03-04
// expect: True True True True
