// A request the room program serves: its parameters, data and user reach the program's routine,
// which answers with its Response; its failure is the request's error reply.
var deal, reset: TRequestIntercept;

procedure OnDeal(intercept: TRequestIntercept);
begin
  console.log('deal for', intercept.user.ID, intercept.countParams, intercept.params(0),
    intercept.Data = '', intercept.control = control);
  if intercept.params(0) = 'all' then
    raise Exception.Create('too_many_cards');
  intercept.Response := '  cards: ' + intercept.params(0) + '  ';
end;

// The program drops its intercepts (and the room's participants) while one runs.
procedure OnReset(intercept: TRequestIntercept);
begin
  intercept.Response := 'reset';
  control.Clear();
end;

procedure AfterStart();
begin
  console.log(control.requestProcessing('en', 'deal', ['two'], '2', ''));
  console.log(control.requestProcessing('en', 'deal', ['all'], '3', ''));
  console.log(control.requestProcessing('en', 'shuffle', [], '3', ''));
  console.log('[' + control.requestProcessing('en', 'reset', [], '3', '') + ']', control.countUsers);
end;

deal := control.requestIntercept(' Deal ');
deal.onRequest := @OnDeal;
reset := control.requestIntercept('reset');
reset.onRequest := @OnReset;
// expect: deal for 2 1 two True True
// expect: cards: two
// expect: deal for 3 1 all True True
// expect: err:too_many_cards
// expect: err:invalid_request
// expect: [] 0
