// The service's news feed, in the main window's web view.
var
  page: TWebBrowser;

procedure OnShow(Sender: TObject);
begin
  page.setFocus();
end;

self.FlexDirection := fdColumn;
page := self.addWebBrowser('page', _http + _host + '/news-feed?simplified&lang=' + lang.fullID);
page.FlexGrow := 1;
page.AlignSelf := alStretch;
self.OnShow := @OnShow;
