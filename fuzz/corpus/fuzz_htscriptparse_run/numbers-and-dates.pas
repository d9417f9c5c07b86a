inf := 1e400; nan := inf - inf; i := 0;
for p in ['"$"0.00;(0.00);zero', '0.00E+00', '#,##0.0# "kg"', '', ';', '0.0e-0000', '#0#.'] do
  for v in [0, -0.001, 1234.5, 1e20, inf, nan, -693594, 2958465.5] do
    try
      s := FormatFloat(p, v) + FormatDateTime('c ddddd dddddd t tt am/pm h a/p ampm', v) +
           Format('%*.*g|%-*d', [-9, -1, v, -3, i]) + IntToStr(Succ(MaxInt)) + DateToStr(v);
      i := '9223372036854775807' - MonthsBetween(v, 0) + DayOfWeek(v);
    except
      console.log(ExceptionMessage());
    end;
