// The serving side's count: one more, or nought again, as the step that came in asked (its query
// let the manager alone ask for nought); then nothing is asked any more.
procedure TallyCount();
begin
  if custom.ask = TallyOneMore then
    custom.count := custom.count + 1
  else if custom.ask = TallyStartAgain then
    custom.count := 0;
  custom.ask := 0;
end;
