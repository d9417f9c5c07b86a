// Script timers of a served room: one started inside a step of the serving side (here the
// room's start) runs inside the window's timer hook, and its changes reach every participant
// as a step of their own; one started by a plain call runs bare.
procedure OnHook(before: boolean);
begin
  if before then
    console.log('hook before')
  else
    console.log('hook after');
end;

procedure Tick();
begin
  console.log('tick', room.c__.id, room.c__.score);
  room.c__.score := room.c__.score + 1;
  // Later than the pushes of this step, which leave 100 ms after it.
  if room.c__.score < 2 then
    SetTimeout(@Tick, 150);
end;

procedure Plain();
begin
  console.log('plain', room.isserver);
end;

procedure Init(sender: TObject);
begin
  SetTimeout(@Tick, 100);
end;

procedure Prepare(section: TConfigSection);
begin
  section.addglobalparam('score', cpInt, 0);
end;

room.OnPrepareCustomParams := @Prepare;
control.onInitialized := @Init;
SetTimeout(@Plain, 50);
// expect: plain True
// expect: hook before
// expect: tick 0 0
// expect: hook after
// expect: push: 2 <- synch=7|1|*|{rcus_table,[{c__,[{id,1},{score,1}]}]}.|*
// expect: push: 3 <- synch=7|1|*|{rcus_table,[{c__,[{id,1},{score,1}]}]}.|*
// expect: hook before
// expect: tick 1 1
// expect: hook after
// expect: push: 2 <- synch=7|2|*|{rcus_table,[{c__,[{id,2},{score,2}]}]}.|*
// expect: push: 3 <- synch=7|2|*|{rcus_table,[{c__,[{id,2},{score,2}]}]}.|*
