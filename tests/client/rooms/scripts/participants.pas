// A room program walks its room's participants and finds them by key and by id.
var u: TUser;

procedure AfterStart();
begin
  for u in control do
    console.log(u.ID, control.getUserName(u), control.indexOfUser(u, false));
  console.log(control.countUsers, control.countVisibleUsers, control.finduserbyname('3').ID,
    control.finduserbyid(2).ID, control.users(1).ID, control.users(5) = nil);
  console.log(control.getallusernames('2'), control.getallusernames());
  console.log(control.Name, control.ID, control.room.Manager, control.base.view, control.custom.id);
end;
// expect: 2 2 0
// expect: 3 3 1
// expect: 2 2 3 2 3 True
// expect: 3 2|3
// expect: rcus_table 7 2 main 0
