// The service's registration page, in the main window's web view. Closing the page does not close
// the client: the sign-in screen comes back instead.
var
  page: TWebBrowser;

procedure OnShow(Sender: TObject);
begin
  page.setFocus();
end;

procedure OnCloseQuery(Sender: TObject; var CanClose: boolean);
begin
  CanClose := false;
  self.start('login', [1]);
end;

self.FlexDirection := fdColumn;
page := self.addWebBrowser('page', _http + _host + '/register?simplified&resetauth&lang=' + lang.fullID);
page.FlexGrow := 1;
page.AlignSelf := alStretch;
self.OnShow := @OnShow;
self.OnCloseQuery := @OnCloseQuery;
