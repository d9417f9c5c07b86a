// A room program's change query: it decides each change of its parameter by the changer it is
// given, and the serving side turns a refusal into the error reply of the participant's step.
var score: TConfigParam;

procedure ScoreQuery(changer: TCustomRoomChanger);
begin
  console.log('query', changer.owner.Name, changer.oldVal, changer.newVal, changer.isManager);
  if changer.newVal > 10 then
    changer.Error := 'score_too_high'
  else if changer.newVal = 7 then
    changer.Error := '  '
  else
    changer.allow := changer.isManager;
end;

procedure Prepare(section: TConfigSection);
begin
  score := section.addglobalparam('score', cpInt, 0);
  score.OnChangeQuery := @ScoreQuery;
end;

function Step(user: string; value: integer): string;
var reply: string;
begin
  reply := control.requestProcessing('en', 'synch',
    ['{rcus_table,[{c__,[{score,' + IntToStr(value) + '}]}]}.', 'nosynchd', '0'], user, '');
  if reply.Contains(#13) then
    reply := Copy(reply, 1, reply.IndexOf(#13));
  result := reply;
end;

procedure AfterStart();
begin
  console.log(Step('2', 4), room.c__.score);
  console.log(Step('3', 5), room.c__.score);
  console.log(Step('3', 11), room.c__.score);
  console.log(Step('3', 7), room.c__.score);
  try
    room.i__._mode.OnChangeQuery := @ScoreQuery;
  except
    console.log(Copy(ExceptionMessage(), 1, 50));
  end;
end;

room.OnPrepareCustomParams := @Prepare;
// expect: query score 0 4 True
// expect: ok 4
// expect: query score 4 5 False
// expect: err:error_synchronize_data#c__.score=5 4
// expect: query score 4 11 False
// expect: err:score_too_high 4
// expect: query score 4 7 False
// expect: ok 7
// expect: TConfigParam.OnChangeQuery: Property is read only!
// The steps' pushes, 100 ms later: the refused ones reach nobody but their sender's reply.
// expect: push: 3 <- synch=7|0|2|{rcus_table,[{c__,[{score,4}]}]}.|*
// expect: push: 2 <- synch=7|0|3|{rcus_table,[{c__,[{score,7}]}]}.|*
